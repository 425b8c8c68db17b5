// The render lattice: vertex counts and positions, the step for small sizes, mapping, clamping and the
// render effects.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engines/moviestab/render/moviestab3_renderer_params.h"
#include "moviestab_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

struct Lattice {
  test::Env env;
  MovieStab3_RendererParams p;
  Lattice() { EXPECT_EQ(construct_MovieStab3_RendererParams(&p, env.get()), VNR_OK); }
  ~Lattice() {
    EXPECT_EQ(destruct_MovieStab3_RendererParams(&p), VNR_OK);
    EXPECT_TRUE(env.clean());
  }
  std::vector<int32_t> xs(int32_t row) const {
    return std::vector<int32_t>(p.latticeX + row * p.columns, p.latticeX + (row + 1) * p.columns);
  }
  std::vector<int32_t> ys() const {
    std::vector<int32_t> v;
    for (int32_t r = 0; r < p.rows; ++r) v.push_back(p.latticeY[r * p.columns]);
    return v;
  }
};

TEST(RendererParams, VerticalLatticeOf1280x720In8Divisions) {
  Lattice L;
  const Rect clamp{0, 0, 1280, 720};
  ASSERT_EQ(MovieStab3_RendererParams_initVertical(&L.p, &clamp, 1280, 720, 8), VNR_OK);
  EXPECT_EQ(L.p.columns, 2);
  EXPECT_EQ(L.p.rows, 10);
  EXPECT_EQ(L.ys(), (std::vector<int32_t>{0, 88, 176, 264, 352, 440, 528, 616, 704, 720}));
  for (int32_t r = 0; r < L.p.rows; ++r) EXPECT_EQ(L.xs(r), (std::vector<int32_t>{0, 1280}));
}

TEST(RendererParams, FullLatticeOf1000x1000In16Divisions) {
  Lattice L;
  const Rect clamp{0, 0, 1000, 1000};
  ASSERT_EQ(MovieStab3_RendererParams_init(&L.p, &clamp, 1000, 1000, 16), VNR_OK);
  EXPECT_EQ(L.p.columns, 19);
  EXPECT_EQ(L.p.rows, 19);
  const std::vector<int32_t> x = L.xs(7);
  EXPECT_EQ(x.back(), 1000);
  EXPECT_EQ(x[17], 952);
  EXPECT_EQ(x[1], 56);
  EXPECT_EQ(L.ys().back(), 1000);
  for (int32_t k = 0; k < L.p.columns * L.p.rows; ++k) {
    EXPECT_EQ(L.p.mappedX[k], double(L.p.latticeX[k]));
    EXPECT_EQ(L.p.mappedY[k], double(L.p.latticeY[k]));
  }
}

TEST(RendererParams, SmallSizesUseTheSmallestStep) {
  // min(40, 30) / 8 = 3, which rounds down to 0: the step is 8.
  Lattice L;
  const Rect clamp{0, 0, 40, 30};
  ASSERT_EQ(MovieStab3_RendererParams_init(&L.p, &clamp, 40, 30, 8), VNR_OK);
  EXPECT_EQ(L.xs(0), (std::vector<int32_t>{0, 8, 16, 24, 32, 40}));
  EXPECT_EQ(L.ys(), (std::vector<int32_t>{0, 8, 16, 24, 30}));
  ASSERT_EQ(MovieStab3_RendererParams_initVertical(&L.p, &clamp, 40, 0, 4), VNR_OK);
  EXPECT_EQ(L.p.rows, 1);  // a height below 1 leaves only the last pair
  EXPECT_EQ(L.xs(0), (std::vector<int32_t>{0, 40}));
  // No divisions: the four corners.
  ASSERT_EQ(MovieStab3_RendererParams_init(&L.p, &clamp, 40, 30, 0), VNR_OK);
  EXPECT_EQ(L.p.columns, 2);
  EXPECT_EQ(L.ys(), (std::vector<int32_t>{0, 30}));
  EXPECT_EQ(L.xs(1), (std::vector<int32_t>{0, 40}));
}

TEST(RendererParams, LaterInitWithMoreVerticesTakesLargerArrays) {
  Lattice L;
  const Rect small{0, 0, 64, 64}, big{0, 0, 1920, 1080};
  ASSERT_EQ(MovieStab3_RendererParams_initVertical(&L.p, &small, 64, 64, 8), VNR_OK);
  ASSERT_EQ(MovieStab3_RendererParams_init(&L.p, &big, 1920, 1080, 16), VNR_OK);
  EXPECT_EQ(L.p.columns * L.p.rows, 31 * 18);
  EXPECT_GE(L.p.capacity, 31 * 18);
  const Mvec8Real id = test::ident8();
  ASSERT_EQ(MovieStab3_RendererParams_calc(&L.p, &id), VNR_OK);
  EXPECT_EQ(L.p.mappedX[31 * 18 - 1], 1920.0);
}

TEST(RendererParams, CalcMapsThroughTheHomographyAndClamps) {
  Lattice L;
  const Rect clamp{0, 0, 320, 240};
  ASSERT_EQ(MovieStab3_RendererParams_init(&L.p, &clamp, 320, 240, 4), VNR_OK);
  EXPECT_EQ(L.p.phase, 0);
  const Mvec8Real id = test::ident8();
  ASSERT_EQ(MovieStab3_RendererParams_calc(&L.p, &id), VNR_OK);
  EXPECT_EQ(L.p.phase, 1);
  const int32_t n = L.p.columns * L.p.rows;
  for (int32_t k = 0; k < n; ++k) {
    EXPECT_EQ(L.p.mappedX[k], L.p.latticeX[k]);
    EXPECT_EQ(L.p.mappedY[k], L.p.latticeY[k]);
  }
  const Mvec8Real s = test::shift8(-7.25, 10.5);
  ASSERT_EQ(MovieStab3_RendererParams_calc(&L.p, &s), VNR_OK);
  for (int32_t k = 0; k < n; ++k) {
    const double ex = L.p.latticeX[k] - 7.25, ey = L.p.latticeY[k] + 10.5;
    EXPECT_EQ(L.p.mappedX[k], ex < 0 ? 0.0 : ex);
    EXPECT_EQ(L.p.mappedY[k], ey > 240 ? 240.0 : ey);
  }
  // initVertical keeps the phase, init resets it.
  ASSERT_EQ(MovieStab3_RendererParams_initVertical(&L.p, &clamp, 320, 240, 4), VNR_OK);
  EXPECT_EQ(L.p.phase, 2);
  ASSERT_EQ(MovieStab3_RendererParams_init(&L.p, &clamp, 320, 240, 4), VNR_OK);
  EXPECT_EQ(L.p.phase, 0);
  EXPECT_EQ(MovieStab3_RendererParams_calc(&L.p, nullptr), VNR_ERROR_PARAM);
}

TEST(RendererParams, EffectsKeepTheirFixedPoints) {
  Lattice L;
  const Rect clamp{-1000, -1000, 1000, 1000};
  ASSERT_EQ(MovieStab3_RendererParams_init(&L.p, &clamp, 320, 240, 8), VNR_OK);
  const Mvec8Real id = test::ident8();
  const int32_t n = L.p.columns * L.p.rows;
  for (int32_t e : {1, 2, 3}) {
    ASSERT_EQ(MovieStab3_RendererParams_setEffect(&L.p, e), VNR_OK);
    ASSERT_EQ(MovieStab3_RendererParams_calc(&L.p, &id), VNR_OK);
    for (int32_t k = 0; k < n; ++k) {
      const double x = L.p.mappedX[k], y = L.p.mappedY[k];
      EXPECT_TRUE(x >= 0.0 && x <= 320.0 && y >= 0.0 && y <= 240.0) << "effect " << e << " vertex " << k;
    }
  }
  // The tangent effect maps the edges onto themselves and the centre to itself.
  ASSERT_EQ(MovieStab3_RendererParams_setEffect(&L.p, 3), VNR_OK);
  ASSERT_EQ(MovieStab3_RendererParams_calc(&L.p, &id), VNR_OK);
  EXPECT_NEAR(L.p.mappedX[0], 0.0, 1e-9);
  EXPECT_NEAR(L.p.mappedX[L.p.columns - 1], 320.0, 1e-9);
  EXPECT_NEAR(L.p.mappedY[n - 1], 240.0, 1e-9);
  // The lens magnifies toward the centre: a vertex inside the radius moves inward by the factor f.
  ASSERT_EQ(MovieStab3_RendererParams_setEffect(&L.p, 1), VNR_OK);
  ASSERT_EQ(MovieStab3_RendererParams_calc(&L.p, &id), VNR_OK);
  for (int32_t k = 0; k < n; ++k) {
    const double dx = L.p.latticeX[k] - 160.0, dy = L.p.latticeY[k] - 120.0, d2 = dx * dx + dy * dy;
    const double f = d2 < 120.0 * 120.0 ? 2.0 * 14400.0 / (d2 + 14400.0) : 1.0;
    EXPECT_NEAR(L.p.mappedX[k], dx / f + 160.0, 1e-9);
  }
  EXPECT_EQ(MovieStab3_RendererParams_setEffect(&L.p, 4), VNR_ERROR_PARAM);
  ASSERT_EQ(MovieStab3_RendererParams_setEffect(&L.p, 0), VNR_OK);
  ASSERT_EQ(MovieStab3_RendererParams_calc(&L.p, &id), VNR_OK);
  EXPECT_EQ(L.p.mappedX[1], double(L.p.latticeX[1]));
}

TEST(RendererParams, ArgumentChecks) {
  test::Env env;
  MovieStab3_RendererParams p;
  EXPECT_EQ(construct_MovieStab3_RendererParams(&p, nullptr), VNR_ERROR_PARAM);
  ASSERT_EQ(construct_MovieStab3_RendererParams(&p, env.get()), VNR_OK);
  const Rect clamp{0, 0, 10, 10};
  EXPECT_EQ(MovieStab3_RendererParams_init(&p, nullptr, 10, 10, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_RendererParams_init(&p, &clamp, -2, 10, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_RendererParams_init(&p, &clamp, 10, 10, -1), VNR_ERROR_PARAM);
  const Mvec8Real id = test::ident8();
  EXPECT_EQ(MovieStab3_RendererParams_calc(&p, &id), VNR_ERROR_STATE);  // no lattice yet
  // Too many vertices for the heap: refused, nothing changes.
  EXPECT_EQ(MovieStab3_RendererParams_init(&p, &clamp, 1 << 20, 1 << 20, 1 << 17), VNR_ERROR_MALLOC);
  EXPECT_EQ(p.mappedX, nullptr);
  EXPECT_EQ(destruct_MovieStab3_RendererParams(&p), VNR_OK);
  EXPECT_TRUE(env.clean());
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
