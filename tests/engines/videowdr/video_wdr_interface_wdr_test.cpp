// The public interface of the video WDR engine.
#include <gtest/gtest.h>

#include <vector>

#include "engines/videodenoise/videodenoise_test_support.h"
#include "engines/videowdr/interface/video_wdr.h"
#include "velnor_video_wdr.h"

namespace vnr::VNR_INSTANCE {
namespace {

// The size and the error statuses come back through the same uint32_t, so a caller has to tell
// them apart by value. The test takes anything below 0x80000000 as a byte count, which also lets
// the size fit the int32_t that initialise takes.
TEST(VideoWdrInterface, BufferSizeStatusesAndFormats) {
  const uint32_t full = velnor_video_wdr_getBufferSize(1920, 1080, "YUV420_SEMIPLANAR");
  EXPECT_LT(full, 0x80000000u);
  // Portrait frames are accepted too; the toolbox's row term makes their size differ a little.
  EXPECT_LT(velnor_video_wdr_getBufferSize(1080, 1920, "YUV420_SEMIPLANAR"), 0x80000000u);
  // The order of the checks shows in the rows: 1921 is both odd and too wide and gives
  // UNSUPPORTED, while the even 1922 gives PARAM. Packed 4:2:2 gets a size here although start
  // refuses it later.
  struct Case {
    int32_t w, h;
    const char* name;
    uint32_t expected;  // 0: a size
  } cases[] = {
      {1921, 1080, "YUV420_SEMIPLANAR", VNR_ERROR_UNSUPPORTED},
      {1920, 1081, "YUV420_SEMIPLANAR", VNR_ERROR_UNSUPPORTED},
      {1922, 1080, "YUV420_SEMIPLANAR", VNR_ERROR_PARAM},
      {118, 240, "YUV420_SEMIPLANAR", VNR_ERROR_PARAM},
      {120, 120, "YUV420_PLANAR", VNR_ERROR_UNSUPPORTED},
      {240, 240, nullptr, VNR_ERROR_PARAM},
      {240, 240, "UINT8", VNR_ERROR_UNSUPPORTED},
      {-240, 240, "YUV420_SEMIPLANAR", VNR_ERROR_PARAM},
      {240, 240, "YUV422_UYVY", 0},
      {240, 240, "YVU420_SEMIPLANAR", 0},
      {120, 1920, "YUV422_YUYV", 0},
  };
  for (const Case& c : cases) {
    const uint32_t v = velnor_video_wdr_getBufferSize(c.w, c.h, c.name);
    if (c.expected != 0) {
      EXPECT_EQ(v, c.expected) << c.w << "x" << c.h;
    } else {
      EXPECT_LT(v, 0x80000000u) << c.name;
      // Initialise refuses a buffer of 947 bytes, so a usable size has to be larger than that.
      EXPECT_GT(v, 948u);
    }
  }
  EXPECT_NE(velnor_video_wdr_getVersion(), nullptr);
}

// Owns the work buffer and the handle set up on it. The destructor body runs before the members
// are destroyed, so finalise still finds the buffer allocated. The constructor only records the
// status, and each test decides whether it must be VNR_OK.
struct Engine {
  std::vector<uint8_t> buffer;
  velnor_video_wdr handle = nullptr;
  ErrorCode status;
  // The size, frame and format must be ones getBufferSize accepts, because its result goes
  // straight into the vector's length and an error status would be taken as a byte count. shortBy
  // cuts bytes off the end of the buffer, and fill sets what the memory holds before initialise.
  Engine(int32_t w, int32_t h, const char* name = "YVU420_SEMIPLANAR", int32_t shortBy = 0, uint8_t fill = 0)
      : buffer(velnor_video_wdr_getBufferSize(w, h, name) - shortBy, fill) {
    status = velnor_video_wdr_initialize(&handle, buffer.data(), int32_t(buffer.size()), w, h, name);
  }
  // Finalise resets the handle to null, so a test that has already finalised the engine itself is
  // not finalised a second time here.
  ~Engine() {
    if (handle != nullptr) velnor_video_wdr_finalize(&handle);
  }
};

TEST(VideoWdrInterface, InitialiseChecks) {
  std::vector<uint8_t> buffer(velnor_video_wdr_getBufferSize(320, 240, "YUV420_SEMIPLANAR"));
  const int32_t n = int32_t(buffer.size());
  // A non-null marker that the test never dereferences. It lets the checks below see that a failed
  // initialise writes null to the handle.
  velnor_video_wdr h = reinterpret_cast<void*>(uintptr_t(0x40));
  EXPECT_EQ(velnor_video_wdr_initialize(nullptr, buffer.data(), n, 320, 240, "YUV420_SEMIPLANAR"),
            VNR_ERROR_PARAM);
  // Each row spoils one argument of an otherwise good call. A null format name gives UNSUPPORTED
  // here but PARAM from getBufferSize, so the two functions cannot share one table of
  // expectations.
  struct Case {
    void* buffer;
    int32_t size, w, hgt;
    const char* name;
    ErrorCode expected;
  } cases[] = {
      {buffer.data(), 947, 320, 240, "YUV420_SEMIPLANAR", VNR_ERROR_SYSTEM},
      {nullptr, n, 320, 240, "YUV420_SEMIPLANAR", VNR_ERROR_SYSTEM},
      {buffer.data(), n, 320, 240, "YUV420_PLANAR", VNR_ERROR_UNSUPPORTED},
      {buffer.data(), n, 320, 240, nullptr, VNR_ERROR_UNSUPPORTED},
      {buffer.data(), n, 321, 240, "YUV420_SEMIPLANAR", VNR_ERROR_UNSUPPORTED},
      {buffer.data(), n, 320, 100, "YUV420_SEMIPLANAR", VNR_ERROR_PARAM},
      {buffer.data(), n, 2000, 240, "YUV420_SEMIPLANAR", VNR_ERROR_PARAM},
  };
  for (const Case& c : cases) {
    // Set again for each row, since the previous call left null and the check below would then
    // pass even if this call wrote nothing.
    h = reinterpret_cast<void*>(uintptr_t(0x40));
    EXPECT_EQ(velnor_video_wdr_initialize(&h, c.buffer, c.size, c.w, c.hgt, c.name), c.expected)
        << c.size << " " << c.w;
    EXPECT_EQ(h, nullptr);
  }
  // Initialise then finalise without start.
  EXPECT_EQ(velnor_video_wdr_initialize(&h, buffer.data(), n, 320, 240, "YUV420_SEMIPLANAR"), VNR_OK);
  EXPECT_EQ(velnor_video_wdr_finalize(&h), VNR_OK);
  EXPECT_EQ(h, nullptr);
  // The first finalise cleared the handle, so the second sees a null handle and reports STATE. A
  // null pointer to the handle is a different error, PARAM.
  EXPECT_EQ(velnor_video_wdr_finalize(&h), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_video_wdr_finalize(nullptr), VNR_ERROR_PARAM);
}

TEST(VideoWdrInterface, DefaultsRangesAndStates) {
  Engine e(320, 240);
  ASSERT_EQ(e.status, VNR_OK);
  using Getter = ErrorCode (*)(velnor_video_wdr*, int32_t*);
  using Setter = ErrorCode (*)(velnor_video_wdr*, int32_t);
  // max is the largest accepted value: for the strength, 7 is stored and 8 is refused. The value
  // -1 is refused for all rows.
  struct Setting {
    Setter set;
    Getter get;
    int32_t def, max;
  } settings[] = {
      {velnor_video_wdr_setWdrStrength_value, velnor_video_wdr_getWdrStrength_value, 4, 7},
      {velnor_video_wdr_setWdr_mode, velnor_video_wdr_getWdr_mode, 1, 1},
      {velnor_video_wdr_setGamma_value, velnor_video_wdr_getGamma_value, 0, 256},
      {velnor_video_wdr_setColorEnhance_value, velnor_video_wdr_getColorEnhance_value, 0, 256},
      {velnor_video_wdr_setYDenoiseLevel, velnor_video_wdr_getYDenoiseLevel, 0, 4},
      {velnor_video_wdr_setCDenoiseLevel, velnor_video_wdr_getCDenoiseLevel, 0, 3},
  };
  // No default equals -5, so the first comparison can only hold if the getter wrote its result.
  int32_t v = -5;
  for (const Setting& s : settings) {
    EXPECT_EQ(s.get(&e.handle, &v), VNR_OK);
    EXPECT_EQ(v, s.def);
    EXPECT_EQ(s.set(&e.handle, -1), VNR_ERROR_PARAM);
    EXPECT_EQ(s.set(&e.handle, s.max + 1), VNR_ERROR_PARAM);
    EXPECT_EQ(s.get(&e.handle, nullptr), VNR_ERROR_PARAM);
    EXPECT_EQ(s.set(&e.handle, s.max), VNR_OK);
    EXPECT_EQ(s.get(&e.handle, &v), VNR_OK);
    EXPECT_EQ(v, s.max);
    // Puts the default back, so that the checks after start, such as mode 1, and the processed
    // frame run with default settings.
    EXPECT_EQ(s.set(&e.handle, s.def), VNR_OK);
  }
  EXPECT_EQ(velnor_video_wdr_getImageDivNumber(&e.handle, &v), VNR_OK);
  EXPECT_EQ(v, 16);
  // Accepted values are stored rounded down to even: 7 becomes 6 and 17 becomes 16. The rows share
  // one engine and depend on their order: the refused 1, 18 and -2 expect the 2 stored by the
  // third row, and the last row restores 16.
  struct Div {
    int32_t value;
    ErrorCode status;
    int32_t stored;
  } divs[] = {{7, VNR_OK, 6},           {17, VNR_OK, 16},         {2, VNR_OK, 2},  {1, VNR_ERROR_PARAM, 2},
              {18, VNR_ERROR_PARAM, 2}, {-2, VNR_ERROR_PARAM, 2}, {16, VNR_OK, 16}};
  for (const Div& d : divs) {
    EXPECT_EQ(velnor_video_wdr_setImageDivNumber(&e.handle, d.value), d.status) << d.value;
    velnor_video_wdr_getImageDivNumber(&e.handle, &v);
    EXPECT_EQ(v, d.stored);
  }

  Frame f(320, 240, IMAGE_FORMAT_YVU420_SEMIPLANAR);
  velnor_ImageData d = f.data();
  EXPECT_EQ(velnor_video_wdr_process(&e.handle, &d, &d), VNR_ERROR_STATE);  // before start
  ASSERT_EQ(velnor_video_wdr_start(&e.handle), VNR_OK);
  EXPECT_EQ(velnor_video_wdr_start(&e.handle), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_video_wdr_startEx(&e.handle), VNR_ERROR_STATE);
  // The value written is the one already stored, so the refusal comes from the state alone and not
  // from a range or a change.
  for (const Setting& s : settings) EXPECT_EQ(s.set(&e.handle, s.def), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_video_wdr_setImageDivNumber(&e.handle, 8), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_video_wdr_getWdr_mode(&e.handle, &v), VNR_OK);
  EXPECT_EQ(v, 1);
  // Input and output are the same image, so this also covers processing a frame in place.
  EXPECT_EQ(velnor_video_wdr_process(&e.handle, &d, &d), VNR_OK);

  // A valid pointer to a null handle gives STATE, while a null pointer in its place gives PARAM.
  velnor_video_wdr none = nullptr;
  EXPECT_EQ(velnor_video_wdr_start(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_video_wdr_start(&none), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_video_wdr_getGamma_value(&none, &v), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_video_wdr_setGamma_value(&none, 1), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_video_wdr_process(&none, &d, &d), VNR_ERROR_STATE);
}

TEST(VideoWdrInterface, ProcessChecksItsFrames) {
  Engine e(1920, 1080);
  ASSERT_EQ(e.status, VNR_OK);
  ASSERT_EQ(velnor_video_wdr_start(&e.handle), VNR_OK);
  Frame f(1920, 1080, IMAGE_FORMAT_YVU420_SEMIPLANAR);
  Frame tall(1920, 1088, IMAGE_FORMAT_YVU420_SEMIPLANAR);
  Frame small(1280, 720, IMAGE_FORMAT_YVU420_SEMIPLANAR);
  velnor_ImageData d = f.data(), t = tall.data(), s = small.data();
  // These are copies of the descriptor and share the pixel planes of f. odd claims one row more
  // than f holds, so it has to be refused before any pixel is read.
  velnor_ImageData odd = d, tiny = d, noChroma = d;
  odd.height = 1081;
  tiny.width = tiny.height = 100;
  noChroma.planes.semiplanar.uv = nullptr;
  // Each frame is even-sized and complete, but the input has 1088 rows and the output 1080.
  EXPECT_EQ(velnor_video_wdr_process(&e.handle, &t, &d), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_video_wdr_process(&e.handle, &odd, &odd), VNR_ERROR_UNSUPPORTED);
  // A frame that is too small gives UNSUPPORTED here, whereas getBufferSize and initialise answer
  // PARAM for theirs.
  EXPECT_EQ(velnor_video_wdr_process(&e.handle, &tiny, &tiny), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(velnor_video_wdr_process(&e.handle, &s, &s), VNR_ERROR_PARAM);  // not the initialised size
  EXPECT_EQ(velnor_video_wdr_process(&e.handle, nullptr, &d), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_video_wdr_process(&e.handle, &noChroma, &d), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_video_wdr_process(nullptr, &d, &d), VNR_ERROR_PARAM);
  // shortRows gives 1000 for luma rows that are 1920 pixels wide and is refused; the same planes
  // with 1920 are accepted.
  velnor_ImageDataEx ex{d, {1920, 1920, 0}}, shortRows{d, {1000, 1920, 0}};
  EXPECT_EQ(velnor_video_wdr_processEx(&e.handle, &shortRows, &ex), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_video_wdr_processEx(&e.handle, &ex, &ex), VNR_OK);
}

// Both engines initialise without error and fail only in start, so a caller cannot take a
// successful initialise as proof that the format and the buffer size will do.
TEST(VideoWdrInterface, StartRefusesPacked422AndShortBuffers) {
  Engine packed(320, 240, "YUV422_UYVY");
  ASSERT_EQ(packed.status, VNR_OK);
  EXPECT_EQ(velnor_video_wdr_start(&packed.handle), VNR_ERROR_UNSUPPORTED);
  Engine shortBuffer(640, 480, "YUV420_SEMIPLANAR", 4096);
  ASSERT_EQ(shortBuffer.status, VNR_OK);
  EXPECT_EQ(velnor_video_wdr_start(&shortBuffer.handle), VNR_ERROR_MALLOC);
  // Still initialised: the settings are accepted, and finalise works.
  EXPECT_EQ(velnor_video_wdr_setWdr_mode(&shortBuffer.handle, 0), VNR_OK);
  EXPECT_EQ(velnor_video_wdr_finalize(&shortBuffer.handle), VNR_OK);
}

TEST(VideoWdrInterface, FramesDoNotDependOnWhatTheWorkBufferHeldBeforeInitialise) {
  // With luma denoising the base image is written by the denoiser only along the frame's edges; the
  // first frame reads the rest as initialise left it.
  const int32_t w = 320, h = 240;
  // Eight spare rows and columns let frame n start n rows further down, so the two frames differ
  // as in a slow vertical pan.
  const std::vector<uint8_t> scene = texture(w + 8, h + 8, 17);
  struct Result {
    std::vector<uint8_t> in, out;
  };
  // Runs two frames on a new engine whose buffer held fill before initialise. The second frame
  // also covers state carried over from the first.
  const auto stream = [&](uint8_t fill, int32_t yLevel, int32_t cLevel) {
    Engine e(w, h, "YVU420_SEMIPLANAR", 0, fill);
    EXPECT_EQ(e.status, VNR_OK);
    EXPECT_EQ(velnor_video_wdr_setYDenoiseLevel(&e.handle, yLevel), VNR_OK);
    EXPECT_EQ(velnor_video_wdr_setCDenoiseLevel(&e.handle, cLevel), VNR_OK);
    EXPECT_EQ(velnor_video_wdr_start(&e.handle), VNR_OK);
    std::vector<Result> frames;
    for (int n = 0; n < 2; ++n) {
      Frame in(w, h, IMAGE_FORMAT_YVU420_SEMIPLANAR), out(w, h, IMAGE_FORMAT_YVU420_SEMIPLANAR);
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x)
          in.y[size_t(y) * w + x] = uint8_t(scene[size_t(y + n) * (w + 8) + x] / 3);
      }
      for (size_t i = 0; i < in.c0.size(); ++i) in.c0[i] = uint8_t(112 + (i * 5) % 31);
      velnor_ImageData di = in.data(), dout = out.data();
      EXPECT_EQ(velnor_video_wdr_process(&e.handle, &di, &dout), VNR_OK);
      // Appends chroma to luma so that one comparison covers both planes. The insertion may
      // reallocate the vectors, so it has to come after process, the last use of di and dout.
      in.y.insert(in.y.end(), in.c0.begin(), in.c0.end());
      out.y.insert(out.y.end(), out.c0.begin(), out.c0.end());
      frames.push_back({in.y, out.y});
    }
    return frames;
  };
  // Luma and chroma denoising together, then luma alone at its highest level, then chroma alone.
  const struct { int32_t y, c; } levels[] = {{2, 1}, {4, 0}, {0, 2}};
  for (const auto& l : levels) {
    const std::vector<Result> zero = stream(0x00, l.y, l.c);
    for (uint8_t fill : {uint8_t(0xA5), uint8_t(0xFF)}) {
      const std::vector<Result> filled = stream(fill, l.y, l.c);
      for (size_t n = 0; n < zero.size(); ++n) {
        EXPECT_EQ(filled[n].in, zero[n].in) << "levels " << l.y << "/" << l.c << ", fill " << int(fill)
                                            << ", frame " << n << ": the input denoised in place";
        EXPECT_EQ(filled[n].out, zero[n].out)
            << "levels " << l.y << "/" << l.c << ", fill " << int(fill) << ", frame " << n;
      }
    }
  }
}

TEST(VideoWdrInterface, DarkFullHdStreamIsBrightenedAndGivesTheSameBytesOnEveryBuild) {
  const int32_t w = 1920, h = 1080;
  Engine e(w, h);
  ASSERT_EQ(e.status, VNR_OK);
  // The host adapter's settings.
  velnor_video_wdr_setWdrStrength_value(&e.handle, 4);
  velnor_video_wdr_setWdr_mode(&e.handle, 1);
  velnor_video_wdr_setGamma_value(&e.handle, 0);
  velnor_video_wdr_setColorEnhance_value(&e.handle, 0);
  ASSERT_EQ(velnor_video_wdr_start(&e.handle), VNR_OK);
  const std::vector<uint8_t> scene = texture(w + 32, h + 16, 31);
  // The start value is carried through the digests of all three frames, luma before chroma, so the
  // result depends on the order as well as the bytes.
  uint64_t hash = 1469598103934665603ull;
  for (int n = 0; n < 3; ++n) {
    Frame in(w, h, IMAGE_FORMAT_YVU420_SEMIPLANAR), out(w, h, IMAGE_FORMAT_YVU420_SEMIPLANAR);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x)
        in.y[size_t(y) * w + x] = uint8_t(scene[size_t(y + n) * (w + 32) + x + 2 * n] / 3);
    }
    // Chroma runs through 110 to 146, on both sides of the neutral 128; i = 6 gives 110 + 42 % 37
    // = 115.
    for (size_t i = 0; i < in.c0.size(); ++i) in.c0[i] = uint8_t(110 + (i * 7) % 37);
    velnor_ImageData di = in.data(), dout = out.data();
    ASSERT_EQ(velnor_video_wdr_process(&e.handle, &di, &dout), VNR_OK);
    double meanIn = 0, meanOut = 0;
    for (size_t i = 0; i < in.y.size(); ++i) {
      meanIn += in.y[i];
      meanOut += out.y[i];
    }
    // Both variables hold sums, not means, so the margin is scaled by the pixel count: the average
    // output pixel must be more than 10 levels brighter than the input, whose values are at most
    // 85.
    EXPECT_GT(meanOut, meanIn + 10.0 * double(in.y.size()));
    hash = digest(digest(hash, out.y), out.c0);
  }
  // Pins the output bytes of the three frames. Changing the scene, the settings or the number of
  // frames changes this value too, not only a change in the engine.
  EXPECT_EQ(hash, 7617281930355955194ull) << hash;
}

// Every setter after start is refused with the state status, the getter still reports the value start
// used, and the frames that follow, in planes of exactly their size, come out as those of a stream without
// the refused call (the denoise levels of the rows would change the input planes, the division number the
// equaliser's tile grid).
TEST(VideoWdrInterface, SettersAfterStartAreRefusedAndTheFramesKeepTheirSettings) {
  using H = velnor_video_wdr*;
  using Get = ErrorCode (*)(H, int32_t*);
  // The setters are lambdas without captures, which convert to plain function pointers, so each
  // row carries its own value to set.
  struct Late {
    const char* what;
    ErrorCode (*set)(H);
    Get get;
    int32_t kept;
  };
  // Each value lies within its setter's accepted range and differs from kept. The refusal
  // therefore cannot be a range error, and a value that slipped through would show in the getter.
  const Late rows[] = {
      {"strength", [](H h) { return velnor_video_wdr_setWdrStrength_value(h, 7); },
       velnor_video_wdr_getWdrStrength_value, 4},
      {"mode", [](H h) { return velnor_video_wdr_setWdr_mode(h, 0); }, velnor_video_wdr_getWdr_mode, 1},
      {"gamma", [](H h) { return velnor_video_wdr_setGamma_value(h, 256); }, velnor_video_wdr_getGamma_value,
       0},
      {"colour enhance", [](H h) { return velnor_video_wdr_setColorEnhance_value(h, 256); },
       velnor_video_wdr_getColorEnhance_value, 0},
      {"luma denoise", [](H h) { return velnor_video_wdr_setYDenoiseLevel(h, 4); },
       velnor_video_wdr_getYDenoiseLevel, 0},
      {"chroma denoise", [](H h) { return velnor_video_wdr_setCDenoiseLevel(h, 3); },
       velnor_video_wdr_getCDenoiseLevel, 0},
      {"division number", [](H h) { return velnor_video_wdr_setImageDivNumber(h, 2); },
       velnor_video_wdr_getImageDivNumber, 16},
  };
  const int32_t w = 320, h = 240;
  const std::vector<uint8_t> scene = texture(w + 8, h + 8, 23);
  const auto stream = [&](const Late* late) {
    Engine e(w, h);
    EXPECT_EQ(e.status, VNR_OK);
    EXPECT_EQ(velnor_video_wdr_start(&e.handle), VNR_OK);
    if (late != nullptr) {
      EXPECT_EQ(late->set(&e.handle), VNR_ERROR_STATE) << late->what;
      int32_t v = -1;
      EXPECT_EQ(late->get(&e.handle, &v), VNR_OK);
      EXPECT_EQ(v, late->kept) << late->what;
    }
    std::vector<std::vector<uint8_t>> planes;
    for (int n = 0; n < 2; ++n) {
      Frame in(w, h, IMAGE_FORMAT_YVU420_SEMIPLANAR), out(w, h, IMAGE_FORMAT_YVU420_SEMIPLANAR);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          in.y[size_t(y) * w + x] = uint8_t(scene[size_t(y + n) * (w + 8) + x] / 3);
      for (size_t i = 0; i < in.c0.size(); ++i) in.c0[i] = uint8_t(112 + (i * 5) % 31);
      velnor_ImageData di = in.data(), dout = out.data();
      EXPECT_EQ(velnor_video_wdr_process(&e.handle, &di, &dout), VNR_OK);
      // The input planes are kept as well, because denoising writes to them; an output comparison
      // alone could miss that.
      planes.insert(planes.end(), {in.y, in.c0, out.y, out.c0});
    }
    return planes;
  };
  const std::vector<std::vector<uint8_t>> control = stream(nullptr);
  // Each row gets an engine of its own, so one refused call cannot influence the result of the
  // next.
  for (const Late& late : rows) EXPECT_EQ(stream(&late), control) << late.what;
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
