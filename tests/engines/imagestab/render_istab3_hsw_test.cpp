// The renderer's vertex grid (strip and square layouts, effects, source positions), the renderer's kernel
// choice and worker split, and the 4:2:2 warp kernels against models written from their rules.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engines/imagestab/render/imagestab3_renderer.h"
#include "engines/imagestab/render/imagestab3_warp420.h"
#include "engines/imagestab/render/imagestab3_warp422.h"
#include "image/image_yuv422_interleaved.h"
#include "warp_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using warp_test::Affine;
using warp_test::cell_corners;
using warp_test::Frame;

// Tests the path from grid to pixels one stage at a time. The grid tests build destination
// vertices, let calc derive source positions from a motion, and need an EnvFixture, whose heap
// backs the Environment and so must outlive the params built on it. The renderer tests draw
// nothing: they compare kernel pointers, or replace the kernels with recorders that log the cells
// they receive. The warp tests run real kernels and a plain model from the same starting
// destination and compare the frames, so a write that only one of them makes shows up too.
struct EnvFixture {
  std::vector<uint8_t> heap;
  Environment env{};
  explicit EnvFixture(size_t bytes = size_t(1) << 20) : heap(bytes) {
    EXPECT_EQ(construct_Environment(&env, heap.data(), int32_t(bytes)), VNR_OK);
  }
  ~EnvFixture() { destruct_Environment(&env); }
};

// ---------------------------------------------------------------------------------------------------
// Grid parameters

TEST(RendererParams, InitVerticalGridShapes) {
  struct Case {
    // In the strip layout gridRows counts strip edges, not strips. Height 1080 gives step 128 and
    // 9 strips, the last starting at 1024, hence 10 edges; height 1 still has a top and a bottom
    // edge.
    int32_t height, rows;
  } cases[] = {{3000, 10}, {1080, 10}, {64, 9}, {101, 14}, {40, 6}, {1, 2}};
  for (const Case& c : cases) {
    EnvFixture e;
    ImageStab3_RendererParams p;
    ASSERT_EQ(construct_ImageStab3_RendererParams(&p, &e.env), VNR_OK);
    const int32_t rect[4] = {0, 0, 640, c.height};
    ASSERT_EQ(ImageStab3_RendererParams_initVertical(&p, rect, 640, c.height, 8), VNR_OK) << c.height;
    EXPECT_EQ(p.gridCols, 2);
    EXPECT_EQ(p.gridRows, c.rows) << c.height;
    // The bound is (gridCols + 1) * (gridRows + 1) with gridCols = 2, the same form as the vertex
    // count of the square grid, although a strip edge uses just two vertices.
    EXPECT_GE(p.capacity, 3 * (c.rows + 1));
    // Two identity vertices per strip edge, the last at the frame's bottom.
    const int32_t step = std::max((c.height / 8) & ~7, 8);
    int32_t i = 0;
    for (int32_t y = 0; y < c.height; y += step, i += 2) {
      EXPECT_EQ(p.dstY[i], y);
      EXPECT_EQ(p.dstX[i + 1], 640);
      EXPECT_EQ(p.srcY[i + 1], double(y));
    }
    // After the loop i points at the closing edge, which lies at the frame height even when that
    // is no multiple of the step: 101 follows 96.
    EXPECT_EQ(p.dstY[i], c.height);
    EXPECT_EQ(p.outWidth, 640);
    EXPECT_EQ(p.outHeight, c.height);
    EXPECT_EQ(destruct_ImageStab3_RendererParams(&p), VNR_OK);
    EXPECT_EQ(p.srcX, nullptr);
  }
}

TEST(RendererParams, SquareGridAndCalcCount) {
  EnvFixture e;
  ImageStab3_RendererParams p;
  ASSERT_EQ(construct_ImageStab3_RendererParams(&p, &e.env), VNR_OK);
  const int32_t rect[4] = {0, 0, 100, 60};
  ASSERT_EQ(ImageStab3_RendererParams_init(&p, rect, 100, 60, 4), VNR_OK);
  // step = (60 / 4) & ~7 = 8: 13 cells across, 8 down.
  EXPECT_EQ(p.gridCols, 13);
  EXPECT_EQ(p.gridRows, 8);
  EXPECT_EQ(p.dstX[12], 96);
  EXPECT_EQ(p.dstX[13], 100);
  // A row holds gridCols + 1 = 14 vertices, so index 14 * 8 starts the last row. Eight steps would
  // reach 64, which is cut to the height 60.
  EXPECT_EQ(p.dstY[14 * 8], 60);
  Mvec8Real id{};
  Mvec8Real_setIdentity(&id);
  ASSERT_EQ(ImageStab3_RendererParams_calc(&p, &id), VNR_OK);
  ASSERT_EQ(ImageStab3_RendererParams_calc(&p, &id), VNR_OK);
  EXPECT_EQ(p.calcCount, 2);
  const double* keep = p.srcX;
  // The strip grid for height 60 has 9 edges and so fits in the arrays already made for 14 * 9 =
  // 126 vertices, which is why the pointer must not change.
  ASSERT_EQ(ImageStab3_RendererParams_initVertical(&p, rect, 100, 60, 8), VNR_OK);
  EXPECT_EQ(p.calcCount, 2);  // the strip grid keeps the count
  EXPECT_EQ(p.srcX, keep);    // and the arrays, which hold enough vertices
  ASSERT_EQ(ImageStab3_RendererParams_init(&p, rect, 100, 60, 4), VNR_OK);
  EXPECT_EQ(p.calcCount, 0);
  // A grid needing more vertices than the arrays hold gets larger arrays.
  const int32_t big[4] = {0, 0, 400, 400};
  // 400 / 50 gives step 8 and 50 cells each way, so 51 * 51 = 2601 vertices are needed.
  ASSERT_EQ(ImageStab3_RendererParams_init(&p, big, 400, 400, 50), VNR_OK);
  EXPECT_GE(p.capacity, (p.gridCols + 1) * (p.gridRows + 1));
  EXPECT_EQ(p.dstX[(p.gridCols + 1) * (p.gridRows + 1) - 1], 400);
  destruct_ImageStab3_RendererParams(&p);
}

TEST(RendererParams, SquareGridStepIsAtLeastEight) {
  // min(W, H) / divisor rounded down to a multiple of 8; below 8 (0 would be divided by) the step is 8.
  struct Case {
    int32_t w, h, divisor, step;
  } cases[] = {{100, 60, 8, 8}, {20, 30, 4, 8},  {400, 400, 100, 8}, {1, 1, 8, 8},
               {30, 7, 1, 8},   {64, 64, -9, 8}, {640, 480, 8, 56},  {100, 60, -4, 8}};
  for (const Case& c : cases) {
    EnvFixture e;
    ImageStab3_RendererParams p;
    ASSERT_EQ(construct_ImageStab3_RendererParams(&p, &e.env), VNR_OK);
    const int32_t rect[4] = {0, 0, c.w, c.h};
    ASSERT_EQ(ImageStab3_RendererParams_init(&p, rect, c.w, c.h, c.divisor), VNR_OK) << c.w << "x" << c.h;
    // Checks the table's own step column against the rule. The sign of the divisor is dropped: 60
    // / |-4| = 15 becomes 8. The grid's step is tested only through the cell counts and vertices
    // below.
    EXPECT_EQ(c.step, std::max((std::min(c.w, c.h) / std::abs(c.divisor)) & ~7, 8));
    // Rounds up so that a partial cell closes the row: 640 with step 56 gives 12 cells, the last
    // one 24 pixels wide.
    EXPECT_EQ(p.gridCols, (c.w + c.step - 1) / c.step) << c.w << "x" << c.h;
    EXPECT_EQ(p.gridRows, (c.h + c.step - 1) / c.step) << c.w << "x" << c.h;
    // Identity vertices row by row at multiples of the step, each row and column closed by the edge.
    int32_t i = 0;
    for (int32_t r = 0; r <= p.gridRows; ++r)
      for (int32_t k = 0; k <= p.gridCols; ++k, ++i) {
        EXPECT_EQ(p.dstX[i], std::min(k * c.step, c.w)) << c.w << "x" << c.h << " vertex " << i;
        EXPECT_EQ(p.dstY[i], std::min(r * c.step, c.h)) << c.w << "x" << c.h << " vertex " << i;
      }
    destruct_ImageStab3_RendererParams(&p);
  }
}

TEST(RendererParams, NullArgumentsAndEffectChoice) {
  EnvFixture e;
  ImageStab3_RendererParams p;
  EXPECT_EQ(construct_ImageStab3_RendererParams(nullptr, &e.env), VNR_ERROR_PARAM);
  EXPECT_EQ(construct_ImageStab3_RendererParams(&p, nullptr), VNR_ERROR_PARAM);
  ASSERT_EQ(construct_ImageStab3_RendererParams(&p, &e.env), VNR_OK);
  EXPECT_EQ(ImageStab3_RendererParams_initVertical(&p, nullptr, 10, 10, 8), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageStab3_RendererParams_setEffect(&p, 1), VNR_OK);
  EXPECT_EQ(ImageStab3_RendererParams_setEffect(&p, 4), VNR_ERROR_PARAM);
  // A refused number must leave the earlier choice in place, here the lens set by number 1.
  EXPECT_EQ(p.effect, ImageStab3_RendererParams_effectLens);
  EXPECT_EQ(ImageStab3_RendererParams_setEffect(&p, -1), VNR_ERROR_PARAM);
  destruct_ImageStab3_RendererParams(&p);
}

TEST(RendererParams, Effects) {
  ImageStab3_RendererParams p{};
  p.gridWidth = 200;
  p.gridHeight = 100;
  double x = 0, y = 0;
  // Lens: the centre stays, a point at radius >= Rc (50) is unchanged, a point left of the frame is
  // clamped to 0.
  ImageStab3_RendererParams_effectLens(&x, &y, 100, 50, &p);
  EXPECT_EQ(x, 100.0);
  EXPECT_EQ(y, 50.0);
  ImageStab3_RendererParams_effectLens(&x, &y, 160, 50, &p);
  EXPECT_EQ(x, 160.0);
  ImageStab3_RendererParams_effectLens(&x, &y, -5, 50, &p);
  EXPECT_EQ(x, 0.0);
  // Inside the circle: f = 2 Rc^2 / (q + Rc^2).
  ImageStab3_RendererParams_effectLens(&x, &y, 120, 50, &p);
  // q is the squared distance from the centre, here 400, so f = 5000 / 2900 = 1.72 and x is about
  // 111.6. At the rim q equals Rc^2 and f is 1, which joins smoothly onto the unchanged area
  // outside.
  EXPECT_DOUBLE_EQ(x, 100.0 + 20.0 / (2.0 * 2500.0 / (400.0 + 2500.0)));
  // Sine: the phase advances with calcCount.
  double x2 = 0, y2 = 0;
  ImageStab3_RendererParams_effectSine(&x, &y, 130, 70, &p);
  // Each count shifts the phase by 0.3. The point is (30, 20) from the centre, so rho is about
  // 7.21 and the expected x2 about 130.86.
  p.calcCount = 1;
  ImageStab3_RendererParams_effectSine(&x2, &y2, 130, 70, &p);
  EXPECT_NE(x, x2);
  const double rho = std::sqrt(30.0 * 30.0 + 20.0 * 20.0) / 5.0;
  EXPECT_NEAR(x2, 100.0 + 30.0 * (std::sin(rho - 0.3) * 0.4 / (rho + 1.0) + 1.0), 1e-9);
  // Tangent: the edges map onto themselves.
  ImageStab3_RendererParams_effectTan(&x, &y, 200, 0, &p);
  // The point is the top right corner, so one call checks an edge in both directions; the
  // tolerance allows for rounding in the tangent.
  EXPECT_NEAR(x, 200.0, 1e-9);
  EXPECT_NEAR(y, 0.0, 1e-9);
}

TEST(RendererParams, CalcAppliesMotionAndClamp) {
  EnvFixture e;
  ImageStab3_RendererParams p;
  ASSERT_EQ(construct_ImageStab3_RendererParams(&p, &e.env), VNR_OK);
  // The rect is smaller than the 96x64 output on purpose: source positions must be clamped to 90
  // and 60, the rect's edges, not to the output size.
  const int32_t rect[4] = {0, 0, 90, 60};
  ASSERT_EQ(ImageStab3_RendererParams_init(&p, rect, 96, 64, 4), VNR_OK);
  Mvec8Real m{};
  Mvec8Real_setIdentity(&m);
  // Elements 2 and 5 are the x and y shifts. A vertex at y = 0 moves to -1 and is clamped to 0;
  // one at x = 90 moves to 92.5 and is clamped back to 90.
  m.m[2] = 2.5;
  m.m[5] = -1.0;
  ASSERT_EQ(ImageStab3_RendererParams_calc(&p, &m), VNR_OK);
  const int32_t n = (p.gridCols + 1) * (p.gridRows + 1);
  for (int32_t i = 0; i < n; ++i) {
    EXPECT_EQ(p.srcX[i], std::min(std::max(p.dstX[i] + 2.5, 0.0), 90.0));
    EXPECT_EQ(p.srcY[i], std::min(std::max(p.dstY[i] - 1.0, 0.0), 60.0));
  }
  destruct_ImageStab3_RendererParams(&p);
}

// ---------------------------------------------------------------------------------------------------
// Renderer

TEST(Renderer, InitChoosesFamilyOrRefuses) {
  ImageStab3_Renderer r;
  ASSERT_EQ(construct_ImageStab3_Renderer(&r, nullptr), VNR_OK);
  // Only the address matters: init has to store it and the test compares it. It points at no real
  // executor and must not be used as one.
  ParallelExecutor* fake = reinterpret_cast<ParallelExecutor*>(&r);
  EXPECT_EQ(ImageStab3_Renderer_init(&r, 64, 32, IMAGE_FORMAT_YUV422_YYUV, 0, fake), VNR_ERROR_UNSUPPORTED);
  // A refused format still records the size, but the kernels and the executor stay null, and
  // render then answers with a state error.
  EXPECT_EQ(r.width, 64);
  EXPECT_EQ(r.height, 32);
  EXPECT_EQ(r.drawRect, nullptr);
  EXPECT_EQ(r.executor, nullptr);
  Image im{};
  ImageStab3_RendererParams p{};
  EXPECT_EQ(ImageStab3_Renderer_render(&r, &im, &im, &p), VNR_ERROR_STATE);
  // Formats that differ only in the order of U and V share their kernels, such as 15 with 16 and
  // 26 with 28, since chroma bytes are copied in place within their group or pair.
  struct Case {
    int32_t format;
    ImageStab3WarpKernel general, parallel, norot;
  } cases[] = {
      {15, ImageStab3_Yuv422Yuyv_drawRect, ImageStab3_Yuv422Yuyv_drawRectParallel,
       ImageStab3_Yuv422Yuyv_drawRectNoRot},
      {16, ImageStab3_Yuv422Yuyv_drawRect, ImageStab3_Yuv422Yuyv_drawRectParallel,
       ImageStab3_Yuv422Yuyv_drawRectNoRot},
      {19, ImageStab3_Yuv422Uyvy_drawRect, ImageStab3_Yuv422Uyvy_drawRectParallel,
       ImageStab3_Yuv422Uyvy_drawRectNoRot},
      {20, ImageStab3_Yuv422Uyvy_drawRect, ImageStab3_Yuv422Uyvy_drawRectParallel,
       ImageStab3_Yuv422Uyvy_drawRectNoRot},
      {25, ImageStab3Accum_Yuv420Planar_drawRect, ImageStab3Accum_Yuv420Planar_drawRectParallel,
       ImageStab3Accum_Yuv420Planar_drawRectNoRot},
      {26, ImageStab3Accum_Yuv420Semiplanar_drawRect, ImageStab3Accum_Yuv420Semiplanar_drawRectParallel,
       ImageStab3Accum_Yuv420Semiplanar_drawRectNoRot},
      {28, ImageStab3Accum_Yuv420Semiplanar_drawRect, ImageStab3Accum_Yuv420Semiplanar_drawRectParallel,
       ImageStab3Accum_Yuv420Semiplanar_drawRectNoRot},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(construct_ImageStab3_Renderer(&r, nullptr), VNR_OK);
    EXPECT_EQ(ImageStab3_Renderer_init(&r, 64, 32, c.format, 0, fake), VNR_OK);
    EXPECT_EQ(r.drawRect, c.general) << c.format;
    EXPECT_EQ(r.drawRectParallel, c.parallel);
    EXPECT_EQ(r.drawRectNoRot, c.norot);
    EXPECT_EQ(r.executor, fake);
  }
  // The renderer is not constructed again here and still holds the kernels of the last accepted
  // format, so only the return code is checked.
  for (int32_t f : {14, 17, 18, 21, 22, 23, 24, 27, 29, 56})
    EXPECT_EQ(ImageStab3_Renderer_init(&r, 64, 32, f, 0, nullptr), VNR_ERROR_UNSUPPORTED) << f;
}

// Records which kernel each cell went to.
struct Call {
  int kind;
  int32_t cell[4];
};
// A kernel is a plain function pointer with no room for context, so the recorders find their list
// here. Being thread_local, the pointer is set only on the test's own thread, and the rows must be
// rendered on that thread.
thread_local std::vector<Call>* g_calls;
// The template argument makes three distinct functions, so the logged number tells which kernel
// slot was called.
template <int K>
ErrorCode recorder(Image*, const Image*, const double*, const int32_t* cell) {
  g_calls->push_back({K, {cell[0], cell[1], cell[2], cell[3]}});
  return VNR_OK;
}

TEST(Renderer, KernelChoicePerCell) {
  // One row of cells; each cell's corners chosen to hit one branch of the test.
  constexpr int32_t C = 5;
  // Two rows of C + 1 = 6 vertices: cell i has its top corners at i and i + 1 and its bottom
  // corners at i + 6 and i + 7.
  double sx[2 * (C + 1)], sy[2 * (C + 1)];
  int32_t dx[2 * (C + 1)], dy[2 * (C + 1)];
  for (int32_t i = 0; i <= C; ++i) {
    dx[i] = dx[i + C + 1] = 4 * i;
    dy[i] = 0;
    dy[i + C + 1] = 4;
    sx[i] = sx[i + C + 1] = 4 * i;
    sy[i] = 0;
    sy[i + C + 1] = 4;
  }
  // Index 7 is the second vertex of the bottom row, the bottom right corner of cell 0 and the
  // bottom left corner of cell 1.
  sx[C + 2] += 0.5;  // cells 0 and 1: their shared bottom corner departs by 0.5 -> general
  sy[3] = 0.5;       // cell 2: top edge tilted by 0.5, bottom edge alike (a parallelogram)
  sy[3 + C + 1] = 4.5;
  // Only the bottom right corner of cell 3 moves, so its right edge must be read from there. Cell
  // 4 takes its left edge from the top row and still starts at 16.
  dx[4 + C + 1] = 12;    // cell 3: x0 = x1 = 12, skipped
  // Comparisons with NaN are false, so the choice must be arranged so that a failed comparison
  // leads to the general kernel.
  sy[5] = std::nan("");  // cell 4: NaN departure -> general
  ImageStab3_RendererParams p{};
  p.srcX = sx;
  p.srcY = sy;
  p.dstX = dx;
  p.dstY = dy;
  p.cellCols = C;
  p.cellRows = 1;
  Frame f(IMAGE_FORMAT_YUV420_SEMIPLANAR, 64, 16);
  std::vector<Call> calls;
  g_calls = &calls;
  ImageStab3_RenderTask t{recorder<0>, recorder<1>, recorder<2>, &f.im, &f.im, &p, 0, 7};
  EXPECT_EQ(ImageStab3_Renderer_renderRows(&t), VNR_OK);
  // Five cells less the empty one. The fourth call is therefore grid cell 4, which its left edge
  // of 16 confirms below.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].kind, 0);  // a = 0.5
  EXPECT_EQ(calls[1].kind, 0);  // a = 0.5 through its bottom-left corner
  EXPECT_EQ(calls[2].kind, 1);  // |syTL - syTR| = 0.5 with a parallelogram
  EXPECT_EQ(calls[3].kind, 0);  // NaN
  EXPECT_EQ(calls[3].cell[0], 16);
  // The list is local to this test, so the pointer is cleared before it would dangle.
  g_calls = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// 4:2:2 grid-cell kernels

// Model of the interleaved grid-cell kernel: luma bytes l0, l1.
void model_cell_422(Frame& d, const Frame& s, const double* c, const int32_t* cell, int l0, int l1,
                    bool nearest) {
  const int32_t x0 = cell[0], y0 = cell[1], x1 = cell[2], y1 = cell[3], W = x1 - x0, H = y1 - y0;
  // Truncation toward zero must be kept: rounding or flooring here would shift the fixed-point
  // start and steps and break the exact match.
  auto t = [](double v) { return int32_t(std::trunc(v)); };
  // The corners come as x, y pairs in the order top left, top right, bottom left, bottom right.
  // Positions carry 15 fraction bits, so 2.5 becomes 81920.
  int32_t X = t(32768.0 * c[0]), Y = t(32768.0 * c[1]);
  // The loop moves two rows at a time, hence the factor 2. Multiplying before the integer division
  // keeps precision and fixes how the result truncates.
  const int32_t dXr = (t(32768.0 * c[4]) - X) * 2 / H, dYr = (t(32768.0 * c[5]) - Y) * 2 / H;
  int32_t dXc = t((c[2] - c[0]) * 32768.0 / W), dYc = t((c[3] - c[1]) * 32768.0 / W);
  // The column step itself changes down the cell, from the slope of the top edge toward that of
  // the bottom edge. For a parallelogram the change is 0, apart from rounding.
  const int32_t ddXc = (t((c[6] - c[4]) * 32768.0 / W) - dXc) * 2 / H;
  const int32_t ddYc = (t((c[7] - c[5]) * 32768.0 / W) - dYc) * 2 / H;
  auto L = [&](int32_t i, int32_t j) -> uint32_t { return s.at(0, (i / 2) * 4 + ((i & 1) ? l1 : l0), j); };
  // Both rows of a pair are written even when the height is odd: a cell of 5 rows from y0 = 0 also
  // fills row 5.
  for (int32_t y = y0; y < y1; y += 2) {
    int32_t Xp = X, Yp = Y;
    for (int32_t x = x0; x < x1; ++x) {
      // The fraction is cut to sixteenths: 81920 gives xs = 2 and fx = 40 & 15 = 8, half a pixel.
      const int32_t xs = Xp >> 15, ys = Yp >> 15, fx = (Xp >> 11) & 15, fy = (Yp >> 11) & 15;
      // The whole group is copied before the luma is interpolated over it. The order matters at an
      // odd right edge, where the second luma byte is not recomputed and keeps the copied value.
      if ((x & 1) == 0) {
        int32_t g = xs >> 1, r = ys;
        if (nearest) {
          // Half a column step moves to the middle of the pixel pair and 16384 adds half a pixel;
          // the shift by 16 then yields a group of two pixels.
          g = (Xp + dXc / 2 + 16384) >> 16;
          r = (Yp + dXc / 2 + 16384) >> 15;
        }
        for (int b = 0; b < 4; ++b) {
          d.ref(0, (x / 2) * 4 + b, y) = s.at(0, g * 4 + b, r);
          d.ref(0, (x / 2) * 4 + b, y + 1) = s.at(0, g * 4 + b, r + 1);
        }
      }
      const int pos = (x / 2) * 4 + ((x & 1) ? l1 : l0);
      // The second row reuses the position and fractions of the first, one source row lower. The
      // weights sum to 256 and the shift drops the remainder: 10 and 13 blended half and half give
      // 11, not 12.
      for (int j = 0; j < 2; ++j)
        d.ref(0, pos, y + j) = uint8_t(((16 - fy) * ((16 - fx) * L(xs, ys + j) + fx * L(xs + 1, ys + j)) +
                                        fy * ((16 - fx) * L(xs, ys + j + 1) + fx * L(xs + 1, ys + j + 1))) >>
                                       8);
      Xp += dXc;
      Yp += dYc;
    }
    X += dXr;
    Y += dYr;
    dXc += ddXc;
    dYc += ddYc;
  }
}

TEST(Warp422Cell, MatchesModelOnRandomCells) {
  constexpr bool kNearest = kImageStabProfile.warp422_nearest_group;
  std::mt19937 rng(7);
  struct Fam {
    ImageStab3WarpKernel k[3];
    int32_t format;
    int l0, l1;
  } fams[] = {
      {{ImageStab3_Yuv422Yuyv_drawRect, ImageStab3_Yuv422Yuyv_drawRectParallel,
        ImageStab3_Yuv422Yuyv_drawRectNoRot},
       15,
       0,
       2},
      {{ImageStab3_Yuv422Uyvy_drawRect, ImageStab3_Yuv422Uyvy_drawRectParallel,
        ImageStab3_Yuv422Uyvy_drawRectNoRot},
       20,
       1,
       3},
  };
  std::uniform_real_distribution<double> ang(-0.05, 0.05), sh(2.0, 6.0), sc(0.95, 1.05);
  for (const Fam& fam : fams) {
    for (int it = 0; it < 40; ++it) {
      Frame src(fam.format, 64, 48);
      src.fill_random(uint32_t(it + 100 * fam.format));
      const double a = ang(rng), s = sc(rng);
      Affine m{s * std::cos(a), -s * std::sin(a), sh(rng), s * std::sin(a), s * std::cos(a), sh(rng)};
      // The cell starts on even coordinates because a group covers two columns and the rows go in
      // pairs; the right and bottom edges may be odd.
      const int32_t x0 = 2 * int32_t(rng() % 6), y0 = 2 * int32_t(rng() % 6);
      const int32_t cell[4] = {x0, y0, x0 + 9 + int32_t(rng() % 30), y0 + 5 + int32_t(rng() % 24)};
      double corners[8];
      cell_corners(m, cell, corners);
      Frame want(fam.format, 64, 48);
      want.fill_random(uint32_t(it + 7));
      Frame got(want);
      model_cell_422(want, src, corners, cell, fam.l0, fam.l1, kNearest);
      // The motion is affine, so the cell is a parallelogram and the three entry points are held
      // to one and the same result, rotation included. Each starts from a fresh copy of the
      // destination.
      for (int k = 0; k < 3; ++k) {
        Frame g(got);
        EXPECT_EQ(fam.k[k](&g.im, &src.im, corners, cell), VNR_OK);
        ASSERT_TRUE(g.same(want)) << "format " << fam.format << " entry " << k << " iteration " << it;
      }
    }
  }
}

TEST(Warp422Cell, OddWidthCopiesEdgeGroupWhole) {
  // A pure translation by half a pixel: the pixel on the odd right edge keeps the copied group's luma.
  Frame src(IMAGE_FORMAT_YUV422_UYVY, 32, 8);
  src.fill_random(3);
  Frame dst(IMAGE_FORMAT_YUV422_UYVY, 32, 8);
  const int32_t cell[4] = {0, 0, 7, 2};
  Affine m{1, 0, 2.5, 0, 1, 1};
  double c[8];
  cell_corners(m, cell, c);
  ASSERT_EQ(ImageStab3_Yuv422Uyvy_drawRect(&dst.im, &src.im, c, cell), VNR_OK);
  // Pixel 7 (odd, byte 3 of group 3) holds the copied source byte of the group of pixel 6's source.
  const int32_t Xp = 6 * 32768 + int32_t(2.5 * 32768);
  // Pixel 6 maps to 8.5. The nearest rule gives 311296 >> 16 = 4 and the plain rule 8 >> 1 = 4, so
  // the two differ only in the row read: 2 or 1.
  const int32_t g = kImageStabProfile.warp422_nearest_group ? (Xp + 16384 + 16384) >> 16 : (Xp >> 15) >> 1;
  const int32_t row = kImageStabProfile.warp422_nearest_group ? (32768 + 16384 + 16384) >> 15 : 1;
  EXPECT_EQ(dst.at(0, 3 * 4 + 3, 0), src.at(0, g * 4 + 3, row));
  EXPECT_EQ(dst.at(0, 3 * 4 + 0, 0), src.at(0, g * 4 + 0, row));  // chroma copied with the group
  // Nothing right of the group.
  EXPECT_EQ(dst.at(0, 16, 0), 0);
  EXPECT_EQ(dst.at(0, 0, 2), 0);
}

// ---------------------------------------------------------------------------------------------------
// 4:2:2 direct kernels

struct DirectKind {
  const char* name;
  ImageStab3DirectKernel fn;
  int32_t format;
};

// Model of the direct kernels: luma and chroma read through the frame helpers.
void model_direct(Frame& d, const Frame& s, const Mvec6F32& m, const int32_t* r) {
  const int32_t f = s.im.format;
  // Byte positions within a group: first luma, second luma, U, V. For planar and semiplanar
  // formats the table is not read.
  int32_t pos[4] = {0, 1, 0, 0};
  if (f <= 22) ImageYuv422Interleaved_getYuvIndex(&pos[0], &pos[1], &pos[2], &pos[3], f);
  auto L = [&](int32_t i, int32_t j) -> uint32_t {
    return f <= 22 ? s.at(0, (i / 2) * 4 + pos[i & 1], j) : s.at(0, i, j);
  };
  const int32_t W = s.im.width, H = s.im.height;
  for (int32_t y = r[1]; y < r[3]; y += 2) {
    for (int32_t x = r[0]; x < r[2]; x += 2) {
      // The position is computed afresh for each 2x2 block from the destination coordinates, in 64
      // bits so that the products cannot overflow. The four pixels of the block share its
      // fraction.
      const int64_t Xp = int64_t(m.a) * x + int64_t(m.b) * y + m.tx;
      const int64_t Yp = int64_t(m.c) * x + int64_t(m.d) * y + m.ty;
      const int32_t xs = int32_t(Xp >> 15), ys = int32_t(Yp >> 15);
      // Interpolating two pixels reads columns xs to xs + 2 and the same span of rows, so all
      // three must lie inside the source. Otherwise the block is skipped and the destination keeps
      // its bytes.
      if (xs < 0 || ys < 0 || xs + 2 >= W || ys + 2 >= H) continue;
      // Bits 13 and 14 give the phase in quarter pixels, so the four weights below sum to 16 and
      // the shift by 4 truncates.
      const uint32_t px = uint32_t(Xp >> 13) & 3, py = uint32_t(Yp >> 13) & 3;
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
          const uint32_t v = ((4 - py) * ((4 - px) * L(xs + i, ys + j) + px * L(xs + i + 1, ys + j)) +
                              py * ((4 - px) * L(xs + i, ys + j + 1) + px * L(xs + i + 1, ys + j + 1))) >>
                             4;
          if (f <= 22)
            d.ref(0, ((x + i) / 2) * 4 + pos[(x + i) & 1], y + j) = uint8_t(v);
          else
            d.ref(0, x + i, y + j) = uint8_t(v);
        }
      for (int j = 0; j < 2; ++j) {
        if (f <= 22) {
          // Chroma is copied, not interpolated, from the group holding xs: xs = 5 reads group 2.
          // Both rows keep their own chroma because 4:2:2 halves only the width.
          d.ref(0, (x / 2) * 4 + pos[2], y + j) = s.at(0, (xs / 2) * 4 + pos[2], ys + j);
          d.ref(0, (x / 2) * 4 + pos[3], y + j) = s.at(0, (xs / 2) * 4 + pos[3], ys + j);
        } else if (f == IMAGE_FORMAT_YUV422_PLANAR) {
          d.ref(1, x / 2, y + j) = s.at(1, xs / 2, ys + j);
          d.ref(2, x / 2, y + j) = s.at(2, xs / 2, ys + j);
        } else {
          // Clearing the low bit starts at the first byte of a pair. With xs = 5 bytes 4 and 5 are
          // read; starting at 5 would swap the two components.
          d.ref(1, x, y + j) = s.at(1, xs & ~1, ys + j);
          d.ref(1, x + 1, y + j) = s.at(1, (xs & ~1) + 1, ys + j);
        }
      }
    }
  }
}

std::vector<DirectKind> direct_kinds() {
  std::vector<DirectKind> v;
  // One kernel serves the eight interleaved orders and has to look up the byte positions from the
  // format.
  for (int32_t f = 15; f <= 22; ++f) v.push_back({"Yuv422I", ImageStab3Accum_draw_Yuv422I, f});
  v.push_back({"Yuv422P", ImageStab3Accum_draw_Yuv422P, IMAGE_FORMAT_YUV422_PLANAR});
  v.push_back({"Ycc422SP", ImageStab3Accum_draw_Ycc422SP, IMAGE_FORMAT_YUV422_SEMIPLANAR});
  v.push_back({"Ycc422SP", ImageStab3Accum_draw_Ycc422SP, IMAGE_FORMAT_YVU422_SEMIPLANAR});
  return v;
}

TEST(Warp422Direct, MatchesModelUnderRandomMotions) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> ang(-0.08, 0.08), sh(-6.0, 6.0);
  for (const DirectKind& k : direct_kinds()) {
    for (int it = 0; it < 12; ++it) {
      Frame src(k.format, 48, 40);
      src.fill_random(uint32_t(it * 31 + k.format));
      const double a = ang(rng);
      // The matrix is in units of 1/32768. Shifts of up to 6 pixels either way can push blocks at
      // the border outside the source, so the skip rule is tried as well.
      const Mvec6F32 m{int32_t(32768 * std::cos(a)), int32_t(-32768 * std::sin(a)), int32_t(32768 * sh(rng)),
                       int32_t(32768 * std::sin(a)), int32_t(32768 * std::cos(a)),  int32_t(32768 * sh(rng))};
      const int32_t rect[4] = {2 * int32_t(rng() % 4), 2 * int32_t(rng() % 4), 48 - 2 * int32_t(rng() % 4),
                               40 - 2 * int32_t(rng() % 4)};
      Frame want(k.format, 48, 40);
      want.fill_random(uint32_t(it));
      Frame got(want);
      model_direct(want, src, m, rect);
      EXPECT_EQ(k.fn(&got.im, &src.im, &m, rect, rect[0], rect[1]), VNR_OK);
      ASSERT_TRUE(got.same(want)) << k.name << " format " << k.format << " iteration " << it;
    }
  }
}

TEST(Warp422Direct, SourceBoundsOfABlock) {
  // One block at destination (0, 0) translated to source column t: drawn for t = W - 3, skipped for
  // W - 2 and for -1 (the destination keeps its bytes).
  for (const DirectKind& k : direct_kinds()) {
    // With a 16x16 source, shift 13 reads columns 13 to 15 and just fits; 14 would need column 16.
    struct Case {
      int32_t tx, ty;
      bool drawn;
    } cases[] = {{13, 0, true}, {14, 0, false}, {-1, 0, false},
                 {0, 13, true}, {0, 14, false}, {0, -1, false}};
    for (const Case& c : cases) {
      Frame src(k.format, 16, 16);
      src.fill_random(5);
      Frame dst(k.format, 16, 16);
      dst.fill_random(6);
      const Frame before(dst);
      const Mvec6F32 m{32768, 0, c.tx * 32768, 0, 32768, c.ty * 32768};
      const int32_t rect[4] = {0, 0, 2, 2};
      EXPECT_EQ(k.fn(&dst.im, &src.im, &m, rect, 0, 0), VNR_OK);
      // Source and destination have different random contents, so a drawn block shows up as a
      // change.
      EXPECT_EQ(!dst.same(before), c.drawn) << k.format << " tx " << c.tx << " ty " << c.ty;
    }
  }
}

TEST(Warp422Direct, QuarterPixelPhaseAndIdentity) {
  Frame src(IMAGE_FORMAT_YUV422_SEMIPLANAR, 16, 8);
  src.fill_random(9);
  // m2 = 8192: phase (1, 0), (3a + b) >> 2; chroma copied from the same pair.
  Frame dst(IMAGE_FORMAT_YUV422_SEMIPLANAR, 16, 8);
  const Mvec6F32 q{32768, 0, 8192, 0, 32768, 0};
  const int32_t rect[4] = {0, 0, 16, 8};
  ASSERT_EQ(ImageStab3Accum_draw_Ycc422SP(&dst.im, &src.im, &q, rect, 0, 0), VNR_OK);
  // Only the drawn part is compared. The block at x = 14 would need source column 16 and the one
  // at y = 6 row 8, so both are skipped.
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 14; ++x) {
      EXPECT_EQ(dst.at(0, x, y), (3 * src.at(0, x, y) + src.at(0, x + 1, y)) >> 2) << x << "," << y;
      EXPECT_EQ(dst.at(1, x, y), src.at(1, x, y));
    }
  // The identity copies every block with xs <= W - 3, ys <= H - 3; the last two columns and rows stay.
  Frame id(IMAGE_FORMAT_YUV422_SEMIPLANAR, 16, 8);
  const Mvec6F32 one{32768, 0, 0, 0, 32768, 0};
  ASSERT_EQ(ImageStab3Accum_draw_Ycc422SP(&id.im, &src.im, &one, rect, 0, 0), VNR_OK);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x)
      EXPECT_EQ(id.at(0, x, y), (x < 14 && y < 6) ? src.at(0, x, y) : 0) << x << "," << y;
}

TEST(Warp422Direct, InterleavedRefusesOtherLayoutsWithoutWriting) {
  Frame src(IMAGE_FORMAT_YUV422_PLANAR, 16, 8);
  src.fill_random(1);
  Frame dst(IMAGE_FORMAT_YUV422_YYUV, 16, 8);
  const Mvec6F32 m{32768, 0, 0, 0, 32768, 0};
  const int32_t rect[4] = {0, 0, 16, 8};
  EXPECT_EQ(ImageStab3Accum_draw_Yuv422I(&dst.im, &src.im, &m, rect, 0, 0), VNR_ERROR_UNSUPPORTED);
  // The refusal has to come before any drawing, which the untouched zero bytes prove.
  EXPECT_TRUE(std::all_of(dst.plane[0].begin(), dst.plane[0].end(), [](uint8_t b) { return b == 0; }));
  // Top and bottom are equal, so there is no row to draw; an empty rect is a success, not an
  // error.
  const int32_t empty[4] = {0, 4, 16, 4};
  Frame ok(IMAGE_FORMAT_YUV422_YYUV, 16, 8);
  EXPECT_EQ(ImageStab3Accum_draw_Yuv422I(&ok.im, &ok.im, &m, empty, 0, 4), VNR_OK);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
