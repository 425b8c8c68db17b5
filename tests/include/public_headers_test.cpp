// What the public headers promise a first program, checked through the interfaces themselves: the format
// names each engine accepts (every name of the library's table and the usual camera names are tried, and
// exactly the listed ones must pass), the values the getters report right after initialize, the video
// denoiser's temporal level that initialize does not hand on, the noise reduction's fixed work buffer at
// any alignment, and the records as a C host sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "image/image.h"
#include "include/host_buffers.h"
#include "include/public_headers_c.h"
#include "velnor_hushwell.h"
#include "velnor_image.h"
#include "velnor_imagestabilizer3.h"
#include "velnor_lumivex.h"
#include "velnor_moviestabilizer3.h"
#include "velnor_nightportrait.h"
#include "velnor_noisereduction.h"
#include "velnor_superresolution.h"
#include "velnor_superzoom.h"
#include "velnor_video_wdr.h"
#include "velnor_videodenoiser.h"
#include "zvstab.h"

namespace {

using host_buffers::Buffer;
using host_buffers::Frame;
using host_buffers::OffsetBuffer;
using Names = std::set<std::string>;

// Every name of the library's format table, then names a camera host is likely to try.
std::vector<std::string> candidate_names() {
  std::vector<std::string> names;
  // Ids are probed one by one up to 255, and a null answer marks an id without a name. Gaps in the
  // numbering therefore do not end the walk, and the table needs no exported length.
  for (int32_t id = 0; id < 256; ++id) {
    const char* n = vnr::hsw::Image_getImageFormatStr(id);
    if (n != nullptr) names.emplace_back(n);
  }
  // Pins the size of the table. If the lookup lost names, the engines would be tried with fewer
  // candidates and a wrongly accepted name could go unnoticed. A change to the table has to be
  // matched here and, where an engine takes the new name, in the documented sets below.
  EXPECT_EQ(names.size(), 65u);
  // None of these eleven belongs to a documented set, so an engine that takes one fails the
  // comparison. Several are near misses on purpose: the lower-case spelling catches a comparison
  // that ignores case, and the name with a trailing space catches one that only looks at a prefix.
  // With the 65 table names this makes 76 candidates.
  for (const char* n : {"NV21", "NV12", "nv21", "I420", "YV12", "NV16", "YUY2", "", "yuv420_semiplanar",
                        "YUV420_SEMIPLANAR ", "YVU420SP"})
    names.emplace_back(n);
  return names;
}

// Set union, so groups may overlap without harm. For example, kYuv420, kPacked422 and kPlanes422
// give 3 + 8 + 3 = 14 names.
Names join(std::initializer_list<Names> groups) {
  Names all;
  for (const Names& g : groups) all.insert(g.begin(), g.end());
  return all;
}

// The groups below are the building blocks of the documented sets. Changing one changes what is
// expected of every engine whose row uses it, so a name that only one engine gains belongs in that
// engine's row.
const Names kYuv420 = {"YUV420_SEMIPLANAR", "YVU420_SEMIPLANAR", "YUV420_PLANAR"};
const Names kSemi420 = {"YUV420_SEMIPLANAR", "YVU420_SEMIPLANAR"};
const Names kPacked422 = {"YUV422_YUYV", "YUV422_YVYU", "YUV422_YYUV", "YUV422_YYVU",
                          "YUV422_VYUY", "YUV422_UYVY", "YUV422_VUYY", "YUV422_UVYY"};
// Also consulted by the photo stabiliser's start test, where membership decides which layouts need
// neutral settings.
const Names kPlanes422 = {"YUV422_PLANAR", "YUV422_SEMIPLANAR", "YVU422_SEMIPLANAR"};
// The prefix carries its own trailing underscore: "BAYER8_" yields BAYER8_RGGB, BAYER8_GRBG,
// BAYER8_GBRG and BAYER8_BGGR.
Names bayer(const char* depth) {
  Names n;
  for (const char* cell : {"RGGB", "GRBG", "GBRG", "BGGR"}) n.insert(std::string(depth) + cell);
  return n;
}

// ---- Format names ----

struct EngineNames {
  // One row of the acceptance table: a label for failure messages, a probe that answers whether
  // the engine takes a name, and the exact set it must take. The probe is a plain function
  // pointer, so a lambda used here cannot capture anything.
  const char* what;
  bool (*accepts)(const char* name);
  Names documented;
};

// The size query of this engine takes no format name, so the name can only be judged by a real
// initialize. Each call builds and tears down a complete engine, which keeps one candidate from
// influencing the next.
bool ms3_initialises(const char* name) {
  const int32_t size = velnor_MovieStabilizer3_getBufferSize(320, 240, 0);
  Buffer b(size);
  velnor_MovieStabilizer3 h{};
  const ErrorCode s = velnor_MovieStabilizer3_initialize(&h, b.get(), size, 320, 240, 256, 192, name, 0);
  if (s == VNR_OK) {
    // Each accepted name is a 4:2:0 layout, so the image size is one and a half bytes per pixel
    // whatever the plane order: 320 * 240 * 3 / 2 = 115200.
    EXPECT_EQ(velnor_MovieStabilizer3_getImageSize(320, 240, name), 320 * 240 * 3 / 2) << name;
    // Finalize has to come before the return, because the work buffer is freed when b leaves
    // scope.
    EXPECT_EQ(velnor_MovieStabilizer3_finalize(&h), VNR_OK);
    return true;
  }
  // Only the unsupported status counts as a refusal of the name. Any other error would also make
  // this function return false, and without this check a broken set-up could pass for a refused
  // format.
  EXPECT_EQ(s, VNR_ERROR_UNSUPPORTED) << name;
  return false;
}

// Probes the last of three gates. The size query and initialize take the packed 4:2:2 names as
// well, and start then refuses them, which is why this engine has two rows with different sets in
// the table.
bool wdr_starts(const char* name) {
  const uint32_t size = velnor_video_wdr_getBufferSize(160, 120, name);
  // The query returns sizes and error codes in the same unsigned value, with errors in the upper
  // half. This test must precede the allocation: Buffer takes a 64-bit size, so an error code
  // handed on would be read as a request for 2 GiB or more.
  if (size >= 0x80000000u) return false;
  Buffer b(size);
  velnor_video_wdr h = nullptr;
  // A name that passed the size query must pass initialize too, so a failure here is a test
  // failure and not a refusal.
  EXPECT_EQ(velnor_video_wdr_initialize(&h, b.get(), int32_t(size), 160, 120, name), VNR_OK) << name;
  const ErrorCode s = velnor_video_wdr_start(&h);
  EXPECT_TRUE(s == VNR_OK || s == VNR_ERROR_UNSUPPORTED) << name;
  // Finalize is expected to succeed whether or not start did, so a host can clean up the same way
  // on both paths.
  EXPECT_EQ(velnor_video_wdr_finalize(&h), VNR_OK);
  return s == VNR_OK;
}

// As with the movie stabiliser, initialize is the judge here. The sizes and the ratio agree with
// each other (64 to 128 and 48 to 96 are both a factor of 2.0), which leaves the name as the one
// argument that varies between calls.
bool sr_initialises(const char* name) {
  const int32_t size = velnor_SuperResolution_getBufferSize(64, 48, 128, 96, 1, 2.0f, 1.0f, name);
  Buffer b(size);
  velnor_SuperResolution h{};
  const uint32_t s =
      velnor_SuperResolution_initialize(&h, b.get(), size, 64, 48, 128, 96, 1, 2.0f, 1.0f, name);
  if (s == VNR_OK) {
    EXPECT_EQ(velnor_SuperResolution_finalize(&h), VNR_OK);
    return true;
  }
  EXPECT_EQ(s, VNR_ERROR_UNSUPPORTED) << name;
  return false;
}

// Every engine's probe is run over all candidates and the accepted names are compared with the
// documented set as a whole. That catches both directions: a documented name that is refused and
// an undocumented one that gets through.
TEST(PublicHeaders, EachEngineAcceptsExactlyTheDocumentedFormatNames) {
  const Names bayer8 = bayer("BAYER8_"), bayer10 = bayer("BAYER10_UNPACKED_"),
              bayer12 = bayer("BAYER12_UNPACKED_"), bayer16 = bayer("BAYER16_");
  // Most rows treat a positive size as acceptance, which covers engines that refuse with 0 as well
  // as those that refuse with -1. The WDR query needs its own test because its error codes are
  // large unsigned values and would pass as positive.
  const EngineNames engines[] = {
      {"NoiseReduction_getBufferSize",
       [](const char* n) { return velnor_NoiseReduction_getBufferSize(64, 48, n) > 0; },
       join({kYuv420, kPacked422, kPlanes422, bayer8, bayer10, bayer12, bayer16})},
      {"VideoDenoiser_getBufferSize",
       [](const char* n) {
         // This probe checks the figure along with the name: 2 * 128 * 128 + 1048576 = 1081344
         // bytes for each accepted layout. A name that got any other size would count as refused
         // and show up as missing from the set.
         return velnor_VideoDenoiser_getBufferSize(128, 128, n) == 2u * 128 * 128 + 1048576;
       },
       kYuv420},
      {"MovieStabilizer3_initialize", ms3_initialises, kYuv420},
      {"video_wdr_getBufferSize",
       [](const char* n) { return velnor_video_wdr_getBufferSize(160, 120, n) < 0x80000000u; },
       join({kSemi420, kPacked422})},
      {"video_wdr_start", wdr_starts, kSemi420},
      {"ImageStabilizer3_getBufferSize",
       [](const char* n) { return velnor_ImageStabilizer3_getBufferSize(64, 48, 2, n) > 0; },
       join({kYuv420, kPacked422, kPlanes422})},
      {"Lumivex_getBufferSize", [](const char* n) { return velnor_Lumivex_getBufferSize(100, 100, n) > 0; },
       join({kYuv420,
             {"YUV422_SEMIPLANAR", "YVU422_SEMIPLANAR", "YUV422_YUYV", "YUV422_YVYU", "YUV422_UYVY",
              "YUV422_VYUY"},
             bayer8})},
      {"SuperResolution_initialize", sr_initialises, kSemi420},
      {"SuperZoom_getBufferSize",
       [](const char* n) { return velnor_SuperZoom_getBufferSize(64, 64, 64, 64, 64, 64, n) > 0; }, kSemi420},
      {"SuperZoom2_getBufferSize",
       [](const char* n) { return velnor_SuperZoom2_getBufferSize(64, 64, 64, 64, 64, 64, n) > 0; },
       kSemi420},
      {"NightPortrait_getBufferSize",
       [](const char* n) { return velnor_NightPortrait_getBufferSize(64, 48, n) > 0; },
       join({kYuv420, kPacked422, kPlanes422})},
      {"Hushwell_getBufferSize",
       [](const char* n) { return velnor_Hushwell_getBufferSize(64, 48, 2, n) > 0; }, kSemi420},
  };
  const std::vector<std::string> names = candidate_names();
  for (const EngineNames& e : engines) {
    Names accepted;
    for (const std::string& n : names)
      if (e.accepts(n.c_str())) accepted.insert(n);
    // EXPECT lets the loop go on, so one run reports every engine that deviates, each with its
    // label.
    EXPECT_EQ(accepted, e.documented) << e.what;
  }
}

// The calls that refuse a name report it with the status each header gives; the size query of the
// super-resolution engine does not look at the name.
TEST(PublicHeaders, RefusedNamesGetTheDocumentedAnswers) {
  // The refusals come in three shapes: 0, -1, and an error code returned in place of a size. A
  // host therefore has to check each query in its own way, as a plain test against zero would let
  // the -1 and the WDR code through.
  EXPECT_EQ(velnor_NoiseReduction_getBufferSize(640, 480, "NV21"), 0);
  EXPECT_EQ(velnor_VideoDenoiser_getBufferSize(640, 480, "NV21"), 0u);
  EXPECT_EQ(velnor_video_wdr_getBufferSize(640, 480, "NV21"), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(velnor_MovieStabilizer3_getImageSize(640, 480, "NV21"), 0);
  EXPECT_EQ(velnor_ImageStabilizer3_getBufferSize(640, 480, 2, "NV21"), 0);
  EXPECT_EQ(velnor_Lumivex_getBufferSize(640, 480, "NV21"), -1);
  EXPECT_EQ(velnor_SuperZoom_getBufferSize(640, 480, 640, 480, 640, 480, "NV21"), -1);
  EXPECT_EQ(velnor_NightPortrait_getBufferSize(640, 480, "NV21"), 0);
  EXPECT_EQ(velnor_Hushwell_getBufferSize(640, 480, 2, "NV21"), 0);
  EXPECT_EQ(velnor_SuperResolution_getBufferSize(64, 48, 128, 96, 1, 2.0f, 1.0f, "NV21"),
            velnor_SuperResolution_getBufferSize(64, 48, 128, 96, 1, 2.0f, 1.0f, "YVU420_SEMIPLANAR"));

  // A zero size from a refused name, handed on, is refused by initialize as an argument.
  uint8_t byte = 0;
  // A real one-byte buffer is passed so that a null pointer cannot be what initialize objects to.
  // The same handle is initialised properly further down, after this refusal.
  velnor_NoiseReduction nr{};
  EXPECT_EQ(
      velnor_NoiseReduction_initialize(&nr, &byte, velnor_NoiseReduction_getBufferSize(640, 480, "NV21")),
      VNR_ERROR_PARAM);

  // The initialise calls that take a name test it before everything else.
  velnor_VideoDenoiser vdn{};
  // The handle and buffer are null and the size is 0, yet the status is still the one for the
  // name, which shows the order of the checks.
  EXPECT_EQ(velnor_VideoDenoiser_initialize(nullptr, nullptr, 0, 640, 480, "NV21"), VNR_ERROR_UNSUPPORTED);
  // This name is a valid one that other engines accept, so the refusal is about this engine's own
  // set and not about an unknown string.
  EXPECT_EQ(velnor_VideoDenoiser_initialize(&vdn, nullptr, 0, 640, 480, "YUV422_SEMIPLANAR"),
            VNR_ERROR_UNSUPPORTED);
  velnor_SuperZoom sz{};
  EXPECT_EQ(velnor_SuperZoom_initialize(&sz, nullptr, 0, 64, 64, 64, 64, 64, 64, "NV21"),
            VNR_ERROR_UNSUPPORTED);
  velnor_Hushwell hsw{};
  // Here the buffer and its size are right for an accepted name, so the format is the only thing
  // initialize can refuse.
  Buffer hb(velnor_Hushwell_getBufferSize(64, 48, 2, "YUV420_SEMIPLANAR"));
  EXPECT_EQ(velnor_Hushwell_initialize(&hsw, hb.get(),
                                       velnor_Hushwell_getBufferSize(64, 48, 2, "YUV420_SEMIPLANAR"), 64, 48,
                                       2, "NV21", 1),
            VNR_ERROR_UNSUPPORTED);

  // The setters of a format refuse with VNR_ERROR_UNSUPPORTED.
  const int32_t nrSize = velnor_NoiseReduction_getBufferSize(64, 48, "YUV420_SEMIPLANAR");
  Buffer nb(nrSize);
  // ASSERT is used because every call that follows needs a working engine.
  ASSERT_EQ(velnor_NoiseReduction_initialize(&nr, nb.get(), nrSize), VNR_OK);
  // The second name is a Bayer layout, but the engine's 10-bit Bayer names are the UNPACKED ones
  // only. Neither refused call leaves a format behind, which is what the start below relies on.
  EXPECT_EQ(velnor_NoiseReduction_setImageFormat(&nr, "NV21"), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(velnor_NoiseReduction_setImageFormat(&nr, "BAYER10_M8L2PACKED_RGGB"), VNR_ERROR_UNSUPPORTED);
  Frame f(64, 48, 1);
  EXPECT_EQ(velnor_NoiseReduction_start(&nr, &f.d), VNR_ERROR_UNSUPPORTED);  // no format set
  EXPECT_EQ(velnor_NoiseReduction_finalize(&nr), VNR_OK);
}

// The photo stabiliser's 4:2:2 planar and semi-planar layouts start only with the engine's own noise
// kernels and neutral tone settings, gamma 100 among them (the default gamma 0 is not enough); the other
// layouts start with the defaults.
TEST(PublicHeaders, ImageStabilizerStartsThePlanar422LayoutsOnlyWithNeutralSettings) {
  // n is 64 * 48 = 3072. The 4:2:2 layouts add up to 2n = 6144 bytes however they are split, in
  // one, two or three planes, and the 4:2:0 layout to 4608.
  const int32_t W = 64, H = 48, n = W * H;
  struct Case {
    const char* format;
    int32_t planeBytes[3];  // bytes of each plane the layout uses
  } const cases[] = {
      {"YUV422_PLANAR", {n, n / 2, n / 2}}, {"YUV422_SEMIPLANAR", {n, n, 0}},
      {"YVU422_SEMIPLANAR", {n, n, 0}},     {"YUV420_SEMIPLANAR", {n, n / 2, 0}},
      {"YUV422_UYVY", {2 * n, 0, 0}},
  };
  for (const Case& c : cases) {
    // YUV422_UYVY is 4:2:2 as well but packed, so it is not in kPlanes422 and follows the same
    // rule as the 4:2:0 layout: every variant starts.
    const bool planar422 = kPlanes422.count(c.format) != 0;
    // 0: the defaults; 1: the engine's own noise kernels; 2: those and gamma 100.
    for (int variant = 0; variant < 3; ++variant) {
      SCOPED_TRACE(testing::Message() << c.format << " variant " << variant);
      // The planes and the work buffer live inside the variant loop and are declared ahead of the
      // handle. The image record holds only raw pointers into them, so they must stay in place
      // until finalize.
      std::vector<uint8_t> planes[3];
      velnor_ImageData base{};
      base.width = W;
      base.height = H;
      for (int p = 0; p < 3; ++p) {
        // A plane the layout does not use keeps the null pointer from the zeroed record, so the
        // engine gets exactly the planes that belong to the format.
        if (c.planeBytes[p] == 0) continue;
        planes[p].assign(size_t(c.planeBytes[p]), 128);
        base.planes.plane[p] = planes[p].data();
      }
      const int32_t size = velnor_ImageStabilizer3_getBufferSize(W, H, 2, c.format);
      ASSERT_GT(size, 0);
      Buffer b(size);
      velnor_ImageStabilizer3 h{};
      ASSERT_EQ(velnor_ImageStabilizer3_initialize(&h, b.get(), size), VNR_OK);
      // The format setter takes every layout in every variant. The combination with the other
      // settings is judged only by start, so a host learns of a mismatch there.
      ASSERT_EQ(velnor_ImageStabilizer3_setImageFormat(&h, c.format), VNR_OK);
      // The variants build on each other: variant 2 gets these calls too. Both types are 3 after
      // initialize, and the neutral choice is 0 for luma but 2 for chroma.
      if (variant >= 1) {
        ASSERT_EQ(velnor_ImageStabilizer3_setLumaNoiseReductionType(&h, 0), VNR_OK);
        ASSERT_EQ(velnor_ImageStabilizer3_setChromaNoiseReductionType(&h, 2), VNR_OK);
      }
      // The last two arguments, 0 and 100, equal the values in force after initialize, so gamma is
      // the only thing that changes between variants 1 and 2.
      if (variant == 2) {
        ASSERT_EQ(velnor_ImageStabilizer3_setGammaCorrection(&h, 100, 0, 100), VNR_OK);
      }
      // Of the 15 runs, six must be refused: the three planar and semi-planar 4:2:2 layouts in
      // variants 0 and 1.
      const ErrorCode expected = planar422 && variant < 2 ? VNR_ERROR_UNSUPPORTED : VNR_OK;
      EXPECT_EQ(velnor_ImageStabilizer3_start(&h, &base, 2), expected);
      EXPECT_EQ(velnor_ImageStabilizer3_finalize(&h), VNR_OK);
    }
  }
}

// ---- Values after initialize ----

// One getter and the value it must report.
template <typename Handle, typename Value>
struct Setting {
  // Fits getters that write one value through one pointer. Getters with several outputs or a
  // rectangle have another signature and are checked by hand in the tests.
  const char* what;
  ErrorCode (*get)(Handle*, Value*);
  Value value;
};

// The array is taken by reference so that its length and both types are deduced. The handle type
// is deduced from h and from the table alike, so a table for another engine does not compile.
template <typename Handle, typename Value, size_t N>
void expect_settings(Handle* h, const Setting<Handle, Value> (&settings)[N]) {
  for (const Setting<Handle, Value>& s : settings) {
    // No table expects this value (4294967289 for the unsigned ones), so a getter that returns
    // VNR_OK without writing its output is caught.
    Value v = Value(-7);
    EXPECT_EQ(s.get(h, &v), VNR_OK) << s.what;
    EXPECT_EQ(v, s.value) << s.what;
  }
}

// Input and output sizes differ, 320x240 against 256x192, so the rectangles and the output size
// below show which of the two each getter refers to.
TEST(PublicHeaders, MovieStabilizerSettingsAfterInitialize) {
  const int32_t size = velnor_MovieStabilizer3_getBufferSize(320, 240, 1);
  Buffer b(size);
  velnor_MovieStabilizer3 h{};
  ASSERT_EQ(velnor_MovieStabilizer3_initialize(&h, b.get(), size, 320, 240, 256, 192, "YVU420_SEMIPLANAR", 1),
            VNR_OK);
  int32_t v = -1, w = -1;
  double angle = 0;
  EXPECT_EQ(velnor_MovieStabilizer3_getFrameRate(&h, &v), VNR_OK);
  EXPECT_EQ(v, 30);
  EXPECT_EQ(velnor_MovieStabilizer3_getViewAngle(&h, &v, &angle), VNR_OK);
  EXPECT_EQ(v, 0);
  // An exact comparison is fine here because 45.0 has an exact double representation.
  EXPECT_EQ(angle, 45.0);
  const Setting<velnor_MovieStabilizer3, int32_t> levels[] = {
      {"ImageGyroTimeLag", velnor_MovieStabilizer3_getImageGyroTimeLag, 0},
      {"DelayFrameNum", velnor_MovieStabilizer3_getDelayFrameNum, 1},
      {"FixLevel", velnor_MovieStabilizer3_getFixLevel, 4},
      {"ErrorSuppressionLevel", velnor_MovieStabilizer3_getErrorSuppressionLevel, 2},
      {"MovingSubjectLevel", velnor_MovieStabilizer3_getMovingSubjectLevel, 2},
      {"NoMovementLevel", velnor_MovieStabilizer3_getNoMovementLevel, 1},
      {"FeaturelessLevel", velnor_MovieStabilizer3_getFeaturelessLevel, 2},
      {"RollingShutterCoeff", velnor_MovieStabilizer3_getRollingShutterCoeff, 80},
      {"ScanlineOrientation", velnor_MovieStabilizer3_getScanlineOrientation, 0},
  };
  expect_settings(&h, levels);
  // The filler differs from the expected value in all four fields. Right and bottom come back as
  // the full width and height, 320 and 240, and not as the index of the last pixel.
  velnor_Rect r{1, 1, 1, 1};
  EXPECT_EQ(velnor_MovieStabilizer3_getDetectionRect(&h, &r), VNR_OK);
  EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 320 && r.bottom == 240);
  // Refilled because r now holds exactly what the next getter should report, and a call that wrote
  // nothing would otherwise pass.
  r = velnor_Rect{1, 1, 1, 1};
  EXPECT_EQ(velnor_MovieStabilizer3_getRenderingRect(&h, &r), VNR_OK);
  EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 320 && r.bottom == 240);
  EXPECT_EQ(velnor_MovieStabilizer3_getOutputImageSize(&h, &v, &w), VNR_OK);
  EXPECT_EQ(v, 256);
  EXPECT_EQ(w, 192);
  // Odd sizes get a buffer figure but no engine.
  EXPECT_GT(velnor_MovieStabilizer3_getBufferSize(321, 240, 1), 0);
  // The refused call is given the buffer that h is still using, and h must still finalize normally
  // afterwards.
  velnor_MovieStabilizer3 odd{};
  EXPECT_EQ(
      velnor_MovieStabilizer3_initialize(&odd, b.get(), size, 321, 240, 256, 192, "YVU420_SEMIPLANAR", 1),
      VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_MovieStabilizer3_finalize(&h), VNR_OK);
}

TEST(PublicHeaders, VideoDenoiserAndWdrSettingsAfterInitialize) {
  const uint32_t size = velnor_VideoDenoiser_getBufferSize(128, 128, "YVU420_SEMIPLANAR");
  Buffer b(size);
  velnor_VideoDenoiser d{};
  ASSERT_EQ(velnor_VideoDenoiser_initialize(&d, b.get(), int32_t(size), 128, 128, "YVU420_SEMIPLANAR"),
            VNR_OK);
  uint32_t v = 99;
  EXPECT_EQ(velnor_VideoDenoiser_getSpatialNRLevel(&d, &v), VNR_OK);
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(velnor_VideoDenoiser_getTemporalNRLevel(&d, &v), VNR_OK);
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(velnor_VideoDenoiser_getLumaEnhanceLevel(&d, &v), VNR_OK);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(velnor_VideoDenoiser_getChromaEnhanceLevel(&d, &v), VNR_OK);
  EXPECT_EQ(v, 0u);
  // The longest name expected here has 17 characters plus the terminator, so 32 bytes leave room.
  char name[32] = {};
  EXPECT_EQ(velnor_VideoDenoiser_getImageFormat(&d, name, 32), VNR_OK);
  EXPECT_STREQ(name, "YVU420_SEMIPLANAR");
  // This engine gets its format through initialize. Afterwards the setter refuses even the name
  // already in use, and the status speaks of the state, not of the format.
  EXPECT_EQ(velnor_VideoDenoiser_setImageFormat(&d, "YVU420_SEMIPLANAR"), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_VideoDenoiser_finalize(&d), VNR_OK);

  const uint32_t wsize = velnor_video_wdr_getBufferSize(160, 120, "YUV420_SEMIPLANAR");
  Buffer wb(wsize);
  velnor_video_wdr w = nullptr;
  ASSERT_EQ(velnor_video_wdr_initialize(&w, wb.get(), int32_t(wsize), 160, 120, "YUV420_SEMIPLANAR"), VNR_OK);
  // These values are read before start is called, so they are what initialize alone leaves behind.
  const Setting<velnor_video_wdr, int32_t> settings[] = {
      {"WdrStrength_value", velnor_video_wdr_getWdrStrength_value, 4},
      {"Wdr_mode", velnor_video_wdr_getWdr_mode, 1},
      {"Gamma_value", velnor_video_wdr_getGamma_value, 0},
      {"ColorEnhance_value", velnor_video_wdr_getColorEnhance_value, 0},
      {"YDenoiseLevel", velnor_video_wdr_getYDenoiseLevel, 0},
      {"CDenoiseLevel", velnor_video_wdr_getCDenoiseLevel, 0},
      {"ImageDivNumber", velnor_video_wdr_getImageDivNumber, 16},
  };
  expect_settings(&w, settings);
  EXPECT_EQ(velnor_video_wdr_finalize(&w), VNR_OK);
}

// The format name goes to the size query only. Initialize gets just a buffer and its length, so
// the engine knows neither format nor image size yet, and the last checks of this test show what
// its getters answer in that condition.
TEST(PublicHeaders, PhotoStabiliserSettingsAfterInitialize) {
  const int32_t size = velnor_ImageStabilizer3_getBufferSize(64, 48, 2, "YUV420_SEMIPLANAR");
  Buffer b(size);
  velnor_ImageStabilizer3 h{};
  ASSERT_EQ(velnor_ImageStabilizer3_initialize(&h, b.get(), size), VNR_OK);
  const Setting<velnor_ImageStabilizer3, int32_t> settings[] = {
      {"DoF", velnor_ImageStabilizer3_getDoF, 6},
      {"ObjBlurLevel", velnor_ImageStabilizer3_getObjBlurLevel, 0},
      {"RotationLevel", velnor_ImageStabilizer3_getRotationLevel, 0},
      {"HighFreqLevel", velnor_ImageStabilizer3_getHighFreqLevel, 0},
      {"FeaturelessLevel", velnor_ImageStabilizer3_getFeaturelessLevel, 0},
      {"Gain", velnor_ImageStabilizer3_getGain, 100},
      {"SaturationCorrection", velnor_ImageStabilizer3_getSaturationCorrection, 100},
      {"ObjBlurCorrectionLevel", velnor_ImageStabilizer3_getObjBlurCorrectionLevel, 3},
      {"ObjBlurBlockSize", velnor_ImageStabilizer3_getObjBlurBlockSize, 0},
      {"ShrinkRatio", velnor_ImageStabilizer3_getShrinkRatio, 0},
      {"LumaNoiseReductionLevel", velnor_ImageStabilizer3_getLumaNoiseReductionLevel, 1},
      {"ChromaNoiseReductionLevel", velnor_ImageStabilizer3_getChromaNoiseReductionLevel, 1},
      {"LumaNoiseReductionType", velnor_ImageStabilizer3_getLumaNoiseReductionType, 3},
      {"ChromaNoiseReductionType", velnor_ImageStabilizer3_getChromaNoiseReductionType, 3},
      {"RemoveSpikeNoise", velnor_ImageStabilizer3_getRemoveSpikeNoise, 0},
      {"UnSharpMaskWeight", velnor_ImageStabilizer3_getUnSharpMaskWeight, 100},
      {"AutoScaling", velnor_ImageStabilizer3_getAutoScaling, 0},
  };
  expect_settings(&h, settings);
  int32_t g = -1, lo = -1, hi = -1;
  EXPECT_EQ(velnor_ImageStabilizer3_getGammaCorrection(&h, &g, &lo, &hi), VNR_OK);
  EXPECT_TRUE(g == 0 && lo == 0 && hi == 100);
  EXPECT_EQ(velnor_ImageStabilizer3_getFinestSize(&h, &g, &lo), VNR_OK);
  EXPECT_TRUE(g == 0 && lo == 0);
  velnor_Rect r{1, 1, 1, 1};
  EXPECT_EQ(velnor_ImageStabilizer3_getDetectionRect(&h, &r), VNR_OK);
  // All zeros, unlike the movie stabiliser, whose initialize is told the image size and can report
  // the full frame.
  EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0);
  char name[32];
  // With no format set, the name getter fails instead of returning an empty string. The status
  // depends on the engine: VNR_ERROR_SYSTEM here, VNR_ERROR_STATE from the HDR engine.
  EXPECT_EQ(velnor_ImageStabilizer3_getImageFormat(&h, name, 32), VNR_ERROR_SYSTEM);
  EXPECT_EQ(velnor_ImageStabilizer3_finalize(&h), VNR_OK);
}

TEST(PublicHeaders, HdrSettingsAfterInitialize) {
  const int32_t size = velnor_Lumivex_getBufferSize(100, 100, "YUV420_SEMIPLANAR");
  Buffer b(size);
  velnor_Lumivex h = nullptr;
  ASSERT_EQ(velnor_Lumivex_initialize(&h, b.get(), size, 0, nullptr), VNR_OK);
  const Setting<velnor_Lumivex, uint32_t> settings[] = {
      {"ImageAlignmentStatus", velnor_Lumivex_getImageAlignmentStatus, 1},
      {"GhostRemovalStatus", velnor_Lumivex_getGhostRemovalStatus, 1},
      {"AutoScalingStatus", velnor_Lumivex_getAutoScalingStatus, 1},
      {"GhostDetectionSensitivityLevel", velnor_Lumivex_getGhostDetectionSensitivityLevel, 4},
      {"GhostRemovalStrengthLevel", velnor_Lumivex_getGhostRemovalStrengthLevel, 6},
      {"FailSoftMergingStatus", velnor_Lumivex_getFailSoftMergingStatus, 1},
      {"MergeSmoothnessLevel", velnor_Lumivex_getMergeSmoothnessLevel, 6},
      {"ReliableRectRateThreshold", velnor_Lumivex_getReliableRectRateThreshold, 85},
      {"GhostRateThreshold", velnor_Lumivex_getGhostRateThreshold, 50},
      {"FineMergingStatus", velnor_Lumivex_getFineMergingStatus, 1},
      {"FMSigma", velnor_Lumivex_getFMSigma, 100},
      {"FMXSizePermil", velnor_Lumivex_getFMXSizePermil, 0},
  };
  expect_settings(&h, settings);
  // The filler 9 appears in none of the expected values, so each of the four outputs has to be
  // written for the comparison to hold.
  uint32_t p[4] = {9, 9, 9, 9};
  EXPECT_EQ(velnor_Lumivex_getMergeParameters(&h, &p[0], &p[1], &p[2], &p[3]), VNR_OK);
  EXPECT_EQ(std::vector<uint32_t>(p, p + 4), (std::vector<uint32_t>{0, 128, 0, 255}));
  int32_t fm[4] = {9, 9, 9, 9};
  EXPECT_EQ(velnor_Lumivex_getFMParameters(&h, &fm[0], &fm[1], &fm[2], &fm[3]), VNR_OK);
  EXPECT_EQ(std::vector<int32_t>(fm, fm + 4), (std::vector<int32_t>{144, 224, 32, 112}));
  // Only the first two elements are reused. They hold 0 and 128 from the merge parameters, so the
  // expected 8 and 2 cannot be left over from the earlier call.
  EXPECT_EQ(velnor_Lumivex_getFMColorCorrectionLevels(&h, &p[0], &p[1]), VNR_OK);
  EXPECT_TRUE(p[0] == 8 && p[1] == 2);
  EXPECT_EQ(velnor_Lumivex_getSingleColorCorrectionLevels(&h, &p[0], &p[1]), VNR_OK);
  EXPECT_TRUE(p[0] == 8 && p[1] == 2);
  double zoom = 0;
  EXPECT_EQ(velnor_Lumivex_getZoom(&h, &zoom), VNR_OK);
  EXPECT_EQ(zoom, 1.0);
  char name[32];
  EXPECT_EQ(velnor_Lumivex_getImageFormat(&h, name, 32), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_Lumivex_finalize(&h), VNR_OK);
}

TEST(PublicHeaders, ZoomAndSuperResolutionParametersAfterInitialize) {
  // Both builds share the handle and parameter types, so one body serves the two. Each conditional
  // below picks a function pointer, which compiles only while the two builds' functions have
  // compatible signatures.
  for (int build = 0; build < 2; ++build) {
    SCOPED_TRACE(build == 0 ? "SuperZoom" : "SuperZoom2");
    const auto getBufferSize = build == 0 ? velnor_SuperZoom_getBufferSize : velnor_SuperZoom2_getBufferSize;
    const auto initialize = build == 0 ? velnor_SuperZoom_initialize : velnor_SuperZoom2_initialize;
    const auto getParam = build == 0 ? velnor_SuperZoom_getParam : velnor_SuperZoom2_getParam;
    const auto setDefault = build == 0 ? velnor_SuperZoomParam_setDefault : velnor_SuperZoom2Param_setDefault;
    const auto finalize = build == 0 ? velnor_SuperZoom_finalize : velnor_SuperZoom2_finalize;
    const int32_t size = getBufferSize(128, 96, 64, 48, 64, 48, "YUV420_SEMIPLANAR");
    Buffer b(size);
    velnor_SuperZoom h{};
    ASSERT_EQ(initialize(&h, b.get(), size, 128, 96, 64, 48, 64, 48, "YUV420_SEMIPLANAR"), VNR_OK);
    velnor_SuperZoomParam p{-1, -1, -1};
    EXPECT_EQ(getParam(&h, &p), VNR_OK);
    EXPECT_TRUE(p.mode == 0 && p.sharpness == 4096 && p.deblurLevel == 30);
    // setDefault works on the record alone and needs no engine. Mode 0 gives the same values
    // initialize left in the engine; modes 1 to 3 differ from it in the deblur level, which drops
    // from 30 to 0, while sharpness stays at 4096.
    for (int32_t mode = 0; mode < 4; ++mode) {
      EXPECT_EQ(setDefault(&p, mode), VNR_OK);
      EXPECT_TRUE(p.mode == mode && p.sharpness == 4096 && p.deblurLevel == (mode == 0 ? 30 : 0));
    }
    EXPECT_EQ(finalize(&h), VNR_OK);
  }

  const int32_t size =
      velnor_SuperResolution_getBufferSize(64, 48, 128, 96, 2, 2.0f, 1.0f, "YUV420_SEMIPLANAR");
  Buffer b(size);
  velnor_SuperResolution h{};
  ASSERT_EQ(velnor_SuperResolution_initialize(&h, b.get(), size, 64, 48, 128, 96, 2, 2.0f, 1.0f,
                                              "YUV420_SEMIPLANAR"),
            VNR_OK);
  float ratio = 0;
  EXPECT_EQ(velnor_SuperResolution_getZoomRatio(&h, &ratio), VNR_OK);
  EXPECT_EQ(ratio, 2.0f);
  EXPECT_EQ(velnor_SuperResolution_finalize(&h), VNR_OK);
}

// Three engines in a row, each with its own buffer and finalized before the next begins. The
// defaults are not shared even where the getters have similar names: the sharpening weight is 655
// for the noise reduction and 100 for the photo stabiliser.
TEST(PublicHeaders, NightPortraitNoiseReductionAndHushwellSettingsAfterInitialize) {
  const int32_t npSize = velnor_NightPortrait_getBufferSize(64, 48, "YUV420_SEMIPLANAR");
  Buffer nb(npSize);
  velnor_NightPortrait np{};
  ASSERT_EQ(velnor_NightPortrait_initialize(&np, nb.get(), npSize), VNR_OK);
  const Setting<velnor_NightPortrait, uint32_t> levels[] = {
      {"RotationLevel", velnor_NightPortrait_getRotationLevel, 0},
      {"FeaturelessLevel", velnor_NightPortrait_getFeaturelessLevel, 0},
      {"MergeSmoothnessLevel", velnor_NightPortrait_getMergeSmoothnessLevel, 3},
      {"ForegroundDetectionLevel", velnor_NightPortrait_getForegroundDetectionLevel, 3},
  };
  expect_settings(&np, levels);
  velnor_Rect r{1, 1, 1, 1};
  EXPECT_EQ(velnor_NightPortrait_getMarginOfMotion(&np, &r), VNR_OK);
  EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0);
  char name[32];
  EXPECT_EQ(velnor_NightPortrait_getImageFormat(&np, name, 32), VNR_ERROR_SYSTEM);
  EXPECT_EQ(velnor_NightPortrait_finalize(&np), VNR_OK);

  const int32_t nrSize = velnor_NoiseReduction_getBufferSize(64, 48, "YUV420_SEMIPLANAR");
  Buffer rb(nrSize);
  velnor_NoiseReduction nr{};
  ASSERT_EQ(velnor_NoiseReduction_initialize(&nr, rb.get(), nrSize), VNR_OK);
  const Setting<velnor_NoiseReduction, int32_t> nrSettings[] = {
      {"LumaNoiseReductionLevel", velnor_NoiseReduction_getLumaNoiseReductionLevel, 1},
      {"ChromaNoiseReductionLevel", velnor_NoiseReduction_getChromaNoiseReductionLevel, 1},
      {"RemoveSpikeNoise", velnor_NoiseReduction_getRemoveSpikeNoise, 0},
      {"UnSharpMaskThreshold", velnor_NoiseReduction_getUnSharpMaskThreshold, 10},
      {"UnSharpMaskWeight", velnor_NoiseReduction_getUnSharpMaskWeight, 655},
  };
  expect_settings(&nr, nrSettings);
  EXPECT_EQ(velnor_NoiseReduction_getImageFormat(&nr, name, 32), VNR_ERROR_SYSTEM);
  EXPECT_EQ(velnor_NoiseReduction_finalize(&nr), VNR_OK);

  const int32_t hSize = velnor_Hushwell_getBufferSize(64, 48, 2, "YVU420_SEMIPLANAR");
  Buffer hb(hSize);
  velnor_Hushwell hw{};
  ASSERT_EQ(velnor_Hushwell_initialize(&hw, hb.get(), hSize, 64, 48, 2, "YVU420_SEMIPLANAR", 1), VNR_OK);
  const Setting<velnor_Hushwell, uint32_t> hSettings[] = {
      {"ObjBlurLevel", velnor_Hushwell_getObjBlurLevel, 0},
      {"ObjBlurCorrectionLevel", velnor_Hushwell_getObjBlurCorrectionLevel, 3},
      {"ObjBlurBlockSize", velnor_Hushwell_getObjBlurBlockSize, 0},
      {"LumaNoiseReductionLevel", velnor_Hushwell_getLumaNoiseReductionLevel, 2},
      {"ChromaNoiseReductionLevel", velnor_Hushwell_getChromaNoiseReductionLevel, 1},
      {"SharpenLevel", velnor_Hushwell_getSharpenLevel, 8},
      {"Gain", velnor_Hushwell_getGain, 100},
      {"SaturationCorrection", velnor_Hushwell_getSaturationCorrection, 100},
  };
  expect_settings(&hw, hSettings);
  // The upper limit is 0 after initialize here, whereas the photo stabiliser reports 100, so the
  // two gamma checks cannot be merged.
  uint32_t gamma = 9;
  int32_t low = 9, high = 9;
  EXPECT_EQ(velnor_Hushwell_getGammaCorrection(&hw, &gamma, &low, &high), VNR_OK);
  EXPECT_TRUE(gamma == 0 && low == 0 && high == 0);
  EXPECT_EQ(velnor_Hushwell_finalize(&hw), VNR_OK);
}

// ---- The video denoiser's temporal level ----

// Initialize reports temporal level 2 but does not hand it to the temporal filter: without the setter a
// second frame comes out as if it were the first of a stream, with it the second frame is blended.
TEST(PublicHeaders, VideoDenoiserBlendsOnlyAfterTheTemporalLevelIsSet) {
  const int32_t W = 128, H = 128;
  // Runs a fresh engine and returns the planes of the second frame after denoising. A negative
  // setTemporal leaves the setter uncalled; firstToo decides whether another frame goes through
  // before it. A fresh engine per call matters, since history from an earlier run would spoil the
  // comparison.
  const auto second_frame = [&](int setTemporal, bool firstToo) {
    const uint32_t size = velnor_VideoDenoiser_getBufferSize(W, H, "YUV420_SEMIPLANAR");
    Buffer b(size);
    velnor_VideoDenoiser h{};
    EXPECT_EQ(velnor_VideoDenoiser_initialize(&h, b.get(), int32_t(size), W, H, "YUV420_SEMIPLANAR"), VNR_OK);
    if (setTemporal >= 0) {
      EXPECT_EQ(velnor_VideoDenoiser_setTemporalNRLevel(&h, uint32_t(setTemporal)), VNR_OK);
    }
    // The two frames share the same ramp and differ only in the noise their seeds produce. With
    // equal seeds a blend of the two could look just like the second frame, and the last check
    // would lose its meaning.
    Frame first(W, H, 1), second(W, H, 2);
    if (firstToo) {
      EXPECT_EQ(velnor_VideoDenoiser_reduceNoise(&h, &first.d, &first.d), VNR_OK);
    }
    // Input and output are the same record, so the result lands in the frame's own vectors and can
    // still be read after finalize.
    EXPECT_EQ(velnor_VideoDenoiser_reduceNoise(&h, &second.d, &second.d), VNR_OK);
    EXPECT_EQ(velnor_VideoDenoiser_finalize(&h), VNR_OK);
    return std::vector<std::vector<uint8_t>>{second.y, second.uv};
  };
  // The reference is the second frame sent through an engine that has seen nothing before it and
  // had no level set.
  const auto alone = second_frame(-1, false);
  EXPECT_EQ(second_frame(-1, true), alone);
  EXPECT_EQ(second_frame(2, false), alone);  // the first frame of a stream is never blended
  // The one combination that must differ. Without it the equalities above would also hold for an
  // engine that never blends at all.
  EXPECT_NE(second_frame(2, true), alone);
}

// ---- The noise reduction's work buffer ----

// The size query gives one figure for every size and accepted format; that buffer, at any alignment,
// serves the usual order (start and reduceNoise with the same planes, then sharpening in place) for
// images up to 8112 pixels wide, and sharpening into a separate target for any width.
TEST(PublicHeaders, NoiseReductionWorkBufferIsFixedAndServesAnyAlignment) {
  // This figure, taken for a 64x48 image, is the size of every work buffer in this test, including
  // those for the 8112 and 16384 pixel wide images.
  const int32_t size = velnor_NoiseReduction_getBufferSize(64, 48, "YUV420_SEMIPLANAR");
  for (const int32_t w : {2, 640, 8112, 16384, 40000})
    for (const char* f : {"YUV420_SEMIPLANAR", "YUV420_PLANAR", "YUV422_UYVY", "BAYER16_GBRG"})
      EXPECT_EQ(velnor_NoiseReduction_getBufferSize(w, 4000, f), size) << w << " " << f;

  // Returns true when sharpening ran and false when it was refused; what a refusal must look like
  // is checked inside. The separate flag decides whether start gets a second frame to sharpen into
  // or the image itself.
  const auto sharpen = [&](int32_t W, int32_t H, uint32_t offset, bool separate) {
    OffsetBuffer b(size, offset);
    EXPECT_NE(b.p, nullptr);
    // A plain return stands in for ASSERT_NE, which can only be used in a function returning void.
    if (b.p == nullptr) return false;
    Frame image(W, H, offset + 3), target(W, H, 0);
    velnor_NoiseReduction h{};
    EXPECT_EQ(velnor_NoiseReduction_initialize(&h, b.p, size), VNR_OK);
    EXPECT_EQ(velnor_NoiseReduction_setImageFormat(&h, "YUV420_SEMIPLANAR"), VNR_OK);
    EXPECT_EQ(velnor_NoiseReduction_setUnSharpMaskWeight(&h, 300), VNR_OK);
    // Start names the planes that sharpening will write to, while reduceNoise is given the image
    // to denoise in place. Passing the same record to both is the in-place case.
    EXPECT_EQ(velnor_NoiseReduction_start(&h, separate ? &target.d : &image.d), VNR_OK);
    EXPECT_EQ(velnor_NoiseReduction_reduceNoise(&h, &image.d), VNR_OK);
    // The copy has to be made between the two steps: in the in-place case the sharpening
    // overwrites the denoised luma, and nothing would be left to compare with.
    const std::vector<uint8_t> denoised = image.y;
    const ErrorCode s = velnor_NoiseReduction_enhanceImage(&h);
    EXPECT_EQ(velnor_NoiseReduction_finalize(&h), VNR_OK);
    if (s != VNR_OK) {
      EXPECT_EQ(s, VNR_ERROR_GENERIC);
      EXPECT_EQ(image.y, denoised);  // a refused sharpening leaves the image as it was
      return false;
    }
    EXPECT_NE(separate ? target.y : image.y, denoised);  // sharpened
    return true;
  };
  // Covers all sixteen positions relative to a 16-byte boundary, since malloc alone would not
  // produce the odd ones. Each is tried at the widest in-place width and at a small size; a height
  // of 16 keeps the wide runs cheap.
  for (uint32_t offset = 0; offset < 16; ++offset) {
    SCOPED_TRACE(testing::Message() << "offset " << offset);
    EXPECT_TRUE(sharpen(8112, 16, offset, false));
    EXPECT_TRUE(sharpen(64, 48, offset, false));
  }
  // 16384 is beyond the in-place limit of 8112, so this run needs the separate target. The work
  // buffer is no larger than before.
  EXPECT_TRUE(sharpen(16384, 16, 5, true));
}

// ---- The headers as C ----

TEST(PublicHeaders, CSeesTheRecordsAsCxxDoes) {
  // The same list is expanded three times: into the enum, into this array and into the array on
  // the C side. The order is therefore identical, and index i means the same figure in both
  // languages. A new entry in the list is compared without any change here.
  const size_t cxx[kCLayoutCount] = {PUBLIC_HEADERS_LAYOUT(PUBLIC_HEADERS_FIGURE)};
  for (int i = 0; i < kCLayoutCount; ++i) EXPECT_EQ(public_headers_c_layout(i), cxx[i]) << "figure " << i;
  // kCLayoutCount is the first index past the list, so this checks the upper bound of the C
  // function.
  EXPECT_EQ(public_headers_c_layout(kCLayoutCount), 0u);
#if UINTPTR_MAX == 0xFFFFFFFFu
  // Absolute figures for 32-bit targets, because a layout change that C and C++ see alike would
  // pass the comparison above. The image record is two 4-byte sizes and three 4-byte plane
  // pointers, 8 + 12 = 20, and the extended one is 12 bytes longer.
  EXPECT_EQ(public_headers_c_layout(kCImageDataSize), 20u);
  EXPECT_EQ(public_headers_c_layout(kCImageDataExSize), 32u);
#endif
  // Shows that the call links and passes its arguments properly from C, for an accepted name and,
  // below, for a refused one, which must give 0 there too.
  EXPECT_EQ(public_headers_c_noise_reduction_size(64, 48, "YVU420_SEMIPLANAR"),
            velnor_NoiseReduction_getBufferSize(64, 48, "YVU420_SEMIPLANAR"));
  EXPECT_EQ(public_headers_c_noise_reduction_size(64, 48, "NV21"), 0);
}

}  // namespace
