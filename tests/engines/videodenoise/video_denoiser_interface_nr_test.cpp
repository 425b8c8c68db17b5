// The public interface of the video denoiser.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "engines/videodenoise/interface/video_denoiser_if.h"
#include "velnor_videodenoiser.h"
#include "videodenoise_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Supported formats give 2 * w * h + 1048576 bytes: 640x480 gives 614400 + 1048576 = 1662976. An
// unsupported or null format name and a zero or negative side give 0, so a caller can take 0 as a
// refusal.
TEST(VideoDenoiserInterface, BufferSize) {
  struct Case {
    int32_t w, h;
    const char* name;
    uint32_t expected;
  } cases[] = {
      {640, 480, "YUV420_SEMIPLANAR", 1662976u},
      {640, 480, "YVU420_SEMIPLANAR", 1662976u},
      {640, 480, "YUV420_PLANAR", 1662976u},
      {640, 480, "YUV422_SEMIPLANAR", 0},
      {640, 480, "UINT8", 0},
      {640, 480, nullptr, 0},
      {0, 480, "YUV420_SEMIPLANAR", 0},
      {640, -2, "YUV420_SEMIPLANAR", 0},
      {32768, 32768, "YUV420_SEMIPLANAR", 0},  // past a signed 32-bit count
      {32768, 32736, "YUV420_SEMIPLANAR", 2u * 32768 * 32736 + 1048576},
  };
  // The last two rows sit on either side of the signed 32-bit limit, since initialise takes the
  // size as an int32_t. 2 * 32768 * 32768 alone is already 2^31, while 32768x32736 gives
  // 2146435072, just below 2147483647.
  for (const Case& c : cases) {
    EXPECT_EQ(velnor_VideoDenoiser_getBufferSize(c.w, c.h, c.name), c.expected) << c.w << "x" << c.h;
  }
  EXPECT_NE(velnor_VideoDenoiser_getVersion(), nullptr);
}

// Owns one initialised denoiser together with the memory it runs in. A test must check status
// before using the handle, because the constructor records a failed initialise instead of
// throwing.
struct Engine {
  std::vector<uint8_t> buffer;
  velnor_VideoDenoiser handle{};
  int32_t w, h;
  ErrorCode status;
  // The buffer is declared first, so it has its full size before the body passes its address to
  // initialise. For an unsupported name the reported size is 0 and the buffer stays empty.
  Engine(int32_t width, int32_t height, const char* name = "YUV420_SEMIPLANAR")
      : buffer(velnor_VideoDenoiser_getBufferSize(width, height, name)), w(width), h(height) {
    status = velnor_VideoDenoiser_initialize(&handle, buffer.data(), int32_t(buffer.size()), w, h, name);
  }
  // The body runs before the members are destroyed, so the engine is finalised while its buffer
  // still exists. The null check covers a failed initialise and a test that has already finalised
  // the handle itself.
  ~Engine() {
    if (handle.context != nullptr) velnor_VideoDenoiser_finalize(&handle);
  }
};

// Pins the order of the checks by passing two bad arguments at once or changing one at a time, so
// the error code tells which check answered first. For 320x240 n is 153600 + 1048576 = 1202176.
TEST(VideoDenoiserInterface, InitialiseChecksInOrder) {
  std::vector<uint8_t> buffer(velnor_VideoDenoiser_getBufferSize(320, 240, "YUV420_SEMIPLANAR"));
  const int32_t n = int32_t(buffer.size());
  // A made-up non-null context, never dereferenced here, makes it visible whether initialise
  // clears the handle.
  velnor_VideoDenoiser h{reinterpret_cast<void*>(uintptr_t(0x1234))};
  // The format comes first, before the handle.
  EXPECT_EQ(velnor_VideoDenoiser_initialize(nullptr, buffer.data(), n, 320, 240, "YUV422_SEMIPLANAR"),
            VNR_ERROR_UNSUPPORTED);
  // A null format name counts as unsupported, not as a bad parameter.
  EXPECT_EQ(velnor_VideoDenoiser_initialize(&h, buffer.data(), n, 320, 240, nullptr), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(velnor_VideoDenoiser_initialize(nullptr, buffer.data(), n, 320, 240, "YUV420_PLANAR"),
            VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_VideoDenoiser_initialize(&h, nullptr, n, 320, 240, "YUV420_PLANAR"), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_VideoDenoiser_initialize(&h, buffer.data(), 0, 320, 240, "YUV420_PLANAR"),
            VNR_ERROR_PARAM);
  struct Case {
    int32_t size, w, hgt;
    ErrorCode expected;
  } cases[] = {
      {1927, 320, 240, VNR_ERROR_SYSTEM},                                      // below the context
      {n, 321, 240, VNR_ERROR_PARAM},                                          // odd sizes lose chroma
      {n, 320, 239, VNR_ERROR_PARAM},         {n, 320, 126, VNR_ERROR_PARAM},  // no block size below 128
      {n - 1, 320, 240, VNR_ERROR_GENERIC},                                    // below the reported size
      {1000000, 640, 480, VNR_ERROR_GENERIC},
  };
  // The last row claims 1000000 bytes, which is within the real buffer but below the 1662976 that
  // 640x480 needs, so the size check is reached without overstating the memory.
  for (const Case& c : cases) {
    // The marker is set again for every row. Without this, the null left by the previous row would
    // satisfy the check below even if this call did not touch the handle.
    h.context = reinterpret_cast<void*>(uintptr_t(0x1234));
    EXPECT_EQ(velnor_VideoDenoiser_initialize(&h, buffer.data(), c.size, c.w, c.hgt, "YUV420_SEMIPLANAR"),
              c.expected)
        << c.size << " " << c.w << "x" << c.hgt;
    EXPECT_EQ(h.context, nullptr);
  }
  // A failed initialise leaves nothing running: the buffer serves a new engine at once.
  EXPECT_EQ(velnor_VideoDenoiser_initialize(&h, buffer.data(), n, 320, 240, "YUV420_SEMIPLANAR"), VNR_OK);
  EXPECT_EQ(velnor_VideoDenoiser_finalize(&h), VNR_OK);
}

TEST(VideoDenoiserInterface, DefaultsFormatNameAndSetterRanges) {
  Engine e(320, 240, "YUV420_PLANAR");
  ASSERT_EQ(e.status, VNR_OK);
  // 99 lies outside the accepted levels, so a first getter that returned OK without writing would
  // be noticed.
  uint32_t v = 99;
  EXPECT_EQ(velnor_VideoDenoiser_getSpatialNRLevel(&e.handle, &v), VNR_OK);
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(velnor_VideoDenoiser_getTemporalNRLevel(&e.handle, &v), VNR_OK);
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(velnor_VideoDenoiser_getLumaEnhanceLevel(&e.handle, &v), VNR_OK);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(velnor_VideoDenoiser_getChromaEnhanceLevel(&e.handle, &v), VNR_OK);
  EXPECT_EQ(v, 0u);
  char name[32];
  EXPECT_EQ(velnor_VideoDenoiser_getImageFormat(&e.handle, name, 32), VNR_OK);
  EXPECT_STREQ(name, "YUV420_PLANAR");
  // The size counts the terminator: 5 bytes hold four characters and the zero, so the name is cut
  // to "YUV4" and the call still succeeds. A size of 0 has no room even for the terminator and is
  // refused.
  EXPECT_EQ(velnor_VideoDenoiser_getImageFormat(&e.handle, name, 5), VNR_OK);
  EXPECT_STREQ(name, "YUV4");
  EXPECT_EQ(velnor_VideoDenoiser_getImageFormat(&e.handle, name, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_VideoDenoiser_getImageFormat(&e.handle, nullptr, 5), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_VideoDenoiser_getSpatialNRLevel(&e.handle, nullptr), VNR_ERROR_PARAM);
  // The name is a supported one, so the refusal comes from the state: the format is fixed once
  // initialise has succeeded.
  EXPECT_EQ(velnor_VideoDenoiser_setImageFormat(&e.handle, "YUV420_SEMIPLANAR"), VNR_ERROR_STATE);

  using Setter = ErrorCode (*)(velnor_VideoDenoiser*, uint32_t);
  using Getter = ErrorCode (*)(velnor_VideoDenoiser*, uint32_t*);
  struct Range {
    Setter set;
    Getter get;
    uint32_t max;
  } ranges[] = {
      {velnor_VideoDenoiser_setSpatialNRLevel, velnor_VideoDenoiser_getSpatialNRLevel, 4},
      {velnor_VideoDenoiser_setTemporalNRLevel, velnor_VideoDenoiser_getTemporalNRLevel, 4},
      {velnor_VideoDenoiser_setLumaEnhanceLevel, velnor_VideoDenoiser_getLumaEnhanceLevel, 10},
      {velnor_VideoDenoiser_setChromaEnhanceLevel, velnor_VideoDenoiser_getChromaEnhanceLevel, 10},
  };
  // Both ends of the range are tried: max is accepted, max + 1 is refused. The getter then still
  // returns max, which shows that a refused setter keeps the old level instead of clamping or
  // clearing it. The all-ones value would pass as -1 if the check compared signed numbers.
  for (const Range& r : ranges) {
    EXPECT_EQ(r.set(&e.handle, r.max), VNR_OK);
    EXPECT_EQ(r.set(&e.handle, r.max + 1), VNR_ERROR_PARAM);
    EXPECT_EQ(r.get(&e.handle, &v), VNR_OK);
    EXPECT_EQ(v, r.max);
    EXPECT_EQ(r.set(&e.handle, 0xFFFFFFFFu), VNR_ERROR_PARAM);
    EXPECT_EQ(r.set(nullptr, 0), VNR_ERROR_PARAM);
  }
}

// A handle copied to another address is refused with a state error by the getters, setters and
// finalise tried here, whereas reduceNoise accepts it. Finalising therefore has to go through the
// original handle.
TEST(VideoDenoiserInterface, CopiedHandleFailsTheGuardButStillDenoises) {
  Engine e(256, 192);
  ASSERT_EQ(e.status, VNR_OK);
  velnor_VideoDenoiser copy = e.handle;
  uint32_t v;
  char name[8];
  EXPECT_EQ(velnor_VideoDenoiser_getSpatialNRLevel(&copy, &v), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_VideoDenoiser_setTemporalNRLevel(&copy, 1), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_VideoDenoiser_getImageFormat(&copy, name, 8), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_VideoDenoiser_setImageFormat(&copy, "YUV420_PLANAR"), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_VideoDenoiser_finalize(&copy), VNR_ERROR_STATE);
  Frame f(256, 192, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  f.fill_random(4);
  velnor_ImageData d = f.data();
  // This has to run before the original is finalised: the copy keeps its own context pointer,
  // which finalising e.handle does not clear.
  EXPECT_EQ(velnor_VideoDenoiser_reduceNoise(&copy, &d, &d), VNR_OK);
  // A second finalise finds the handle cleared.
  EXPECT_EQ(velnor_VideoDenoiser_finalize(&e.handle), VNR_OK);
  EXPECT_EQ(e.handle.context, nullptr);
  // The cleared context makes this a parameter error, unlike the state error a copied handle gets.
  // It also makes the destructor of Engine skip its own finalise.
  EXPECT_EQ(velnor_VideoDenoiser_finalize(&e.handle), VNR_ERROR_PARAM);
}

TEST(VideoDenoiserInterface, ReduceNoiseChecksItsFrames) {
  Engine e(256, 192, "YUV420_PLANAR");
  ASSERT_EQ(e.status, VNR_OK);
  Frame f(256, 192, IMAGE_FORMAT_YUV420_PLANAR);
  // Two rows higher than the engine's size, and still even, so the size mismatch is what is being
  // tested.
  Frame other(256, 194, IMAGE_FORMAT_YUV420_PLANAR);
  velnor_ImageData d = f.data(), o = other.data();
  EXPECT_EQ(velnor_VideoDenoiser_reduceNoise(nullptr, &d, &d), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_VideoDenoiser_reduceNoise(&e.handle, nullptr, &d), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_VideoDenoiser_reduceNoise(&e.handle, &d, &o), VNR_ERROR_PARAM);
  // Input and output agree with each other here, but not with the size given to initialise, so
  // comparing the two frames alone would not be enough.
  EXPECT_EQ(velnor_VideoDenoiser_reduceNoise(&e.handle, &o, &o), VNR_ERROR_PARAM);
  // Copies of the descriptor are altered, so d itself stays valid for the last call, which shows
  // that the refusals leave the engine usable.
  velnor_ImageData noV = d;
  noV.planes.planar.v = nullptr;
  EXPECT_EQ(velnor_VideoDenoiser_reduceNoise(&e.handle, &noV, &d), VNR_ERROR_PARAM);
  velnor_ImageData zero = d;
  zero.width = 0;
  EXPECT_EQ(velnor_VideoDenoiser_reduceNoise(&e.handle, &zero, &d), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_VideoDenoiser_reduceNoise(&e.handle, &d, &d), VNR_OK);
}

// With spatial and temporal levels at 0 and the enhance levels at their default of 0, the output
// must equal the input byte for byte, both into a separate frame and in place.
TEST(VideoDenoiserInterface, LevelsZeroOnlyCopy) {
  for (const char* name : {"YUV420_PLANAR", "YVU420_SEMIPLANAR"}) {
    const int32_t format = Image_getImageFormat(name);
    Engine e(192, 160, name);
    ASSERT_EQ(e.status, VNR_OK);
    velnor_VideoDenoiser_setSpatialNRLevel(&e.handle, 0);
    velnor_VideoDenoiser_setTemporalNRLevel(&e.handle, 0);
    Frame in(192, 160, format), out(192, 160, format);
    in.fill_random(6);
    velnor_ImageData di = in.data(), dout = out.data();
    EXPECT_EQ(velnor_VideoDenoiser_reduceNoise(&e.handle, &di, &dout), VNR_OK);
    EXPECT_TRUE(out == in);
    // The in-place call writes over its input, so the expected bytes have to be saved first.
    const Frame before = in;
    EXPECT_EQ(velnor_VideoDenoiser_reduceNoise(&e.handle, &di, &di), VNR_OK);
    EXPECT_TRUE(in == before);
  }
}

// Pins that setting luma enhance back to 0 changes what the getter reports but not the curve set
// by level 10, which goes on shaping the frames.
TEST(VideoDenoiserInterface, EnhanceCurveStaysAfterLevelZero) {
  Engine e(256, 192);
  ASSERT_EQ(e.status, VNR_OK);
  EXPECT_EQ(velnor_VideoDenoiser_setLumaEnhanceLevel(&e.handle, 10), VNR_OK);
  EXPECT_EQ(velnor_VideoDenoiser_setLumaEnhanceLevel(&e.handle, 0), VNR_OK);
  uint32_t v = 9;
  EXPECT_EQ(velnor_VideoDenoiser_getLumaEnhanceLevel(&e.handle, &v), VNR_OK);
  EXPECT_EQ(v, 0u);
  // Two frames show that the curve stays in force and is not used up by the first one.
  for (int frame = 0; frame < 2; ++frame) {
    Frame f(256, 192, IMAGE_FORMAT_YUV420_SEMIPLANAR);
    // A flat plane gives the noise filters nothing to smooth, so a change from 64 to 101 comes
    // from the curve.
    std::fill(f.y.begin(), f.y.end(), 64);
    velnor_ImageData d = f.data();
    ASSERT_EQ(velnor_VideoDenoiser_reduceNoise(&e.handle, &d, &d), VNR_OK);
    // Row 96, column 128 is the middle of the 256x192 picture, away from the borders. The chroma
    // byte read below is in the middle row of its half-height plane and must stay at the neutral
    // 128.
    EXPECT_EQ(f.y[size_t(96) * 256 + 128], 101) << frame;
    EXPECT_EQ(f.c0[size_t(48) * 256 + 128], 128);
  }
}

TEST(VideoDenoiserInterface, NoisyStreamGetsCloserToTheCleanOne) {
  // A static textured scene with Gaussian noise: the spatial and temporal filters at levels 2 and 2 bring
  // the frames closer to the clean picture, more so as the temporal filter accumulates.
  const int32_t w = 320, h = 240;
  Engine e(w, h);
  ASSERT_EQ(e.status, VNR_OK);
  // As the host adapter sets them: the per-plane temporal levels reach the filter through the setter.
  ASSERT_EQ(velnor_VideoDenoiser_setSpatialNRLevel(&e.handle, 2), VNR_OK);
  ASSERT_EQ(velnor_VideoDenoiser_setTemporalNRLevel(&e.handle, 2), VNR_OK);
  const std::vector<uint8_t> clean = texture(w, h, 3);
  std::mt19937 g(10);
  // The standard does not fix the exact numbers this distribution yields, so they may differ
  // between libraries. That is why the test compares error sums with margins and not a digest.
  std::normal_distribution<double> noise(0.0, 8.0);
  double firstError = 0, lastError = 0, noisyError = 0;
  // The clean picture is the same for all six frames while the generator runs on, so each frame
  // carries different noise. This is what averaging over time can reduce.
  for (int n = 0; n < 6; ++n) {
    Frame f(w, h, IMAGE_FORMAT_YUV420_SEMIPLANAR);
    // The sum is cut to an integer and clamped before narrowing; a value such as 259 would
    // otherwise wrap round to 3.
    for (size_t i = 0; i < f.y.size(); ++i) f.y[i] = uint8_t(std::clamp(int(clean[i] + noise(g)), 0, 255));
    for (auto& c : f.c0) c = uint8_t(std::clamp(int(128 + noise(g)), 0, 255));
    double noisy = 0, err = 0, chromaNoisy = 0, chromaErr = 0;
    // The noisy errors must be summed before reduceNoise, which overwrites the same planes.
    for (uint8_t c : f.c0) chromaNoisy += std::abs(int(c) - 128);
    for (size_t i = 0; i < f.y.size(); ++i) noisy += std::abs(int(f.y[i]) - int(clean[i]));
    velnor_ImageData d = f.data();
    ASSERT_EQ(velnor_VideoDenoiser_reduceNoise(&e.handle, &d, &d), VNR_OK);
    for (size_t i = 0; i < f.y.size(); ++i) err += std::abs(int(f.y[i]) - int(clean[i]));
    for (uint8_t c : f.c0) chromaErr += std::abs(int(c) - 128);
    // Chroma has to lose more than half its error in every frame, the first included, where no
    // history exists yet.
    EXPECT_LT(chromaErr, 0.5 * chromaNoisy) << n;
    if (n == 0) firstError = err;
    lastError = err;
    noisyError = noisy;
  }
  // noisyError is overwritten on each pass, so both sides of this comparison belong to the last
  // frame.
  EXPECT_LT(lastError, 0.85 * noisyError);
  EXPECT_LT(lastError, firstError);
}

TEST(VideoDenoiserInterface, FullHdStreamGivesTheSameBytesOnEveryBuild) {
  // Three 1080p NV21 frames of a panning texture at levels 2, 2 and luma enhance 10; the digest of the
  // results is the same on the native and the ARM build.
  const int32_t w = 1920, h = 1080;
  Engine e(w, h, "YVU420_SEMIPLANAR");
  ASSERT_EQ(e.status, VNR_OK);
  velnor_VideoDenoiser_setSpatialNRLevel(&e.handle, 2);
  velnor_VideoDenoiser_setTemporalNRLevel(&e.handle, 2);
  velnor_VideoDenoiser_setLumaEnhanceLevel(&e.handle, 10);
  // The margin holds the pan of 6 columns and 2 rows per frame: the third frame starts at column
  // 12, row 4 and ends at column 1931, row 1083, inside the 1984x1112 scene.
  const std::vector<uint8_t> scene = texture(w + 64, h + 32, 21);
  // The raw output of mt19937 is fixed by the standard and is used through integer remainders, so
  // the input is the same on every build. A library distribution would not guarantee that.
  std::mt19937 g(5);
  uint64_t hash = 1469598103934665603ull;
  for (int n = 0; n < 3; ++n) {
    Frame f(w, h, IMAGE_FORMAT_YVU420_SEMIPLANAR);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        // Adds noise from -4 to 4. The draws run row by row, luma before chroma; another order
        // would give other frames and so another digest.
        f.y[size_t(y) * w + x] = uint8_t(
            std::clamp(int(scene[size_t(y + 2 * n) * (w + 64) + x + 6 * n]) + int(g() % 9) - 4, 0, 255));
      }
    }
    for (auto& c : f.c0) c = uint8_t(120 + g() % 17);
    velnor_ImageData d = f.data();
    ASSERT_EQ(velnor_VideoDenoiser_reduceNoise(&e.handle, &d, &d), VNR_OK);
    // The digest is chained through luma, then chroma, of each frame in turn, so it depends on
    // every output byte and on the frame order.
    hash = digest(digest(hash, f.y), f.c0);
  }
  // Any intended change to the filters' output, or to the way the input is built, needs a new
  // value here.
  EXPECT_EQ(hash, 7649134216496495254ull) << std::hex << hash;
}

// The video denoiser has no start: the levels may change between any two frames and the format never
// after initialise. Every call between frames either is refused (the format) or takes effect without
// changing the layout or size the next frame is read in: the frames, in planes of exactly their size,
// come out as the rows say.
//   format: refused; the stream equals one without the call.
//   spatial level (temporal off): the next frame equals that frame denoised alone at the new level.
//   temporal level 0 for one frame: that frame leaves the temporal history alone, so the frame after it
//     equals the same frame of a stream that skipped it.
//   temporal and enhance levels changed mid-stream: accepted, frames denoised in their planes.
TEST(VideoDenoiserInterface, SettersBetweenFramesKeepTheFramesLayout) {
  const int32_t w = 192, h = 128;
  for (const char* name : {"YUV420_PLANAR", "YVU420_SEMIPLANAR"}) {
    SCOPED_TRACE(name);
    const int32_t format = Image_getImageFormat(name);
    std::vector<Frame> frames;
    // The 16 spare columns leave room for the pan of 2 columns per frame; the last frame starts at
    // column 6.
    const std::vector<uint8_t> scene = texture(w + 16, h, 21);
    for (int32_t k = 0; k < 4; ++k) {
      Frame f(w, h, format);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) f.y[size_t(y) * w + x] = scene[size_t(y) * (w + 16) + x + 2 * k];
      // A seed of its own for each frame makes the chroma differ between frames, so mixing in
      // another frame's chroma would show.
      std::mt19937 g(30 + k);
      for (auto& c : f.c0) c = uint8_t(120 + g() % 16);
      for (auto& c : f.c1) c = uint8_t(120 + g() % 16);
      frames.push_back(f);
    }
    // Denoises copies of frames[k] for k in `order`, calling between(k) before each; returns the outputs.
    const auto stream = [&](const std::vector<int>& order, const std::function<void(Engine&, int)>& between,
                            void (*setup)(Engine&)) {
      // A new engine for every stream keeps temporal history and levels from leaking from one
      // stream into the next.
      Engine e(w, h, name);
      EXPECT_EQ(e.status, VNR_OK);
      if (setup != nullptr) setup(e);
      std::vector<Frame> out;
      for (int k : order) {
        between(e, k);
        // The frame is copied because denoising works in place, and the source frames are needed
        // again by later streams. The descriptor is taken after the push and used before the next
        // one, which may move the vector's elements.
        out.push_back(frames[size_t(k)]);
        velnor_ImageData d = out.back().data();
        EXPECT_EQ(velnor_VideoDenoiser_reduceNoise(&e.handle, &d, &d), VNR_OK) << k;
      }
      return out;
    };
    const auto nothing = [](Engine&, int) {};

    const std::vector<Frame> control = stream({0, 1, 2, 3}, nothing, nullptr);
    const std::vector<Frame> refused = stream(
        {0, 1, 2, 3},
        [](Engine& e, int k) {
          // Frame 0 goes through first, so the refusals are tested on an engine that has already
          // denoised. For the planar engine the second name is its own format, and even that is
          // refused.
          if (k > 0) {
            EXPECT_EQ(velnor_VideoDenoiser_setImageFormat(&e.handle, "YUV420_SEMIPLANAR"), VNR_ERROR_STATE);
            EXPECT_EQ(velnor_VideoDenoiser_setImageFormat(&e.handle, "YUV420_PLANAR"), VNR_ERROR_STATE);
          }
        },
        nullptr);
    for (size_t k = 0; k < control.size(); ++k) EXPECT_TRUE(refused[k] == control[k]) << "format " << k;

    // With temporal filtering on, frame 0 would influence frame 1 and the comparison with frame 1
    // alone could not hold.
    const auto temporalOff = [](Engine& e) {
      EXPECT_EQ(velnor_VideoDenoiser_setTemporalNRLevel(&e.handle, 0), VNR_OK);
    };
    // Covers the whole accepted range, including 0 and the default 2, where the setter changes
    // nothing.
    for (uint32_t level = 0; level <= 4; ++level) {
      const std::vector<Frame> changed = stream(
          {0, 1},
          [level](Engine& e, int k) {
            if (k == 1) {
              EXPECT_EQ(velnor_VideoDenoiser_setSpatialNRLevel(&e.handle, level), VNR_OK);
            }
          },
          temporalOff);
      const std::vector<Frame> alone = stream(
          {1}, [level](Engine& e, int) { velnor_VideoDenoiser_setSpatialNRLevel(&e.handle, level); },
          temporalOff);
      // Both sides are frame 1: it is the second output of the changed stream and the first of the
      // other.
      EXPECT_TRUE(changed[1] == alone[0]) << "spatial level " << level;
    }

    // The temporal filter blends once its level was set.
    const auto temporalOn = [](Engine& e) {
      EXPECT_EQ(velnor_VideoDenoiser_setTemporalNRLevel(&e.handle, 2), VNR_OK);
    };
    // Level 0 is set just before frame 2 and level 2 is restored just before frame 3, so frame 2
    // alone passes with the temporal filter off.
    const std::vector<Frame> paused = stream(
        {0, 1, 2, 3},
        [](Engine& e, int k) {
          if (k == 2 || k == 3) {
            EXPECT_EQ(velnor_VideoDenoiser_setTemporalNRLevel(&e.handle, k == 2 ? 0 : 2), VNR_OK);
          }
        },
        temporalOn);
    // The order leaves out frame 2, so index 2 of this result holds frame 3 and is compared with
    // index 3 of the full streams.
    const std::vector<Frame> skipped = stream({0, 1, 3}, nothing, temporalOn);
    const std::vector<Frame> blended = stream({0, 1, 2, 3}, nothing, temporalOn);
    EXPECT_TRUE(paused[3] == skipped[2]) << "temporal level 0 for one frame";
    // Without this check, the equality above would also hold for a filter that ignored its
    // history.
    EXPECT_FALSE(blended[3] == skipped[2]);  // the history does shape the frame

    // The outputs are not compared; the checks are the OK results inside the callbacks and stream.
    // Over k = 0..3 the temporal level goes 4, 3, 2, 1, luma enhance 0, 3, 6, 9 and chroma enhance
    // 10, 7, 4, 1, all within their ranges.
    stream(
        {0, 1, 2, 3},
        [](Engine& e, int k) {
          EXPECT_EQ(velnor_VideoDenoiser_setTemporalNRLevel(&e.handle, uint32_t(4 - k)), VNR_OK);
          EXPECT_EQ(velnor_VideoDenoiser_setLumaEnhanceLevel(&e.handle, uint32_t(3 * k)), VNR_OK);
          EXPECT_EQ(velnor_VideoDenoiser_setChromaEnhanceLevel(&e.handle, uint32_t(10 - 3 * k)), VNR_OK);
        },
        nullptr);
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
