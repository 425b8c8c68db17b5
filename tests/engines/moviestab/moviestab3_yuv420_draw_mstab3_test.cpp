// The YUV 4:2:0 grid-warp kernels: exact copies through identity lattices, the half-pixel rounding, the
// row pairs, agreement of the NEON and scalar forms, and reads that stay inside the planes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engines/moviestab/render/moviestab3_renderer_params.h"
#include "engines/moviestab/render/moviestab3_yuv420_draw.h"
#include "moviestab_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using test::Frame;

constexpr int32_t kFormats[3] = {IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YUV420_SEMIPLANAR,
                                 IMAGE_FORMAT_YVU420_SEMIPLANAR};

using Kernel = int32_t (*)(void*);

Kernel kernel_for(int32_t format, bool neon) {
  if (format == IMAGE_FORMAT_YUV420_PLANAR) {
    return neon ? MovieStab3_Yuv420Planar_draw : MovieStab3_Yuv420Planar_drawScalar;
  }
  return neon ? MovieStab3_Yuv420Semiplanar_draw : MovieStab3_Yuv420Semiplanar_drawScalar;
}

struct Lattice {
  test::Env env;
  MovieStab3_RendererParams p;
  Lattice(int32_t w, int32_t h, int32_t divisions, bool vertical, Rect clamp) {
    EXPECT_EQ(construct_MovieStab3_RendererParams(&p, env.get()), VNR_OK);
    if (vertical) {
      EXPECT_EQ(MovieStab3_RendererParams_initVertical(&p, &clamp, w, h, divisions), VNR_OK);
    } else {
      EXPECT_EQ(MovieStab3_RendererParams_init(&p, &clamp, w, h, divisions), VNR_OK);
    }
  }
  ~Lattice() { destruct_MovieStab3_RendererParams(&p); }
  int32_t count() const { return p.columns * p.rows; }
};

int32_t run(Kernel k, Frame& out, Frame& src, const MovieStab3_RendererParams& p) {
  MovieStab3_RenderTask t{&out.image, &out.image, &src.image, &p, 0, 1 << 20};
  return k(&t);
}

TEST(Yuv420Draw, IdentityLatticeCopiesEveryLayoutExactly) {
  const struct {
    int32_t w, h, divisions;
    bool vertical;
  } cases[] = {
      {64, 48, 8, true}, {320, 240, 16, false}, {40, 30, 8, false}, {14, 6, 0, false}, {126, 90, 4, true}};
  for (const auto& c : cases) {
    for (int32_t f : kFormats) {
      for (bool neon : {false, true}) {
        Frame src(c.w, c.h, f), out(c.w, c.h, f);
        src.fill_random(uint32_t(c.w * 7 + f));
        Lattice L(c.w, c.h, c.divisions, c.vertical, Rect{0, 0, c.w, c.h});
        ASSERT_EQ(run(kernel_for(f, neon), out, src, L.p), VNR_OK);
        EXPECT_TRUE(out.same_pixels(src)) << c.w << "x" << c.h << " format " << f << " neon " << neon;
      }
    }
  }
}

TEST(Yuv420Draw, PitchedPlanesAreAddressedByTheirPitch) {
  for (int32_t f : kFormats) {
    Frame src(96, 64, f, 20), out(96, 64, f, 12);
    src.fill_random(5);
    Lattice L(96, 64, 8, true, Rect{0, 0, 96, 64});
    ASSERT_EQ(run(kernel_for(f, true), out, src, L.p), VNR_OK);
    EXPECT_TRUE(out.same_pixels(src)) << f;
  }
}

TEST(Yuv420Draw, HalfPixelShiftGivesTheFloorOfTheAverage) {
  const int32_t w = 80, h = 48;
  for (int32_t f : kFormats) {
    for (bool neon : {false, true}) {
      Frame src(w, h, f), out(w, h, f);
      src.fill_random(11);
      Lattice L(w, h, 8, false, Rect{0, 0, w, h});
      for (int32_t k = 0; k < L.count(); ++k) L.p.mappedX[k] = L.p.latticeX[k] + 0.5;
      ASSERT_EQ(run(kernel_for(f, neon), out, src, L.p), VNR_OK);
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          // fx = 8: (p(0,0)·8 + p(1,0)·8)·16 >> 8; the last column's neighbour is the edge sample.
          const int32_t right = x + 1 < w ? x + 1 : x;
          const int32_t expect = (src.at(0, x, y) + src.at(0, right, y)) >> 1;
          ASSERT_EQ(out.at(0, x, y), expect) << x << "," << y << " format " << f << " neon " << neon;
        }
      }
      // Chroma comes from the nearest sample: unchanged by half a luma pixel.
      for (size_t k = 1; k < src.planes.size(); ++k) {
        for (int32_t y = 0; y < src.rows[k]; ++y) {
          for (int32_t x = 0; x < src.rowBytes[k]; ++x) ASSERT_EQ(out.at(int(k), x, y), src.at(int(k), x, y));
        }
      }
    }
  }
}

TEST(Yuv420Draw, SecondRowOfAPairIsOneSourceRowBelow) {
  // Vertical scale 2: output row y samples source row 2y, and row y + 1 source row 2y + 1, not 2y + 2.
  const int32_t w = 64, h = 32;
  for (int32_t f : kFormats) {
    for (bool neon : {false, true}) {
      Frame src(w, 2 * h, f), out(w, h, f);
      src.fill_random(13);
      Lattice L(w, h, 8, true, Rect{0, 0, w, 2 * h});
      for (int32_t k = 0; k < L.count(); ++k) L.p.mappedY[k] = 2.0 * L.p.latticeY[k];
      ASSERT_EQ(run(kernel_for(f, neon), out, src, L.p), VNR_OK);
      for (int32_t y = 0; y < h; y += 2) {
        for (int32_t x = 0; x < w; ++x) {
          ASSERT_EQ(out.at(0, x, y), src.at(0, x, 2 * y)) << x << "," << y;
          ASSERT_EQ(out.at(0, x, y + 1), src.at(0, x, 2 * y + 1)) << x << "," << y + 1;
        }
      }
    }
  }
}

// Random lattices: rotation, scale, translation and per-vertex jitter, every mapped position inside the
// source. The NEON form must give the scalar form's bytes.
void random_lattice(MovieStab3_RendererParams* p, std::mt19937* rng, int32_t sw, int32_t sh, bool mirror,
                    double maxAngle = 0.06) {
  std::uniform_real_distribution<double> ang(-maxAngle, maxAngle), sc(0.9, 1.12), sh_(-12.0, 12.0),
      jit(-1.5, 1.5);
  const double a = ang(*rng), s = sc(*rng), tx = sh_(*rng), ty = sh_(*rng);
  const double cx = p->width * 0.5, cy = p->height * 0.5;
  for (int32_t k = 0; k < p->columns * p->rows; ++k) {
    double x = p->latticeX[k] - cx, y = p->latticeY[k] - cy;
    if (mirror) x = -x;
    double mx = s * (std::cos(a) * x - std::sin(a) * y) + cx + tx + jit(*rng);
    double my = s * (std::sin(a) * x + std::cos(a) * y) + cy + ty + jit(*rng);
    p->mappedX[k] = std::fmin(std::fmax(mx, 0.0), double(sw));
    p->mappedY[k] = std::fmin(std::fmax(my, 0.0), double(sh));
  }
}

TEST(Yuv420Draw, NeonFormGivesTheScalarBytesOnRandomLattices) {
  // Small angles keep most eight-pixel blocks within one source row; the larger ones make many blocks
  // cross into the row above or below. Pads give row pitches above the width, skews plane addresses off
  // the allocator's alignment, odd widths a last pixel drawn alone.
  std::mt19937 rng(2024);
  const struct {
    int32_t w, h, divisions;
    bool vertical;
    int32_t pad, skew;
    double maxAngle;
  } sizes[] = {{320, 240, 8, true, 0, 0, 0.06},   {256, 144, 8, false, 0, 0, 0.06},
               {198, 120, 4, true, 0, 0, 0.06},   {64, 64, 16, false, 0, 0, 0.06},
               {250, 150, 8, false, 13, 3, 0.01}, {142, 98, 4, true, 6, 1, 0.2},
               {317, 61, 2, false, 0, 5, 0.12},   {1728, 32, 0, false, 3, 7, 0.03}};
  int blocks = 0;
  for (const auto& c : sizes) {
    for (int32_t f : kFormats) {
      for (int trial = 0; trial < 12; ++trial) {
        Frame src(c.w + 32, c.h + 24, f, c.pad, c.skew), a(c.w, c.h, f, c.pad, c.skew),
            b(c.w, c.h, f, c.pad / 2, c.skew + 1);
        src.fill_random(rng());
        Lattice L(c.w, c.h, c.divisions, c.vertical, Rect{0, 0, c.w + 32, c.h + 24});
        random_lattice(&L.p, &rng, c.w + 32, c.h + 24, trial == 11, c.maxAngle);
        ASSERT_EQ(run(kernel_for(f, false), a, src, L.p), VNR_OK);
        ASSERT_EQ(run(kernel_for(f, true), b, src, L.p), VNR_OK);
        ASSERT_TRUE(a.same_pixels(b)) << c.w << "x" << c.h << " format " << f << " trial " << trial;
        ++blocks;
      }
    }
  }
  EXPECT_EQ(blocks, 8 * 3 * 12);
}

// The per-pixel rule of the kernels, written out for one luma pixel.
int32_t luma_reference(Frame& src, int32_t U, int32_t V, int row) {
  const int32_t c = U >> 15, r = (V >> 15) + row, fx = (U >> 11) & 15, fy = (V >> 11) & 15;
  auto p = [&](int32_t x, int32_t y) {
    x = x < 0 ? 0 : x >= src.width ? src.width - 1 : x;
    y = y < 0 ? 0 : y >= src.height ? src.height - 1 : y;
    return int32_t(src.at(0, x, y));
  };
  return ((p(c, r) * (16 - fx) + p(c + 1, r) * fx) * (16 - fy) +
          (p(c, r + 1) * (16 - fx) + p(c + 1, r + 1) * fx) * fy) >>
         8;
}

TEST(Yuv420Draw, MirroredCellsAreDrawnPixelByPixel) {
  // A horizontal mirror (negative step) falls back to the per-pixel rule for every pixel.
  const int32_t w = 64, h = 16;
  for (bool neon : {false, true}) {
    Frame src(w, h, IMAGE_FORMAT_YUV420_SEMIPLANAR), out(w, h, IMAGE_FORMAT_YUV420_SEMIPLANAR);
    src.fill_random(17);
    Lattice L(w, h, 0, false, Rect{0, 0, w, h});
    for (int32_t k = 0; k < L.count(); ++k) L.p.mappedX[k] = double(w) - L.p.latticeX[k] * 0.75 - 3.3;
    ASSERT_EQ(run(kernel_for(IMAGE_FORMAT_YUV420_SEMIPLANAR, neon), out, src, L.p), VNR_OK);
    const int32_t U0 = int32_t((double(w) - 3.3) * 32768.0);
    const int32_t dU = int32_t((-0.75 * w) * 32768.0 / w);
    for (int32_t y = 0; y < h; y += 2) {
      int32_t U = U0;
      for (int32_t x = 0; x < w; ++x, U += dU) {
        ASSERT_EQ(out.at(0, x, y), luma_reference(src, U, y << 15, 0)) << x << "," << y;
        ASSERT_EQ(out.at(0, x, y + 1), luma_reference(src, U, y << 15, 1)) << x << "," << y;
      }
    }
  }
}

TEST(Yuv420Draw, PositionsAtAndBeyondTheEdgesStayInsideThePlanes) {
  // Corrections that reach and pass the frame edges, with the clamp set to the whole frame or wider:
  // the sanitizers see every plane as its own allocation.
  const int32_t w = 48, h = 32;
  const double shifts[][2] = {{0.0, 0.0}, {-10.0, -7.0}, {30.0, 20.0}, {47.9, 31.9}, {-200.0, 500.0}};
  for (int32_t f : kFormats) {
    for (bool neon : {false, true}) {
      for (const auto& s : shifts) {
        Frame src(w, h, f), out(w, h, f);
        src.fill_random(19);
        Lattice L(w, h, 8, false, Rect{-1000, -1000, 1000, 1000});
        const Mvec8Real m = test::shift8(s[0], s[1]);
        ASSERT_EQ(MovieStab3_RendererParams_calc(&L.p, &m), VNR_OK);
        ASSERT_EQ(run(kernel_for(f, neon), out, src, L.p), VNR_OK);
      }
      // An odd source size and a lattice larger than the output image.
      Frame src(47, 31, f), out(40, 24, f);
      src.fill_random(23);
      Lattice L(64, 48, 8, false, Rect{0, 0, 47, 31});
      const Mvec8Real m = test::shift8(3.0, 2.0);
      ASSERT_EQ(MovieStab3_RendererParams_calc(&L.p, &m), VNR_OK);
      ASSERT_EQ(run(kernel_for(f, neon), out, src, L.p), VNR_OK);
    }
  }
}

TEST(Yuv420Draw, SemiplanarKeepsTheChromaOrder) {
  Frame src(32, 16, IMAGE_FORMAT_YVU420_SEMIPLANAR), out(32, 16, IMAGE_FORMAT_YVU420_SEMIPLANAR);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 32; x += 2) {
      src.at(1, x, y) = 200;  // V first
      src.at(1, x + 1, y) = 50;
    }
  }
  Lattice L(32, 16, 8, false, Rect{0, 0, 32, 16});
  const Mvec8Real m = test::shift8(5.0, 2.0);
  ASSERT_EQ(MovieStab3_RendererParams_calc(&L.p, &m), VNR_OK);
  ASSERT_EQ(run(MovieStab3_Yuv420Semiplanar_draw, out, src, L.p), VNR_OK);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 32; x += 2) {
      ASSERT_EQ(out.at(1, x, y), 200);
      ASSERT_EQ(out.at(1, x + 1, y), 50);
    }
  }
}

TEST(Yuv420Draw, TasksWithoutImagesAreRefused) {
  Frame src(16, 16, IMAGE_FORMAT_YUV420_PLANAR), out(16, 16, IMAGE_FORMAT_YUV420_PLANAR);
  Lattice L(16, 16, 0, false, Rect{0, 0, 16, 16});
  MovieStab3_RenderTask t{&out.image, &out.image, nullptr, &L.p, 0, 1};
  EXPECT_EQ(MovieStab3_Yuv420Planar_draw(&t), int32_t(VNR_ERROR_PARAM));
  t.source = &src.image;
  t.lattice = nullptr;
  EXPECT_EQ(MovieStab3_Yuv420Planar_draw(&t), int32_t(VNR_ERROR_PARAM));
  out.image.dat2 = nullptr;
  t.lattice = &L.p;
  EXPECT_EQ(MovieStab3_Yuv420Planar_draw(&t), int32_t(VNR_ERROR_PARAM));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
