// The multi-frame noise reduction through its public interface: buffer sizes, initialise, settings and
// state rules, the half-size shrink against a per-sample model, the single-frame paths of process and
// processEx, the merge of a noisy burst and the final enlargement with and without its sharpening.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engines/hushwell/hushwell.h"
#include "image/image_if.h"
#include "imageproc/imageproc_sharpen.h"
#include "velnor_hushwell.h"

namespace vnr::VNR_INSTANCE {
namespace {

// The public calls take the pixel format as a name. These two differ in the order of the bytes in
// a chroma pair; a 4:2:2 or planar name gets no buffer size.
constexpr const char* kNV12 = "YUV420_SEMIPLANAR";
constexpr const char* kNV21 = "YVU420_SEMIPLANAR";

// The clean scene: smooth shading with texture of some tens of pixels' period (detail that survives the
// half-size merge), chroma gently varying.
uint8_t scene_y(double x, double y) {
  // The clean value stays within 120 plus or minus 98, that is 22 to 218, so the clamp does not
  // cut the scene itself. The offset of 64 keeps the cell index positive for the small negative
  // coordinates a shifted frame asks for: at x = -4, int(60) / 24 is 2, while int(-4) / 24 would
  // round towards zero and widen the cell at the origin.
  const double v = 120 + 50 * std::sin(x * 0.06) * std::cos(y * 0.05) + 30 * std::sin((x + 2 * y) * 0.09) +
                   (((int(x + 64) / 24 + int(y + 64) / 18) & 1) ? 18 : -18);
  return uint8_t(std::lround(std::clamp(v, 0.0, 255.0)));
}

// A semi-planar 4:2:0 frame over exactly sized, separately allocated planes, with an optional row pitch.
struct Frame {
  int32_t w, h, pitch;
  // d and ex hold raw pointers into these two blocks, so a descriptor copied out of a frame is
  // valid only while the frame lives. With separate blocks, an access past the luma rows does not
  // land in the chroma.
  std::unique_ptr<uint8_t[]> y, uv;
  velnor_ImageData d{};
  velnor_ImageDataEx ex{};
  Frame(int32_t w_, int32_t h_, int32_t pitch_ = 0) : w(w_), h(h_), pitch(pitch_ > 0 ? pitch_ : w_) {
    y.reset(new uint8_t[size_t(pitch) * h]);
    uv.reset(new uint8_t[size_t(pitch) * (h / 2)]);
    // A known byte in the whole allocation, padding included, lets a test see whether the padding
    // of the rows was written.
    std::memset(y.get(), 0xA5, size_t(pitch) * h);
    std::memset(uv.get(), 0xA5, size_t(pitch) * (h / 2));
    // The pitch is not passed on in d, so a frame with padded rows has to be handed over as ex.
    d.width = w;
    d.height = h;
    d.planes.semiplanar.y = y.get();
    d.planes.semiplanar.uv = uv.get();
    // A copy by value, taken once the planes are set: a later change to d does not reach ex.
    ex.data = d;
    // One pitch serves both planes, because w / 2 interleaved chroma pairs take w bytes, as many
    // as a luma row.
    ex.pitch[0] = ex.pitch[1] = pitch;
  }
  uint8_t& Y(int32_t x, int32_t r) { return y[size_t(r) * pitch + x]; }
  // x counts bytes, not pairs: an even x is the first sample of a pair and x + 1 the second. r is
  // a chroma row, from 0 to h / 2 - 1.
  uint8_t& C(int32_t x, int32_t r) { return uv[size_t(r) * pitch + x]; }
  // The scene moved by (dx, dy) pixels, with Gaussian noise of sigma (luma) and sigma / 2 (chroma).
  void fill(int32_t dx, int32_t dy, double sigma, uint32_t seed) {
    // The generator starts afresh from the seed, so two calls with the same size and arguments
    // give the same bytes. With sigma 0 the drawn noise is multiplied away and the seed no longer
    // matters.
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    auto noisy = [&](double v, double s) {
      return uint8_t(std::lround(std::clamp(v + s * g(rng), 0.0, 255.0)));
    };
    for (int32_t r = 0; r < h; ++r)
      for (int32_t x = 0; x < w; ++x) Y(x, r) = noisy(scene_y(x - dx, r - dy), sigma);
    for (int32_t r = 0; r < h / 2; ++r)
      for (int32_t x = 0; x < w; x += 2) {
        // Chroma row r covers luma rows 2r and 2r + 1, so the shift is taken from 2 * r to move
        // the colour together with the luma. The first sample of a pair varies down the frame
        // only, the second across it only.
        C(x, r) = noisy(128 + 30 * std::sin((2 * r - dy) * 0.05), sigma / 2);
        C(x + 1, r) = noisy(128 + 25 * std::cos((x - dx) * 0.04), sigma / 2);
      }
  }
  // Goes row by row because the two pitches may differ, and leaves the padding as it was. The
  // other frame must be at least as large as this one.
  void copy_from(const Frame& o) {
    for (int32_t r = 0; r < h; ++r) std::memcpy(&Y(0, r), &o.y[size_t(r) * o.pitch], size_t(w));
    for (int32_t r = 0; r < h / 2; ++r) std::memcpy(&C(0, r), &o.uv[size_t(r) * o.pitch], size_t(w));
  }
  // Returns the rows without their padding, so that frames of different pitch can be compared byte
  // for byte.
  std::vector<uint8_t> luma() const {
    std::vector<uint8_t> v(size_t(w) * h);
    for (int32_t r = 0; r < h; ++r) std::memcpy(&v[size_t(r) * w], &y[size_t(r) * pitch], size_t(w));
    return v;
  }
  std::vector<uint8_t> chroma() const {
    std::vector<uint8_t> v(size_t(w) * (h / 2));
    for (int32_t r = 0; r < h / 2; ++r) std::memcpy(&v[size_t(r) * w], &uv[size_t(r) * pitch], size_t(w));
    return v;
  }
};

// Compares two tightly packed planes of w bytes by h rows and leaves out a border on each side. A
// steady error of 10 gives 20 * log10(255 / 10), about 28.1 dB. Equal planes would divide by zero
// and return 99 instead. The border must leave some samples over. For interleaved chroma, w is the
// row length in bytes and h the number of chroma rows.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t w, int32_t h,
            int32_t border) {
  double se = 0;
  int64_t n = 0;
  for (int32_t r = border; r < h - border; ++r)
    for (int32_t x = border; x < w - border; ++x) {
      const double d = double(a[size_t(r) * w + x]) - double(b[size_t(r) * w + x]);
      se += d * d;
      ++n;
    }
  return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(n) / se);
}

std::vector<uint8_t> clean_luma(int32_t w, int32_t h) {
  std::vector<uint8_t> v(size_t(w) * h);
  for (int32_t r = 0; r < h; ++r)
    for (int32_t x = 0; x < w; ++x) v[size_t(r) * w + x] = scene_y(x, r);
  return v;
}

// An initialised engine over a buffer of exactly the size getBufferSize promises.
struct Engine {
  // Starts with a null context, which is how the destructor tells that there is nothing to
  // finalise.
  velnor_Hushwell h{};
  std::unique_ptr<uint8_t[]> buf;
  int32_t size = 0;
  ErrorCode init = VNR_ERROR_GENERIC;
  // The checks are EXPECT because the ASSERT macros return from the function, which a constructor
  // does not permit. A test therefore goes on after a failed initialise.
  Engine(int32_t w, int32_t hh, int32_t n, const char* format = kNV21, int32_t threads = 2) {
    size = velnor_Hushwell_getBufferSize(w, hh, n, format);
    EXPECT_GT(size, 0);
    buf.reset(new uint8_t[size_t(size)]);
    init = velnor_Hushwell_initialize(&h, buf.get(), size, w, hh, n, format, threads);
    EXPECT_EQ(init, VNR_OK);
  }
  ~Engine() {
    // The body of the destructor runs before the members are destroyed, so the context, which lies
    // in buf, is still there to be finalised. The status check makes every test that uses an
    // Engine a test of finalise too.
    if (h.context != nullptr) {
      EXPECT_EQ(velnor_Hushwell_finalize(&h), VNR_OK);
    }
  }
  // Gives the tests the internal state that has no public getter. The pointer is good until
  // finalise clears the handle.
  HushwellContext* ctx() { return static_cast<HushwellContext*>(h.context); }
};

TEST(HushwellBufferSize, RefusesOutsideTheLimitsAndCountsEveryPart) {
  // Several limits are tried from both sides: 16 frames are sized and 17 are not, a side of 8192
  // is sized and 8194 is not, and width 8 (half size 4) is sized where width 6 (half size 3) is
  // not.
  struct Case {
    int32_t w, h, n;
    const char* format;
    bool sized;
  } cases[] = {
      {4000, 3000, 4, kNV12, true},
      {4001, 3000, 4, kNV12, false},
      {4000, 3001, 4, kNV12, false},
      {4000, 3000, 4, "YVU422_SEMIPLANAR", false},
      {4000, 3000, 4, "YUV420_PLANAR", false},
      {4000, 3000, 4, nullptr, false},
      {4000, 3000, 0, kNV12, false},
      {4000, 3000, 17, kNV12, false},
      {4000, 3000, 16, kNV21, true},
      {8192, 8192, 1, kNV21, true},
      {8194, 64, 1, kNV21, false},
      {64, 8194, 1, kNV21, false},
      {-2, 64, 1, kNV21, false},
      {8, 2, 1, kNV21, true},
      {6, 64, 1, kNV21, false},  // half size below the expander's 4-pixel window
      {0, 64, 1, kNV21, false},
  };
  for (const Case& c : cases) {
    const int32_t s = velnor_Hushwell_getBufferSize(c.w, c.h, c.n, c.format);
    EXPECT_EQ(s > 0, c.sized) << c.w << "x" << c.h << " n " << c.n;
  }
  // The sum of its parts, at half size.
  const int32_t w = 2000, h = 1500, id = IMAGE_FORMAT_YUV420_SEMIPLANAR;
  // The last term is one 4:2:0 picture at half size: 2000 * 1500 * 3 / 2 = 4500000 bytes. The
  // stabiliser and the image processing are asked for their shares at the half size as well, not
  // at the size of the frames.
  const int64_t expect = int64_t(kHswContextBytes) + ImageStab3_getBufferSize(w, h, 4, id) + 6400 +
                         int64_t(ImageProc_getBufferSize(w, h, id)) + int64_t(w) * h * 3 / 2;
  EXPECT_EQ(velnor_Hushwell_getBufferSize(4000, 3000, 4, kNV12), expect);
#if VNR_POINTER_IS_32BIT
  // The context contains pointers, so its size in bytes is pinned down for one pointer width only.
  EXPECT_EQ(kHswContextBytes, 75648);
#endif
}

TEST(HushwellInitialize, RefusesBadArgumentsAndSmallBuffers) {
  // Asked for 16 frames, so the row with 16 frames below fails on the count and not on a short
  // buffer.
  const int32_t size = velnor_Hushwell_getBufferSize(64, 32, 16, kNV21);
  ASSERT_GT(size, 0);
  std::unique_ptr<uint8_t[]> buf(new uint8_t[size_t(size)]);
  velnor_Hushwell h{};
  struct Case {
    velnor_Hushwell* handle;
    void* buffer;
    int32_t size, w, h, n;
    const char* format;
    int32_t threads;
    ErrorCode expect;
  } cases[] = {
      {nullptr, buf.get(), size, 64, 32, 2, kNV21, 1, VNR_ERROR_PARAM},
      {&h, nullptr, size, 64, 32, 2, kNV21, 1, VNR_ERROR_PARAM},
      {&h, buf.get(), 0, 64, 32, 2, kNV21, 1, VNR_ERROR_PARAM},
      {&h, buf.get(), size, 64, 32, 16, kNV21, 1, VNR_ERROR_PARAM},  // 16 has a size but is refused
      {&h, buf.get(), size, 64, 32, 0, kNV21, 1, VNR_ERROR_PARAM},
      {&h, buf.get(), size, 63, 32, 2, kNV21, 1, VNR_ERROR_PARAM},
      {&h, buf.get(), size, 6, 32, 2, kNV21, 1, VNR_ERROR_PARAM},
      {&h, buf.get(), size, 64, 8194, 2, kNV21, 1, VNR_ERROR_PARAM},
      {&h, buf.get(), size, 64, 32, 2, kNV21, 0, VNR_ERROR_PARAM},
      {&h, buf.get(), size, 64, 32, 2, kNV21, -1, VNR_ERROR_PARAM},
      {&h, buf.get(), size, 64, 32, 2, "YVU422_SEMIPLANAR", 1, VNR_ERROR_UNSUPPORTED},
      {&h, buf.get(), size, 64, 32, 2, nullptr, 1, VNR_ERROR_UNSUPPORTED},
      {&h, buf.get(), kHswContextBytes - 1, 64, 32, 2, kNV21, 1, VNR_ERROR_SYSTEM},
  };
  int sentinel = 0;
  for (const Case& c : cases) {
    // Set again for each row to an address that is neither null nor the buffer, so a refused call
    // that cleared the word or stored its context would show.
    h.context = &sentinel;
    EXPECT_EQ(velnor_Hushwell_initialize(c.handle, c.buffer, c.size, c.w, c.h, c.n, c.format, c.threads),
              c.expect);
    EXPECT_EQ(h.context, &sentinel);  // the handle word is left as it was
  }
  // 15 frames is the largest count accepted here. The context sits at the very start of the
  // caller's buffer, and finalise clears the handle, which is why a second finalise sees a null
  // word and reports a parameter error.
  EXPECT_EQ(velnor_Hushwell_initialize(&h, buf.get(), size, 64, 32, 15, kNV21, 1), VNR_OK);
  EXPECT_EQ(h.context, buf.get());
  EXPECT_EQ(velnor_Hushwell_finalize(&h), VNR_OK);
  EXPECT_EQ(h.context, nullptr);
  EXPECT_EQ(velnor_Hushwell_finalize(&h), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Hushwell_finalize(nullptr), VNR_ERROR_PARAM);
  // A finalised context left in a copied handle word is refused.
  velnor_Hushwell stale{buf.get()};
  // The handle word is not null this time, so the refusal comes from the state found in the
  // context. buf still owns that memory, which lets finalise look at it.
  EXPECT_EQ(velnor_Hushwell_finalize(&stale), VNR_ERROR_STATE);
  EXPECT_NE(std::strstr(velnor_Hushwell_getVersion(), "1.0.0"), nullptr);
}

TEST(HushwellSettings, DefaultsRangesAndStateRules) {
  Engine e(64, 32, 2);
  HushwellContext* c = e.ctx();
  // Defaults, including those without a getter.
  EXPECT_EQ(c->settings.detectionRect.left, 1);
  EXPECT_EQ(c->settings.detectionRect.top, 0);
  EXPECT_EQ(c->settings.detectionRect.right, 31);
  EXPECT_EQ(c->settings.detectionRect.bottom, 16);
  EXPECT_EQ(c->settings.marginRect.right, 0);
  EXPECT_EQ(c->sigma1, 0.9);
  EXPECT_EQ(c->sigma2, 0.7);
  // This and the next value already fit the default sharpen level of 8: 100 + 30 * 8 = 340 and
  // 1000 * 8 = 8000.
  EXPECT_EQ(c->adaSharpStrength, 340);
  EXPECT_EQ(c->finalSharpenStrength, 8000);
  EXPECT_EQ(c->denoiser.spikeRemoval, 1);

  using Set = ErrorCode (*)(velnor_Hushwell*, uint32_t);
  using Get = ErrorCode (*)(velnor_Hushwell*, uint32_t*);
  struct Row {
    Set set;
    Get get;
    uint32_t initial;
    // The order matters: the last good value is the one that must survive the refused ones, and
    // the first of each list is used again after start.
    std::vector<uint32_t> good, bad;
  } rows[] = {
      {velnor_Hushwell_setObjBlurLevel, velnor_Hushwell_getObjBlurLevel, 0, {0, 7}, {8, 0xFFFFFFFFu}},
      {velnor_Hushwell_setObjBlurCorrectionLevel, velnor_Hushwell_getObjBlurCorrectionLevel, 3, {0, 7}, {8}},
      {velnor_Hushwell_setObjBlurBlockSize, velnor_Hushwell_getObjBlurBlockSize, 0, {4, 8, 16}, {0, 12, 32}},
      {velnor_Hushwell_setLumaNoiseReductionLevel,
       velnor_Hushwell_getLumaNoiseReductionLevel,
       2,
       {0, 4},
       {5}},
      {velnor_Hushwell_setChromaNoiseReductionLevel,
       velnor_Hushwell_getChromaNoiseReductionLevel,
       1,
       {0, 3},
       {4}},
      {velnor_Hushwell_setSharpenLevel, velnor_Hushwell_getSharpenLevel, 8, {0, 16}, {17}},
      {velnor_Hushwell_setGain, velnor_Hushwell_getGain, 100, {0, 25500}, {25501}},
      {velnor_Hushwell_setSaturationCorrection,
       velnor_Hushwell_getSaturationCorrection,
       100,
       {0, 25500},
       {25501}},
  };
  for (const Row& r : rows) {
    // A value that is no setting's default, so a getter that returned VNR_OK without writing would
    // be noticed.
    uint32_t v = 12345;
    EXPECT_EQ(r.get(&e.h, &v), VNR_OK);
    EXPECT_EQ(v, r.initial);
    EXPECT_EQ(r.get(&e.h, nullptr), VNR_ERROR_PARAM);
    EXPECT_EQ(r.get(nullptr, &v), VNR_ERROR_PARAM);
    for (uint32_t g : r.good) {
      EXPECT_EQ(r.set(&e.h, g), VNR_OK);
      EXPECT_EQ(r.get(&e.h, &v), VNR_OK);
      EXPECT_EQ(v, g);
    }
    for (uint32_t b : r.bad) {
      EXPECT_EQ(r.set(&e.h, b), VNR_ERROR_PARAM);
      EXPECT_EQ(r.set(nullptr, b), VNR_ERROR_PARAM);
    }
    EXPECT_EQ(r.set(nullptr, r.good[0]), VNR_ERROR_PARAM);
    EXPECT_EQ(r.get(&e.h, &v), VNR_OK);
    EXPECT_EQ(v, r.good.back());
    // Puts the default back through the setter. The block size cannot go back this way, as its
    // initial 0 is a value its own setter refuses, so it gets good[0], which is 4. Object blur
    // also starts at 0, but there 0 is accepted and restored.
    EXPECT_EQ(r.set(&e.h, r.initial == 0 && r.good[0] != 0 ? r.good[0] : r.initial), VNR_OK);
  }
  uint32_t gamma = 1;
  int32_t low = 1, high = 1;
  EXPECT_EQ(velnor_Hushwell_getGammaCorrection(&e.h, &gamma, &low, &high), VNR_OK);
  EXPECT_EQ(gamma, 0u);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 0);
  // The low bound must lie below the high one, so 50 and 50 are refused although each is within 0
  // to 100.
  EXPECT_EQ(velnor_Hushwell_setGammaCorrection(&e.h, 100, 50, 50), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Hushwell_setGammaCorrection(&e.h, 501, 0, 100), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Hushwell_setGammaCorrection(&e.h, 100, -1, 100), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Hushwell_setGammaCorrection(&e.h, 100, 0, 101), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Hushwell_setGammaCorrection(&e.h, 0, 0, 100), VNR_OK);
  EXPECT_EQ(velnor_Hushwell_getGammaCorrection(&e.h, &gamma, &low, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Hushwell_getGammaCorrection(&e.h, &gamma, &low, &high), VNR_OK);
  EXPECT_EQ(high, 100);

  // After start: an accepted value is refused by the state, a bad one by its range first.
  Frame out(64, 32);
  ASSERT_EQ(velnor_Hushwell_start(&e.h, &out.d), VNR_OK);
  for (const Row& r : rows) {
    EXPECT_EQ(r.set(&e.h, r.good[0]), VNR_ERROR_STATE);
    EXPECT_EQ(r.set(&e.h, r.bad[0]), VNR_ERROR_PARAM);
    uint32_t v;
    EXPECT_EQ(r.get(&e.h, &v), VNR_ERROR_STATE);
  }
  EXPECT_EQ(velnor_Hushwell_setGammaCorrection(&e.h, 0, 0, 100), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_Hushwell_setGammaCorrection(&e.h, 0, 50, 50), VNR_ERROR_PARAM);
}

TEST(HushwellStart, ReflectsTheSettingsOnceAndRefusesASecondStart) {
  struct Case {
    uint32_t sharpen, luma;
    // ada is 100 + 30 * sharpen and final_ is 1000 * sharpen, so level 16 gives 580 and 16000. The
    // threshold and the shift follow the luma level: 7 and 2 at level 1, both 0 at levels 2 and 4.
    int32_t ada, final_, threshold, shift;
  } cases[] = {{0, 1, 100, 0, 7, 2}, {16, 4, 580, 16000, 0, 0}, {8, 2, 340, 8000, 0, 0}};
  for (const Case& k : cases) {
    Engine e(64, 32, 2);
    ASSERT_EQ(velnor_Hushwell_setSharpenLevel(&e.h, k.sharpen), VNR_OK);
    ASSERT_EQ(velnor_Hushwell_setLumaNoiseReductionLevel(&e.h, k.luma), VNR_OK);
    ASSERT_EQ(velnor_Hushwell_setGain(&e.h, 150), VNR_OK);
    ASSERT_EQ(velnor_Hushwell_setObjBlurCorrectionLevel(&e.h, 5), VNR_OK);
    Frame out(64, 32), small(62, 32);
    EXPECT_EQ(velnor_Hushwell_start(&e.h, nullptr), VNR_ERROR_PARAM);
    EXPECT_EQ(velnor_Hushwell_start(nullptr, &out.d), VNR_ERROR_PARAM);
    // The output must have the size given to initialise; two pixels less in width is refused. The
    // three refused calls leave the engine ready, as the proper start after them shows.
    EXPECT_EQ(velnor_Hushwell_start(&e.h, &small.d), VNR_ERROR_PARAM);
    ASSERT_EQ(velnor_Hushwell_start(&e.h, &out.d), VNR_OK);
    HushwellContext* c = e.ctx();
    EXPECT_EQ(c->adaSharpStrength, k.ada);
    EXPECT_EQ(c->finalSharpenStrength, k.final_);
    EXPECT_EQ(c->denoiser.lumaLevel, int32_t(k.luma));
    EXPECT_EQ(c->denoiser.chromaLevel, 1);
    EXPECT_EQ(c->denoiser.lumaThreshold, k.threshold);
    EXPECT_EQ(c->denoiser.lumaShift, k.shift);
    EXPECT_EQ(c->core.detector.modelType, 6);
    // The gain in percent becomes a factor with 15 fractional bits, rounded by adding half the
    // divisor: (150 * 65536 + 100) / 200 = 49152, which is 1.5 * 32768.
    EXPECT_EQ(c->core.accumGain, (150 * 65536 + 100) / 200);
    EXPECT_EQ(c->enhanceParams.gainQ15, (150 * 65536 + 100) / 200);
    EXPECT_EQ(c->core.ghostLumaThreshold, 12);
    EXPECT_EQ(c->core.ghostChromaThreshold, 26);
    EXPECT_EQ(c->core.ghostCorrectionStrength, 64);
    EXPECT_EQ(c->core.lumaNoiseStrength, HushwellTable[32 + k.luma]);
    // The core points at the image processing inside the same context, so the context cannot
    // simply be copied to another address.
    EXPECT_EQ(c->core.imageProc, &c->imageProc);
    EXPECT_EQ(c->executor.settings.requestedWorkers, 2);
    EXPECT_EQ(velnor_Hushwell_start(&e.h, &out.d), VNR_ERROR_STATE);
    EXPECT_EQ(velnor_Hushwell_startEx(&e.h, &out.ex), VNR_ERROR_STATE);
  }
  EXPECT_EQ(HushwellTable[80], 1);
  EXPECT_EQ(HushwellTable[81], 0);
  EXPECT_EQ(HushwellTable[82], 1);
  // The two tables of 17 entries lie back to back: 83 to 99 for the first strength and 100 to 116
  // for the second.
  for (int32_t L = 0; L <= 16; ++L) {
    EXPECT_EQ(HushwellTable[83 + L], 100 + 30 * L);
    EXPECT_EQ(HushwellTable[100 + L], 1000 * L);
  }
}

TEST(HushwellProcess, ChecksFramesBeforeTheState) {
  Engine e(64, 32, 2);
  // half has both sides halved and is a permitted frame size; wide has the full width but half the
  // height, which matches neither size.
  Frame full(64, 32), full2(64, 32), half(32, 16), wide(64, 16);
  full.fill(0, 0, 0, 1);
  full2.fill(0, 0, 0, 2);
  velnor_ImageData good[2] = {full.d, full2.d};
  velnor_ImageData flat[2] = {full.d, wide.d};
  // Each of these sizes is accepted alone, but a burst must not mix them.
  velnor_ImageData mixed[2] = {full.d, half.d};
  velnor_ImageData missing[2] = {full.d, full2.d};
  missing[1].planes.plane[0] = nullptr;
  EXPECT_EQ(velnor_Hushwell_process(nullptr, good), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Hushwell_process(&e.h, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Hushwell_process(&e.h, missing), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Hushwell_process(&e.h, flat), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Hushwell_process(&e.h, mixed), VNR_ERROR_PARAM);
  // The same call with bad frames gave a parameter error before start, so the frames are checked
  // first and the state after them.
  EXPECT_EQ(velnor_Hushwell_process(&e.h, good), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_Hushwell_shrink2(&e.h, &half.d, &full.d), VNR_ERROR_STATE);
  Frame out(64, 32);
  // process takes no output argument: the photo goes to the planes given here, so out has to stay
  // alive until process has returned.
  ASSERT_EQ(velnor_Hushwell_start(&e.h, &out.d), VNR_OK);
  EXPECT_EQ(velnor_Hushwell_process(&e.h, flat), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Hushwell_process(&e.h, mixed), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Hushwell_process(&e.h, good), VNR_OK);
  // One burst per start: the core has blended all its frames.
  EXPECT_EQ(velnor_Hushwell_process(&e.h, good), VNR_ERROR_STATE);
}

TEST(HushwellShrink2, MatchesThePerSampleRule) {
  for (const char* format : {kNV12, kNV21}) {
    Engine e(72, 36, 1, format);
    Frame out(72, 36), src(72, 36), dst(36, 18);
    std::mt19937 rng(7);
    for (int32_t r = 0; r < 36; ++r)
      for (int32_t x = 0; x < 72; ++x) src.Y(x, r) = uint8_t(rng());
    for (int32_t r = 0; r < 18; ++r)
      for (int32_t x = 0; x < 72; ++x) src.C(x, r) = uint8_t(rng());
    ASSERT_EQ(velnor_Hushwell_start(&e.h, &out.d), VNR_OK);
    EXPECT_EQ(velnor_Hushwell_shrink2(&e.h, nullptr, &src.d), VNR_ERROR_PARAM);
    EXPECT_EQ(velnor_Hushwell_shrink2(&e.h, &dst.d, nullptr), VNR_ERROR_PARAM);
    // The target must be half the source in both directions, so passing one frame as both is
    // refused at either size.
    EXPECT_EQ(velnor_Hushwell_shrink2(&e.h, &src.d, &src.d), VNR_ERROR_PARAM);
    EXPECT_EQ(velnor_Hushwell_shrink2(&e.h, &dst.d, &dst.d), VNR_ERROR_PARAM);
    ASSERT_EQ(velnor_Hushwell_shrink2(&e.h, &dst.d, &src.d), VNR_OK);
    for (int32_t r = 0; r < 18; ++r)
      for (int32_t x = 0; x < 36; ++x) {
        // The mean of the four samples is cut off, not rounded: 1 + 2 + 2 + 2 = 7 gives 1.
        const int s = src.Y(2 * x, 2 * r) + src.Y(2 * x + 1, 2 * r) + src.Y(2 * x, 2 * r + 1) +
                      src.Y(2 * x + 1, 2 * r + 1);
        ASSERT_EQ(dst.Y(x, r), s >> 2) << x << "," << r;
      }
    // Every second chroma pair of every second source chroma row.
    for (int32_t r = 0; r < 9; ++r)
      for (int32_t x = 0; x < 36; x += 2) {
        // Chroma is picked, not averaged. The pair at byte 2 of row 1 comes from bytes 4 and 5 of
        // source row 2.
        ASSERT_EQ(dst.C(x, r), src.C(2 * x, 2 * r)) << x << "," << r;
        ASSERT_EQ(dst.C(x + 1, r), src.C(2 * x + 1, 2 * r)) << x << "," << r;
      }
  }
}

// The output of a run's accumulator enlarged by the expander alone (no final sharpening).
void plain_enlargement(HushwellContext* c, Frame& f) {
  Image view;
  construct_Image(&view, &c->env);
  // A failing ASSERT leaves this helper only; the calling test carries on with whatever f then
  // holds.
  ASSERT_EQ(IF_initImage(&view, &f.d, c->format), VNR_OK);
  // The accumulator still holds the finished half-size photo after process, so the enlargement can
  // be repeated into another frame as long as the engine has not been finalised.
  ASSERT_EQ(SuperResolutionExpander_expand(&c->expander, &view, &c->accumulator), VNR_OK);
  ASSERT_EQ(SuperResolutionExpander_expandUV(&c->expander, &view, &c->accumulator), VNR_OK);
  // Waits for the executor, so that rows handed to its workers are in f before the caller reads
  // them.
  ASSERT_EQ(ParallelExecutor_join(&c->executor), VNR_OK);
  Image_init(&view, 0, 0, nullptr, IMAGE_FORMAT_NONE);
}

TEST(HushwellProcess, HalfSizeSingleFrameInPlaceOrCopied) {
  Frame src(48, 40);
  src.fill(0, 0, 8.0, 3);
  std::vector<uint8_t> outs[2], frames[2];
  for (int ex = 0; ex < 2; ++ex) {
    Engine e(96, 80, 1);
    Frame out(96, 80), frame(48, 40);
    // Each round needs a fresh copy, because process changes the planes of a single half-size
    // frame.
    frame.copy_from(src);
    ASSERT_EQ(velnor_Hushwell_start(&e.h, &out.d), VNR_OK);
    ASSERT_EQ(ex ? velnor_Hushwell_processEx(&e.h, &frame.ex) : velnor_Hushwell_process(&e.h, &frame.d),
              VNR_OK);
    outs[ex] = out.luma();
    frames[ex] = frame.luma();
    const std::vector<uint8_t> oc = out.chroma();
    // The finished half-size photo, enlarged and then sharpened in the luma only.
    Frame plain(96, 80);
    plain_enlargement(e.ctx(), plain);
    EXPECT_EQ(oc, plain.chroma());
    EXPECT_NE(outs[ex], plain.luma());
  }
  {
    Engine e(96, 80, 1);
    Frame out(96, 80), frame(48, 40);
    ASSERT_EQ(velnor_Hushwell_start(&e.h, &out.d), VNR_OK);
    velnor_ImageDataEx shortRows = frame.ex;
    shortRows.pitch[1] = -48;
    EXPECT_EQ(velnor_Hushwell_processEx(&e.h, &shortRows), VNR_ERROR_PARAM);
  }
  // process filtered the caller's planes; processEx left them.
  EXPECT_EQ(frames[1], src.luma());
  EXPECT_NE(frames[0], src.luma());
  EXPECT_EQ(outs[0], outs[1]);
}

TEST(HushwellProcess, SharpenLevelZeroLeavesTheEnlargementUnsharpened) {
  Engine e(96, 64, 1);
  ASSERT_EQ(velnor_Hushwell_setSharpenLevel(&e.h, 0), VNR_OK);
  Frame out(96, 64), frame(96, 64);
  frame.fill(0, 0, 5.0, 4);
  ASSERT_EQ(velnor_Hushwell_start(&e.h, &out.d), VNR_OK);
  ASSERT_EQ(velnor_Hushwell_process(&e.h, &frame.d), VNR_OK);
  Frame plain(96, 64);
  plain_enlargement(e.ctx(), plain);
  EXPECT_EQ(out.luma(), plain.luma());
  EXPECT_EQ(out.chroma(), plain.chroma());
}

TEST(HushwellProcess, TwoIdenticalFullSizeFramesMakeThePhoto) {
  const int32_t W = 160, H = 120;
  Frame f0(W, H), f1(W, H);
  f0.fill(0, 0, 0, 5);
  f1.copy_from(f0);
  Engine e(W, H, 2, kNV12);
  Frame out(W, H, W + 16);  // padded rows through startEx
  // Pitches shorter than the rows are refused.
  for (int p = 0; p < 2; ++p) {
    // Shortens one pitch at a time in a copy, luma first and then chroma, so out.ex stays valid
    // for the start that follows.
    velnor_ImageDataEx shortRows = out.ex;
    shortRows.pitch[p] = W - 2;
    EXPECT_EQ(velnor_Hushwell_startEx(&e.h, &shortRows), VNR_ERROR_PARAM);
  }
  ASSERT_EQ(velnor_Hushwell_startEx(&e.h, &out.ex), VNR_OK);
  velnor_ImageData frames[2] = {f0.d, f1.d};
  ASSERT_EQ(velnor_Hushwell_process(&e.h, frames), VNR_OK);
  EXPECT_EQ(e.ctx()->core.frameIndex, 2);
  // The photo is enlarged from half size, so even two identical clean frames do not come back
  // exactly. The smoother chroma has to meet a higher figure than the textured luma.
  EXPECT_GT(psnr(out.luma(), f0.luma(), W, H, 4), 24.0);
  EXPECT_GT(psnr(out.chroma(), f0.chroma(), W, H / 2, 2), 30.0);
  // The padding of the output rows is not written.
  for (int32_t r = 0; r < H; ++r) {
    for (int32_t x = W; x < W + 16; ++x) ASSERT_EQ(out.y[size_t(r) * out.pitch + x], 0xA5);
  }
  // The frames are only read.
  Frame again(W, H);
  // Filling with the same arguments as f0 rebuilds its original bytes, so no copy had to be kept.
  again.fill(0, 0, 0, 5);
  EXPECT_EQ(f0.luma(), again.luma());
}

TEST(HushwellProcess, NoisyShiftedBurstBeatsOneFrameAndIgnoresTheThreadCount) {
  const int32_t W = 192, H = 128, n = 4;
  // Shifts of whole working pixels of the core's motion detector (two half-size pixels on frames this
  // small).
  const int32_t shifts[n][2] = {{0, 0}, {4, 0}, {0, 4}, {-4, 4}};
  std::vector<std::unique_ptr<Frame>> burst;
  std::vector<velnor_ImageData> frames, halves;
  for (int32_t i = 0; i < n; ++i) {
    burst.emplace_back(new Frame(W, H));
    burst.back()->fill(shifts[i][0], shifts[i][1], 10.0, 100 + i);
    frames.push_back(burst.back()->d);
  }
  const std::vector<uint8_t> clean = clean_luma(W, H);
  std::vector<uint8_t> results[3];
  // Runs 0 and 1 differ in the thread count alone. Run 2 keeps the four threads and changes who
  // shrinks the frames, so a difference seen only there points to the shrinking.
  const int32_t threads[3] = {1, 4, 4};
  for (int run = 0; run < 3; ++run) {
    Engine e(W, H, n, kNV21, threads[run]);
    Frame out(W, H);
    ASSERT_EQ(velnor_Hushwell_start(&e.h, &out.d), VNR_OK);
    if (run < 2) {
      ASSERT_EQ(velnor_Hushwell_process(&e.h, frames.data()), VNR_OK);
    } else {
      // The caller shrinks the frames beforehand and passes them at half size.
      std::vector<std::unique_ptr<Frame>> small;
      halves.clear();
      for (int32_t i = 0; i < n; ++i) {
        small.emplace_back(new Frame(W / 2, H / 2));
        // shrink2 works only after start. halves takes descriptors that point into small, which
        // therefore has to live until process is done.
        ASSERT_EQ(velnor_Hushwell_shrink2(&e.h, &small.back()->d, &frames[size_t(i)]), VNR_OK);
        halves.push_back(small.back()->d);
      }
      ASSERT_EQ(velnor_Hushwell_process(&e.h, halves.data()), VNR_OK);
    }
    EXPECT_EQ(e.ctx()->core.frameIndex, n);
    results[run] = out.luma();
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);
  // The same processing of the first frame alone.
  Engine one(W, H, 1);
  Frame out(W, H);
  ASSERT_EQ(velnor_Hushwell_start(&one.h, &out.d), VNR_OK);
  ASSERT_EQ(velnor_Hushwell_process(&one.h, &frames[0]), VNR_OK);
  const double merged = psnr(results[0], clean, W, H, 8), single = psnr(out.luma(), clean, W, H, 8);
  // Both photos lose the same kind of fine detail by the half size, so the gain stays below the 6
  // dB that averaging four frames could bring against noise alone. One decibel is the least that
  // is asked.
  EXPECT_GT(merged, single + 1.0) << merged << " vs " << single;
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE

namespace vnr::VNR_INSTANCE {
namespace {

// The photo stabiliser core takes only even half sizes: a frame whose half width or height is odd gets a
// buffer size and is initialised, but start reports the core's refusal, and finalise still finds every
// block returned.
TEST(HushwellStart, OddHalfSizeIsRefusedByTheCoreAndFinalisesCleanly) {
  // 70 wide has a half width of 35, and 38 high a half height of 19, so each direction is tried
  // once.
  for (const auto& size : {std::pair<int32_t, int32_t>{70, 36}, {72, 38}}) {
    Engine e(size.first, size.second, 2);
    Frame out(size.first, size.second);
    EXPECT_EQ(velnor_Hushwell_start(&e.h, &out.d), VNR_ERROR_PARAM);
    Frame a(size.first, size.second);
    velnor_ImageData frames[2] = {a.d, a.d};
    // The refused start has not moved the engine on, so process finds it not started. The content
    // of the frames plays no part.
    EXPECT_EQ(velnor_Hushwell_process(&e.h, frames), VNR_ERROR_STATE);
  }
}

// Every setter after start is refused with the state status, and the burst that follows, in frames and
// an output of exactly their size, is merged, denoised and enlarged as without the refused call.
TEST(HushwellStart, SettersAfterStartAreRefusedAndTheBurstKeepsItsSettings) {
  using Hw = velnor_Hushwell*;
  struct Late {
    const char* what;
    ErrorCode (*set)(Hw);
  };
  // Every value here differs from the default of its setting, so one that slipped through could
  // alter the photo.
  const Late rows[] = {
      {"object blur", [](Hw h) { return velnor_Hushwell_setObjBlurLevel(h, 5); }},
      {"ghost correction", [](Hw h) { return velnor_Hushwell_setObjBlurCorrectionLevel(h, 0); }},
      {"ghost block", [](Hw h) { return velnor_Hushwell_setObjBlurBlockSize(h, 16); }},
      {"luma level", [](Hw h) { return velnor_Hushwell_setLumaNoiseReductionLevel(h, 4); }},
      {"chroma level", [](Hw h) { return velnor_Hushwell_setChromaNoiseReductionLevel(h, 0); }},
      {"sharpen level", [](Hw h) { return velnor_Hushwell_setSharpenLevel(h, 16); }},
      {"gain", [](Hw h) { return velnor_Hushwell_setGain(h, 200); }},
      {"saturation", [](Hw h) { return velnor_Hushwell_setSaturationCorrection(h, 150); }},
      {"gamma", [](Hw h) { return velnor_Hushwell_setGammaCorrection(h, 100, 10, 90); }},
  };
  const int32_t W = 160, H = 96;
  // Builds the engine and the frames anew with fixed seeds, so two calls differ in the late setter
  // alone. A null pointer gives the control run. The checks are EXPECT because a function that
  // returns a value cannot use ASSERT.
  const auto burst = [&](const Late* late) {
    Engine e(W, H, 2, kNV12);
    Frame f0(W, H), f1(W, H), out(W, H);
    f0.fill(0, 0, 6, 21);
    f1.fill(4, 0, 6, 22);
    EXPECT_EQ(velnor_Hushwell_start(&e.h, &out.d), VNR_OK);
    if (late != nullptr) {
      EXPECT_EQ(late->set(&e.h), VNR_ERROR_STATE) << late->what;
    }
    velnor_ImageData frames[2] = {f0.d, f1.d};
    EXPECT_EQ(velnor_Hushwell_process(&e.h, frames), VNR_OK);
    return std::vector<std::vector<uint8_t>>{out.luma(), out.chroma()};
  };
  const std::vector<std::vector<uint8_t>> control = burst(nullptr);
  for (const Late& late : rows) EXPECT_EQ(burst(&late), control) << late.what;
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
