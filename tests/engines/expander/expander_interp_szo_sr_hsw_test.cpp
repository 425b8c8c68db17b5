// Interpolation table, coefficient blending and the table and bilinear enlargements, each against a
// per-pixel model of its arithmetic (the vector forms of the zoom and super-resolution builds included).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engines/expander/expander.h"

using namespace vnr::VNR_INSTANCE;

namespace {

// Recomputes what the interpolating enlargements should write, one output byte at a time, and
// demands equality. Source positions in Q15 come from xstart, xstep and ypos; table_pixel and
// byte_line_pixel then weigh samples with taps read from the expander's own table, while
// bilinear_pixel and chroma_byte derive weights from the position's fraction. With
// VNR_EXPANDER_VECTOR_FORMS set, the models follow the rounding of grouped columns, leaving tail
// columns on the scalar formula. Tests declare Env before Expander, so the expander is destroyed
// first and its environment outlives it.
struct Env {
  Env() : buffer(new uint8_t[64 << 20]) {
    EXPECT_EQ(construct_Environment(&env, buffer.get(), 64 << 20), VNR_OK);
  }
  // Runs before the members are destroyed, so the environment is torn down while its buffer still
  // exists.
  ~Env() { EXPECT_EQ(destruct_Environment(&env), VNR_OK); }
  std::unique_ptr<uint8_t[]> buffer;
  Environment env;
};

struct Expander {
  Expander(Environment* env, int32_t workers) {
    construct_SuperResolutionExpander(&e, env);
    EXPECT_EQ(SuperResolutionExpander_init(&e), VNR_OK);
    if (workers > 0) {
      // The executor stays unconstructed when workers is 0; has_ex records this for the
      // destructor. It is initialised before the expander is given its address.
      construct_ParallelExecutor(&ex, env);
      ex.settings.requestedWorkers = workers;
      EXPECT_EQ(ParallelExecutor_init(&ex, 16, 16), VNR_OK);
      SuperResolutionExpander_setParallelExecutor(&e, &ex);
      has_ex = true;
    }
  }
  // The expander holds the executor's address, so it goes first and the executor after it.
  ~Expander() {
    destruct_SuperResolutionExpander(&e);
    if (has_ex) destruct_ParallelExecutor(&ex);
  }
  // Replaces the kernel parameters. The table models read e.table afterwards, so they follow
  // whichever kernel was set last.
  void set(int type, float b, float c) {
    SuperResolutionExpanderParam p{type, b, c};
    EXPECT_EQ(SuperResolutionExpander_setParam(&e, &p), VNR_OK);
  }
  SuperResolutionExpander e;
  ParallelExecutor ex;
  bool has_ex = false;
};

// A semi-planar 4:2:0 image (or only its luma) in exactly sized buffers.
struct Yuv {
  // Chroma holds w / 2 interleaved pairs per row, so an odd width drops its last column: 23 gives
  // a pitch of 22 bytes. The extra byte keeps uv from being empty when the height is 1, and
  // belongs to no row.
  Yuv(int32_t w, int32_t h) : w(w), h(h), y(size_t(w) * h), uv(size_t(w & ~1) * (h >> 1) + 1) {
    construct_Image(&im, nullptr);
    // A view made by hand: the expander also takes odd sizes, which the semi-planar format refuses.
    im.width = w;
    im.height = h;
    im.format = IMAGE_FORMAT_YUV420_SEMIPLANAR;
    im.external = 1;
    // The image keeps raw pointers into the two vectors, so neither may be resized while im is in
    // use.
    im.dat0 = y.data();
    im.pitch0 = w;
    im.dat1 = uv.data();
    im.pitch1 = w & ~1;
  }
  // Takes the low byte of each draw. A fixed seed gives the same picture on each run, so a
  // reported mismatch can be repeated.
  void random(uint32_t seed) {
    std::mt19937 rng(seed);
    for (auto& v : y) v = uint8_t(rng());
    for (auto& v : uv) v = uint8_t(rng());
  }
  int32_t w, h;
  std::vector<uint8_t> y, uv;
  Image im;
};

// Takes 64 bits so that the wide tap sums can be clamped before they are narrowed to int.
int clampi(int64_t v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : int(v);
}
// Keeps the low 16 bits, as a 16-bit vector lane does on overflow: 40000 becomes -25536. An
// overflow midway cancels out if the final total fits again.
int16_t wrap16(int64_t v) {
  return int16_t(uint16_t(uint64_t(v)));
}
// Q15 source position of destination column 0 with pixel centres aligned. The division truncates
// toward zero: 23 to 47 columns gives -24 * 32768 / 94 = -8366.
int32_t xstart(int w, int wd) {
  return int32_t(int64_t(w - wd) * 32768 / (2 * int64_t(wd)));
}
// Q15 source distance between destination columns, rounded down: 23 to 47 gives 16035. Columns are
// placed at start + x * step, so the lost fraction grows with x and the models must multiply this
// same rounded step.
int32_t xstep(int w, int wd) {
  return int32_t((int64_t(w) << 15) / wd);
}
// Each row's position is divided out afresh, so unlike the columns no step error builds up. For 10
// to 20 rows, row 0 lies at -8192 and row 1 at 8192.
int32_t ypos(int y, int h, int hd) {
  return int32_t((int64_t(2 * y + 1) * h - hd) * 32768 / (2 * int64_t(hd)));
}

// Eight-tap (k0 = 0, n = 8) or executor-less four-tap (k0 = 2, n = 4) enlargement of one pixel.
int table_pixel(const SuperResolutionExpander& e, const Yuv& s, int wd, int hd, int x, int y, int k0, int n) {
  const bool vec = VNR_EXPANDER_VECTOR_FORMS;
  // The arithmetic shift floors and the mask gives the matching non-negative fraction, which also
  // holds above the first row: -8192 splits into row -1 and fraction 24576.
  const int32_t yp = ypos(y, s.h, hd), iy = yp >> 15, fy = yp & 0x7FFF;
  // The table has 4096 phases of eight taps, so the 15-bit fraction loses three bits. Starting at
  // k0 = 2 picks the middle four taps, which fall on rows iy - 1 to iy + 2.
  const int16_t* wy = e.table + (fy >> 3) * 8 + k0;
  // The vertical pass comes first and returns about four times the sample, keeping two fraction
  // bits for the horizontal pass. Negative taps can push the value below 0 or above 1020, and it
  // is not clamped here.
  auto line = [&](int c) {
    c = clampi(c, 0, s.w - 1);
    int64_t sum = 0;
    int16_t acc = 0;
    for (int k = 0; k < n; ++k) {
      const int p = s.y[size_t(clampi(iy - 3 + k0 + k, 0, s.h - 1)) * s.w + c];
      sum += wy[k] * p;
      // Grouped columns round each product before adding, whereas the exact sum rounds once at the
      // end, so the two can differ in the last bit.
      acc = wrap16(acc + ((wy[k] * p + 2048) >> 12));
    }
    // The choice depends on the source column after clamping. With 23 columns, 0 to 15 are grouped
    // and 16 to 22 are tail, and a position beyond the right edge repeats column 22 in its tail
    // form.
    return vec && c < (s.w & ~7) ? int(acc) : int(int16_t((sum + 2048) >> 12));
  };
  const int32_t X = xstart(s.w, wd) + x * xstep(s.w, wd), ix = X >> 15;
  const int16_t* wx = e.table + ((X & 0x7FFF) >> 3) * 8 + k0;
  int64_t sum = 0;
  int16_t acc = 0;
  for (int k = 0; k < n; ++k) {
    const int v = line(ix - 3 + k0 + k);
    sum += wx[k] * v;
    acc = wrap16(acc + ((wx[k] * v + 16384) >> 15));
  }
  // Here the destination column decides. The grouped form is left at twice the sample and halves
  // it with rounding; the scalar sum carries 16 fraction bits and drops them without rounding.
  return vec && x < (wd & ~7) ? clampi((int(acc) + 1) >> 1, 0, 255) : clampi(sum >> 16, 0, 255);
}

// Four-tap enlargement with an executor: rows interpolated horizontally into byte lines first.
int byte_line_pixel(const SuperResolutionExpander& e, const Yuv& s, int wd, int hd, int x, int y) {
  const bool vec = VNR_EXPANDER_VECTOR_FORMS;
  const int32_t x0 = xstart(s.w, wd), sx = xstep(s.w, wd);
  // Both divide a Q15 distance by the step: 65536 is two source columns and 360448 is eleven. For
  // 40 to 82 columns, x0 is -8391 and sx is 15984, which gives nL = 4 and nR = 59.
  const int32_t nL = (65536 - x0) / sx, nR = ((s.w << 15) - x0 - 360448) / sx;
  // The count is rounded up to whole groups of eight, so nL = 4 and nR = 59 make columns 4 to 67
  // grouped. A source too narrow for a positive nR has no grouped columns.
  const int lo = nR > 0 ? (nL < 0 ? 0 : nL) : 0, hi = nR > 0 ? nL + 8 * ((nR + 7) / 8) : 0;
  // One byte of a horizontally enlarged row. Unlike in table_pixel, overshoot is cut to 0..255
  // before the vertical pass sees it.
  auto bl = [&](int r, int j) {
    r = clampi(r, 0, s.h - 1);
    const int32_t X = x0 + j * sx, ix = X >> 15;
    const int16_t* w = e.table + ((X >> 3) & 0xFFF) * 8 + 2;
    int64_t sum = 0;
    int16_t acc = 0;
    for (int k = 0; k < 4; ++k) {
      const int p = s.y[size_t(r) * s.w + clampi(ix - 1 + k, 0, s.w - 1)];
      sum += w[k] * p;
      acc = wrap16(acc + ((w[k] * p + 2048) >> 12));
    }
    // Grouped columns round and the others truncate. Taps 8192 and 8192 over samples 1 and 2 total
    // 24576: the scalar shift gives 1, while the grouped parts 2 + 4 give (6 + 2) >> 2 = 2.
    return vec && j >= lo && j < hi ? clampi((int(acc) + 2) >> 2, 0, 255) : clampi(sum >> 14, 0, 255);
  };
  const int32_t yp = ypos(y, s.h, hd), iy = yp >> 15;
  const int16_t* w = e.table + ((yp & 0x7FFF) >> 3) * 8 + 2;
  int64_t sum = 0;
  int16_t acc = 0;
  for (int k = 0; k < 4; ++k) {
    const int b = bl(iy - 1 + k, x);
    sum += w[k] * b;
    acc = wrap16(acc + ((w[k] * b + 2048) >> 12));
  }
  // The vertical pass rounds in both forms, unlike the horizontal scalar one, and its groups start
  // at column 0 instead of at lo.
  return vec && x < (wd & ~7) ? clampi((int(acc) + 2) >> 2, 0, 255) : clampi((sum + 8192) >> 14, 0, 255);
}

int bilinear_pixel(const Yuv& s, int wd, int hd, int x, int y) {
  // The row weight is rounded to 1/128 and spans 0 to 128: fractions from 32640 up give 128, which
  // takes the lower row alone.
  const int32_t yp = ypos(y, s.h, hd), iy = yp >> 15, a = ((yp & 0x7FFF) + 128) >> 8;
  auto line = [&](int c) {
    c = clampi(c, 0, s.w - 1);
    return ((128 - a) * s.y[size_t(clampi(iy, 0, s.h - 1)) * s.w + c] +
            a * s.y[size_t(clampi(iy + 1, 0, s.h - 1)) * s.w + c] + 64) >>
           7;
  };
  const int32_t x0 = xstart(s.w, wd), sx = xstep(s.w, wd);
  // A step above 32768, meaning the width shrinks, uses the scalar formula throughout. The 20 to
  // 19 entry of kSizes has a step of 34492 and covers this.
  if (VNR_EXPANDER_VECTOR_FORMS && x < (wd & ~7) && sx <= 32768) {
    const int32_t g = x & ~7, X = x0 + g * sx, ix = X >> 15, f = X & 0x7FFF;
    // Offsets are measured from the group's first column in 1/128 units. For 16 to 32 columns, x =
    // 3 starts at ix = -1 and f = 24576, so pos = 96 + 192 = 288: two columns on with weight 32,
    // which is position 1.25.
    const int32_t pos = (f >> 8) + ((128 + (x - g) * sx) >> 8), i = pos >> 7, w = pos & 127;
    return std::min(255, (line(ix + i) * (128 - w) + line(ix + i + 1) * w + 64) >> 7);
  }
  const int32_t X = x0 + x * sx, ix = X >> 15, f = X & 0x7FFF;
  return (line(ix + 1) * f + line(ix) * (32768 - f) + 16384) >> 15;
}

// Byte b (0 first of the pair, 1 second) of destination chroma pair k of chroma row y2.
int chroma_byte(const Yuv& s, int wd, int hd, int k, int y2, int b) {
  const int w2 = s.w >> 1, h2 = s.h >> 1, wd2 = wd >> 1, hd2 = hd >> 1;
  // The rounding term is 8 here and 128 in luma, so the weights differ: a fraction of 200 gives 0
  // for chroma and 1 for luma.
  const int32_t yp = ypos(y2, h2, hd2), iy = yp >> 15, a = ((yp & 0x7FFF) + 8) >> 8;
  auto line = [&](int byte) {  // byte index of the chroma row, replicated by pairs at the ends
    // Clamping the pair and putting the parity back keeps the two components apart at the edges.
    // Byte -1 reads byte 1, not byte 0.
    const int pair = clampi(byte >> 1, 0, w2 - 1) * 2 + (byte & 1);
    return ((128 - a) * s.uv[size_t(clampi(iy, 0, h2 - 1)) * (s.w & ~1) + pair] +
            a * s.uv[size_t(clampi(iy + 1, 0, h2 - 1)) * (s.w & ~1) + pair] + 64) >>
           7;
  };
  const int32_t sx2 = int32_t((int64_t(w2) << 15) / wd2), p0 = xstart(w2, wd2);
  // A pair is grouped only if it lies inside whole groups of eight bytes. With 23 destination
  // pairs, 46 bytes round down to 40, so pairs 0 to 19 qualify.
  if (VNR_EXPANDER_VECTOR_FORMS && 2 * k + 2 <= ((2 * wd2) & ~7) && ((7 * sx2 + 65535) >> 15) <= 14 &&
      sx2 <= 32768) {
    const int g0 = k & ~3, m = k - g0;
    const int32_t P = p0 + g0 * 2 * sx2, bb = (P >> 15) & ~1, g = P & 0xFFFF;
    const int32_t pos = (g >> 9) + ((256 + 2 * m * sx2) >> 9), i = (pos >> 6) & ~1, w = pos & 127;
    return std::min(255, (line(bb + i + b) * (128 - w) + line(bb + i + 2 + b) * w + 64) >> 7);
  }
  // P counts bytes in Q15, so one pair spans 65536. For 8 to 16 pairs, k = 3 gives P = 90112: bb =
  // 2 and g = 24576, a blend of pairs 1 and 2 with 0.375 on the latter.
  const int32_t P = p0 + k * 2 * sx2, bb = (P >> 15) & ~1, g = P & 0xFFFF;
  return (line(bb + 2 + b) * g + line(bb + b) * (65536 - g) + 32768) >> 16;
}

// Each entry is source width and height, then destination width and height. They cover odd sizes,
// an unchanged size, an unchanged width with a new height, and a last entry that shrinks both
// ways.
const int kSizes[][4] = {{16, 10, 32, 20}, {23, 9, 47, 19},  {40, 30, 82, 62}, {12, 12, 12, 12},
                         {9, 7, 30, 25},   {33, 21, 50, 31}, {64, 6, 64, 13},  {20, 40, 19, 17}};

}  // namespace

// Pins exact taps at phases 0, 1024 and 2048, which are offsets of 0, 1/4 and 1/2. The listed rows
// total between 16384 and 16386, so a check for a sum of exactly 16384 would fail.
TEST(ExpanderTable, RowsOfEveryType) {
  struct Row {
    int type;
    float b, c;
    int phase;
    int16_t taps[8];
  };
  const Row rows[] = {
      {0, 0.f, 1.f, 0, {0, 0, 0, 16384, 0, 0, 0, 0}},
      {0, 0.f, 1.f, 1024, {0, 0, -2303, 14592, 4864, -767, 0, 0}},
      {0, 0.f, 1.f, 2048, {0, 0, -2047, 10240, 10240, -2047, 0, 0}},
      {0, 0.f, .5f, 1024, {0, 0, -1151, 14208, 3712, -383, 0, 0}},
      {0, 0.f, .5f, 2048, {0, 0, -1023, 9216, 9216, -1023, 0, 0}},
      {0, 0.f, 0.f, 1024, {0, 0, 0, 13824, 2560, 0, 0, 0}},
      {0, 0.f, 0.f, 2048, {0, 0, 0, 8192, 8192, 0, 0, 0}},
      {2, 0.f, 0.f, 0, {0, 0, 0, 16384, 0, 0, 0, 0}},
      {2, 0.f, 0.f, 1024, {0, 0, -1373, 14231, 3817, -289, 0, 0}},
      {2, 0.f, 0.f, 2048, {0, 0, -1023, 9216, 9216, -1023, 0, 0}},
      {3, 0.f, 0.f, 0, {0, 0, 0, 16384, 0, 0, 0, 0}},
      {3, 0.f, 0.f, 1024, {0, 493, -2183, 14627, 4440, -1113, 121, 0}},
      {3, 0.f, 0.f, 2048, {0, 401, -2225, 10017, 10017, -2225, 401, 0}},
  };
  std::vector<int16_t> table(4096 * 8);
  for (const Row& r : rows) {
    ASSERT_EQ(SuperResolutionExpander_makeInterpolationTable(table.data(), r.type, r.b, r.c), VNR_OK);
    for (int k = 0; k < 8; ++k)
      EXPECT_EQ(table[r.phase * 8 + k], r.taps[k])
          << "type " << r.type << " C " << r.c << " phase " << r.phase;
  }
  // The table still holds the last type 3 kernel here, so reading zeros proves that an unknown
  // type overwrites it.
  for (int type : {1, 4, -1}) {
    SuperResolutionExpander_makeInterpolationTable(table.data(), type, 0.f, 1.f);
    for (int16_t t : table) ASSERT_EQ(t, 0);
  }
  // Negative zero compares equal to 0.0 in C++, so the expected 0 for it pins a stricter test than
  // ==.
  EXPECT_EQ(SuperResolutionExpander_isZero(0.0), 1);
  EXPECT_EQ(SuperResolutionExpander_isZero(-0.0), 0);
}

TEST(ExpanderPSF, BlendsTheTwoSets) {
  Env env;
  Expander x(&env.env, 0);
  // At 0.5 the blend is wholly the second set, compared as 200 bytes, or 100 taps, per class. The
  // content is compared because the expander now has blocks of its own.
  ASSERT_EQ(SuperResolutionExpander_setPSF(&x.e, 0.5), VNR_OK);
  EXPECT_EQ(x.e.ownBlocks, 1);
  for (uint32_t c = 0; c < 6561; c += 7)
    ASSERT_EQ(std::memcmp(x.e.blocks[c], SuperResolutionExpanderCoeff_getCoeffPtr_PSF05(c), 200), 0);
  ASSERT_EQ(SuperResolutionExpander_setPSF(&x.e, 0.25), VNR_OK);
  for (uint32_t c = 0; c < 6561; c += 5) {
    const int16_t* s = SuperResolutionExpanderCoeff_getCoeffPtr_PSF05(c);
    const int16_t* d = SuperResolutionExpanderCoeff_getCoeffPtr(c);
    // At 0.25 both sets weigh 128 of 256. The shift floors: taps adding up to 5 give 640 >> 8 = 2,
    // and adding up to -5 give -3.
    for (int j = 0; j < 100; ++j) ASSERT_EQ(x.e.blocks[c][j], int16_t((128 * s[j] + 128 * d[j]) >> 8));
  }
  // Level 0 gives the default set's output, as after init.
  Yuv s(29, 13);
  s.random(3);
  Yuv a(58, 26), b(58, 26);
  ASSERT_EQ(SuperResolutionExpander_setPSF(&x.e, 0.0), VNR_OK);
  SuperResolutionExpander_expand2(&x.e, &a.im, &s.im);
  SuperResolutionExpander_init(&x.e);
  EXPECT_EQ(x.e.ownBlocks, 0);
  SuperResolutionExpander_expand2(&x.e, &b.im, &s.im);
  EXPECT_EQ(a.y, b.y);
}

// The models read the expander's own table, so this covers positions, edges and rounding, while
// the tap values are pinned by RowsOfEveryType.
TEST(ExpanderTable, EnlargementsMatchTheirModels) {
  Env env;
  uint32_t seed = 10;
  for (int workers : {0, 3}) {
    Expander x(&env.env, workers);
    for (int type : {0, 2, 3}) {
      x.set(type, 0.f, 0.5f);
      for (auto [w, h, wd, hd] : kSizes) {
        Yuv s(w, h);
        s.random(seed++);
        Yuv d8(wd, hd), d4(wd, hd);
        ASSERT_EQ(SuperResolutionExpander_bicexpand(&x.e, &d8.im, &s.im), VNR_OK);
        ASSERT_EQ(SuperResolutionExpander_bicexpand2(&x.e, &d4.im, &s.im), VNR_OK);
        for (int yy = 0; yy < hd; ++yy) {
          for (int xx = 0; xx < wd; ++xx) {
            ASSERT_EQ(d8.y[size_t(yy) * wd + xx], table_pixel(x.e, s, wd, hd, xx, yy, 0, 8))
                << "8-tap " << w << "x" << h << "->" << wd << "x" << hd << " at " << xx << "," << yy;
            // The four-tap enlargement filters in a different order with an executor, so its
            // expected bytes depend on whether there are workers. The eight-tap one has a single
            // model for both.
            const int m4 =
                workers ? byte_line_pixel(x.e, s, wd, hd, xx, yy) : table_pixel(x.e, s, wd, hd, xx, yy, 2, 4);
            ASSERT_EQ(d4.y[size_t(yy) * wd + xx], m4)
                << "4-tap " << w << "x" << h << "->" << wd << "x" << hd << " at " << xx << "," << yy;
          }
        }
      }
    }
  }
}

TEST(ExpanderBilinear, EnlargementsMatchTheirModels) {
  Env env;
  uint32_t seed = 50;
  for (int workers : {0, 4}) {
    Expander x(&env.env, workers);
    for (auto [w, h, wd, hd] : kSizes) {
      Yuv s(w, h);
      s.random(seed++);
      Yuv d(wd, hd);
      ASSERT_EQ(SuperResolutionExpander_bilexpand(&x.e, &d.im, &s.im), VNR_OK);
      ASSERT_EQ(SuperResolutionExpander_expandUV(&x.e, &d.im, &s.im), VNR_OK);
      for (int yy = 0; yy < hd; ++yy)
        for (int xx = 0; xx < wd; ++xx)
          ASSERT_EQ(d.y[size_t(yy) * wd + xx], bilinear_pixel(s, wd, hd, xx, yy))
              << w << "->" << wd << " at " << xx << "," << yy;
      // An odd destination has no chroma for its last column or row, so the loops stop at the
      // halved sizes.
      for (int y2 = 0; y2 < hd / 2; ++y2)
        for (int k = 0; k < wd / 2; ++k)
          for (int b = 0; b < 2; ++b)
            ASSERT_EQ(d.uv[size_t(y2) * (wd & ~1) + 2 * k + b], chroma_byte(s, wd, hd, k, y2, b))
                << w << "->" << wd << " pair " << k << " row " << y2;
    }
  }
}

TEST(ExpanderBilinear, VectorGroupsEqualTheScalarGroups) {
  Env env;
  Expander x(&env.env, 0);
  std::mt19937 rng(90);
  // Destination widths leaving every tail 0..7 after the eight-column groups (chroma: after the groups of
  // four pairs), enlargements from near 1 to above 4 and the same size.
  std::vector<std::array<int, 4>> sizes;
  // The source width is drawn from 4 to wd, so these sizes never shrink; the 20 to 19 entry added
  // from kSizes does.
  for (int wd = 4; wd <= 44; ++wd) sizes.push_back({4 + int(rng() % uint32_t(wd - 3)), 6, wd, 9});
  for (auto [w, h, wd, hd] : kSizes) sizes.push_back({w, h, wd, hd});
  sizes.push_back({100, 20, 401, 40});
  sizes.push_back({64, 8, 64, 8});
  sizes.push_back({7, 3, 130, 7});
  uint32_t seed = 900;
  for (auto [w, h, wd, hd] : sizes) {
    SCOPED_TRACE(testing::Message() << w << "x" << h << " -> " << wd << "x" << hd);
    Yuv s(w, h);
    s.random(seed++);
    Yuv a(wd, hd), b(wd, hd);
    a.random(seed++);
    // Both destinations start with the same noise, so a byte that only one form writes shows up
    // when whole planes are compared.
    b.y = a.y;
    b.uv = a.uv;
    for (bool chroma : {false, true}) {
      ExpanderSlice ta{&x.e, &a.im, &s.im, 0, hd}, tb{&x.e, &b.im, &s.im, 0, hd};
      if (chroma) {
        ASSERT_EQ(detail::expandUV_rows(&ta, true), VNR_OK);
        ASSERT_EQ(detail::expandUV_rows(&tb, false), VNR_OK);
      } else {
        ASSERT_EQ(detail::bilexpand_rows(&ta, true), VNR_OK);
        ASSERT_EQ(detail::bilexpand_rows(&tb, false), VNR_OK);
      }
    }
    ASSERT_TRUE(a.y == b.y);
    ASSERT_TRUE(a.uv == b.uv);
  }
}

TEST(ExpanderTable, ByteLineVectorGroupsEqualTheScalarGroups) {
  Env env;
  Expander x(&env.env, 0);
  std::mt19937 rng(91);
  std::vector<uint8_t> row(200), a(900), b(900);
  const int types[][3] = {{0, 0, 1}, {2, 0, 0}, {3, 0, 0}, {0, 1, 0}};
  for (const auto& t : types) {
    x.set(t[0], float(t[1]), float(t[2]));
    // Destination widths with every tail 0..7 after the groups, from the same size to above 4x; sources
    // from 4 columns (no grouped columns at all) up.
    for (int wd = 4; wd <= 90; ++wd) {
      for (int w : {4, 5, 9, 16, 23, (wd + 1) / 2, wd / 4 > 4 ? wd / 4 : 4, wd}) {
        if (w > wd) continue;
        for (auto& v : row) v = uint8_t(rng());
        // The buffers are far longer than the widest line of 90 and are refilled for each case, so
        // a form that writes past wd differs from the other one.
        std::fill(a.begin(), a.end(), 0xA5);
        std::fill(b.begin(), b.end(), 0xA5);
        SuperResolutionExpander_bicexpand2_line(&x.e, a.data(), row.data(), w, wd, xstart(w, wd),
                                                xstep(w, wd));
        detail::bicexpand2_line_form(&x.e, b.data(), row.data(), w, wd, xstart(w, wd), xstep(w, wd), false);
        ASSERT_TRUE(a == b) << "type " << t[0] << " " << w << " -> " << wd;
      }
    }
  }
}

// With equal sizes the start is 0 and the step 32768, so each sample meets phase 0, a single tap
// of 16384. In the grouped eight-tap path 200 becomes 800, then 400, then 200. Width 37 has both
// grouped and tail columns.
TEST(ExpanderTable, SameSizeEnlargementsReproduceTheSource) {
  Env env;
  for (int workers : {0, 2}) {
    Expander x(&env.env, workers);
    for (int type : {0, 2, 3}) {
      x.set(type, 0.f, 1.f);
      Yuv s(37, 11), a(37, 11), b(37, 11), c(37, 11);
      s.random(77);
      SuperResolutionExpander_bicexpand(&x.e, &a.im, &s.im);
      SuperResolutionExpander_bicexpand2(&x.e, &b.im, &s.im);
      SuperResolutionExpander_bilexpand(&x.e, &c.im, &s.im);
      EXPECT_EQ(a.y, s.y);
      EXPECT_EQ(b.y, s.y);
      EXPECT_EQ(c.y, s.y);
    }
  }
}

TEST(ExpanderTable, DoublingSamplesAtQuarterPositions) {
  // x0 = -0.25: column 0 takes floor -1 and table row 3072, column 1 floor 0 and row 1024.
  EXPECT_EQ(xstart(100, 200), -8192);
  EXPECT_EQ((-8192 >> 15), -1);
  EXPECT_EQ(((-8192 & 0x7FFF) >> 3), 3072);
  EXPECT_EQ(((-8192 + xstep(100, 200)) & 0x7FFF) >> 3, 1024);
  // The first row of a doubling uses rows 0, 0, 0, 1 in the four-tap enlargement: a source whose rows
  // 2 and below differ does not change destination row 0.
  Env env;
  Expander x(&env.env, 0);
  Yuv a(16, 8), b(16, 8);
  a.random(1);
  b.y = a.y;
  // The XOR changes each byte from row 2 down, so a read of those rows with a non-zero tap would
  // be likely to alter row 0.
  for (size_t i = 2 * 16; i < b.y.size(); ++i) b.y[i] = uint8_t(b.y[i] ^ 0x55);
  Yuv da(32, 16), db(32, 16);
  SuperResolutionExpander_bicexpand2(&x.e, &da.im, &a.im);
  SuperResolutionExpander_bicexpand2(&x.e, &db.im, &b.im);
  EXPECT_TRUE(std::equal(da.y.begin(), da.y.begin() + 32, db.y.begin()));
  // Bilinear: column 0 and the last column of a doubling are the source's; chroma pairs likewise.
  Yuv d(32, 16);
  SuperResolutionExpander_bilexpand(&x.e, &d.im, &a.im);
  SuperResolutionExpander_expandUV(&x.e, &d.im, &a.im);
  EXPECT_EQ(d.y[0], a.y[0]);
  // Column 31 lies at 499712, which is column 15 plus a quarter. Its right neighbour, column 16,
  // is clamped back to 15, so the blend returns that sample.
  EXPECT_EQ(d.y[31], a.y[15]);
  EXPECT_EQ(d.uv[0], a.uv[0]);
  EXPECT_EQ(d.uv[1], a.uv[1]);
}

TEST(ExpanderBilinear, UniformPlanesStayUniform) {
  Env env;
  Expander x(&env.env, 2);
  for (int v : {0, 1, 127, 254, 255}) {
    Yuv s(21, 14);
    std::memset(s.y.data(), v, s.y.size());
    // Chroma gets the opposite level, so reading the wrong plane would show.
    std::memset(s.uv.data(), 255 - v, s.uv.size());
    Yuv d(50, 31);
    SuperResolutionExpander_bilexpand(&x.e, &d.im, &s.im);
    SuperResolutionExpander_expandUV(&x.e, &d.im, &s.im);
    for (uint8_t o : d.y) ASSERT_EQ(o, v);
    // The bound leaves out the spare byte at the end of uv, which belongs to no chroma row.
    for (size_t i = 0; i + 1 < d.uv.size(); ++i) ASSERT_EQ(d.uv[i], 255 - v);
  }
}
