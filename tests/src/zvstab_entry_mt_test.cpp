// ZvStab end to end through its entry operations.
#include "zvstab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "src/zvstab_entry.h"
#include "tests/src/zvstab_test_support.h"

namespace {

using zvstab_test::cut;
using zvstab_test::FailingAlloc;
using zvstab_test::make_scene;

// An NV frame with its own planes of the given pitches; bytes beyond the visible width are sentinels.
struct NvFrame {
  // The pitches are declared before the planes because members are initialised in declaration
  // order and the plane sizes use them.
  int w, h, p0, p1;
  std::vector<uint8_t> y, uv;
  ZVOFFSCREEN rec{};
  // A pitch of 0 stands for tightly packed rows and becomes the width.
  NvFrame(int w_, int h_, int pitch0 = 0, int pitch1 = 0)
      : w(w_),
        h(h_),
        p0(pitch0 ? pitch0 : w_),
        p1(pitch1 ? pitch1 : w_),
        y(static_cast<size_t>(p0) * h, 0xEE),
        uv(static_cast<size_t>(p1) * h / 2, 0xEE) {
    // rec points into y and uv, so an operation that is given rec works on this frame in place,
    // and the vectors must keep their storage.
    rec.format = 2050;
    rec.width = w;
    rec.height = h;
    rec.plane[0] = y.data();
    rec.plane[1] = uv.data();
    rec.pitch[0] = p0;
    rec.pitch[1] = p1;
  }
  // Only the visible width of a row is written, so the 0xEE bytes behind it stay as markers. The
  // chroma sum wraps at 256: seed 40 with x = 80 and r = 4 gives 300, stored as 44.
  void fill(const std::vector<uint8_t>& luma, uint8_t chroma_seed) {
    for (int r = 0; r < h; ++r)
      std::memcpy(&y[static_cast<size_t>(r) * p0], &luma[static_cast<size_t>(r) * w], w);
    for (int r = 0; r < h / 2; ++r)
      for (int x = 0; x < w; ++x)
        uv[static_cast<size_t>(r) * p1 + x] = static_cast<uint8_t>(chroma_seed + x * 3 + r * 5);
  }
  // The visible planes, tightly packed.
  std::vector<uint8_t> tight() const {
    std::vector<uint8_t> out;
    // Leaving out the padding makes frames of different pitches comparable; luma comes first and
    // chroma starts at byte w * h.
    for (int r = 0; r < h; ++r)
      out.insert(out.end(), &y[static_cast<size_t>(r) * p0], &y[static_cast<size_t>(r) * p0] + w);
    for (int r = 0; r < h / 2; ++r)
      out.insert(out.end(), &uv[static_cast<size_t>(r) * p1], &uv[static_cast<size_t>(r) * p1] + w);
    return out;
  }
};

// Ties one stabiliser to a scope. The destructor may run after an explicit ZvStab_destroy, because
// that sets the word to null and a null word is accepted. The constructor uses EXPECT since
// googletest's ASSERT macros cannot be used in a constructor.
struct Handle {
  void* h = nullptr;
  Handle() { EXPECT_EQ(ZvStab_create(&h, 0), 0); }
  ~Handle() { ZvStab_destroy(&h); }
};

// The vertical weights are cut to 8 bits each, so they can add up to 255 instead of 256: yf = 384
// gives 254 and 1, and a flat area of 255 comes out as 254. The stabiliser's output is compared
// exactly, so this loss has to be reproduced.
int blend(const uint8_t* p, int dx, int dy, int64_t xf, int64_t yf) {
  const int64_t top = (p[0] * (65536 - xf) + p[dx] * xf) >> 8;
  const int64_t bottom = (p[dy] * (65536 - xf) + p[dy + dx] * xf) >> 8;
  return static_cast<int>((top * ((65536 - yf) >> 8) + bottom * (yf >> 8) + 32768) >> 16);
}

// The fixed 5 % zoom about the centre (C = 62258, no shift or rotation), recomputed per 2x2 block.
std::vector<uint8_t> zoomed_nv(const std::vector<uint8_t>& src, int w, int h) {
  // No border checks are needed because the zoom reads inside the frame. For w = 320 the first
  // block starts at 160 * 65536 - 160 * 62258 = 524480, which is source column 8; the last one, u
  // = 318, starts at column 310 and reads no further than column 312.
  const int64_t c = 62258;
  std::vector<uint8_t> out = src;
  const uint8_t* uv = src.data() + static_cast<size_t>(w) * h;
  for (int v = 0; v < h; v += 2) {
    for (int u = 0; u < w; u += 2) {
      const int64_t xs = (static_cast<int64_t>(w / 2) << 16) + c * (u - w / 2);
      const int64_t ys = (static_cast<int64_t>(h / 2) << 16) + c * (v - h / 2);
      const int64_t xi = xs >> 16, yi = ys >> 16, xf = xs & 0xFFFF, yf = ys & 0xFFFF;
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
          out[(v + j) * w + u + i] = static_cast<uint8_t>(blend(&src[(yi + j) * w + xi + i], 1, w, xf, yf));
      // The chroma pair is found from the block's luma position, rounded down to an even column,
      // and the luma fractions are used again. The neighbours are 2 bytes and one chroma row away.
      const uint8_t* q = uv + (yi / 2) * w + (xi & ~1);
      out[w * h + (v / 2) * w + u] = static_cast<uint8_t>(blend(q, 2, w, xf, yf));
      out[w * h + (v / 2) * w + u + 1] = static_cast<uint8_t>(blend(q + 1, 2, w, xf, yf));
    }
  }
  return out;
}

TEST(ZvStab, FirstFrameIsZoomedByFivePercentAndIdenticalFramesKeepIt) {
  const int w = 320, h = 240;
  auto scene = make_scene(w, h, 3);
  NvFrame f(w, h);
  f.fill(scene, 40);
  const std::vector<uint8_t> input = f.tight();
  const std::vector<uint8_t> expect = zoomed_nv(input, w, h);
  Handle s;
  ASSERT_EQ(ZvStab_setup(&s.h, &f.rec), 0);
  for (int n = 0; n < 4; ++n) {
    // Processing overwrites the frame in place, so the scene is written back for each round;
    // otherwise the zoom would be applied to a picture already zoomed.
    f.fill(scene, 40);
    ASSERT_EQ(ZvStab_processFrame(&s.h, &f.rec), 0);
    EXPECT_TRUE(f.tight() == expect) << "frame " << n;
  }
}

TEST(ZvStab, LumaPitchAboveTheWidthIsReadAndWrittenWithTheCallersPitches) {
  const int w = 200, h = 160;
  auto scene = make_scene(w, h, 8);
  // The two paddings differ, 24 and 10 bytes, so using one plane's pitch for the other would
  // displace rows and break the comparison.
  NvFrame tight(w, h), padded(w, h, w + 24, w + 10);
  tight.fill(scene, 9);
  padded.fill(scene, 9);
  Handle a, b;
  ASSERT_EQ(ZvStab_setup(&a.h, &tight.rec), 0);
  ASSERT_EQ(ZvStab_setup(&b.h, &padded.rec), 0);
  ASSERT_EQ(ZvStab_processFrame(&a.h, &tight.rec), 0);
  ASSERT_EQ(ZvStab_processFrame(&b.h, &padded.rec), 0);
  EXPECT_TRUE(padded.tight() == tight.tight());
  // The markers behind the visible width must survive in both planes, which shows that no row was
  // written past its width.
  for (int r = 0; r < h; ++r)
    for (int x = w; x < w + 24; ++x) ASSERT_EQ(padded.y[r * (w + 24) + x], 0xEE);
  for (int r = 0; r < h / 2; ++r)
    for (int x = w; x < w + 10; ++x) ASSERT_EQ(padded.uv[r * (w + 10) + x], 0xEE);
}

TEST(ZvStab, ShiftedFrameIsBroughtBackTowardsThePreviousOne) {
  const int w = 480, h = 360, m = 20;
  auto scene = make_scene(w + 2 * m, h + 2 * m, 12);
  NvFrame f(w, h);
  Handle s;
  ASSERT_EQ(ZvStab_setup(&s.h, &f.rec), 0);
  f.fill(cut(scene, w + 2 * m, m, m, w, h), 50);
  ASSERT_EQ(ZvStab_processFrame(&s.h, &f.rec), 0);
  const std::vector<uint8_t> out0 = f.tight();
  // Cutting 6 further left and 4 further up moves the content 6 right and 4 down. The margin of 20
  // keeps the window inside the scene.
  f.fill(cut(scene, w + 2 * m, m - 6, m - 4, w, h), 50);  // the camera jerks
  const std::vector<uint8_t> in1 = f.tight();
  ASSERT_EQ(ZvStab_processFrame(&s.h, &f.rec), 0);
  const std::vector<uint8_t> out1 = f.tight();
  // Mean absolute luma difference. It leaves out 40 pixels at each side, where a shifted frame may
  // have no matching content; the divisor is 400 * 280 = 112000 pixels.
  auto mean_diff = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (int y = 40; y < h - 40; ++y)
      for (int x = 40; x < w - 40; ++x) sum += std::abs(a[y * w + x] - b[y * w + x]);
    return sum / ((w - 80) * (h - 80));
  };
  // Without correction the frame would only be zoomed.
  const std::vector<uint8_t> uncorrected = zoomed_nv(in1, w, h);
  EXPECT_LT(mean_diff(out1, out0), 0.5 * mean_diff(uncorrected, out0));
}

TEST(ZvStab, ProcessBeforeSetupFailsAndLeavesTheFrame) {
  NvFrame f(160, 120);
  f.fill(make_scene(160, 120, 1), 0);
  const auto before = f.tight();
  Handle s;
  // A handle that was created but not set up fails with a message and changes no pixel. A null
  // word and a null handle pointer give the same -1.
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZvStab_processFrame(&s.h, &f.rec), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Pellandrock Stab motion detection failed\n");
  EXPECT_TRUE(f.tight() == before);
  void* null_word = nullptr;
  EXPECT_EQ(ZvStab_processFrame(&null_word, &f.rec), -1);
  EXPECT_EQ(ZvStab_processFrame(nullptr, &f.rec), -1);
}

TEST(ZvStab, SetupRefusesRecordsItCannotWorkOn) {
  // One byte is enough for a plane, because setup has to judge the record without reading pixels.
  // The accepted record at the end relies on this as well.
  uint8_t byte = 0;
  struct Case {
    const char* what;
    uint32_t format;
    int w, h;
    bool plane;
  } cases[] = {
      {"format 0", 0, 160, 120, true},
      {"format 514", 514, 160, 120, true},
      {"no plane 0", 2050, 160, 120, false},
      {"odd width", 2050, 161, 120, true},
      {"odd height", 513, 160, 121, true},
      {"narrower than the grid", 2050, 70, 120, true},
      {"lower than the grid", 2050, 160, 70, true},
      {"negative width", 2050, -160, 120, true},
      {"planes over 32 bits", 2050, 46342, 46342, true},
      {"packed over 32 bits", 513, 30000, 30000, true},
  };
  // 46342 is even, but its square, 2147580964, exceeds the signed 32-bit limit of 2147483647. The
  // packed case has 900000000 pixels, which fit, but 3 bytes for each of them do not.
  for (const Case& c : cases) {
    Handle s;
    ZVOFFSCREEN rec{};
    rec.format = c.format;
    rec.width = c.w;
    rec.height = c.h;
    rec.plane[0] = c.plane ? &byte : nullptr;
    EXPECT_EQ(ZvStab_setup(&s.h, &rec), -1) << c.what;
  }
  ZVOFFSCREEN rec{2050, 72, 72, {&byte, &byte, nullptr, nullptr}, {72, 72, 0, 0}};
  EXPECT_EQ(ZvStab_setup(nullptr, &rec), -1);
  void* null_word = nullptr;
  EXPECT_EQ(ZvStab_setup(&null_word, &rec), -1);
  Handle s;
  EXPECT_EQ(ZvStab_setup(&s.h, nullptr), -1);
  EXPECT_EQ(ZvStab_setup(&s.h, &rec), 0);  // the smallest frame whose grid fits
}

TEST(ZvStab, SmallAndOddShapedFramesStayInsideTheirBuffers) {
  // Under the address sanitizer: a moving scene on the smallest accepted sizes.
  const int sizes[][2] = {{72, 72}, {74, 72}, {72, 200}, {330, 72}, {96, 1076}};
  for (auto [w, h] : sizes) {
    // The offsets stay within -8..8 across and -6..6 down, so a margin of 24 keeps the window
    // inside the scene.
    const int m = 24;
    auto scene = make_scene(w + 2 * m, h + 2 * m, 30);
    Handle s;
    NvFrame f(w, h);
    ASSERT_EQ(ZvStab_setup(&s.h, &f.rec), 0) << w << "x" << h;
    testing::internal::CaptureStdout();
    for (int n = 0; n < 6; ++n) {
      f.fill(cut(scene, w + 2 * m, m + ((n * 7) % 17) - 8, m + ((n * 5) % 13) - 6, w, h), 0);
      ASSERT_EQ(ZvStab_processFrame(&s.h, &f.rec), 0) << w << "x" << h;
    }
    testing::internal::GetCapturedStdout();
  }
}

TEST(ZvStab, FrameOfAnotherGeometryIsRefusedUntouched) {
  Handle s;
  // short_pitch has the size that was set up, but its luma pitch of 100 is less than the width of
  // 160.
  NvFrame f(160, 120), other(200, 120), short_pitch(160, 120, 100, 160);
  ASSERT_EQ(ZvStab_setup(&s.h, &f.rec), 0);
  other.fill(make_scene(200, 120, 2), 0);
  const auto before = other.tight();
  EXPECT_EQ(ZvStab_processFrame(&s.h, &other.rec), -1);
  EXPECT_TRUE(other.tight() == before);
  EXPECT_EQ(ZvStab_processFrame(&s.h, &short_pitch.rec), -1);
  // Same planes, size and pitches as the accepted frame; the changed format alone must lead to the
  // refusal.
  ZVOFFSCREEN packed = f.rec;
  packed.format = 513;
  EXPECT_EQ(ZvStab_processFrame(&s.h, &packed), -1);
}

// Setting up again for another geometry releases the buffers of the first one (the sanitizer build's
// leak check catches them otherwise) and starts afresh: the new geometry's first frame gets the plain
// 5 % zoom, frames of the old geometry are refused.
TEST(ZvStab, SetupAgainReleasesThePreviousGeometryAndStartsAfresh) {
  Handle s;
  NvFrame first(160, 120);
  ASSERT_EQ(ZvStab_setup(&s.h, &first.rec), 0);
  // Two different scenes give the handle a history, which the second setup has to drop.
  for (int n = 0; n < 2; ++n) {
    first.fill(make_scene(160, 120, 7 + n), 10);
    ASSERT_EQ(ZvStab_processFrame(&s.h, &first.rec), 0);
  }
  const int w = 200, h = 144;
  NvFrame f(w, h);
  ASSERT_EQ(ZvStab_setup(&s.h, &f.rec), 0);
  EXPECT_EQ(ZvStab_processFrame(&s.h, &first.rec), -1);
  f.fill(make_scene(w, h, 3), 40);
  // Computed before the call, because processing replaces the input.
  const std::vector<uint8_t> expect = zoomed_nv(f.tight(), w, h);
  ASSERT_EQ(ZvStab_processFrame(&s.h, &f.rec), 0);
  EXPECT_TRUE(f.tight() == expect);
  // A record the module refuses leaves the geometry set up as it was.
  NvFrame odd(201, 144);
  EXPECT_EQ(ZvStab_setup(&s.h, &odd.rec), -1);
  EXPECT_EQ(ZvStab_processFrame(&s.h, &f.rec), 0);
}

TEST(ZvStab, FailedPrivateFrameLeavesTheFrameUnchanged) {
  Handle s;
  NvFrame f(160, 120);
  ASSERT_EQ(ZvStab_setup(&s.h, &f.rec), 0);
  f.fill(make_scene(160, 120, 6), 1);
  const auto before = f.tight();
  testing::internal::CaptureStdout();
  {
    // With 0 the first allocation through the hook already fails, and so do those after it. Setup
    // stays outside this scope so that just the allocations made while processing are hit.
    FailingAlloc fail(0);
    EXPECT_EQ(ZvStab_processFrame(&s.h, &f.rec), -1);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Pellandrock Stab malloc failed\n"), std::string::npos) << out;
  EXPECT_TRUE(f.tight() == before);
  // Memory back: the next frame works.
  EXPECT_EQ(ZvStab_processFrame(&s.h, &f.rec), 0);
}

TEST(ZvStab, PackedFramesAreZoomedOnTheCallingThread) {
  const int w = 160, h = 120;
  // The scene is made three times as wide, and its bytes are read as interleaved pixels of three
  // bytes.
  auto scene = make_scene(w * 3, h, 17);
  std::vector<uint8_t> pix(scene.begin(), scene.end());
  ZVOFFSCREEN rec{513, w, h, {pix.data(), nullptr, nullptr, nullptr}, {3 * w, 0, 0, 0}};
  Handle s;
  ASSERT_EQ(ZvStab_setup(&s.h, &rec), 0);
  auto* st = static_cast<ZvStabState*>(s.h);
  EXPECT_EQ(st->srcInfo.pFormat, 11);
  EXPECT_EQ(st->srcInfo.bytesPerPixel, 3);
  const std::vector<uint8_t> input = pix;
  ASSERT_EQ(ZvStab_processFrame(&s.h, &rec), 0);
  const int64_t c = 62258;
  // Packed pixels are mapped one by one rather than in 2x2 blocks. The zoom keeps the reads inside
  // the frame: u = 0 starts at column 4, and u = 159 reads columns 155 and 156 of 160.
  for (int v = 0; v < h; ++v) {
    for (int u = 0; u < w; ++u) {
      const int64_t xs = (static_cast<int64_t>(w / 2) << 16) + c * (u - w / 2);
      const int64_t ys = (static_cast<int64_t>(h / 2) << 16) + c * (v - h / 2);
      const int64_t xi = xs >> 16, yi = ys >> 16;
      for (int ch = 0; ch < 3; ++ch)
        ASSERT_EQ(pix[v * 3 * w + u * 3 + ch],
                  blend(&input[yi * 3 * w + xi * 3 + ch], 3, 3 * w, xs & 0xFFFF, ys & 0xFFFF))
            << u << "," << v;
    }
  }
}

TEST(ZvStab, GreyFromBlueGreenRed) {
  // One pure blue, one pure green and one pure red pixel, in that order, so each grey value shows
  // the weight of a single channel.
  uint8_t px[9] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  uint8_t grey[3] = {};
  ZVOFFSCREEN src{513, 3, 1, {px, nullptr, nullptr, nullptr}, {9, 0, 0, 0}};
  ZVOFFSCREEN dst{0, 3, 1, {grey, nullptr, nullptr, nullptr}, {3, 0, 0, 0}};
  ZvStab_bgr24ToGray(&src, &dst);
  EXPECT_EQ(grey[0], 28);
  EXPECT_EQ(grey[1], 149);
  EXPECT_EQ(grey[2], 76);
}

TEST(ZvStab, CreateFailureAndDestroyOnNullHandles) {
  // A recognisable value that is not null, to show that a failed create leaves the caller's word
  // alone.
  void* h = reinterpret_cast<void*>(0x1);
  testing::internal::CaptureStdout();
  {
    FailingAlloc fail(0);
    EXPECT_EQ(ZvStab_create(&h, 0), -1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Pellandrock Stab init: out of memory!\n");
  EXPECT_EQ(h, reinterpret_cast<void*>(0x1));
  EXPECT_EQ(ZvStab_create(nullptr, 0), -1);
  EXPECT_EQ(ZvStab_destroy(nullptr), 0);
  void* null_word = nullptr;
  EXPECT_EQ(ZvStab_destroy(&null_word), 0);
  EXPECT_EQ(ZvStab_release(&null_word), -1);
  Handle s;
  ZvStab_destroy(&s.h);
  EXPECT_EQ(s.h, nullptr);
}

}  // namespace
