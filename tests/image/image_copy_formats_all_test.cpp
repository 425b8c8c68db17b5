// The formats that each instance's views and copies accept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image_copy.h"
#include "image_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Builds a 65-character string with one place per format number, '1' where a range covers it. Both
// ends are inclusive: ids({{25, 26}, {28, 28}}) sets places 25, 26 and 28. A bound above 64 would
// write past the string.
[[maybe_unused]] std::string ids(std::initializer_list<std::pair<int, int>> ranges) {
  std::string s(65, '0');
  for (auto [lo, hi] : ranges)
    for (int i = lo; i <= hi; ++i) s[i] = '1';
  return s;
}

using ImageCopyFormats = ImageEnvTest;

#if VNR_IMAGE_HAS_PITCHES
// An external image of every format over one roomy buffer per plane.
struct AnyFormat {
  // Room for three planes of 16 rows at a pitch of 256, 4096 bytes each. im points into this
  // buffer, so it must not outlive the struct.
  std::vector<uint8_t> buf = std::vector<uint8_t>(3 * 256 * 16);
  Image im;
  // The plane struct has to match the format's plane count, because Image_initWithPitch is handed
  // a bare pointer to it. Planes start 4096 bytes apart, which is 16 rows of 256.
  ErrorCode init(Environment* env, int32_t f) {
    construct_Image(&im, env);
    uint8_t* p = buf.data();
    switch (image_plane_count(f)) {
      case 3: {
        ImagePlanarPlanes pp = {{p, p + 4096, p + 8192}, {256, 256, 256}};
        return Image_initWithPitch(&im, 16, 16, &pp, f);
      }
      case 2: {
        ImageSemiplanarPlanes pp = {{p, p + 4096}, {256, 256}};
        return Image_initWithPitch(&im, 16, 16, &pp, f);
      }
      default: {
        ImagePackedPlanes pp = {p, 256};
        return Image_initWithPitch(&im, 16, 16, &pp, f);
      }
    }
  }
};

// Tries op on formats 0 to 64 and returns the outcome in the layout of ids(), so one string
// comparison shows which formats differ.
[[maybe_unused]] std::string accepted(ErrorCode (*op)(Image*, const Image*, int32_t, int32_t, int32_t,
                                                      int32_t),
                                      Environment* env) {
  std::string s;
  for (int32_t f = 0; f < 65; ++f) {
    AnyFormat src;
    EXPECT_EQ(src.init(env, f), VNR_OK) << f;
    Image view;
    construct_Image(&view, env);
    // Columns and rows 2 to 9 lie well inside the 16 x 16 source, so bounds give no reason to
    // refuse.
    const ErrorCode status = op(&view, &src.im, 2, 2, 8, 8);
    EXPECT_TRUE(status == VNR_OK || status == VNR_ERROR_UNSUPPORTED) << f << " " << status;
    s += status == VNR_OK ? '1' : '0';
  }
  return s;
}

TEST_F(ImageCopyFormats, PartialCopyFormats) {
  std::string got;
  for (int32_t f = 0; f < 65; ++f) {
    AnyFormat src, dst;
    ASSERT_EQ(src.init(&env_, f), VNR_OK);
    ASSERT_EQ(dst.init(&env_, f), VNR_OK);
    // The offset 4, 4 is a multiple of four and even, which also meets the alignment of the packed
    // Bayer formats 44 to 47. A refusal then speaks for the format alone.
    const Rect r = {0, 0, 8, 8};
    const ErrorCode status = Image_partialCopy(&dst.im, &src.im, 4, 4, &r);
    EXPECT_TRUE(status == VNR_OK || status == VNR_ERROR_UNSUPPORTED) << f << " " << status;
    got += status == VNR_OK ? '1' : '0';
  }
  std::string want = ids({{0, 57}});
  if (kInstance == Instance::lumvx) want = ids({{15, 22}, {24, 28}, {36, 39}, {56, 57}});
  if (kInstance == Instance::nr) want = ids({{15, 22}, {25, 26}, {28, 28}, {56, 57}});
  EXPECT_EQ(got, want);
}
#endif

#if VNR_IMAGE_HAS_SUBIMAGE
TEST_F(ImageCopyFormats, SubImageFormats) {
  // Views and copies differ: 60 and 61 may be viewed in several instances, though a partial copy
  // of them is expected to be unsupported.
  std::string want;
  switch (kInstance) {
    case Instance::mstab3:
      want = ids({{0, 35}, {56, 57}, {60, 61}});
      break;
    case Instance::sr:
      want = ids({{0, 43}, {48, 57}, {60, 62}});
      break;
    case Instance::hsw:
      want = ids({{0, 43}, {48, 57}, {60, 62}});
      break;
    case Instance::lumvx:
      want = ids({{15, 22}, {24, 28}, {36, 39}, {56, 57}});
      break;
    case Instance::nr:
      want = ids({{15, 22}, {25, 26}, {28, 28}, {56, 57}});
      break;
    default:  // szo, wdr, sz2
      want = ids({{0, 35}, {56, 57}, {60, 62}});
  }
  EXPECT_EQ(accepted(Image_initSubImage, &env_), want);
}
#endif

#if VNR_IMAGE_HAS_PLANE_VIEWS
TEST_F(ImageCopyFormats, PlaneViewFormats) {
  const bool wide = kInstance == Instance::sr || kInstance == Instance::hsw;
  std::string y = wide                           ? ids({{23, 28}, {35, 35}})
                  : kInstance == Instance::lumvx ? ids({{24, 28}})
                                                 : ids({{25, 26}, {28, 28}});
  std::string uv_planar = wide ? ids({{23, 23}, {25, 25}, {35, 35}}) : ids({{25, 25}});
  // Format 25 is absent because its U and V samples lie in separate planes, so there is no
  // interleaved plane to view.
  std::string chroma = kInstance == Instance::nr ? ids({{26, 26}, {28, 28}}) : ids({{24, 24}, {26, 28}});
  EXPECT_EQ(accepted(Image_initSubImageY, &env_), y);
  EXPECT_EQ(accepted(Image_initSubImageU, &env_), uv_planar);
  EXPECT_EQ(accepted(Image_initSubImageV, &env_), uv_planar);
  EXPECT_EQ(accepted(Image_initSubImageUV, &env_), chroma);
}
#endif

}  // namespace
}  // namespace vnr::VNR_INSTANCE
