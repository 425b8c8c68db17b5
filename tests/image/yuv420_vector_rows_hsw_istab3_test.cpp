// The vector rows of the 4:2:0 classes' RGB conversions against the classes' scalar loop, byte for byte:
// both layouts and both semi-planar chroma orders, into RGB888 and every four-channel order, whole and
// through rectangles, exhaustively over small sizes at unaligned addresses and padded pitches, and on
// random data at a few large odd sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "image/image_test_support.h"
#include "image/yuv420_convert.h"

namespace vnr::VNR_INSTANCE {
namespace {

// An image over planes of exactly the bytes the layout promises (plus pad bytes on every pitch where the
// record has pitches), each starting `offset` bytes into its own allocation and filled from `seed`.
struct Planes {
  std::vector<uint8_t> store[3];
  Image image{};
  void make(Environment* env, int32_t w, int32_t h, int32_t format, int32_t pad, int offset, uint32_t seed) {
    std::mt19937 rng(seed);
    const int n = image_plane_count(format);
    uint8_t* dat[3] = {nullptr, nullptr, nullptr};
    int32_t pitch[3] = {0, 0, 0};
    for (int p = 0; p < n; ++p) {
      const int64_t rb = image_row_bytes(w, format, p);
      const int64_t rows = image_plane_rows(h, format, p);
      pitch[p] = int32_t(VNR_IMAGE_HAS_PITCHES ? rb + pad : rb);
      const size_t bytes = rows > 0 && rb > 0 ? size_t(pitch[p] * (rows - 1) + rb) : 0;
      store[p].resize(bytes + size_t(offset));
      for (auto& b : store[p]) b = uint8_t(rng());
      dat[p] = store[p].data() + offset;
    }
    construct_Image(&image, env);
#if VNR_IMAGE_HAS_PITCHES
    if (n == 3) {
      ImagePlanarPlanes pp{{dat[0], dat[1], dat[2]}, {pitch[0], pitch[1], pitch[2]}};
      ASSERT_EQ(Image_initWithPitch(&image, w, h, &pp, format), VNR_OK);
    } else if (n == 2) {
      ImageSemiplanarPlanes pp{{dat[0], dat[1]}, {pitch[0], pitch[1]}};
      ASSERT_EQ(Image_initWithPitch(&image, w, h, &pp, format), VNR_OK);
    } else {
      ImagePackedPlanes pp{dat[0], pitch[0]};
      ASSERT_EQ(Image_initWithPitch(&image, w, h, &pp, format), VNR_OK);
    }
#else
    if (n == 1) {
      ASSERT_EQ(Image_init(&image, w, h, dat[0], format), VNR_OK);
    } else {
      ASSERT_EQ(Image_init(&image, w, h, dat, format), VNR_OK);
    }
#endif
  }
};

class Yuv420VectorRows : public ImageEnvTest {
 protected:
  // Converts one source by both forms into two destinations that start alike and compares them whole.
  void check(int32_t w, int32_t h, int32_t src_format, int32_t dst_format, const Rect* rect, int32_t pad,
             int offset, uint32_t seed) {
    Planes src, fast, ref;
    src.make(&env_, w, h, src_format, pad, offset, seed);
    fast.make(&env_, w, h, dst_format, pad + 1, (offset + 1) % 4, seed + 1);
    ref.make(&env_, w, h, dst_format, pad + 1, (offset + 1) % 4, seed + 1);
    ErrorCode a, b;
    const bool planar = src_format == IMAGE_FORMAT_YUV420_PLANAR;
    if (dst_format == IMAGE_FORMAT_RGB888) {
      Rect ra = rect != nullptr ? *rect : Rect{0, 0, w, h}, rb = ra;
      a = planar ? yuv420::to_rgb888<yuv420::PlanarChroma>(&fast.image, &src.image, &ra, true)
                 : yuv420::to_rgb888<yuv420::SemiplanarChroma>(&fast.image, &src.image, &ra, true);
      b = planar ? yuv420::to_rgb888<yuv420::PlanarChroma>(&ref.image, &src.image, &rb, false)
                 : yuv420::to_rgb888<yuv420::SemiplanarChroma>(&ref.image, &src.image, &rb, false);
      ASSERT_EQ(ra.left, rb.left);
      ASSERT_EQ(ra.right, rb.right);
    } else {
#if VNR_HAS_YUV420_TO_UINT8888
      a = planar ? yuv420::to_uint8888<yuv420::PlanarChroma>(&fast.image, &src.image, true)
                 : yuv420::to_uint8888<yuv420::SemiplanarChroma>(&fast.image, &src.image, true);
      b = planar ? yuv420::to_uint8888<yuv420::PlanarChroma>(&ref.image, &src.image, false)
                 : yuv420::to_uint8888<yuv420::SemiplanarChroma>(&ref.image, &src.image, false);
#else
      return;
#endif
    }
    ASSERT_EQ(a, VNR_OK);
    ASSERT_EQ(b, VNR_OK);
    ASSERT_EQ(fast.store[0], ref.store[0]) << w << "x" << h << " source " << src_format << " destination "
                                           << dst_format << " offset " << offset << " pad " << pad;
  }
};

constexpr int32_t kSources[] = {IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YUV420_SEMIPLANAR,
                                IMAGE_FORMAT_YVU420_SEMIPLANAR};

// RGB888 and the twelve four-channel orders.
std::vector<int32_t> destinations() {
  std::vector<int32_t> d{IMAGE_FORMAT_RGB888};
  if (VNR_HAS_YUV420_TO_UINT8888)
    for (int32_t id = 3; id <= 14; ++id) d.push_back(id);
  return d;
}

TEST_F(Yuv420VectorRows, EqualsTheScalarLoopOverSmallSizesOffsetsAndPitches) {
  uint32_t seed = 1;
  for (int32_t src : kSources)
    for (int32_t dst : destinations())
      for (int32_t w = 1; w <= 40; ++w)
        for (int32_t h = 1; h <= 3; ++h) {
          const int offset = int(seed % 4);
          check(w, h, src, dst, nullptr, int32_t(seed % 3), offset, seed);
          ++seed;
        }
}

// Rectangles with odd corners (rounded by the conversion) and ones that keep an odd right edge.
TEST_F(Yuv420VectorRows, EqualsTheScalarLoopThroughRectangles) {
  const Rect rects[] = {{3, 1, 40, 5}, {1, 0, 37, 4}, {0, 3, 41, 6}, {17, 2, 35, 3}, {2, 0, 19, 6}};
  uint32_t seed = 500;
  for (int32_t src : kSources)
    for (const Rect& r : rects) {
      check(41, 6, src, IMAGE_FORMAT_RGB888, &r, 2, int(seed % 4), seed);
      ++seed;
    }
}

TEST_F(Yuv420VectorRows, EqualsTheScalarLoopOnLargeOddSizes) {
  uint32_t seed = 900;
  for (int32_t src : kSources)
    for (int32_t dst : {int32_t(IMAGE_FORMAT_RGB888), int32_t(IMAGE_FORMAT_RGBA8888), int32_t(12)})
      for (auto [w, h] : {std::pair{1283, 7}, std::pair{641, 33}})
        check(w, h, src, dst, nullptr, 3, 1, seed++);
}

// Every (U, V) pair once in a two-row image, its luma running through the byte range: each chroma term
// and clamp of the matrix is met, in both layouts, into RGB888 and a four-channel order.
TEST_F(Yuv420VectorRows, EqualsTheScalarLoopForEveryChromaPair) {
  constexpr int32_t kW = 2 * 65536;
  for (int32_t src_format : {IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YUV420_SEMIPLANAR}) {
    Planes src;
    src.make(&env_, kW, 2, src_format, 0, 0, 1);
    for (int32_t k = 0; k < kW / 2; ++k) {
      if (src_format == IMAGE_FORMAT_YUV420_PLANAR) {
        src.store[1][size_t(k)] = uint8_t(k);
        src.store[2][size_t(k)] = uint8_t(k >> 8);
      } else {
        src.store[1][2 * size_t(k)] = uint8_t(k);
        src.store[1][2 * size_t(k) + 1] = uint8_t(k >> 8);
      }
    }
    for (size_t i = 0; i < src.store[0].size(); ++i) src.store[0][i] = uint8_t(i * 7 + (i >> 9));
    for (int32_t dst_format : destinations()) {
      if (dst_format != IMAGE_FORMAT_RGB888 && dst_format != IMAGE_FORMAT_RGBA8888) continue;
      Planes fast, ref;
      fast.make(&env_, kW, 2, dst_format, 0, 0, 2);
      ref.make(&env_, kW, 2, dst_format, 0, 0, 2);
      const bool planar = src_format == IMAGE_FORMAT_YUV420_PLANAR;
      if (dst_format == IMAGE_FORMAT_RGB888) {
        Rect ra{0, 0, kW, 2}, rb = ra;
        ASSERT_EQ(planar ? yuv420::to_rgb888<yuv420::PlanarChroma>(&fast.image, &src.image, &ra, true)
                         : yuv420::to_rgb888<yuv420::SemiplanarChroma>(&fast.image, &src.image, &ra, true),
                  VNR_OK);
        ASSERT_EQ(planar ? yuv420::to_rgb888<yuv420::PlanarChroma>(&ref.image, &src.image, &rb, false)
                         : yuv420::to_rgb888<yuv420::SemiplanarChroma>(&ref.image, &src.image, &rb, false),
                  VNR_OK);
      } else {
#if VNR_HAS_YUV420_TO_UINT8888
        ASSERT_EQ(planar ? yuv420::to_uint8888<yuv420::PlanarChroma>(&fast.image, &src.image, true)
                         : yuv420::to_uint8888<yuv420::SemiplanarChroma>(&fast.image, &src.image, true),
                  VNR_OK);
        ASSERT_EQ(planar ? yuv420::to_uint8888<yuv420::PlanarChroma>(&ref.image, &src.image, false)
                         : yuv420::to_uint8888<yuv420::SemiplanarChroma>(&ref.image, &src.image, false),
                  VNR_OK);
#endif
      }
      ASSERT_EQ(fast.store[0], ref.store[0]) << "source " << src_format << " destination " << dst_format;
    }
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
