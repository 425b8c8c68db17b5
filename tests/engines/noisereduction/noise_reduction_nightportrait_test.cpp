/*
 * Drives the noise reduction C interface through its life cycle and checks statuses, stored
 * settings and image bytes. An engine is sized, initialised on a caller's buffer, given a format
 * and settings, and then started on a target image. reduceNoise filters the image it is handed in
 * place and makes it the working image, which enhanceImage then writes, sharpened, into the
 * target. Frame supplies repeatable noisy images, and Engine pairs a handle with its buffer and
 * finalises it. Several tests turn on what start captures, because later setter calls are reported
 * by the getters yet do not reach the processing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engines/noisereduction/noise_reduction.h"
#include "velnor_noisereduction.h"

namespace vnr::VNR_INSTANCE {
namespace {

// A frame over separately allocated, exactly sized planes: one plane of w x h x bpp bytes for packed and
// Bayer layouts, luma and chroma planes for 4:2:0 and 4:2:2.
struct Frame {
  int32_t w, h;
  std::unique_ptr<uint8_t[]> p[3];
  // Byte count of each plane; 0 marks a plane the layout does not have, whose pointer in d then
  // stays null.
  int32_t n[3]{};
  velnor_ImageData d{};
  Frame(const char* format, int32_t width, int32_t height) : w(width), h(height) {
    const std::string f = format;
    if (f == "YUV420_SEMIPLANAR" || f == "YVU420_SEMIPLANAR") {
      n[0] = w * h;
      n[1] = w * h / 2;
    } else if (f == "YUV420_PLANAR") {
      n[0] = w * h;
      n[1] = n[2] = w * h / 4;
    } else if (f == "YUV422_SEMIPLANAR") {
      // Interleaved 4:2:2 chroma has half the columns at full height with two bytes per pair, so
      // it is as large as the luma.
      n[0] = n[1] = w * h;
    } else if (f.rfind("BAYER8", 0) == 0) {
      // A prefix match, so the four letters of the Bayer order do not matter to the size.
      n[0] = w * h;
    } else {
      n[0] = 2 * w * h;  // packed 4:2:2 and 16-bit Bayer samples
    }
    d.width = w;
    d.height = h;
    for (int i = 0; i < 3; ++i)
      if (n[i] > 0) {
        p[i].reset(new uint8_t[size_t(n[i])]);
        d.planes.plane[i] = p[i].get();
      }
  }
  // Fills the planes in order from one generator, so two frames of equal layout, size, seed and
  // sigma hold the same bytes. Tests use this to rebuild an original after it has been filtered in
  // place.
  void noise(uint32_t seed, int sigma = 10) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, sigma);
    for (int i = 0; i < 3; ++i)
      for (int32_t k = 0; k < n[i]; ++k) {
        const double v = 128 + 40 * std::sin(k * 0.013) + g(rng);
        // Clamped before the cast, because converting a double outside 0 to 255 to uint8_t is
        // undefined.
        p[i][k] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
      }
  }
  // Returns a copy, which serves as a snapshot to compare with after the engine has written to the
  // frame. An absent plane gives an empty vector.
  std::vector<uint8_t> plane(int i) const { return std::vector<uint8_t>(p[i].get(), p[i].get() + n[i]); }
};

// Owns a handle together with the memory it runs in. The handle has to stay at the address where
// it was initialised, since calls through a copied handle are refused; the unique_ptr member rules
// out copying an Engine by accident.
struct Engine {
  velnor_NoiseReduction h{};
  std::unique_ptr<uint8_t[]> buf;
  explicit Engine(const char* format = "YUV420_SEMIPLANAR", bool setFormat = true) {
    // BufferSizeByFormat expects a size made of two terms that do not involve the image
    // dimensions, which is why an engine sized here for 64 x 48 can also process 146 x 80 frames.
    // The checks are EXPECT because fatal assertions cannot be used in a constructor.
    const int32_t size = velnor_NoiseReduction_getBufferSize(64, 48, format);
    EXPECT_GT(size, 0);
    buf.reset(new uint8_t[size_t(size)]);
    EXPECT_EQ(velnor_NoiseReduction_initialize(&h, buf.get(), size), VNR_OK);
    // Passing false leaves the handle without a format, the state CallOrderStatuses needs for its
    // first block.
    if (setFormat) {
      EXPECT_EQ(velnor_NoiseReduction_setImageFormat(&h, format), VNR_OK);
    }
  }
  ~Engine() {
    // A test may finalise by hand, which clears the context, and a second finalise would return an
    // error. The body runs before the members are destroyed, so the buffer is still there while
    // the engine shuts down.
    if (h.context != nullptr) {
      EXPECT_EQ(velnor_NoiseReduction_finalize(&h), VNR_OK);
    }
  }
};

TEST(NoiseReduction, BufferSizeByFormat) {
  const int32_t size = DeNoise_getBufferSize() + kNrContextBytes;
#if VNR_POINTER_IS_32BIT
  EXPECT_EQ(kNrContextBytes, 512);
#endif
  // The accepted formats share one size, so a buffer does not depend on which of them is set
  // later. The refused ones below yield 0, as do a null or unknown name and a width or height that
  // is not positive.
  for (int32_t id : {15, 22, 23, 24, 25, 26, 27, 28, 36, 39, 40, 43, 48, 51, 52, 55})
    EXPECT_EQ(velnor_NoiseReduction_getBufferSize(640, 480, Image_getImageFormatStr(id)), size) << id;
  for (int32_t id : {0, 1, 14, 29, 35, 44, 45, 46, 47, 56})
    EXPECT_EQ(velnor_NoiseReduction_getBufferSize(640, 480, Image_getImageFormatStr(id)), 0) << id;
  EXPECT_EQ(velnor_NoiseReduction_getBufferSize(0, 480, "YUV420_SEMIPLANAR"), 0);
  EXPECT_EQ(velnor_NoiseReduction_getBufferSize(640, -2, "YUV420_SEMIPLANAR"), 0);
  EXPECT_EQ(velnor_NoiseReduction_getBufferSize(640, 480, nullptr), 0);
  EXPECT_EQ(velnor_NoiseReduction_getBufferSize(640, 480, "NOPE"), 0);
}

TEST(NoiseReduction, InitialiseAndFinalise) {
  velnor_NoiseReduction h{};
  std::vector<uint8_t> tiny(64);
  // A buffer too small for the engine is an allocation failure and leaves the context null. Null
  // pointers and a size of 0 are argument errors instead.
  EXPECT_EQ(velnor_NoiseReduction_initialize(&h, tiny.data(), int32_t(tiny.size())), VNR_ERROR_MALLOC);
  EXPECT_EQ(h.context, nullptr);
  EXPECT_EQ(velnor_NoiseReduction_initialize(nullptr, tiny.data(), 64), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_NoiseReduction_initialize(&h, nullptr, 64), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_NoiseReduction_initialize(&h, tiny.data(), 0), VNR_ERROR_PARAM);
  Engine e;
  EXPECT_NE(e.h.context, nullptr);
  // The context sits within the first 64 bytes of the caller's buffer, so that buffer has to
  // outlive the handle.
  EXPECT_GE(static_cast<uint8_t*>(e.h.context), e.buf.get());  // the first heap block
  EXPECT_LT(static_cast<uint8_t*>(e.h.context), e.buf.get() + 64);
  EXPECT_EQ(velnor_NoiseReduction_finalize(&e.h), VNR_OK);
  EXPECT_EQ(e.h.context, nullptr);
  // Finalising cleared the context, so a second call is refused as an argument error and the
  // destructor of Engine skips its own.
  EXPECT_EQ(velnor_NoiseReduction_finalize(&e.h), VNR_ERROR_PARAM);
  EXPECT_STRNE(velnor_NoiseReduction_getVersion(), "");
}

// The settings: defaults, ranges compared unsigned, the weight in Q8.
TEST(NoiseReduction, SettingsTable) {
  Engine e;
  // Each row gives a setter, its getter, the value after initialisation and the highest accepted
  // value; the lowest is 0.
  velnor_NoiseReduction* h = &e.h;
  struct Setting {
    ErrorCode (*set)(velnor_NoiseReduction*, int32_t);
    ErrorCode (*get)(velnor_NoiseReduction*, int32_t*);
    int32_t initial, hi;
  };
  const Setting settings[] = {
      {velnor_NoiseReduction_setLumaNoiseReductionLevel, velnor_NoiseReduction_getLumaNoiseReductionLevel, 1,
       4},
      {velnor_NoiseReduction_setChromaNoiseReductionLevel, velnor_NoiseReduction_getChromaNoiseReductionLevel,
       1, 1},
      {velnor_NoiseReduction_setRemoveSpikeNoise, velnor_NoiseReduction_getRemoveSpikeNoise, 0, 1},
      {velnor_NoiseReduction_setUnSharpMaskThreshold, velnor_NoiseReduction_getUnSharpMaskThreshold, 10,
       255}};
  // None of the settings starts at -7, so a getter that returns success without writing is caught
  // on the first row.
  int32_t v = -7;
  for (const Setting& s : settings) {
    EXPECT_EQ(s.get(h, &v), VNR_OK);
    EXPECT_EQ(v, s.initial);
    EXPECT_EQ(s.set(h, s.hi + 1), VNR_ERROR_PARAM);
    // Compared as unsigned, -1 becomes 4294967295 and fails the same upper-bound test as hi + 1.
    EXPECT_EQ(s.set(h, -1), VNR_ERROR_PARAM);
    EXPECT_EQ(s.get(h, &v), VNR_OK);
    EXPECT_EQ(v, s.initial);  // nothing stored
    EXPECT_EQ(s.set(h, s.hi), VNR_OK);
    EXPECT_EQ(s.get(h, &v), VNR_OK);
    EXPECT_EQ(v, s.hi);
    EXPECT_EQ(s.get(h, nullptr), VNR_ERROR_PARAM);
  }
  EXPECT_EQ(velnor_NoiseReduction_getUnSharpMaskWeight(h, &v), VNR_OK);
  // The initial weight equals what the setter stores for 256 percent: (65536 + 50) / 100 = 655.
  EXPECT_EQ(v, 655);
  for (int32_t p = 100; p <= 500; ++p) {
    ASSERT_EQ(velnor_NoiseReduction_setUnSharpMaskWeight(h, p), VNR_OK);
    ASSERT_EQ(velnor_NoiseReduction_getUnSharpMaskWeight(h, &v), VNR_OK);
    // The percentage becomes a factor with 8 fraction bits, and the 50 rounds it to nearest. 101
    // percent is 258.56 and is stored as 259; 300 percent gives 768.
    ASSERT_EQ(v, ((p << 8) + 50) / 100) << p;
  }
  EXPECT_EQ(velnor_NoiseReduction_setUnSharpMaskWeight(h, 100), VNR_OK);
  EXPECT_EQ(velnor_NoiseReduction_getUnSharpMaskWeight(h, &v), VNR_OK);
  EXPECT_EQ(v, 256);
  for (int32_t bad : {99, 501, -1, 0, INT32_MIN})
    EXPECT_EQ(velnor_NoiseReduction_setUnSharpMaskWeight(h, bad), VNR_ERROR_PARAM) << bad;
  // The format name.
  char name[32];
  EXPECT_EQ(velnor_NoiseReduction_getImageFormat(h, name, 32), VNR_OK);
  EXPECT_STREQ(name, "YUV420_SEMIPLANAR");
  // Room for five bytes holds four letters and the terminator; a shortened name still counts as
  // success.
  EXPECT_EQ(velnor_NoiseReduction_getImageFormat(h, name, 5), VNR_OK);
  EXPECT_STREQ(name, "YUV4");
  // The marker shows that a size of 0 writes nothing, not even a terminator.
  name[0] = 'x';
  EXPECT_EQ(velnor_NoiseReduction_getImageFormat(h, name, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(name[0], 'x');
  EXPECT_EQ(velnor_NoiseReduction_getImageFormat(h, nullptr, 5), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_NoiseReduction_setImageFormat(h, "BAYER10_M8L2PACKED_RGGB"), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(velnor_NoiseReduction_setImageFormat(h, "RGB888"), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(velnor_NoiseReduction_setImageFormat(h, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_NoiseReduction_getImageFormat(h, name, 32), VNR_OK);
  EXPECT_STREQ(name, "YUV420_SEMIPLANAR");  // refused names change nothing
}

// The statuses of the call order.
TEST(NoiseReduction, CallOrderStatuses) {
  Frame f("YUV420_SEMIPLANAR", 64, 48);
  f.noise(1);
  {
    // Without a format, start is what reports the layout as unsupported. The two processing calls
    // fail on state because no start has succeeded, and the name buffer keeps its old text.
    Engine e("YUV420_SEMIPLANAR", false);
    char name[8] = "abc";
    EXPECT_EQ(velnor_NoiseReduction_getImageFormat(&e.h, name, 8), VNR_ERROR_SYSTEM);
    EXPECT_STREQ(name, "abc");
    EXPECT_EQ(velnor_NoiseReduction_start(&e.h, &f.d), VNR_ERROR_UNSUPPORTED);
    EXPECT_EQ(velnor_NoiseReduction_reduceNoise(&e.h, &f.d), VNR_ERROR_STATE);
    EXPECT_EQ(velnor_NoiseReduction_enhanceImage(&e.h), VNR_ERROR_STATE);
  }
  {
    Engine e;
    EXPECT_EQ(velnor_NoiseReduction_reduceNoise(&e.h, &f.d), VNR_ERROR_STATE);
    // Still before start, yet a null image gives the argument error, so arguments are checked
    // ahead of the call order.
    EXPECT_EQ(velnor_NoiseReduction_reduceNoise(&e.h, nullptr), VNR_ERROR_PARAM);
    velnor_ImageData bad = f.d;
    bad.width = 0;
    EXPECT_EQ(velnor_NoiseReduction_start(&e.h, &bad), VNR_ERROR_PARAM);
    // Restored from the good image so that the null plane is the one thing wrong this time.
    bad = f.d;
    bad.planes.plane[0] = nullptr;
    EXPECT_EQ(velnor_NoiseReduction_start(&e.h, &bad), VNR_ERROR_PARAM);
    ASSERT_EQ(velnor_NoiseReduction_start(&e.h, &f.d), VNR_OK);
    // Once started, a missing working image is a general failure, unlike the state error that
    // enhanceImage gives before start.
    EXPECT_EQ(velnor_NoiseReduction_enhanceImage(&e.h), VNR_ERROR_GENERIC);  // no working image yet
    EXPECT_EQ(velnor_NoiseReduction_reduceNoise(&e.h, &f.d), VNR_OK);
    EXPECT_EQ(velnor_NoiseReduction_start(&e.h, &f.d), VNR_OK);  // binds a new target
  }
  {
    // A copied handle word: every call through the copy is refused.
    Engine e;
    // The copy holds the same context but lives at another address. Its refused finalise must
    // leave the context alone, because e finalises the same context when it goes out of scope.
    velnor_NoiseReduction copy = e.h;
    int32_t v;
    char name[8];
    EXPECT_EQ(velnor_NoiseReduction_getLumaNoiseReductionLevel(&copy, &v), VNR_ERROR_STATE);
    EXPECT_EQ(velnor_NoiseReduction_setLumaNoiseReductionLevel(&copy, 1), VNR_ERROR_STATE);
    EXPECT_EQ(velnor_NoiseReduction_setImageFormat(&copy, "YUV420_PLANAR"), VNR_ERROR_STATE);
    EXPECT_EQ(velnor_NoiseReduction_getImageFormat(&copy, name, 8), VNR_ERROR_STATE);
    EXPECT_EQ(velnor_NoiseReduction_start(&copy, &f.d), VNR_ERROR_STATE);
    EXPECT_EQ(velnor_NoiseReduction_finalize(&copy), VNR_ERROR_STATE);
    // A zeroed handle has no context to compare with, so it gives the argument error rather than
    // the state error.
    velnor_NoiseReduction none{};
    EXPECT_EQ(velnor_NoiseReduction_getLumaNoiseReductionLevel(&none, &v), VNR_ERROR_PARAM);
    EXPECT_EQ(velnor_NoiseReduction_enhanceImage(nullptr), VNR_ERROR_PARAM);
  }
}

// Levels 0 leave the image untouched for every accepted layout, Bayer included; a level above 0 on a
// layout the filter does not take fails.
TEST(NoiseReduction, LevelsZeroLeaveTheImageAndOtherLayoutsFail) {
  for (const char* format : {"YUV420_SEMIPLANAR", "BAYER8_RGGB", "BAYER16_GBRG", "YUV422_YUYV"}) {
    Frame f(format, 64, 48);
    f.noise(2);
    const std::vector<uint8_t> before = f.plane(0);
    Engine e(format);
    // Both levels start at 1, so both have to be lowered for the filter to be skipped.
    ASSERT_EQ(velnor_NoiseReduction_setLumaNoiseReductionLevel(&e.h, 0), VNR_OK);
    ASSERT_EQ(velnor_NoiseReduction_setChromaNoiseReductionLevel(&e.h, 0), VNR_OK);
    ASSERT_EQ(velnor_NoiseReduction_start(&e.h, &f.d), VNR_OK);
    EXPECT_EQ(velnor_NoiseReduction_reduceNoise(&e.h, &f.d), VNR_OK) << format;
    EXPECT_EQ(f.plane(0), before) << format;
  }
  for (const char* format : {"YUV422_YUYV", "YUV422_SEMIPLANAR", "BAYER8_RGGB"}) {
    Frame f(format, 64, 48);
    f.noise(3);
    Engine e(format);
    // Start accepts these layouts; the refusal comes from reduceNoise, where the initial levels of
    // 1 ask for filtering. The failed call leaves no working image behind, so enhanceImage fails
    // too.
    ASSERT_EQ(velnor_NoiseReduction_start(&e.h, &f.d), VNR_OK);
    EXPECT_EQ(velnor_NoiseReduction_reduceNoise(&e.h, &f.d), VNR_ERROR_GENERIC) << format;
    EXPECT_EQ(velnor_NoiseReduction_enhanceImage(&e.h), VNR_ERROR_GENERIC) << format;  // no working image
  }
}

// Settings reach the filter at the first start only: a level set afterwards is reported but not used.
TEST(NoiseReduction, LevelAfterFirstStartTakesNoEffect) {
  Frame f("YUV420_SEMIPLANAR", 64, 48);
  f.noise(4);
  const std::vector<uint8_t> y = f.plane(0), uv = f.plane(1);
  Engine e;
  ASSERT_EQ(velnor_NoiseReduction_setLumaNoiseReductionLevel(&e.h, 0), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_setChromaNoiseReductionLevel(&e.h, 0), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_start(&e.h, &f.d), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_setLumaNoiseReductionLevel(&e.h, 4), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_setChromaNoiseReductionLevel(&e.h, 1), VNR_OK);
  int32_t v;
  EXPECT_EQ(velnor_NoiseReduction_getLumaNoiseReductionLevel(&e.h, &v), VNR_OK);
  EXPECT_EQ(v, 4);
  // Even a second start does not pick up the new levels: the filter keeps the zeros from the first
  // one, and both planes come out as they went in. A format is different, as
  // SettersAfterStartChangeNothingTheCallsRead shows by rebinding one with a later start.
  ASSERT_EQ(velnor_NoiseReduction_start(&e.h, &f.d), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_reduceNoise(&e.h, &f.d), VNR_OK);
  EXPECT_EQ(f.plane(0), y);
  EXPECT_EQ(f.plane(1), uv);
}

// The wrapper's road: luma level 0, chroma level 1 on the same image: chroma denoised, luma unchanged.
TEST(NoiseReduction, WrapperRoadDenoisesChromaOnly) {
  const int32_t W = 320, H = 240;
  Frame f("YUV420_SEMIPLANAR", W, H);
  f.noise(5, 20);
  const std::vector<uint8_t> y = f.plane(0), uv = f.plane(1);
  velnor_NoiseReduction h{};
  const int32_t size = velnor_NoiseReduction_getBufferSize(W, H, "YUV420_SEMIPLANAR");
  std::unique_ptr<uint8_t[]> buf(new uint8_t[size_t(size)]);
  ASSERT_EQ(velnor_NoiseReduction_initialize(&h, buf.get(), size), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_setImageFormat(&h, "YUV420_SEMIPLANAR"), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_setLumaNoiseReductionLevel(&h, 0), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_setChromaNoiseReductionLevel(&h, 1), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_start(&h, &f.d), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_reduceNoise(&h, &f.d), VNR_OK);
  // Luma must match to the byte although it passes through the same call that alters the chroma
  // beside it.
  EXPECT_EQ(f.plane(0), y);
  EXPECT_NE(f.plane(1), uv);
  EXPECT_EQ(velnor_NoiseReduction_finalize(&h), VNR_OK);
}

// Enhancement into a separate target: weight 256 copies the luma, a larger weight sharpens it; chroma is
// copied; a working image of another size is refused.
TEST(NoiseReduction, EnhanceImageIntoTheTarget) {
  const int32_t W = 64, H = 48;
  Frame work("YUV420_SEMIPLANAR", W, H), target("YUV420_SEMIPLANAR", W, H),
      small("YUV420_SEMIPLANAR", W, H - 8);
  work.noise(6, 25);
  for (int32_t percent : {100, 300}) {
    Engine e;
    ASSERT_EQ(velnor_NoiseReduction_setLumaNoiseReductionLevel(&e.h, 0), VNR_OK);
    ASSERT_EQ(velnor_NoiseReduction_setChromaNoiseReductionLevel(&e.h, 0), VNR_OK);
    ASSERT_EQ(velnor_NoiseReduction_setUnSharpMaskThreshold(&e.h, 0), VNR_OK);
    ASSERT_EQ(velnor_NoiseReduction_setUnSharpMaskWeight(&e.h, percent), VNR_OK);
    // Cleared in each round, so bytes left by the previous percentage cannot satisfy the
    // comparisons.
    std::fill(target.p[0].get(), target.p[0].get() + target.n[0], uint8_t(0));
    std::fill(target.p[1].get(), target.p[1].get() + target.n[1], uint8_t(0));
    ASSERT_EQ(velnor_NoiseReduction_start(&e.h, &target.d), VNR_OK);
    // This makes the 64 x 40 image the working one while the target is 64 x 48. The refused
    // enhancement does no lasting harm: the next reduceNoise replaces the working image and no new
    // start is needed.
    ASSERT_EQ(velnor_NoiseReduction_reduceNoise(&e.h, &small.d), VNR_OK);
    EXPECT_EQ(velnor_NoiseReduction_enhanceImage(&e.h), VNR_ERROR_PARAM);  // sizes differ
    ASSERT_EQ(velnor_NoiseReduction_reduceNoise(&e.h, &work.d), VNR_OK);
    ASSERT_EQ(velnor_NoiseReduction_enhanceImage(&e.h), VNR_OK);
    EXPECT_EQ(target.plane(1), work.plane(1));
    // 100 percent is stored as 256, a gain of exactly one, so the luma arrives unchanged; 300
    // percent is stored as 768.
    if (percent == 100) {
      EXPECT_EQ(target.plane(0), work.plane(0));
    } else {
      EXPECT_NE(target.plane(0), work.plane(0));
    }
  }
}

// Every setter called after start is accepted and reported by its getter, but the denoising and the
// enhancement that follow read the target's planes in the layout start bound and with the settings start
// copied: their bytes equal those of a run without the late setter. The planar target is the size where a
// semi-planar read of its 73 x 40 byte chroma planes would run past them. A later start binds the new
// layout.
TEST(NoiseReduction, SettersAfterStartChangeNothingTheCallsRead) {
  const int32_t W = 146, H = 80;
  // One setter to call after start and the way to confirm that it was accepted. A null get marks
  // the format rows, which are checked by name.
  struct Late {
    const char* what;
    ErrorCode (*set)(velnor_NoiseReduction*);
    ErrorCode (*get)(velnor_NoiseReduction*, int32_t*);
    // This can differ from the number passed in: the weight row sets 100 percent and reads back
    // 256.
    int32_t reported;  // what the getter reports afterwards (-1: the format row, checked by name)
    const char* format;
  };
  const Late rows[] = {
      {"semi-planar format",
       [](velnor_NoiseReduction* h) { return velnor_NoiseReduction_setImageFormat(h, "YVU420_SEMIPLANAR"); },
       nullptr, -1, "YVU420_SEMIPLANAR"},
      {"packed 4:2:2 format",
       [](velnor_NoiseReduction* h) { return velnor_NoiseReduction_setImageFormat(h, "YUV422_YUYV"); },
       nullptr, -1, "YUV422_YUYV"},
      {"Bayer format",
       [](velnor_NoiseReduction* h) { return velnor_NoiseReduction_setImageFormat(h, "BAYER16_BGGR"); },
       nullptr, -1, "BAYER16_BGGR"},
      {"luma level",
       [](velnor_NoiseReduction* h) { return velnor_NoiseReduction_setLumaNoiseReductionLevel(h, 4); },
       velnor_NoiseReduction_getLumaNoiseReductionLevel, 4, nullptr},
      {"chroma level",
       [](velnor_NoiseReduction* h) { return velnor_NoiseReduction_setChromaNoiseReductionLevel(h, 0); },
       velnor_NoiseReduction_getChromaNoiseReductionLevel, 0, nullptr},
      {"spike removal",
       [](velnor_NoiseReduction* h) { return velnor_NoiseReduction_setRemoveSpikeNoise(h, 1); },
       velnor_NoiseReduction_getRemoveSpikeNoise, 1, nullptr},
      {"unsharp threshold",
       [](velnor_NoiseReduction* h) { return velnor_NoiseReduction_setUnSharpMaskThreshold(h, 255); },
       velnor_NoiseReduction_getUnSharpMaskThreshold, 255, nullptr},
      {"unsharp weight",
       [](velnor_NoiseReduction* h) { return velnor_NoiseReduction_setUnSharpMaskWeight(h, 100); },
       velnor_NoiseReduction_getUnSharpMaskWeight, 256, nullptr},
  };
  // Denoises a copy of the target in place and enhances it into the target, with `late` between start
  // and the denoising; returns the target's planes.
  const auto run = [&](const Late* late) {
    // Frame and engine are built anew in each run from the same seed, so the late setter is the
    // sole difference between two runs.
    Frame target("YUV420_PLANAR", W, H);
    target.noise(11, 20);
    Engine e("YUV420_PLANAR");
    // Set before start, and far from the late values of 255 and 100 percent, so that reading a
    // late one would change the result.
    EXPECT_EQ(velnor_NoiseReduction_setUnSharpMaskThreshold(&e.h, 0), VNR_OK);
    EXPECT_EQ(velnor_NoiseReduction_setUnSharpMaskWeight(&e.h, 300), VNR_OK);
    EXPECT_EQ(velnor_NoiseReduction_start(&e.h, &target.d), VNR_OK);
    if (late != nullptr) {
      EXPECT_EQ(late->set(&e.h), VNR_OK) << late->what;
      if (late->get != nullptr) {
        int32_t v = -1;
        EXPECT_EQ(late->get(&e.h, &v), VNR_OK);
        EXPECT_EQ(v, late->reported) << late->what;
      } else {
        char name[32];
        EXPECT_EQ(velnor_NoiseReduction_getImageFormat(&e.h, name, 32), VNR_OK);
        EXPECT_STREQ(name, late->format);
      }
    }
    // The bound target is also the image being filtered, so the enhancement reads and writes the
    // same planes.
    EXPECT_EQ(velnor_NoiseReduction_reduceNoise(&e.h, &target.d), VNR_OK);
    EXPECT_EQ(velnor_NoiseReduction_enhanceImage(&e.h), VNR_OK);
    // The planes are copied out because target is destroyed when the lambda returns.
    return std::vector<std::vector<uint8_t>>{target.plane(0), target.plane(1), target.plane(2)};
  };
  const std::vector<std::vector<uint8_t>> control = run(nullptr);
  Frame original("YUV420_PLANAR", W, H);
  original.noise(11, 20);
  // If the control run had filtered nothing, a late chroma level of 0 would match it whether or
  // not it was read.
  EXPECT_NE(control[1], original.plane(1));  // the chroma was filtered
  for (const Late& late : rows) EXPECT_EQ(run(&late), control) << late.what;

  // A start after the format change binds the new layout: a semi-planar target is filtered as one.
  Frame planar("YUV420_PLANAR", W, H), nv21("YVU420_SEMIPLANAR", W, H), fresh("YVU420_SEMIPLANAR", W, H);
  planar.noise(12);
  nv21.noise(13, 20);
  // The same seed as nv21 gives a second copy of the same input for the reference engine.
  fresh.noise(13, 20);
  Engine e("YUV420_PLANAR");
  ASSERT_EQ(velnor_NoiseReduction_start(&e.h, &planar.d), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_setImageFormat(&e.h, "YVU420_SEMIPLANAR"), VNR_OK);
  // The first start bound three planes; this one has to switch to luma plus a single interleaved
  // chroma plane of 146 x 40 bytes.
  ASSERT_EQ(velnor_NoiseReduction_start(&e.h, &nv21.d), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_reduceNoise(&e.h, &nv21.d), VNR_OK);
  // The reference has the semi-planar format from its first start, so equal bytes show that
  // nothing of the planar binding remains.
  Engine ref("YVU420_SEMIPLANAR");
  ASSERT_EQ(velnor_NoiseReduction_start(&ref.h, &fresh.d), VNR_OK);
  ASSERT_EQ(velnor_NoiseReduction_reduceNoise(&ref.h, &fresh.d), VNR_OK);
  EXPECT_EQ(nv21.plane(0), fresh.plane(0));
  EXPECT_EQ(nv21.plane(1), fresh.plane(1));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
