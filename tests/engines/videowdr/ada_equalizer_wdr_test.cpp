// The adaptive tile equaliser of the video WDR engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "engines/videodenoise/videodenoise_test_support.h"
#include "engines/videowdr/equalizer/ada_equalizer.h"

namespace vnr::VNR_INSTANCE {
namespace {

struct Equalizer {
  TestHeap heap{64u << 20};
  AdaEqualizer eq{};
  Frame in, out;
  View* vin = nullptr;
  View* vout = nullptr;
  Equalizer(int32_t w, int32_t h, int32_t division = 16)
      : in(w, h, IMAGE_FORMAT_YUV420_SEMIPLANAR), out(w, h, IMAGE_FORMAT_YUV420_SEMIPLANAR) {
    EXPECT_EQ(construct_AdaEqualizer(&eq, &heap.env), VNR_OK);
    eq.divisionNumber = division;
    EXPECT_EQ(AdaEqualizer_init(&eq, w, h, IMAGE_FORMAT_YUV420_SEMIPLANAR), VNR_OK);
  }
  ~Equalizer() {
    destruct_AdaEqualizer(&eq);
    delete vin;
    delete vout;
  }
  void params(int32_t strength, int32_t mode, int32_t gamma, int32_t colour = 0, int32_t y = 0,
              int32_t c = 0) {
    AdaEqualizer_setParams(&eq, strength, mode, gamma, colour, y, c);
  }
  void analyse() {
    delete vin;
    delete vout;
    vin = new View(&heap.env, in);
    vout = new View(&heap.env, out);
    AdaEqualizer_setInputImage(&eq, &vin->image, IMAGE_FORMAT_YUV420_SEMIPLANAR);
    AdaEqualizer_setOutputImage(&eq, &vout->image, IMAGE_FORMAT_YUV420_SEMIPLANAR);
    EXPECT_EQ(AdaEqualizer_calcHistogram(&eq), VNR_OK);
  }
  void run() {
    analyse();
    EXPECT_EQ(AdaEqualizer_equalize(&eq), VNR_OK);
  }
  const uint8_t* curve(int32_t tile) const { return eq.proc.curves + size_t(tile) * eq.proc.bins; }
  uint16_t base(int32_t x, int32_t y) const {
    return reinterpret_cast<const uint16_t*>(eq.proc.base.dat0 + size_t(y) * eq.proc.base.pitch0)[x];
  }
};

void dark_scene(Frame& f, uint32_t seed) {
  const std::vector<uint8_t> t = texture(f.w, f.h, seed);
  for (size_t i = 0; i < f.y.size(); ++i) f.y[i] = uint8_t(t[i] / 3);
  std::mt19937 g(seed);
  for (auto& c : f.c0) c = uint8_t(100 + g() % 57);
}

TEST(AdaEqualizer, TileGridByDivisionNumber) {
  struct Case {
    int32_t d, t, r, across, down;
  } cases[] = {{2, 160, 320, 2, 2}, {4, 80, 160, 4, 3},   {6, 53, 106, 7, 5},   {8, 40, 80, 8, 6},
               {10, 32, 64, 10, 8}, {12, 26, 53, 13, 10}, {14, 22, 45, 15, 11}, {16, 20, 40, 16, 12}};
  for (const Case& c : cases) {
    Equalizer e(320, 240, c.d);
    EXPECT_EQ(e.eq.proc.tileWidth, c.t);
    EXPECT_EQ(e.eq.proc.radius, c.r);
    EXPECT_EQ(e.eq.proc.tilesAcross, c.across);
    EXPECT_EQ(e.eq.proc.tilesDown, c.down);
  }
}

TEST(AdaEqualizer, StrengthZeroGivesTheEvenCurveWhateverThePicture) {
  Equalizer e(640, 480);
  dark_scene(e.in, 3);
  e.params(0, 0, 0);
  e.analyse();
  for (int32_t t = 0; t < e.eq.proc.tileCount; ++t) {
    for (int32_t b = 0; b < 32; ++b) ASSERT_EQ(e.curve(t)[b], ((b + 1) * 255) / 32) << t << " " << b;
  }
}

TEST(AdaEqualizer, GammaFullGivesTheSquareRootTable) {
  Equalizer e(320, 240);
  dark_scene(e.in, 4);
  e.params(2000, 0, 256);
  e.analyse();
  for (int32_t t = 0; t < e.eq.proc.tileCount; ++t) {
    for (int32_t b = 0; b < 32; ++b) ASSERT_EQ(e.curve(t)[b], tbl_gamma_32bin[b]);
  }
  EXPECT_EQ(tbl_gamma[1], 16);
  EXPECT_EQ(tbl_gamma[4], 32);
  EXPECT_EQ(tbl_gamma[255], 255);
}

TEST(AdaEqualizer, DivisionTwoGivesOneGlobalCurve) {
  Equalizer e(480, 360, 2);
  dark_scene(e.in, 5);
  e.params(2000, 0, 0);
  e.analyse();
  ASSERT_EQ(e.eq.proc.tileCount, 4);
  for (int32_t t = 1; t < 4; ++t) EXPECT_EQ(0, std::memcmp(e.curve(0), e.curve(t), 32));
  // A histogram task whose rows hold no grid row counts nothing.
  AdaEqualizerHistogramTask task{
      1, &e.eq.proc.analysis, 0, 60, 319, 119, e.eq.proc.histograms, 160, 160, 320, 32, 2};
  EXPECT_EQ(uint32_t(AdaEqualizerProc_histogramTask(&task)), VNR_ERROR_GENERIC);
}

// The tile histograms from their definition, one pixel at a time: for tile (j, i) the window of rows
// max(i t - r, 0) .. min(i t + r, ah - 1); in each row the whole groups of 8 pixels from column
// max(j t - r, 0) whose last column is at most min(j t + r, aw - 1); pixel p counts in bin
// min(p + 4, 255) >> 3. Pixels right of the last whole group are not counted.
std::vector<uint32_t> reference_histograms(const AdaEqualizerProc& p) {
  const int32_t aw = p.analysisWidth, ah = p.analysisHeight, t = p.tileWidth, r = p.radius;
  std::vector<uint32_t> h(size_t(p.tileCount) * p.bins, 0);
  for (int32_t i = 0; i < p.tilesDown; ++i) {
    for (int32_t j = 0; j < p.tilesAcross; ++j) {
      uint32_t* bins = h.data() + (size_t(i) * p.tilesAcross + j) * p.bins;
      const int32_t x0 = std::max(j * t - r, 0), x1 = std::min(j * t + r, aw - 1);
      for (int32_t y = std::max(i * t - r, 0); y <= std::min(i * t + r, ah - 1); ++y) {
        const uint8_t* row = p.analysis.dat0 + size_t(y) * p.analysis.pitch0;
        for (int32_t g = x0; g + 7 <= x1; g += 8) {
          for (int32_t x = g; x < g + 8; ++x) ++bins[std::min(row[x] + 4, 255) >> 3];
        }
      }
    }
  }
  return h;
}

// One clipping pass from its definition: limit c = strength x (sum / 32) / 1000, the excess over c cut
// off and spread evenly, the remainder of that division dropped.
void reference_clip(std::vector<uint32_t>& h, int32_t bins, int32_t strength) {
  for (size_t t = 0; t < h.size() / size_t(bins); ++t) {
    uint32_t* b = h.data() + t * bins;
    int64_t sum = 0;
    for (int32_t k = 0; k < bins; ++k) sum += b[k];
    const int64_t c = int64_t(strength) * (sum / bins) / 1000;
    int64_t excess = 0;
    for (int32_t k = 0; k < bins; ++k) {
      if (b[k] > c) {
        excess += b[k] - c;
        b[k] = uint32_t(c);
      }
    }
    for (int32_t k = 0; k < bins; ++k) b[k] += uint32_t(excess / bins);
  }
}

TEST(AdaEqualizer, TileHistogramsEqualTheirPixelByPixelDefinition) {
  // Division numbers whose windows end in a partial group of 8 (6: 213 columns, 16: 81) and whose
  // windows cover the whole analysis image (2); values up to 255, where the bin rounding saturates.
  for (int32_t division : {2, 6, 10, 16}) {
    Equalizer e(640, 480, division);
    AdaEqualizerProc& p = e.eq.proc;
    ASSERT_EQ(p.bins, 32);
    std::mt19937 g{uint32_t(division)};
    for (int32_t y = 0; y < p.analysisHeight; ++y) {
      uint8_t* row = p.analysis.dat0 + size_t(y) * p.analysis.pitch0;
      for (int32_t x = 0; x < p.analysisWidth; ++x) row[x] = uint8_t(x % 61 == 0 ? 251 + g() % 5 : g());
    }
    // The histogram pass's tasks over rows split as the analysis splits them, here in three.
    const size_t entries = size_t(p.tileCount) * p.bins;
    std::fill(p.histograms, p.histograms + entries, 0u);
    const int32_t n = 3, q = p.analysisHeight / n;
    for (int32_t k = 0; k < n; ++k) {
      AdaEqualizerHistogramTask task{k,
                                     &p.analysis,
                                     0,
                                     k * q,
                                     p.analysisWidth - 1,
                                     k == n - 1 ? p.analysisHeight - 1 : k * q + q - 1,
                                     p.histograms,
                                     p.tileWidth,
                                     p.tileHeight,
                                     p.radius,
                                     p.bins,
                                     p.tilesAcross};
      AdaEqualizerProc_histogramTask(&task);
    }
    const std::vector<uint32_t> want = reference_histograms(p);
    ASSERT_EQ(std::vector<uint32_t>(p.histograms, p.histograms + entries), want) << "division " << division;

    // The whole analysis of a frame: the luma scaled into the analysis image, counted by the executor's
    // tasks and clipped three times.
    const std::vector<uint8_t> t = texture(640, 480, uint32_t(40 + division));
    for (size_t i = 0; i < e.in.y.size(); ++i) e.in.y[i] = uint8_t(std::min(255, t[i] / 2 + int(i % 97)));
    e.params(2000, 0, 0);
    e.analyse();
    std::vector<uint32_t> clipped = reference_histograms(p);
    for (int pass = 0; pass < 3; ++pass) reference_clip(clipped, p.bins, p.strength);
    EXPECT_EQ(std::vector<uint32_t>(p.histograms, p.histograms + entries), clipped)
        << "division " << division;
  }
}

TEST(AdaEqualizer, ModeOneKeepsCurvesNearTheIdentity) {
  Equalizer e(320, 240);
  dark_scene(e.in, 6);
  e.params(10000, 1, 0);
  e.analyse();
  bool steep = false;
  for (int32_t t = 0; t < e.eq.proc.tileCount; ++t) {
    for (int32_t b = 0; b < 26; ++b) steep |= e.curve(t)[b] > 8 * b + 50;
  }
  EXPECT_TRUE(steep) << "the dark scene should give curves beyond the limits";
  EXPECT_EQ(AdaEqualizer_equalize(&e.eq), VNR_OK);
  for (int32_t t = 0; t < e.eq.proc.tileCount; ++t) {
    for (int32_t b = 0; b < 32; ++b) {
      const int v = 8 * b, c = e.curve(t)[b];
      ASSERT_GE(c, v > 10 ? v - 10 : 0);
      ASSERT_LE(c, v <= 205 ? v + 50 : 255);
    }
    EXPECT_LE(e.curve(t)[0], 50);
    EXPECT_GE(e.curve(t)[31], 238);
  }
}

TEST(AdaEqualizer, BaseStaysInTheBandAndUnbrightenedChromaKeepsItsGain) {
  for (int32_t colour : {0, 64}) {
    Equalizer e(640, 360);
    dark_scene(e.in, 7);
    // The right half bright, so that the curves darken some pixels there.
    for (int32_t y = 0; y < 360; ++y) {
      for (int32_t x = 320; x < 640; ++x)
        e.in.y[size_t(y) * 640 + x] = uint8_t(170 + e.in.y[size_t(y) * 640 + x]);
    }
    const Frame input = e.in;
    e.params(2000, 1, 0, colour);
    e.run();
    EXPECT_EQ(e.in.y, input.y);  // denoise levels 0: the input is not changed
    int32_t brightened = 0, kept = 0;
    for (int32_t y = 0; y < 360; ++y) {
      for (int32_t x = 0; x < 640; ++x) {
        const int32_t Y = input.y[size_t(y) * 640 + x] * 256, b = e.base(x, y);
        ASSERT_GE(b, std::max(Y - 128, 0));
        ASSERT_LE(b, std::min(Y + 383, 65535));
        if ((y & 1) || (x & 1)) continue;
        const int32_t yout = e.out.y[size_t(y) * 640 + x];
        if (yout > (b >> 8)) {
          ++brightened;
          continue;
        }
        ++kept;
        for (int c = 0; c < 2; ++c) {
          const int32_t cin = input.c0[size_t(y / 2) * 640 + x + c];
          const int32_t expected =
              std::clamp(128 + int32_t((int64_t(cin - 128) * (32768 + 128 * colour) + 16384) >> 15), 0, 255);
          ASSERT_EQ(e.out.c0[size_t(y / 2) * 640 + x + c], expected);
        }
      }
    }
    EXPECT_GT(brightened, 1000);
    EXPECT_GT(kept, 100);
  }
}

TEST(AdaEqualizer, ChromaDenoiseChangesTheInputChromaOnly) {
  Equalizer e(320, 240);
  dark_scene(e.in, 8);
  const Frame input = e.in;
  e.params(2000, 1, 0, 0, 0, 2);
  e.run();
  EXPECT_EQ(e.in.y, input.y);
  EXPECT_NE(e.in.c0, input.c0);
}

TEST(AdaEqualizer, LumaDenoisePathRuns) {
  Equalizer e(320, 240);
  dark_scene(e.in, 9);
  const Frame input = e.in;
  e.params(2000, 1, 0, 0, 2, 1);
  e.run();
  e.run();
  EXPECT_NE(e.in.y, input.y);
}

TEST(AdaEqualizer, NeonAndScalarPassesAreByteEqual) {
  std::mt19937 g(11);
  for (int round = 0; round < 5000; ++round) {
    uint16_t base[16], w[8];
    uint8_t luma[8], L[32], R[32], chroma[8], yout[16];
    for (auto& v : base) v = uint16_t(round % 7 == 0 ? 65535 - g() % 4 : g() % 65536);
    for (auto& v : w) v = uint16_t(g() % 32769);
    for (auto& v : luma) v = uint8_t(g());
    for (auto& v : L) v = uint8_t(g());
    for (auto& v : R) v = uint8_t(g());
    for (auto& v : chroma) v = uint8_t(g());
    for (auto& v : yout) v = uint8_t(g());
    uint16_t a[8], b[8];
    std::memcpy(a, base, 16);
    std::memcpy(b, base, 16);
    ada_clamp8_scalar(a, luma);
    ada_clamp8_neon(b, luma);
    ASSERT_EQ(0, std::memcmp(a, b, 16));
    uint8_t o1[8], o2[8];
    ada_tone8_scalar(base, w, L, R, o1);
    ada_tone8_neon(base, w, L, R, o2);
    ASSERT_EQ(0, std::memcmp(o1, o2, 8)) << round;
    const int32_t ce = int32_t(g() % 257);
    ada_colour8_scalar(chroma, yout, base, ce, o1);
    ada_colour8_neon(chroma, yout, base, ce, o2);
    ASSERT_EQ(0, std::memcmp(o1, o2, 8)) << round;
  }
}

TEST(AdaEqualizer, RowCurvesAndToneRowsGiveTheScalarBytes) {
  // Row curves for every pair of row weights the tone pass can form (wT + wB is 128 or 129), with 32
  // bins and with fewer (the last bin repeated); tone rows of 0 to 9 groups at offset addresses, each
  // group against the scalar step.
  std::mt19937 g(29);
  uint8_t tiles[4][40];
  // Every 64th vertical weight: the odd multiples of 128 give weights summing to 129, with which curve
  // bytes near 255 exceed 255 before the limit.
  for (int32_t wy = 0; wy <= 32768; wy += 64) {
    const int32_t wT = (32768 - wy + 128) >> 8, wB = (wy + 128) >> 8;
    for (auto& t : tiles)
      for (auto& v : t) v = uint8_t(wy % 128 == 0 ? 255 - g() % 3 : g());
    for (int32_t bins : {32, 40, 20}) {
      uint8_t L1[32], R1[32], L2[32], R2[32];
      ada_row_curves_scalar(tiles[0], tiles[1], tiles[2], tiles[3], bins, wT, wB, L1, R1);
      ada_row_curves(tiles[0], tiles[1], tiles[2], tiles[3], bins, wT, wB, L2, R2);
      ASSERT_EQ(0, std::memcmp(L1, L2, 32)) << wy << " bins " << bins;
      ASSERT_EQ(0, std::memcmp(R1, R2, 32)) << wy << " bins " << bins;
    }
  }
  for (int round = 0; round < 400; ++round) {
    const int32_t groups = round % 10, skew = round % 7;
    std::vector<uint16_t> base(size_t(8 * groups) + 1), w(size_t(8 * groups) + 1);
    std::vector<uint8_t> out(size_t(8 * groups) + size_t(skew), 0x5A);
    for (auto& v : base) v = uint16_t(g());
    for (auto& v : w) v = uint16_t(g() % 32769);
    uint8_t L[32], R[32];
    for (auto& v : L) v = uint8_t(g());
    for (auto& v : R) v = uint8_t(g());
    // Samples from the second element: 16-bit rows off a 16-byte boundary.
    ada_tone_row_neon(base.data() + 1, w.data() + 1, L, R, out.data() + skew, groups);
    for (int32_t k = 0; k < groups; ++k) {
      uint8_t expect[8];
      ada_tone8_scalar(base.data() + 1 + 8 * k, w.data() + 1 + 8 * k, L, R, expect);
      ASSERT_EQ(0, std::memcmp(expect, out.data() + skew + 8 * k, 8)) << round << " group " << k;
    }
  }
}

TEST(AdaEqualizer, NarrowLastBandsUseThePerPixelFormula) {
  // Division 6: the last column band of a 240-wide frame is one column; of a 640-wide frame four.
  for (int32_t w : {240, 640}) {
    Equalizer e(w, 240, 6);
    dark_scene(e.in, 12);
    e.params(2000, 0, 0);
    e.run();
    EXPECT_EQ(e.eq.proc.columnWeights[w - 1], w == 240 ? 0 : 32768);
  }
}

TEST(AdaEqualizer, BufferSizeTerms) {
  const uint32_t a = AdaEqualizer_getBufferSize(1920, 1080, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  const uint32_t b = AdaEqualizer_getBufferSize(1080, 1920, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  EXPECT_GT(a, 1920u * 1080u * 2u);
  EXPECT_EQ(
      AdaEqualizerProc_getBufferSize(640, 480, 320, 240, IMAGE_FORMAT_YUV420_SEMIPLANAR, 160, 160, 320) +
          1024,
      AdaEqualizer_getBufferSize(640, 480, IMAGE_FORMAT_YUV420_SEMIPLANAR));
  (void)b;
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
