// The 4:2:0 grid-cell warp kernels against a model written from their rules: the per-pixel step with its
// truncating luma, the eight-pixel groups of the vectorised build with their rounding, lane offsets,
// vector end and chroma rules, and the per-pixel routine of the other build.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engines/imagestab/render/imagestab3_warp420.h"
#include "warp_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using warp_test::Affine;
using warp_test::cell_corners;
using warp_test::Frame;

constexpr bool kVector = kImageStabProfile.warp420_vector_path;

enum class Kind { general, parallel, norot };

struct KernelEntry {
  const char* name;
  ImageStab3WarpKernel fn;
  bool planar;
  Kind kind;
};
const KernelEntry kKernels[] = {
    {"sp_general", ImageStab3Accum_Yuv420Semiplanar_drawRect, false, Kind::general},
    {"sp_parallel", ImageStab3Accum_Yuv420Semiplanar_drawRectParallel, false, Kind::parallel},
    {"sp_norot", ImageStab3Accum_Yuv420Semiplanar_drawRectNoRot, false, Kind::norot},
    {"p_general", ImageStab3Accum_Yuv420Planar_drawRect, true, Kind::general},
    {"p_parallel", ImageStab3Accum_Yuv420Planar_drawRectParallel, true, Kind::parallel},
    {"p_norot", ImageStab3Accum_Yuv420Planar_drawRectNoRot, true, Kind::norot},
};

int32_t t32(double v) {
  return int32_t(std::trunc(v));
}
uint32_t bil(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t fx, uint32_t fy) {
  return (16 - fy) * ((16 - fx) * a + fx * b) + fy * ((16 - fx) * c + fx * d);
}

// The kernels' rules, pixel by pixel. `vecCols`, when given, receives the columns of the first row pair
// that the eight-pixel groups drew.
void model(Frame& dst, const Frame& src, const double* c, const int32_t* cell, bool planar, Kind kind,
           std::vector<int32_t>* vecCols = nullptr) {
  const int32_t x0 = cell[0], y0 = cell[1], x1 = cell[2], y1 = cell[3];
  const int32_t W = x1 - x0, H = y1 - y0;
  if (W <= 0 || H <= 0) return;
  int32_t X = t32(32768.0 * c[0]), Y = t32(32768.0 * c[1]);
  const int32_t dXr = (t32(32768.0 * c[4]) - X) * 2 / H, dYr = (t32(32768.0 * c[5]) - Y) * 2 / H;
  int32_t dXc = t32((c[2] - c[0]) * 32768.0 / double(W)), dYc = t32((c[3] - c[1]) * 32768.0 / double(W));
  const int32_t ddXc = (t32((c[6] - c[4]) * 32768.0 / double(W)) - dXc) * 2 / H;
  const int32_t ddYc = (t32((c[7] - c[5]) * 32768.0 / double(W)) - dYc) * 2 / H;
  const bool norot = kVector && kind == Kind::norot;
  int32_t E = planar ? (x1 >= dst.im.width - 15 ? x1 - 16 : x1 - 8)
                     : (y1 >= dst.im.height && x1 >= dst.im.width ? x1 - 16 : x1 - 8);
  auto S = [&](int64_t i, int64_t j) { return uint32_t(src.at(0, i, j)); };
  auto chroma = [&](int64_t cc, int64_t cr, int32_t x, int32_t y) {
    if (planar) {
      dst.ref(1, x >> 1, y >> 1) = src.at(1, cc, cr);
      dst.ref(2, x >> 1, y >> 1) = src.at(2, cc, cr);
    } else {
      dst.ref(1, x, y >> 1) = src.at(1, 2 * cc, cr);
      dst.ref(1, x + 1, y >> 1) = src.at(1, 2 * cc + 1, cr);
    }
  };
  auto scalar = [&](int32_t Xp, int32_t Yp, int32_t x, int32_t y, int32_t co) {
    const int32_t xs = Xp >> 15, ys = Yp >> 15, fx = (Xp >> 11) & 15, fy = (Yp >> 11) & 15;
    dst.ref(0, x, y) = uint8_t(bil(S(xs, ys), S(xs + 1, ys), S(xs, ys + 1), S(xs + 1, ys + 1), fx, fy) >> 8);
    dst.ref(0, x, y + 1) =
        uint8_t(bil(S(xs, ys + 1), S(xs + 1, ys + 1), S(xs, ys + 2), S(xs + 1, ys + 2), fx, fy) >> 8);
    if ((x & 1) == 0) chroma((Xp + co) >> 16, (Yp + co) >> 16, x, y);
  };
  for (int32_t y = y0; y < y1; y += 2) {
    int32_t Xp = X, Yp = Y, x = x0;
    if (!kVector) {
      const int32_t co = (dXc >> 1) + 16384;
      for (; x < x1; ++x, Xp += dXc, Yp += dYc) scalar(Xp, Yp, x, y, co);
    } else {
      int32_t F[8], G[8];
      for (int l = 0; l < 8; ++l) F[l] = (l * (dXc >> 3)) >> 8, G[l] = (l * (dYc >> 3)) >> 8;
      const int32_t CX = (dXc >> 1) + 16384, CY = (dYc >> 1) + 16384;
      const bool steps = ((8 * int64_t(dXc)) >> 15) <= 14;
      while (steps && x <= E) {
        const int32_t xs = Xp >> 15, ys = Yp >> 15, fx = (Xp >> 11) & 15, fy = (Yp >> 11) & 15;
        const int32_t off7 = (fx + F[7]) >> 4, d7 = norot ? 0 : (fy + G[7]) >> 4;
        if (off7 < 0 || off7 > 11 || d7 < -1 || d7 > 1) break;
        for (int l = 0; l < 8; ++l) {
          const int32_t u = fx + F[l], col = xs + (u >> 4), wx = u & 15;
          const int32_t v = fy + G[l], d = norot ? 0 : v >> 4, wy = norot ? fy : v & 15;
          const int32_t r = ys + d;
          dst.ref(0, x + l, y) =
              uint8_t((bil(S(col, r), S(col + 1, r), S(col, r + 1), S(col + 1, r + 1), wx, wy) + 128) >> 8);
          dst.ref(0, x + l, y + 1) = uint8_t(
              (bil(S(col, r + 1), S(col + 1, r + 1), S(col, r + 2), S(col + 1, r + 2), wx, wy) + 128) >> 8);
          if (vecCols != nullptr && y == y0) vecCols->push_back(x + l);
        }
        for (int k = 0; k < 4; ++k) {
          if (planar) {
            const int32_t col = (fx + F[2 * k]) >> 4;
            chroma((Xp >> 16) + (col >> 1), Yp >> 16, x + 2 * k, y);
          } else {
            chroma((((Xp + CX) >> 11) + F[2 * k] + 8) >> 5, (Yp + CY) >> 16, x + 2 * k, y);
          }
        }
        x += 8;
        Xp += 8 * dXc;
        if (!norot) Yp += 8 * dYc;
      }
      for (; x < x1; ++x) {
        scalar(Xp, Yp, x, y, 0);
        Xp += dXc;
        if (!norot) Yp += dYc;
      }
    }
    X += dXr;
    Y += dYr;
    if (!kVector || kind == Kind::general) dXc += ddXc, dYc += ddYc;
  }
}

int32_t fmt(bool planar, bool vu = false) {
  return planar ? IMAGE_FORMAT_YUV420_PLANAR
         : vu   ? IMAGE_FORMAT_YVU420_SEMIPLANAR
                : IMAGE_FORMAT_YUV420_SEMIPLANAR;
}

// Source luma alternating 0 and 1 from column to column.
void alternate_columns(Frame& f) {
  for (size_t r = 0; r < f.rows[0]; ++r)
    for (size_t c = 0; c < f.rowBytes[0]; ++c) f.ref(0, int64_t(c), int64_t(r)) = uint8_t(c & 1);
}

TEST(Warp420, EmptyCellWritesNothing) {
  const int32_t cells[][4] = {{8, 8, 8, 12}, {8, 8, 16, 8}, {16, 8, 8, 12}, {8, 12, 16, 8}};
  for (const auto& k : kKernels) {
    for (const auto& cell : cells) {
      Frame src(fmt(k.planar), 32, 24), dst(fmt(k.planar), 32, 24);
      src.fill_random(1);
      dst.fill_random(2);
      const Frame before(dst);
      double c[8];
      cell_corners(Affine{}, cell, c);
      EXPECT_EQ(k.fn(&dst.im, &src.im, c, cell), VNR_OK);
      EXPECT_TRUE(dst.same(before)) << k.name;
    }
  }
}

TEST(Warp420, HalfPixelShiftRoundsOnlyInVectorGroups) {
  // An interior cell 12 wide under a shift of half a pixel: the groups round (1), per pixel truncates (0).
  const int32_t cell[4] = {16, 8, 28, 12};
  Affine m;
  m.c = 0.5;
  double c[8];
  cell_corners(m, cell, c);
  for (const auto& k : kKernels) {
    Frame src(fmt(k.planar), 64, 32), dst(fmt(k.planar), 64, 32);
    alternate_columns(src);
    ASSERT_EQ(k.fn(&dst.im, &src.im, c, cell), VNR_OK);
    for (int32_t y = 8; y < 12; ++y)
      for (int32_t x = 16; x < 28; ++x)
        EXPECT_EQ(dst.at(0, x, y), (kVector && x < 24) ? 1 : 0) << k.name << " x " << x << " y " << y;
  }
}

TEST(Warp420, IntegerTranslationCopiesLuma) {
  const double shifts[][2] = {{0, 0}, {3, -2}, {-5, 4}, {17, 1}};
  const int32_t cell[4] = {24, 10, 61, 29};
  for (const auto& k : kKernels) {
    for (const auto& s : shifts) {
      Frame src(fmt(k.planar), 96, 48), dst(fmt(k.planar), 96, 48);
      src.fill_random(7);
      Affine m;
      m.c = s[0];
      m.f = s[1];
      double c[8];
      cell_corners(m, cell, c);
      ASSERT_EQ(k.fn(&dst.im, &src.im, c, cell), VNR_OK);
      for (int32_t y = cell[1]; y <= cell[3]; ++y)  // odd height: row y1 too
        for (int32_t x = cell[0]; x < cell[2]; ++x)
          ASSERT_EQ(dst.at(0, x, y), src.at(0, x + int32_t(s[0]), y + int32_t(s[1])))
              << k.name << " x " << x << " y " << y;
    }
  }
}

TEST(Warp420, OnePixelShiftChromaRules) {
  // Unit steps, one pixel to the right; groups at 8 and 16 (vector end 20), pixels 24..27 per pixel.
  const int32_t cell[4] = {8, 8, 28, 12};
  Affine m;
  m.c = 1;
  double c[8];
  cell_corners(m, cell, c);
  for (const auto& k : kKernels) {
    Frame src(fmt(k.planar), 64, 32), dst(fmt(k.planar), 64, 32);
    for (int p = 1; p < 3; ++p)
      for (size_t i = 0; i < src.plane[p].size(); ++i) src.plane[p][i] = uint8_t(i * 7 + p);
    ASSERT_EQ(k.fn(&dst.im, &src.im, c, cell), VNR_OK);
    for (int32_t cr = 4; cr < 6; ++cr) {
      for (int32_t cc = 4; cc < 14; ++cc) {
        const bool vector = kVector && cc < 12;
        // Per pixel (vectorised build) and planar groups take sample c; the semi-planar groups and the
        // other build's routine c + 1.
        const int32_t want = (!kVector || (vector && !k.planar)) ? cc + 1 : cc;
        if (k.planar) {
          EXPECT_EQ(dst.at(1, cc, cr), src.at(1, want, cr)) << k.name << " c " << cc;
          EXPECT_EQ(dst.at(2, cc, cr), src.at(2, want, cr)) << k.name << " c " << cc;
        } else {
          EXPECT_EQ(dst.at(1, 2 * cc, cr), src.at(1, 2 * want, cr)) << k.name << " c " << cc;
          EXPECT_EQ(dst.at(1, 2 * cc + 1, cr), src.at(1, 2 * want + 1, cr)) << k.name << " c " << cc;
        }
      }
    }
  }
}

TEST(Warp420, OddCellWritesRowBelowAndPairChromaButNotEdgeLuma) {
  const int32_t cell[4] = {8, 8, 21, 13};
  Affine m;
  m.a = 1.03;
  m.b = 0.02;
  m.c = 2.3;
  m.d = -0.01;
  m.f = 1.6;
  double c[8];
  cell_corners(m, cell, c);
  for (const auto& k : kKernels) {
    Frame src(fmt(k.planar), 64, 32), dst(fmt(k.planar), 64, 32);
    src.fill_random(3);
    for (auto& pl : dst.plane) std::fill(pl.begin(), pl.end(), uint8_t(0xEE));
    Frame want(dst);
    model(want, src, c, cell, k.planar, k.kind);
    ASSERT_EQ(k.fn(&dst.im, &src.im, c, cell), VNR_OK);
    EXPECT_TRUE(dst.same(want)) << k.name;
    EXPECT_EQ(dst.at(0, 21, 10), 0xEE) << k.name;  // luma of x1 untouched
    EXPECT_EQ(dst.at(0, 20, 13), want.at(0, 20, 13)) << k.name;
    EXPECT_EQ(dst.at(0, 8, 14), 0xEE) << k.name;  // nothing below row y1
    // Chroma sample of the pair (20, 21) is written.
    EXPECT_NE(dst.at(1, k.planar ? 10 : 20, 6), 0xEE) << k.name;
  }
}

// Columns of the first row pair that the groups drew, for the half-pixel fixture (source shifted left by
// half a pixel and up one row so that cells at the right and bottom edges stay inside the source).
std::vector<int32_t> rounded_columns(const KernelEntry& k, int32_t w, int32_t h, const int32_t* cell) {
  Frame src(fmt(k.planar), w, h), dst(fmt(k.planar), w, h);
  alternate_columns(src);
  Affine m;
  m.c = -0.5;
  m.f = -1;
  double c[8];
  cell_corners(m, cell, c);
  EXPECT_EQ(k.fn(&dst.im, &src.im, c, cell), VNR_OK);
  std::vector<int32_t> cols;
  for (int32_t x = cell[0]; x < cell[2]; ++x)
    if (dst.at(0, x, cell[1]) == 1) cols.push_back(x);
  return cols;
}

std::vector<int32_t> range(int32_t a, int32_t b) {
  std::vector<int32_t> r;
  for (int32_t i = a; i < b; ++i) r.push_back(i);
  return r;
}

TEST(Warp420, VectorEndNearTheFrameEdge) {
  if (!kVector) GTEST_SKIP() << "no vector groups in this build";
  struct Case {
    bool planar;
    int32_t w, h;
    int32_t cell[4];
    int32_t vecEnd;  // first column the groups leave to per-pixel drawing
  };
  const Case cases[] = {
      {true, 640, 16, {600, 4, 626, 8}, 616},  // x1 >= width - 15: E = x1 - 16 = 610
      {true, 640, 16, {600, 4, 624, 8}, 624},  // E = x1 - 8 = 616
      {false, 64, 32, {40, 4, 64, 8}, 64},     // right edge, not bottom: E = x1 - 8
      {false, 64, 32, {40, 28, 64, 32}, 56},   // bottom-right corner: E = x1 - 16
  };
  for (const Case& cs : cases) {
    for (const auto& k : kKernels) {
      if (k.planar != cs.planar) continue;
      EXPECT_EQ(rounded_columns(k, cs.w, cs.h, cs.cell), range(cs.cell[0], cs.vecEnd))
          << k.name << " x1 " << cs.cell[2];
    }
  }
}

TEST(Warp420, GroupsOutsideTheHandledCasesGoPerPixel) {
  struct Case {
    const char* what;
    Affine m;
    bool rows;  // a row case: not for the level-row kernel
  };
  Affine steep, wide, wider;
  steep.a = 0.95, steep.d = 0.31, steep.c = 8, steep.f = 4;  // lane 7 two rows below lane 0
  wide.a = 1.8, wide.c = 8, wide.f = 4;                      // lane 7 more than 11 columns on
  wider.a = 1.875, wider.c = 8, wider.f = 4;                 // dXc = 61,440
  const Case cases[] = {{"steep", steep, true}, {"offset", wide, false}, {"step", wider, false}};
  const int32_t cell[4] = {8, 8, 40, 14};
  for (const Case& cs : cases) {
    double c[8];
    cell_corners(cs.m, cell, c);
    for (const auto& k : kKernels) {
      if (cs.rows && k.kind == Kind::norot) continue;
      Frame src(fmt(k.planar), 128, 64), dst(fmt(k.planar), 96, 32);
      src.fill_random(11);
      Frame want(dst);
      std::vector<int32_t> vec;
      model(want, src, c, cell, k.planar, k.kind, &vec);
      EXPECT_TRUE(vec.empty()) << cs.what;
      ASSERT_EQ(k.fn(&dst.im, &src.im, c, cell), VNR_OK);
      EXPECT_TRUE(dst.same(want)) << cs.what << " " << k.name;
    }
  }
}

// A rotation by ang and scale sc (the vertical scale times `stretch`) with the translation (tx, ty).
Affine rotation(double ang, double sc, double stretch, double tx, double ty) {
  Affine m;
  m.a = sc * std::cos(ang);
  m.b = -sc * std::sin(ang);
  m.d = sc * std::sin(ang);
  m.e = sc * std::cos(ang) * stretch;
  m.c = tx;
  m.f = ty;
  return m;
}

// Every kernel against the model on one cell, a source of sw x sh and a destination of dw x dh pixels of
// random bytes (iteration `iter` seeds them; odd iterations take the V-U order).
void expect_kernels_match_model(const double* c, const int32_t* cell, int32_t sw, int32_t sh, int32_t dw,
                                int32_t dh, int iter) {
  for (const auto& k : kKernels) {
    const int32_t f = fmt(k.planar, (iter & 1) != 0);
    Frame src(f, sw, sh), dst(f, dw, dh);
    src.fill_random(uint32_t(iter));
    dst.fill_random(uint32_t(iter + 1000));
    Frame want(dst);
    model(want, src, c, cell, k.planar, k.kind);
    ASSERT_EQ(k.fn(&dst.im, &src.im, c, cell), VNR_OK);
    ASSERT_TRUE(dst.same(want)) << k.name << " iteration " << iter;
  }
}

TEST(Warp420, RandomCellsMatchTheModel) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int iter = 0; iter < 150; ++iter) {
    const double ang = 0.12 * u(rng), sc = 1.0 + 0.15 * u(rng), stretch = 1.0 + 0.05 * u(rng);
    const double tx = 40 + 6 * u(rng), ty = 30 + 6 * u(rng);
    const Affine m = rotation(ang, sc, stretch, tx, ty);
    const int32_t x0 = 2 * int32_t(rng() % 20), y0 = 2 * int32_t(rng() % 10);
    const int32_t cell[4] = {x0, y0, x0 + 1 + int32_t(rng() % 40), y0 + 1 + int32_t(rng() % 14)};
    double c[8];
    cell_corners(m, cell, c);
    c[6] += 0.8 * u(rng);  // the general kernel's cells are not parallelograms
    c[7] += 0.8 * u(rng);
    expect_kernels_match_model(c, cell, 144, 112, 96, 48, iter);
  }
}

// Near the identity, the motion of a real burst: most groups read eight consecutive column pairs and keep
// lane 0's rows (their neighbours then come from plain loads), the rest by lookups; the cells reach the
// destination's right and bottom edges (as far as a cell may write) over a source a few pixels larger, in
// frames of odd widths.
TEST(Warp420, NearIdentityCellsMatchTheModel) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int iter = 0; iter < 120; ++iter) {
    const double ang = 0.012 * u(rng), sc = 1.0 + 0.004 * u(rng), tx = 2.5 + u(rng), ty = 2.5 + u(rng);
    const Affine m = rotation(ang, sc, 1.0, tx, ty);
    const int32_t W = 90 + 2 * int32_t(rng() % 4) + 1, H = 48;
    const int32_t x0 = 2 * int32_t(rng() % 30), y0 = 2 * int32_t(rng() % 16);
    // A cell writes the chroma pair of its last column: on the odd frame width it ends one column short.
    const int32_t x1 = iter % 3 == 0 ? W - 1 : x0 + 1 + int32_t(rng() % uint32_t(W - 1 - x0));
    const int32_t y1 = iter % 4 == 0 ? H : y0 + 1 + int32_t(rng() % uint32_t(H - y0 - 1));
    const int32_t cell[4] = {x0, y0, x1, y1};
    double c[8];
    cell_corners(m, cell, c);
    expect_kernels_match_model(c, cell, W + 9, H + 8, W, H, iter);
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
