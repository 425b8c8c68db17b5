// The flat HDR interface: sizes, initialise and the handle test, the settings table, the format name,
// the step-mode sequence, fallbacks, one-frame merges and the thumbnail.
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "lumivex_test_support.h"

namespace vnr::VNR_INSTANCE::lumivex_test {
namespace {

// Drives the flat velnor_Lumivex functions through a handle and checks return codes, values read
// back and image bytes written. A typical merge test builds an Engine, wraps Frame buffers in
// descriptors, passes them to merge and then repeats process through run_steps until the result is
// no longer 1. The descriptors point into the frames' own buffers, so those must stay alive and in
// place until the merge ends. The settings() table serves both the round-trip test and the test
// that changes settings in the middle of a merge.
TEST(LumivexInterface, BufferSizes) {
  // What is left after taking off the part that grows with the image. The later checks reuse it,
  // so the test fails if the overhead starts to vary with size or format.
  const int32_t extra = velnor_Lumivex_getBufferSize(4000, 3000, "YUV420_SEMIPLANAR") - 34012144;
  EXPECT_EQ(velnor_Lumivex_getBufferSize(1920, 1080, "YUV420_SEMIPLANAR"), 9466944 + extra);
  // Only a lower bound, because 2216 is the context size with 4-byte pointers and the context may
  // be larger where pointers are wider.
  EXPECT_GE(extra, 2216 + ParallelExecutor_getBufferSize(16, 16, 64, 16));
  // In each of the next two calls one side is out of range and the other is acceptable, so both
  // limits are tested separately. Sizes are refused with -1, not with an error code.
  EXPECT_EQ(velnor_Lumivex_getBufferSize(99, 480, "YUV420_SEMIPLANAR"), -1);
  EXPECT_EQ(velnor_Lumivex_getBufferSize(640, 8193, "YUV420_SEMIPLANAR"), -1);
  EXPECT_EQ(velnor_Lumivex_getBufferSize(640, 480, "RGB888"), -1);
  EXPECT_EQ(velnor_Lumivex_getBufferSize(640, 480, nullptr), -1);
  EXPECT_GT(velnor_Lumivex_getBufferSize(640, 480, "BAYER8_RGGB"), 0);
  // The planar size must be the core's own size plus the same overhead that was measured with the
  // semiplanar format.
  EXPECT_EQ(velnor_Lumivex_getBufferSize(640, 480, "YUV420_PLANAR"),
            extra + Lumivex_getBufferSize(640, 480, IMAGE_FORMAT_YUV420_PLANAR));
  EXPECT_NE(velnor_Lumivex_getVersion(), nullptr);
}

TEST(LumivexInterface, InitialiseRefusals) {
  const int32_t need = velnor_Lumivex_getBufferSize(200, 200, "YUV420_SEMIPLANAR");
  // Removing the executor's share and the core's share leaves the bytes kept for the context
  // itself. This is the smallest part that initialise needs before it can set anything up.
  const int32_t reserve = need - ParallelExecutor_getBufferSize(16, 16, 64, 16) -
                          Lumivex_getBufferSize(200, 200, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  // The exact figure holds only where pointers take 4 bytes.
  if (sizeof(void*) == 4) {
    EXPECT_EQ(reserve, 2216);
  }
  std::vector<uint8_t> small(size_t(reserve - 1));
  // The handle starts as a non-null junk value, so the null check after the failed call proves
  // that initialise clears it and does not merely leave it alone.
  velnor_Lumivex h = reinterpret_cast<velnor_Lumivex>(&small);
  EXPECT_EQ(velnor_Lumivex_initialize(&h, small.data(), reserve - 1, 0, nullptr), VNR_ERROR_SYSTEM);
  EXPECT_EQ(h, nullptr);
  std::vector<uint8_t> buf(static_cast<size_t>(need));
  // From here each call has one bad argument and the rest valid, so the parameter error can come
  // only from that argument. The same buffer must still be accepted afterwards.
  EXPECT_EQ(velnor_Lumivex_initialize(&h, buf.data(), need, -1, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Lumivex_initialize(nullptr, buf.data(), need, 0, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Lumivex_initialize(&h, nullptr, need, 0, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Lumivex_initialize(&h, buf.data(), -5, 0, nullptr), VNR_ERROR_PARAM);
  ASSERT_EQ(velnor_Lumivex_initialize(&h, buf.data(), need, 0, nullptr), VNR_OK);
  // A copy of the handle word is refused: the check word depends on the handle's address.
  velnor_Lumivex copy = h;
  uint32_t v = 0;
  EXPECT_EQ(velnor_Lumivex_getFMSigma(&copy, &v), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_Lumivex_finalize(&copy), VNR_ERROR_STATE);
  // This function returns its status and its errors through the same value, so a caller has to
  // tell 0 and 1 apart from the error codes.
  EXPECT_EQ(velnor_Lumivex_getMergeStatus(&copy), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_Lumivex_getMergeStatus(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Lumivex_getMergeStatus(&h), 0u);
  EXPECT_EQ(velnor_Lumivex_finalize(&h), VNR_OK);
  EXPECT_EQ(h, nullptr);
  // Finalize has set the handle to null. The pointer to it is still valid, so the second call is a
  // state error and not a parameter error.
  EXPECT_EQ(velnor_Lumivex_finalize(&h), VNR_ERROR_STATE);
}

// One row of the settings table. Values are widened to int64_t so that signed and unsigned
// settings share one signature and hi + 1 or lo - 1 can be formed without wrapping in the test
// itself.
struct Setting {
  const char* name;
  std::function<ErrorCode(velnor_Lumivex*, int64_t)> set;
  std::function<ErrorCode(velnor_Lumivex*, int64_t*)> get;
  int64_t initial, lo, hi;
  // These say whether a value just outside lo or hi must be refused. An unsigned setting with lo 0
  // has no lower test, since -1 would reach the setter as 4294967295.
  bool bounded_below, bounded_above;
};

std::vector<Setting> settings() {
  std::vector<Setting> s;
// The name is used twice: as text for failure messages and pasted onto the set and get prefixes to
// pick the functions. A misspelt name therefore fails to compile.
#define VNR_U32(Name, init, lo, hi, below, above)                                                            \
  s.push_back({#Name, [](velnor_Lumivex* h, int64_t v) { return velnor_Lumivex_set##Name(h, uint32_t(v)); }, \
               [](velnor_Lumivex* h, int64_t* o) {                                                           \
                 uint32_t v = 0;                                                                             \
                 const ErrorCode r = velnor_Lumivex_get##Name(h, &v);                                        \
                 *o = v;                                                                                     \
                 return r;                                                                                   \
               },                                                                                            \
               init, lo, hi, below, above})
  // The status switches take any 32-bit value and must hand it back unchanged. 0xFFFFFFFF is read
  // back as 0xFFFFFFFF, not reduced to 1.
  VNR_U32(ImageAlignmentStatus, 1, 0, 0xFFFFFFFF, false, false);
  VNR_U32(GhostRemovalStatus, 1, 0, 0xFFFFFFFF, false, false);
  VNR_U32(AutoScalingStatus, 1, 0, 0xFFFFFFFF, false, false);
  VNR_U32(GhostDetectionSensitivityLevel, 4, 0, 10, false, true);
  VNR_U32(GhostRemovalStrengthLevel, 6, 0, 10, false, true);
  VNR_U32(FailSoftMergingStatus, 1, 0, 0xFFFFFFFF, false, false);
  VNR_U32(MergeSmoothnessLevel, 6, 0, 10, false, true);
  VNR_U32(ReliableRectRateThreshold, 85, 0, 100, false, true);
  VNR_U32(GhostRateThreshold, 50, 0, 100, false, true);
  VNR_U32(FineMergingStatus, 1, 0, 0xFFFFFFFF, false, false);
  // The only single-value setting here with a lower bound above zero, so 0 must be refused.
  VNR_U32(FMSigma, 100, 1, 300, true, true);
  VNR_U32(FMXSizePermil, 0, 0, 1000, false, true);
#undef VNR_U32
  // Multi-value settings, each value tested in its own position.
  for (int pos = 0; pos < 4; ++pos) {
    const int64_t mpInit[4] = {0, 128, 0, 255}, fmInit[4] = {144, 224, 32, 112};
    // The lambdas capture pos by value because they are called after this loop has ended.
    s.push_back({"MergeParameters",
                 [pos](velnor_Lumivex* h, int64_t v) {
                   // The other three values stay at their defaults, so a refusal points to the
                   // position under test. It also shows that no order is required between the
                   // values: position 0 at its top gives 255, 128, 0, 255, which must be accepted.
                   uint32_t p[4] = {0, 128, 0, 255};
                   p[pos] = uint32_t(v);
                   return velnor_Lumivex_setMergeParameters(h, p[0], p[1], p[2], p[3]);
                 },
                 [pos](velnor_Lumivex* h, int64_t* o) {
                   uint32_t p[4];
                   const ErrorCode r = velnor_Lumivex_getMergeParameters(h, &p[0], &p[1], &p[2], &p[3]);
                   *o = p[pos];
                   return r;
                 },
                 mpInit[pos], 0, 255, false, true});
    s.push_back({"FMParameters",
                 [pos](velnor_Lumivex* h, int64_t v) {
                   // These values are signed, so the lower limit of -255 is a real negative number
                   // and -256 can be tested as a refusal.
                   int32_t p[4] = {144, 224, 32, 112};
                   p[pos] = int32_t(v);
                   return velnor_Lumivex_setFMParameters(h, p[0], p[1], p[2], p[3]);
                 },
                 [pos](velnor_Lumivex* h, int64_t* o) {
                   int32_t p[4];
                   const ErrorCode r = velnor_Lumivex_getFMParameters(h, &p[0], &p[1], &p[2], &p[3]);
                   *o = p[pos];
                   return r;
                 },
                 fmInit[pos], -255, 511, true, true});
  }
  for (int pos = 0; pos < 2; ++pos) {
    // Both pairs of levels start at 8 and 2 and share one range, but they have separate setters
    // and getters and so get separate rows.
    const int64_t init[2] = {8, 2};
    s.push_back({"FMColorCorrectionLevels",
                 [pos](velnor_Lumivex* h, int64_t v) {
                   uint32_t p[2] = {8, 2};
                   p[pos] = uint32_t(v);
                   return velnor_Lumivex_setFMColorCorrectionLevels(h, p[0], p[1]);
                 },
                 [pos](velnor_Lumivex* h, int64_t* o) {
                   uint32_t p[2];
                   const ErrorCode r = velnor_Lumivex_getFMColorCorrectionLevels(h, &p[0], &p[1]);
                   *o = p[pos];
                   return r;
                 },
                 init[pos], 0, 500, false, true});
    s.push_back({"SingleColorCorrectionLevels",
                 [pos](velnor_Lumivex* h, int64_t v) {
                   uint32_t p[2] = {8, 2};
                   p[pos] = uint32_t(v);
                   return velnor_Lumivex_setSingleColorCorrectionLevels(h, p[0], p[1]);
                 },
                 [pos](velnor_Lumivex* h, int64_t* o) {
                   uint32_t p[2];
                   const ErrorCode r = velnor_Lumivex_getSingleColorCorrectionLevels(h, &p[0], &p[1]);
                   *o = p[pos];
                   return r;
                 },
                 init[pos], 0, 500, false, true});
  }
  return s;
}

TEST(LumivexInterface, SettingsTable) {
  // One engine serves all rows. This works for the multi-value settings because each row writes
  // the defaults to the positions it does not test: after position 0 of the merge parameters is
  // left at 255, position 1 still reads 128.
  Engine e(200, 200, 0);
  for (const Setting& s : settings()) {
    // No setting starts at -1, so a getter that returned VNR_OK without writing would be caught.
    int64_t v = -1;
    EXPECT_EQ(s.get(&e.handle, &v), VNR_OK) << s.name;
    EXPECT_EQ(v, s.initial) << s.name;
    EXPECT_EQ(s.set(&e.handle, s.lo), VNR_OK) << s.name;
    EXPECT_EQ(s.get(&e.handle, &v), VNR_OK);
    EXPECT_EQ(v, s.lo) << s.name;
    EXPECT_EQ(s.set(&e.handle, s.hi), VNR_OK) << s.name;
    EXPECT_EQ(s.get(&e.handle, &v), VNR_OK);
    EXPECT_EQ(v, s.hi) << s.name;
    if (s.bounded_above) {
      // For a level limited to 10 this sends 11. The getter must then still give 10, so a refused
      // value may not be stored first and checked later.
      EXPECT_EQ(s.set(&e.handle, s.hi + 1), VNR_ERROR_PARAM) << s.name;
      EXPECT_EQ(s.get(&e.handle, &v), VNR_OK);
      EXPECT_EQ(v, s.hi) << s.name << " unchanged by a refused value";
    }
    if (s.bounded_below) {
      // Sends 0 for FMSigma and -256 for a fine-merging parameter.
      EXPECT_EQ(s.set(&e.handle, s.lo - 1), VNR_ERROR_PARAM) << s.name;
    }
    // A null pointer to the handle is a parameter error, while a valid pointer to a null handle is
    // a state error. Each setter in the table must keep the two apart.
    EXPECT_EQ(s.set(nullptr, s.lo), VNR_ERROR_PARAM) << s.name;
    velnor_Lumivex none = nullptr;
    EXPECT_EQ(s.set(&none, s.lo), VNR_ERROR_STATE) << s.name;
    EXPECT_EQ(s.get(&none, &v), VNR_ERROR_STATE) << s.name;
  }
  // Negative level arguments are large unsigned values.
  EXPECT_EQ(velnor_Lumivex_setGhostRemovalStrengthLevel(&e.handle, uint32_t(-1)), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Lumivex_setFMParameters(&e.handle, -256, 0, 0, 0), VNR_ERROR_PARAM);
  // Both limits are used in one call, so the range includes its ends and neighbouring positions
  // may hold opposite extremes.
  EXPECT_EQ(velnor_Lumivex_setFMParameters(&e.handle, -255, 511, 0, 0), VNR_OK);
  // The colour correction pair is unsupported whatever the arguments are: even a null handle
  // pointer gives this code and not the parameter error.
  EXPECT_EQ(velnor_Lumivex_setColorCorrectionParameters(nullptr, nullptr), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(velnor_Lumivex_getColorCorrectionParameters(&e.handle, nullptr), VNR_ERROR_UNSUPPORTED);
  uint32_t* nul = nullptr;
  EXPECT_EQ(velnor_Lumivex_getFMSigma(&e.handle, nul), VNR_ERROR_PARAM);
}

TEST(LumivexInterface, ZoomSetterRefusesZoomsWithoutAStep) {
  Engine e(200, 200, 0);
  double z = 0;
  EXPECT_EQ(velnor_Lumivex_getZoom(&e.handle, &z), VNR_OK);
  EXPECT_EQ(z, 1.0);
  // NaN needs its own case because it compares false with everything, so a check written as "below
  // the minimum or above the maximum" would let it through. The last two are finite and positive
  // but too extreme.
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN(), 1e-6, 1e6})
    EXPECT_EQ(velnor_Lumivex_setZoom(&e.handle, bad), VNR_ERROR_PARAM) << bad;
  // Six refused calls must leave the initial zoom of 1 in place.
  EXPECT_EQ(velnor_Lumivex_getZoom(&e.handle, &z), VNR_OK);
  EXPECT_EQ(z, 1.0);
  EXPECT_EQ(velnor_Lumivex_setZoom(&e.handle, 2.0), VNR_OK);
  EXPECT_EQ(velnor_Lumivex_getZoom(&e.handle, &z), VNR_OK);
  EXPECT_EQ(z, 2.0);
}

TEST(LumivexInterface, StrengthTableIsPowersOfTwo) {
  // 16384 x 2^(L / 5) rounded, against the system maths library; observed through the core's parameter
  // block of a one-frame merge.
  const int w = 120, h = 100;
  for (uint32_t L = 0; L <= 10; ++L) {
    // A fresh engine for each level, so a parameter block left by an earlier level cannot satisfy
    // the search.
    Engine e(w, h, 0);
    ASSERT_EQ(velnor_Lumivex_setGhostRemovalStrengthLevel(&e.handle, L), VNR_OK);
    Frame f = exposure(w, h, 1.0);
    velnor_ImageData d = f.desc();
    velnor_ImageData* frames[1] = {&d};
    // The merge is only started here. The parameter block is searched before any process call and
    // the merge is finished afterwards.
    ASSERT_EQ(velnor_Lumivex_merge(&e.handle, &d, frames, 1), 1u);
    // The core record sits inside the context; its parameter block carries the gain.
    auto* base = reinterpret_cast<uint8_t*>(e.handle);
    // Five levels double the gain: level 0 gives 16384, level 5 gives 32768 and level 10 gives
    // 65536.
    const int32_t want = int32_t(std::lround(16384 * std::pow(2.0, L / 5.0)));
    bool found = false;
    // The block's offset depends on the pointer size, so the test tries each 4-byte position. The
    // 1024 bytes beyond 2216 leave room for a larger context, and the bound keeps the whole block
    // inside the searched range.
    for (size_t off = 0; off + sizeof(LumivexParams) <= 2216 + 1024 && !found; off += 4) {
      const auto* p = reinterpret_cast<const LumivexParams*>(base + off);
      // The gain alone could match unrelated bytes, so three neighbouring fields must also hold
      // the values they have under the default settings.
      found =
          p->ghostGain == want && p->ghostThreshold == 6 && p->mergeSmoothness == 120 && p->fmSigma == 100;
    }
    EXPECT_TRUE(found) << L;
    EXPECT_EQ(run_steps(&e.handle), 0u);
  }
}

TEST(LumivexInterface, ImageFormatName) {
  Engine e(200, 200, 0);
  char buf[32];
  // A second handle is set up by hand because the Engine already has a format, and the state error
  // needs a context without one.
  velnor_Lumivex h2 = nullptr;
  std::vector<uint8_t> b(size_t(velnor_Lumivex_getBufferSize(200, 200, "YUV420_SEMIPLANAR")));
  ASSERT_EQ(velnor_Lumivex_initialize(&h2, b.data(), int32_t(b.size()), 0, nullptr), VNR_OK);
  EXPECT_EQ(velnor_Lumivex_getImageFormat(&h2, buf, 32), VNR_ERROR_STATE);  // no format yet
  // Starts with ones so that the zero sum below shows the call wrote the rectangle, even though no
  // merge has run.
  velnor_Rect r{1, 1, 1, 1};
  EXPECT_EQ(velnor_Lumivex_getReliableRect(&h2, &r), VNR_OK);
  EXPECT_EQ(r.left + r.top + r.right + r.bottom, 0);
  EXPECT_EQ(velnor_Lumivex_setImageFormat(&h2, "RGB888"), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(velnor_Lumivex_setImageFormat(&h2, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Lumivex_finalize(&h2), VNR_OK);
  EXPECT_EQ(velnor_Lumivex_getImageFormat(&e.handle, buf, 32), VNR_OK);
  EXPECT_STREQ(buf, "YUV420_SEMIPLANAR");
  // A short buffer is not an error: the name is cut to fit with its terminator, so size 5 holds
  // four characters and the zero.
  EXPECT_EQ(velnor_Lumivex_getImageFormat(&e.handle, buf, 5), VNR_OK);
  EXPECT_STREQ(buf, "YUV4");
  // Puts a known non-zero character in place first, so the terminator found below must have been
  // written by the call with size 1.
  buf[0] = 'x';
  EXPECT_EQ(velnor_Lumivex_getImageFormat(&e.handle, buf, 1), VNR_OK);
  EXPECT_EQ(buf[0], '\0');
  // With size 0 there is no room even for the terminator, so the call is refused.
  EXPECT_EQ(velnor_Lumivex_getImageFormat(&e.handle, buf, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Lumivex_getImageFormat(&e.handle, nullptr, 8), VNR_ERROR_PARAM);
}

TEST(LumivexInterface, MergeRefusals) {
  const int w = 200, h = 150;
  std::vector<uint8_t> b(size_t(velnor_Lumivex_getBufferSize(w, h, "YUV420_SEMIPLANAR")));
  velnor_Lumivex hd = nullptr;
  ASSERT_EQ(velnor_Lumivex_initialize(&hd, b.data(), int32_t(b.size()), 0, nullptr), VNR_OK);
  // The second frame differs by a single column, which is enough to refuse the pair.
  Frame f0 = exposure(w, h, 1.0), f1 = exposure(w - 1, h, 1.0);
  velnor_ImageData d0 = f0.desc(), d1 = f1.desc();
  velnor_ImageData* frames[2] = {&d0, &d1};
  EXPECT_EQ(velnor_Lumivex_merge(&hd, &d0, frames, 1), VNR_ERROR_STATE);  // no format
  ASSERT_EQ(velnor_Lumivex_setImageFormat(&hd, "YUV420_SEMIPLANAR"), VNR_OK);
  EXPECT_EQ(velnor_Lumivex_merge(&hd, &d0, frames, 0), VNR_ERROR_PARAM);
  // The array holds two pointers, so the count has to be refused before any frame is read.
  EXPECT_EQ(velnor_Lumivex_merge(&hd, &d0, frames, 11), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Lumivex_merge(&hd, &d0, frames, 2), VNR_ERROR_PARAM);  // one pixel narrower
  EXPECT_EQ(velnor_Lumivex_merge(&hd, nullptr, frames, 1), VNR_ERROR_PARAM);
  velnor_ImageData noUv = d0;
  noUv.planes.semiplanar.uv = nullptr;
  // The descriptor without chroma is passed as the output, while the input frame stays valid.
  EXPECT_EQ(velnor_Lumivex_merge(&hd, &noUv, frames, 1), VNR_ERROR_PARAM);
  // None of the refused merge calls above may leave a merge pending, so process, suspend and
  // resume all find nothing to work on.
  EXPECT_EQ(velnor_Lumivex_process(&hd), VNR_ERROR_STATE);  // no merge
  EXPECT_EQ(velnor_Lumivex_suspend(&hd), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_Lumivex_resume(&hd), VNR_ERROR_STATE);
  velnor_ImageDataEx ex{};
  ex.data = d0;
  // The luma pitch is valid and the chroma pitch is 0, so the refusal shows that the second
  // plane's pitch is checked too.
  ex.pitch[0] = w, ex.pitch[1] = 0;
  velnor_ImageDataEx* exf[1] = {&ex};
  EXPECT_EQ(velnor_Lumivex_mergeEx(&hd, &ex, exf, 1), VNR_ERROR_PARAM);  // a pitch below 1
  EXPECT_EQ(velnor_Lumivex_finalize(&hd), VNR_OK);
}

// A merge of three exposures in step mode; the merged bytes and the calls taken.
struct Result {
  Frame out{0, 0};
  ErrorCode last = 0;
  int32_t calls = 0;
  uint32_t status = 0;
};

// The output depends only on the size. Tests rely on this when they call it again to restore the
// inputs or to repeat a merge with equal bytes.
std::vector<Frame> three_exposures(int w, int h) {
  return {exposure(w, h, 1.0), exposure(w, h, 0.55, 3, 2), exposure(w, h, 1.7, -2, 1)};
}

TEST(LumivexInterface, StepModeSequence) {
  const int w = 320, h = 240;
  Engine e(w, h, 0);
  std::vector<Frame> f = three_exposures(w, h);
  // The merge writes into the first frame, so a copy is needed to see that its bytes changed.
  const Frame before0 = f[0];
  std::vector<velnor_ImageData> d;
  for (auto& x : f) d.push_back(x.desc());
  // The addresses are taken only after the vector is complete, since a later push_back could move
  // the descriptors.
  velnor_ImageData* frames[3] = {&d[0], &d[1], &d[2]};
  ASSERT_EQ(velnor_Lumivex_merge(&e.handle, &d[0], frames, 3), 1u);
  int32_t calls = 0;
  EXPECT_EQ(run_steps(&e.handle, &calls), 0u);
  EXPECT_GT(calls, 8);
  // Once process has returned 0 the merge is over, and another call is a state error and not a
  // second success.
  EXPECT_EQ(velnor_Lumivex_process(&e.handle), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_Lumivex_getMergeStatus(&e.handle), 0u);
  EXPECT_FALSE(f[0] == before0);  // the merged photo is in the first frame's buffers
  velnor_Rect r{};
  EXPECT_EQ(velnor_Lumivex_getReliableRect(&e.handle, &r), VNR_OK);
  // The right and bottom edges are reported as the full width and height, not as the last column
  // and row.
  EXPECT_EQ(r.right, w);
  EXPECT_EQ(r.bottom, h);
  // The merge is brighter in the shadows than the darkest frame and keeps detail in the highlights.
  long sum = 0;
  for (uint8_t v : f[0].y) sum += v;
  // The average luma over all 76800 pixels must exceed 60. The sum is at most 19584000, so it fits
  // even a 32-bit long.
  EXPECT_GT(sum / long(w * h), 60);
}

TEST(LumivexInterface, MergeCallBetweenProcessCallsStartsAgain) {
  const int w = 200, h = 150;
  Engine e(w, h, 0);
  std::vector<Frame> f = three_exposures(w, h);
  std::vector<velnor_ImageData> d;
  for (auto& x : f) d.push_back(x.desc());
  velnor_ImageData* frames[3] = {&d[0], &d[1], &d[2]};
  ASSERT_EQ(velnor_Lumivex_merge(&e.handle, &d[0], frames, 3), 1u);
  EXPECT_EQ(velnor_Lumivex_process(&e.handle), 1u);
  EXPECT_EQ(velnor_Lumivex_process(&e.handle), 1u);
  Frame one = exposure(w, h, 1.0), out(w, h);
  velnor_ImageData od = out.desc(), id = one.desc();
  velnor_ImageData* single[1] = {&id};
  // The three-frame merge is still unfinished here. A new merge call is accepted and replaces it,
  // with no need to finish or cancel the old one.
  ASSERT_EQ(velnor_Lumivex_merge(&e.handle, &od, single, 1), 1u);
  EXPECT_EQ(run_steps(&e.handle), 0u);
  EXPECT_TRUE(one == exposure(w, h, 1.0));  // a one-frame merge into another buffer leaves the frame
}

// A full-HD bracket with a moving object at exactly the asked work-buffer size (the smaller sizes, on
// one and on three threads, are in the work-buffer tests).
TEST(LumivexInterface, FullHdMovingObjectBracketMergesAtTheAskedSize) {
  expect_bracket_merges(1920, 1080, {3});
}

TEST(LumivexInterface, OneFrameMergeStretchesTheLevels) {
  const int w = 200, h = 160;
  Frame f = exposure(w, h, 1.0);
  // Integer scaling keeps the order of the levels: 0 becomes 60, 128 becomes 110 and 255 becomes
  // 160. This leaves unused range at both ends for the stretch to fill.
  for (auto& v : f.y) v = uint8_t(60 + v * 100 / 255);  // levels 60..160
  {
    Engine e(w, h, 0);
    ASSERT_EQ(velnor_Lumivex_setSingleColorCorrectionLevels(&e.handle, 0, 0), VNR_OK);
    // Input and output are separate buffers, so equality shows that the pixels were really copied
    // across.
    Frame g = f, out(w, h);
    velnor_ImageData gd = g.desc(), od = out.desc();
    velnor_ImageData* frames[1] = {&gd};
    ASSERT_EQ(velnor_Lumivex_merge(&e.handle, &od, frames, 1), 1u);
    EXPECT_EQ(run_steps(&e.handle), 0u);
    EXPECT_TRUE(out == f);  // levels 0: the plain copy
  }
  Engine e(w, h, 1);  // run mode on the calling thread
  Frame g = f;
  velnor_ImageData gd = g.desc();
  velnor_ImageData* frames[1] = {&gd};
  // In this mode the merge finishes inside the call and returns 0, so no process calls follow.
  ASSERT_EQ(velnor_Lumivex_merge(&e.handle, &gd, frames, 1), 0u);
  const auto [lo, hi] = std::minmax_element(g.y.begin(), g.y.end());
  // The input lies within 60 to 160, so a value below 50 and one above 175 show that the default
  // levels widened the range at both ends.
  EXPECT_LT(*lo, 50);
  EXPECT_GT(*hi, 175);
}

TEST(LumivexInterface, FailSoftAlignmentFailureGivesTheFirstFrame) {
  const int w = 320, h = 240;
  std::vector<Frame> f = three_exposures(w, h);
  // The first frame alone, as a one-frame merge gives it.
  Frame expect = f[0];
  {
    Engine e(w, h, 0);
    // The reference is merged in place with the default single-frame levels, so it holds the
    // stretched picture and not the raw first exposure.
    velnor_ImageData d = expect.desc();
    velnor_ImageData* frames[1] = {&d};
    ASSERT_EQ(velnor_Lumivex_merge(&e.handle, &d, frames, 1), 1u);
    ASSERT_EQ(run_steps(&e.handle), 0u);
  }
  Engine e(w, h, 0);
  ASSERT_EQ(velnor_Lumivex_setReliableRectRateThreshold(&e.handle, 100), VNR_OK);  // any move fails
  std::vector<velnor_ImageData> d;
  for (auto& x : f) d.push_back(x.desc());
  velnor_ImageData* frames[3] = {&d[0], &d[1], &d[2]};
  ASSERT_EQ(velnor_Lumivex_merge(&e.handle, &d[0], frames, 3), 1u);
  EXPECT_EQ(run_steps(&e.handle), 0u);
  // The process calls ended with 0 as for a full merge. Only this status of 1 tells the caller
  // that the result is the first frame alone.
  EXPECT_EQ(velnor_Lumivex_getMergeStatus(&e.handle), 1u);
  EXPECT_TRUE(f[0] == expect);
  // Fail-soft off: the merge fails and the context is ready for the next one.
  ASSERT_EQ(velnor_Lumivex_setFailSoftMergingStatus(&e.handle, 0), VNR_OK);
  const std::vector<Frame> fresh = three_exposures(w, h);
  // Assigning a vector of the same size reuses its storage, so the pointers already held in the
  // descriptors stay valid.
  for (int i = 0; i < 3; ++i) f[i].y = fresh[i].y, f[i].uv = fresh[i].uv;  // same buffers, fresh content
  ASSERT_EQ(velnor_Lumivex_merge(&e.handle, &d[0], frames, 3), 1u);
  // The merge call itself still returns 1. The alignment failure only shows up later, from
  // process.
  EXPECT_EQ(run_steps(&e.handle), VNR_ERROR_GENERIC);
  EXPECT_EQ(velnor_Lumivex_getMergeStatus(&e.handle), 1u);
  // A failed merge is closed, so process has nothing to continue.
  EXPECT_EQ(velnor_Lumivex_process(&e.handle), VNR_ERROR_STATE);
}

TEST(LumivexInterface, BayerMergeWithAlignmentGhostsAndFineMergingOff) {
  const int w = 160, h = 120;
  std::vector<uint8_t> buf(size_t(velnor_Lumivex_getBufferSize(w, h, "BAYER8_RGGB")));
  velnor_Lumivex hd = nullptr;
  ASSERT_EQ(velnor_Lumivex_initialize(&hd, buf.data(), int32_t(buf.size()), 0, nullptr), VNR_OK);
  ASSERT_EQ(velnor_Lumivex_setImageFormat(&hd, "BAYER8_RGGB"), VNR_OK);
  std::vector<uint8_t> a(size_t(w) * h), b(size_t(w) * h);
  // The two mosaics cover separate ranges, 100 to 149 and 40 to 69, so they stand for a brighter
  // and a darker exposure.
  for (size_t i = 0; i < a.size(); ++i) a[i] = uint8_t(100 + i % 50), b[i] = uint8_t(40 + i % 30);
  const std::vector<uint8_t> a0 = a;
  velnor_ImageData da{}, db{};
  da.width = db.width = w, da.height = db.height = h;
  da.planes.pixels = a.data(), db.planes.pixels = b.data();
  velnor_ImageData* frames[2] = {&da, &db};
  // With alignment on the luma shrink of the tracker refuses the mosaic.
  ASSERT_EQ(velnor_Lumivex_merge(&hd, &da, frames, 2), 1u);
  // Fail-soft merging is on by default, yet this case ends in an error and does not fall back to
  // the first frame.
  EXPECT_EQ(run_steps(&hd), VNR_ERROR_GENERIC);
  // The output shares the first frame's buffer, so its content is put back before the next
  // attempt. The size is the same, so the descriptor's pointer remains good.
  a = a0;
  ASSERT_EQ(velnor_Lumivex_setImageAlignmentStatus(&hd, 0), VNR_OK);
  ASSERT_EQ(velnor_Lumivex_setGhostRemovalStatus(&hd, 0), VNR_OK);
  ASSERT_EQ(velnor_Lumivex_setFineMergingStatus(&hd, 0), VNR_OK);
  ASSERT_EQ(velnor_Lumivex_merge(&hd, &da, frames, 2), 1u);
  EXPECT_EQ(run_steps(&hd), 0u);
  // The merge works in place, so a result equal to the input would mean that the second frame had
  // no effect.
  EXPECT_NE(a, a0);
  EXPECT_EQ(velnor_Lumivex_finalize(&hd), VNR_OK);
}

TEST(LumivexInterface, ThumbnailIsCentredWithStepOneHalf) {
  Engine e(200, 200, 0);
  Frame src(320, 240), dst(640, 640);
  for (size_t i = 0; i < src.y.size(); ++i) src.y[i] = 90;
  std::fill(src.uv.begin(), src.uv.end(), 120);
  // The value 7 marks pixels the thumbnail must not touch.
  std::fill(dst.y.begin(), dst.y.end(), 7);
  velnor_ImageData s = src.desc(), d = dst.desc();
  ASSERT_EQ(velnor_Lumivex_makeThumbnail(&e.handle, &s, &d), VNR_OK);
  // Step 16384: the 320 x 240 source fills 640 x 480, centred: rows 80..559.
  for (int y = 0; y < 640; ++y) {
    // Doubling 240 rows gives 480, and (640 - 480) / 2 leaves a border of 80 rows above and below,
    // so the picture ends before row 560.
    const uint8_t want = (y >= 80 && y < 560) ? 90 : 7;
    // Columns 3 and 636 lie equally far from the two sides, so the pair shows that the picture
    // spans the width without a side border.
    ASSERT_EQ(dst.y[y * 640 + 3], want) << y;
    ASSERT_EQ(dst.y[y * 640 + 636], want) << y;
  }
  // Refusals: a larger source, null descriptors, empty sizes and missing planes.
  EXPECT_EQ(velnor_Lumivex_makeThumbnail(&e.handle, &d, &s), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Lumivex_makeThumbnail(&e.handle, nullptr, &d), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_Lumivex_makeThumbnail(&e.handle, &s, nullptr), VNR_ERROR_PARAM);
  velnor_ImageData zero = d;
  zero.width = 0, zero.height = 0;
  EXPECT_EQ(velnor_Lumivex_makeThumbnail(&e.handle, &zero, &zero), VNR_ERROR_PARAM);
  velnor_ImageData noUv = d;
  noUv.planes.semiplanar.uv = nullptr;
  EXPECT_EQ(velnor_Lumivex_makeThumbnail(&e.handle, &s, &noUv), VNR_ERROR_PARAM);
}

// The settings and the format are accepted while a merge is under way, but the merge read them when it
// started: a step-mode merge with any of them changed between its process calls reads and writes only the
// caller's planes (each allocated to its exact size) and gives the bytes of a merge without the change.
// The getters report the new values.
TEST(LumivexInterface, SettersDuringAMergeChangeNothingItReads) {
  const int w = 200, h = 150;
  // One late change: set makes it during the merge, and reported checks afterwards that the getter
  // gives the new value.
  struct Late {
    std::string what;
    std::function<ErrorCode(velnor_Lumivex*)> set;
    std::function<bool(velnor_Lumivex*)> reported;
  };
  std::vector<Late> rows;
  for (const Setting& s : settings()) {
    // Picks a value that differs from the default, as the change would otherwise prove nothing: a
    // switch that starts at 1 gets 0, and FMXSizePermil, which starts at 0, gets 1000.
    const int64_t v = s.initial != s.lo ? s.lo : s.hi;
    // The row is captured by copy because the table from settings() is gone once this loop ends.
    rows.push_back({s.name, [s, v](velnor_Lumivex* hd) { return s.set(hd, v); },
                    [s, v](velnor_Lumivex* hd) {
                      int64_t got = -1;
                      return s.get(hd, &got) == VNR_OK && got == v;
                    }});
  }
  rows.push_back({"zoom", [](velnor_Lumivex* hd) { return velnor_Lumivex_setZoom(hd, 2.0); },
                  [](velnor_Lumivex* hd) {
                    double z = 0;
                    return velnor_Lumivex_getZoom(hd, &z) == VNR_OK && z == 2.0;
                  }});
  // These formats lay out their planes differently from the semiplanar frames, so a merge that
  // read the format again midway would use the wrong pointers or sizes.
  for (const char* name : {"YUV420_PLANAR", "YUV422_YUYV", "BAYER8_RGGB"}) {
    rows.push_back({name, [name](velnor_Lumivex* hd) { return velnor_Lumivex_setImageFormat(hd, name); },
                    [name](velnor_Lumivex* hd) {
                      char got[32] = {};
                      return velnor_Lumivex_getImageFormat(hd, got, 32) == VNR_OK && std::string(got) == name;
                    }});
  }
  // Merges three exposures in place into the first, calling `late` after the merge call and after each
  // of the first process calls.
  const auto merge = [&](const Late* late) {
    // A new engine for each run keeps one row's change from reaching the next.
    Engine e(w, h, 0);
    std::vector<Frame> f = three_exposures(w, h);
    std::vector<velnor_ImageData> d;
    for (auto& x : f) d.push_back(x.desc());
    velnor_ImageData* frames[3] = {&d[0], &d[1], &d[2]};
    ErrorCode r = velnor_Lumivex_merge(&e.handle, &d[0], frames, 3);
    EXPECT_EQ(r, 1u);
    // The limit stops a merge that never finishes from hanging the test. In that case r is still 1
    // and the check after the loop fails.
    for (int call = 0; r == 1 && call < 100000; ++call) {
      // The change is made before each of the first four process calls, so the first one falls
      // between the merge call and any processing.
      if (late != nullptr && call < 4) {
        EXPECT_EQ(late->set(&e.handle), VNR_OK) << late->what;
      }
      r = velnor_Lumivex_process(&e.handle);
    }
    EXPECT_EQ(r, 0u);
    if (late != nullptr) {
      EXPECT_TRUE(late->reported(&e.handle)) << late->what;
    }
    // A status of 0 rules out the fallback, so the bytes compared come from a real three-frame
    // merge.
    EXPECT_EQ(velnor_Lumivex_getMergeStatus(&e.handle), 0u);
    return f[0];
  };
  // The run without a change is the reference that each row must match byte for byte.
  const Frame control = merge(nullptr);
  for (const Late& late : rows) EXPECT_TRUE(merge(&late) == control) << late.what;
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::lumivex_test
