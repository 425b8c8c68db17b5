// YUV warp of the HDR merge build: identity and translations of every layout against the bilinear rule
// recomputed in the test, in place and out of place; band plans; strips; the run forms; reads that stay
// inside the planes for clamping, mirrored and rotated transforms; the driver's checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "hdrutil/hdrutil_mvec.h"
#include "hdrutil/hdrutil_warp.h"
#include "tests/hdrutil/hdrutil_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using hdrutil_test::PlaneBuffer;

const int32_t kFormats[] = {15, 16, 19, 20, 24, 27, 25, 26, 28};

bool packed(int32_t f) {
  return f == 15 || f == 16 || f == 19 || f == 20;
}
bool is420(int32_t f) {
  return f == 25 || f == 26 || f == 28;
}
int planes_of(int32_t f) {
  return packed(f) ? 1 : f == 25 ? 3 : 2;
}

// A YUV image over exactly sized planes (rows of the bytes the layout needs, plus `extra`).
struct Yuv {
  PlaneBuffer p[3];
  Image im{};
  Yuv(int32_t w, int32_t h, int32_t f, int32_t extra = 0) {
    const int32_t pairs = (w + 1) / 2, crow = is420(f) ? (h + 1) / 2 : h;
    im.width = w, im.height = h, im.format = f, im.external = 1;
    if (packed(f)) {
      p[0].allocate(4 * pairs + extra, h);
    } else {
      p[0].allocate(w + extra, h);
      if (f == 25) {
        p[1].allocate(pairs + extra, crow);
        p[2].allocate(pairs + extra, crow);
      } else {
        p[1].allocate(2 * pairs + extra, crow);
      }
    }
    im.dat0 = p[0].data(), im.pitch0 = p[0].pitch;
    if (planes_of(f) >= 2) im.dat1 = p[1].data(), im.pitch1 = p[1].pitch;
    if (planes_of(f) == 3) im.dat2 = p[2].data(), im.pitch2 = p[2].pitch;
  }
  void randomise(uint32_t seed) {
    for (int q = 0; q < planes_of(im.format); ++q)
      hdrutil_test::fill_random(p[q].data(), p[q].size, seed + q);
  }
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    for (int q = 0; q < planes_of(im.format); ++q)
      out.insert(out.end(), p[q].bytes.get(), p[q].bytes.get() + p[q].size);
    return out;
  }
  void copy_from(const Yuv& o) {
    for (int q = 0; q < planes_of(im.format); ++q)
      std::memcpy(p[q].data(), o.p[q].bytes.get(), size_t(p[q].size));
  }
  // Sample access by meaning: luma (r, c), chroma component q at chroma row r, chroma column c.
  uint8_t& L(int32_t r, int32_t c) const {
    uint8_t* row = p[0].bytes.get() + int64_t(r) * p[0].pitch;
    const int32_t f = im.format;
    return f == 15 || f == 16 ? row[2 * c] : f == 19 || f == 20 ? row[2 * c + 1] : row[c];
  }
  uint8_t& C(int q, int32_t r, int32_t c) const {
    const int32_t f = im.format;
    if (f == 15 || f == 16) return p[0].bytes.get()[int64_t(r) * p[0].pitch + 4 * c + 1 + 2 * q];
    if (f == 19 || f == 20) return p[0].bytes.get()[int64_t(r) * p[0].pitch + 4 * c + 2 * q];
    if (f == 25) return p[1 + q].bytes.get()[int64_t(r) * p[1 + q].pitch + c];
    return p[1].bytes.get()[int64_t(r) * p[1].pitch + 2 * c + q];
  }
};

// The warp of a transform whose positions are exact at every pixel (identity, translations), from the
// block rule: each 2 x 2 block at (X, Y) = its pixel's Q15 position less the centre offset; integer
// part clamped to the sampling range, fractions of the unclamped position, neighbours one past the image
// taken from the last column or row.
void expected_translation(const Yuv& s, Yuv& d, int32_t dx, int32_t dy) {
  const int32_t w = s.im.width, h = s.im.height, cw = (w + 1) / 2, ch = is420(s.im.format) ? (h + 1) / 2 : h;
  auto cl = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; };
  for (int32_t v = 0; v < h; v += 2) {
    for (int32_t u = 0; u < w; u += 2) {
      const int32_t X = u * 32768 + dx, Y = v * 32768 + dy;
      const int32_t ix = cl(X >> 15, 0, w - 2), iy = cl(Y >> 15, 0, h - 2);
      const int32_t fx = (X >> 11) & 15, fy = (Y >> 11) & 15, fxc = (X >> 12) & 15, fyc = (Y >> 12) & 15;
      for (int r = 0; r < 2 && v + r < h; ++r) {
        for (int c = 0; c < 2 && u + c < w; ++c) {
          const int32_t a = iy + r, b = std::min(iy + r + 1, h - 1), e = ix + c,
                        g = std::min(ix + c + 1, w - 1);
          d.L(v + r, u + c) = uint8_t(((16 - fx) * (16 - fy) * s.L(a, e) + fx * (16 - fy) * s.L(a, g) +
                                       (16 - fx) * fy * s.L(b, e) + fx * fy * s.L(b, g) + 128) >>
                                      8);
        }
      }
      const int32_t cx = ix >> 1, cx1 = std::min(cx + 1, cw - 1);
      for (int q = 0; q < 2; ++q) {
        if (is420(s.im.format)) {
          const int32_t cy = iy >> 1, cy1 = std::min(cy + 1, ch - 1);
          d.C(q, v / 2, u / 2) =
              uint8_t(((16 - fxc) * (16 - fyc) * s.C(q, cy, cx) + fxc * (16 - fyc) * s.C(q, cy, cx1) +
                       (16 - fxc) * fyc * s.C(q, cy1, cx) + fxc * fyc * s.C(q, cy1, cx1) + 128) >>
                      8);
        } else {
          for (int r = 0; r < 2 && v + r < h; ++r) {
            const int32_t a = iy + r, b = std::min(iy + r + 1, h - 1);
            d.C(q, v + r, u / 2) =
                uint8_t(((16 - fxc) * (16 - fy) * s.C(q, a, cx) + fxc * (16 - fy) * s.C(q, a, cx1) +
                         (16 - fxc) * fy * s.C(q, b, cx) + fxc * fy * s.C(q, b, cx1) + 128) >>
                        8);
          }
        }
      }
    }
  }
}

struct Shift {
  int32_t dx, dy;  // Q15 pixels: source = destination + (dx, dy)
};
void shift_fn(const void* c, int32_t* ox, int32_t* oy, int32_t x, int32_t y) {
  const Shift* s = static_cast<const Shift*>(c);
  *ox = x * 16384 + s->dx;
  *oy = y * 16384 + s->dy;
}

class Warp : public testing::Test {
 protected:
  void SetUp() override { env.mark(); }
  void TearDown() override { EXPECT_TRUE(env.clean()); }
  ErrorCode warp(Image* d, const Image* s, const Shift& sh, int32_t grid = 6,
                 ParallelExecutor* ex = nullptr) {
    return HDRUtil_transformImage(ex, d, s, shift_fn, &sh, grid, env.get());
  }
  hdrutil_test::Env env;
};

TEST_F(Warp, IdentityReproducesEvenImagesInPlaceAndOutOfPlace) {
  hdrutil_test::Executor ex(env.get(), 3);
  env.mark();
  HDRUtilMvec id{};
  ASSERT_EQ(HDRUtilMvec6F32_setIdentity(&id), VNR_OK);
  for (int32_t f : kFormats) {
    for (auto [w, h] : {std::pair{64, 48}, {134, 120}, {38, 14}}) {
      Yuv src(w, h, f, 2), dst(w, h, f);
      src.randomise(uint32_t(f * w));
      const std::vector<uint8_t> before = src.bytes();
      ASSERT_EQ(HDRUtil_transformImageByMvec(ex.get(), &dst.im, &src.im, &id, 6, env.get()), VNR_OK);
      // Compare by meaning (the source rows have padding).
      for (int32_t r = 0; r < h; ++r) {
        for (int32_t c = 0; c < w; ++c) ASSERT_EQ(dst.L(r, c), src.L(r, c)) << f << " " << r << "," << c;
      }
      // In place, the same record and another record on the same planes.
      Image alias = src.im;
      ASSERT_EQ(HDRUtil_transformImageByMvec(ex.get(), &src.im, &src.im, &id, 6, env.get()), VNR_OK);
      ASSERT_EQ(HDRUtilMvec8Real_setIdentity(&id), VNR_OK);
      ASSERT_EQ(HDRUtil_transformImageByMvec(nullptr, &alias, &src.im, &id, 4, env.get()), VNR_OK);
      EXPECT_EQ(src.bytes(), before) << f;
      ASSERT_EQ(HDRUtilMvec6F32_setIdentity(&id), VNR_OK);
    }
  }
}

TEST_F(Warp, TranslationsFollowTheBilinearBlockRuleEdgesIncluded) {
  const Shift shifts[] = {
      {3 * 32768, -2 * 32768}, {16384, 0}, {-8192, 0}, {42000, -23000}, {-5 * 32768 - 7000, 9 * 32768 + 100}};
  for (int32_t f : kFormats) {
    for (auto [w, h] : {std::pair{64, 40}, {37, 29}, {130, 6}}) {
      for (const Shift& sh : shifts) {
        for (int32_t grid : {4, 6}) {
          Yuv src(w, h, f, 3), dst(w, h, f), want(w, h, f);
          src.randomise(uint32_t(w + f));
          std::memset(dst.p[0].data(), 0, size_t(dst.p[0].size));
          want.copy_from(dst);
          for (int q = 1; q < planes_of(f); ++q) {
            std::memset(dst.p[q].data(), 0, size_t(dst.p[q].size));
            std::memset(want.p[q].data(), 0, size_t(want.p[q].size));
          }
          ASSERT_EQ(warp(&dst.im, &src.im, sh, grid), VNR_OK);
          expected_translation(src, want, sh.dx, sh.dy);
          ASSERT_EQ(dst.bytes(), want.bytes()) << "format " << f << " " << w << "x" << h << " shift " << sh.dx
                                               << "," << sh.dy << " grid " << grid;
        }
      }
    }
  }
  // Three shifts read pixel by pixel on the luma of one layout: a whole-pixel shift whose edges repeat
  // the first two rows and the last two columns, half a pixel, and minus a quarter of a pixel.
  Yuv src(64, 40, 26), dst(64, 40, 26);
  src.randomise(5);
  ASSERT_EQ(warp(&dst.im, &src.im, {3 * 32768, -2 * 32768}), VNR_OK);
  for (int32_t r = 0; r < 4; ++r) EXPECT_EQ(dst.L(r, 10), src.L(r % 2, 13)) << r;  // rows 0, 1, 0, 1
  EXPECT_EQ(dst.L(20, 60), src.L(18, 62));  // a position past w - 2 repeats columns w - 2, w - 1
  EXPECT_EQ(dst.L(20, 61), src.L(18, 63));
  ASSERT_EQ(warp(&dst.im, &src.im, {16384, 0}), VNR_OK);
  EXPECT_EQ(dst.L(7, 9), (src.L(7, 9) + src.L(7, 10) + 1) >> 1);
  ASSERT_EQ(warp(&dst.im, &src.im, {-8192, 0}), VNR_OK);
  EXPECT_EQ(dst.L(3, 0), (4 * src.L(3, 0) + 12 * src.L(3, 1) + 8) >> 4);  // as if at 0.75
  EXPECT_EQ(dst.L(3, 1), (4 * src.L(3, 1) + 12 * src.L(3, 2) + 8) >> 4);  // as if at 1.75
  EXPECT_EQ(dst.L(3, 2), (4 * src.L(3, 1) + 12 * src.L(3, 2) + 8) >> 4);  // ordinary from column 2 (1.75)
}

// A small rotation and scale about the centre, as a Q15 affine record.
HDRUtilMvec rotation(int32_t w, int32_t h, double angle, double scale) {
  HDRUtilMvec r{};
  const int32_t a = int32_t(std::lround(std::cos(angle) * scale * 32768)),
                b = int32_t(std::lround(std::sin(angle) * scale * 32768));
  HDRUtilMvec6F32_setIdentity(&r);
  HDRUtilMvec6F32_translate(&r, -(w << 14), -(h << 14));
  HDRUtilMvec rot{};
  HDRUtilMvec6F32_set(&rot, a, -b, 0, b, a, 0);
  HDRUtilMvec_mul(&r, &rot, &r);
  HDRUtilMvec6F32_translate(&r, w << 14, h << 14);
  return r;
}

TEST_F(Warp, OutOfPlaceResultDoesNotDependOnTheWorkerCount) {
  for (int32_t f : {20, 24, 25, 28}) {
    Yuv src(200, 150, f);
    src.randomise(11);
    const HDRUtilMvec r = rotation(200, 150, 0.05, 1.02);
    Yuv one(200, 150, f);
    ASSERT_EQ(HDRUtil_transformImageByMvec(nullptr, &one.im, &src.im, &r, 4, env.get()), VNR_OK);
    for (int32_t workers : {1, 2, 5}) {
      hdrutil_test::Executor ex(env.get(), workers);
      Yuv d(200, 150, f);
      ASSERT_EQ(HDRUtil_transformImageByMvec(ex.get(), &d.im, &src.im, &r, 4, env.get()), VNR_OK);
      EXPECT_EQ(d.bytes(), one.bytes()) << f << " " << workers;
    }
  }
}

TEST_F(Warp, BandPlansOfTheInPlaceWarp) {
  EXPECT_EQ(detail::hdrutil_warp_band_height(26, 1080, 4), 160);  // nb = 7, band image 640 rows
  EXPECT_EQ((1080 + 159) / 160, 7);
  EXPECT_EQ(detail::hdrutil_warp_band_height(16, 1080, 4), 120);  // nb = 9, band image 480 rows
  EXPECT_EQ(detail::hdrutil_warp_band_height(25, 200, 4), 24);
  EXPECT_EQ(detail::hdrutil_warp_band_height(25, 13, 1), 0);
  EXPECT_EQ(detail::hdrutil_warp_band_height(25, 14, 1), 2);
  EXPECT_EQ(detail::hdrutil_warp_band_height(24, 17, 1), 0);
  EXPECT_EQ(detail::hdrutil_warp_band_height(24, 18, 1), 2);
  EXPECT_EQ(detail::hdrutil_warp_band_height(26, 100, 8), 14);  // 2N * (X / 8N) is 0: 2 * (X / 8)
}

TEST_F(Warp, InPlaceEqualsOutOfPlaceForVerticalShiftsBelowTheBandHeight) {
  hdrutil_test::Executor ex(env.get(), 3);
  env.mark();
  for (int32_t f : {15, 19, 24, 25, 26}) {
    for (auto [w, h] : {std::pair{96, 240}, {40, 12}, {44, 16}, {50, 61}}) {
      const int32_t N = h > 99 ? 4 : 1;
      int32_t B = detail::hdrutil_warp_band_height(f, h, N);
      const int32_t limit = B == 0 ? h : B - 1;
      for (int32_t rows : {limit, -limit, limit / 2}) {
        const Shift sh{11000, rows * 32768 + 5000};
        Yuv src(w, h, f), out(w, h, f);
        src.randomise(uint32_t(h + rows));
        ASSERT_EQ(warp(&out.im, &src.im, sh, 3, ex.get()), VNR_OK);
        ASSERT_EQ(warp(&src.im, &src.im, sh, 3, ex.get()), VNR_OK);
        EXPECT_EQ(src.bytes(), out.bytes()) << f << " " << w << "x" << h << " rows " << rows << " B " << B;
      }
    }
  }
}

// A context for calling a kernel form directly.
struct Direct {
  HDRUtilWarpContext ctx;
  Direct(Image* d, const Image* s, HDRUtilPointTransform fn, const void* c, int32_t grid, Environment* env)
      : ctx{nullptr, d, s, fn, c, grid, env} {}
};

TEST_F(Warp, RunFormsEqualEachOtherAndTheBlocksInInsideCells) {
  for (int32_t f : {24, 27, 25, 26, 28}) {
    Yuv src(160, 96, f);
    src.randomise(uint32_t(f));
    // All cells inside: a slight zoom in with a rotation; then transforms with clamping cells.
    const HDRUtilMvec inside = rotation(160, 96, 0.02, 0.9);
    const HDRUtilMvec clamping = rotation(160, 96, 0.3, 1.3);
    const Shift exact{3 * 32768, 2 * 32768};
    struct T {
      HDRUtilPointTransform fn;
      const void* c;
      bool all_inside;
    } ts[] = {
        {inside.transform, &inside, true}, {shift_fn, &exact, false}, {clamping.transform, &clamping, false}};
    for (const T& t : ts) {
      for (int32_t grid : {3, 5, 6}) {
        Yuv a(160, 96, f), b(160, 96, f), c(160, 96, f), e(160, 96, f);
        Direct da(&a.im, &src.im, t.fn, t.c, grid, env.get()), db(&b.im, &src.im, t.fn, t.c, grid, env.get()),
            dc(&c.im, &src.im, t.fn, t.c, grid, env.get()), de(&e.im, &src.im, t.fn, t.c, grid, env.get());
        ASSERT_EQ(detail::hdrutil_warp_kernel_form(f, 2, &da.ctx, 0, 0, 96), VNR_OK);
        ASSERT_EQ(detail::hdrutil_warp_kernel_form(f, 1, &db.ctx, 0, 0, 96), VNR_OK);
        ASSERT_EQ(detail::hdrutil_warp_kernel_form(f, 0, &dc.ctx, 0, 0, 96), VNR_OK);
        ASSERT_EQ(detail::hdrutil_warp_kernel_form(f, 3, &de.ctx, 0, 0, 96), VNR_OK);
        EXPECT_EQ(a.bytes(), b.bytes()) << "vector and scalar runs, format " << f << " grid " << grid;
        // Runs over the last 16 columns of inside cell rows give the bytes of the blocks they replace.
        EXPECT_EQ(a.bytes(), e.bytes())
            << "runs with and without the last 16 columns, format " << f << " grid " << grid;
        if (t.all_inside) {
          EXPECT_EQ(a.bytes(), c.bytes()) << "runs and blocks, format " << f << " grid " << grid;
        }
      }
    }
    // The installed kernel is the vector form.
    Yuv a(160, 96, f), b(160, 96, f);
    Direct da(&b.im, &src.im, inside.transform, &inside, 6, env.get());
    ASSERT_EQ(HDRUtil_transformImageByMvec(nullptr, &a.im, &src.im, &inside, 6, env.get()), VNR_OK);
    ASSERT_EQ(detail::hdrutil_warp_kernel_form(f, 2, &da.ctx, 0, 0, 96), VNR_OK);
    EXPECT_EQ(a.bytes(), b.bytes());
  }
}

// Source = (a x + b y + c, d x + e y + f) in pixels, from the centres' half-pixel units.
struct Affine {
  double a, b, c, d, e, f;
};
void affine_fn(const void* p, int32_t* ox, int32_t* oy, int32_t x, int32_t y) {
  const Affine* t = static_cast<const Affine*>(p);
  *ox = int32_t(std::lround((t->a * x + t->b * y) * 16384 + t->c * 32768));
  *oy = int32_t(std::lround((t->d * x + t->e * y) * 16384 + t->f * 32768));
}

// Slight shears and scales whose top or left cells clamp their first blocks while a run's position
// checks still pass in the last 16 columns of a cell row: a run there would sample other columns than
// the blocks, so only inside cells take it.
TEST_F(Warp, OnlyInsideCellsRunOverTheLastColumnsOfACellRow) {
  const Affine ts[] = {{1.005594, 0.043003, -0.266090, 0.005596, 0.978192, 1.434924},
                       {1.008661, 0.080846, -0.807387, -0.031748, 0.945558, 0.410057},
                       {1.050516, 0.097739, -1.812319, -0.018182, 0.790223, 0.270078}};
  for (int32_t f : {24, 27, 25, 26, 28}) {
    Yuv src(96, 40, f);
    src.randomise(uint32_t(3 + f));
    for (const Affine& t : ts) {
      for (int32_t grid : {4, 5}) {
        Yuv a(96, 40, f), b(96, 40, f), e(96, 40, f);
        Direct da(&a.im, &src.im, affine_fn, &t, grid, env.get());
        Direct db(&b.im, &src.im, affine_fn, &t, grid, env.get());
        Direct de(&e.im, &src.im, affine_fn, &t, grid, env.get());
        ASSERT_EQ(detail::hdrutil_warp_kernel_form(f, 2, &da.ctx, 0, 0, 40), VNR_OK);
        ASSERT_EQ(detail::hdrutil_warp_kernel_form(f, 1, &db.ctx, 0, 0, 40), VNR_OK);
        ASSERT_EQ(detail::hdrutil_warp_kernel_form(f, 3, &de.ctx, 0, 0, 40), VNR_OK);
        EXPECT_EQ(a.bytes(), b.bytes()) << "format " << f << " grid " << grid;
        EXPECT_EQ(a.bytes(), e.bytes()) << "format " << f << " grid " << grid;
      }
    }
  }
}

void mirror_fn(const void* c, int32_t* ox, int32_t* oy, int32_t x, int32_t y) {
  const int32_t w = *static_cast<const int32_t*>(c);
  *ox = (2 * w - x) * 16384;  // column c from column w - 1 - c
  *oy = y * 16384;
}
void wild_fn(const void*, int32_t* ox, int32_t* oy, int32_t x, int32_t y) {
  *ox = int32_t(uint32_t(x) * 2654435761u);
  *oy = int32_t(uint32_t(y) * 40503u + uint32_t(x) * 977u);
}

TEST_F(Warp, ReadsStayInsideThePlanesForEveryTransform) {
  for (int32_t f : kFormats) {
    for (auto [w, h] : {std::pair{37, 29}, {2, 2}, {3, 5}, {130, 101}, {18, 64}}) {
      Yuv src(w, h, f), dst(w, h, f);
      src.randomise(7);
      HDRUtilMvec p{};
      HDRUtilMvec8Real_set(&p, 0.9, 0.2, 3, -0.1, 1.1, -2, 0.002, -0.001, 1);
      const HDRUtilMvec rot90 = rotation(w, h, 1.5707963, 1.0), rot30 = rotation(w, h, 0.52, 0.8);
      const HDRUtilMvec zoom = rotation(w, h, 0, 3.0), shrink = rotation(w, h, 0.1, 0.2);
      for (int32_t grid : {1, 2, 4, 6, 15}) {
        ASSERT_EQ(HDRUtil_transformImage(nullptr, &dst.im, &src.im, mirror_fn, &w, grid, env.get()), VNR_OK);
        ASSERT_EQ(HDRUtil_transformImage(nullptr, &dst.im, &src.im, wild_fn, nullptr, grid, env.get()),
                  VNR_OK);
        for (const HDRUtilMvec* r : {(const HDRUtilMvec*)&p, &rot90, &rot30, &zoom, &shrink}) {
          ASSERT_EQ(HDRUtil_transformImageByMvec(nullptr, &dst.im, &src.im, r, grid, env.get()), VNR_OK);
          ASSERT_EQ(HDRUtil_transformImageByMvec(nullptr, &src.im, &src.im, r, grid, env.get()), VNR_OK);
        }
      }
    }
  }
  // The mirror itself: block column c from column w - 1 - c (its second pixel samples one further to the
  // right, as every block does; column 0 maps to w - 1, past the sampling range, and is clamped).
  Yuv src(40, 8, 56 - 31), dst(40, 8, 25);
  src.randomise(9);
  int32_t w = 40;
  ASSERT_EQ(HDRUtil_transformImage(nullptr, &dst.im, &src.im, mirror_fn, &w, 3, env.get()), VNR_OK);
  for (int32_t c = 2; c < 40; c += 2) EXPECT_EQ(dst.L(3, c), src.L(3, 39 - c)) << c;
  EXPECT_EQ(dst.L(3, 0), src.L(3, 38));
}

TEST_F(Warp, ProjectivePositionsAreExactAtTheGridPoints) {
  HDRUtilMvec p{};
  ASSERT_EQ(HDRUtilMvec8Real_set(&p, 0.97, 0.03, 2.5, -0.02, 1.01, -1.5, 1e-4, -5e-5, 1), VNR_OK);
  for (int32_t f : kFormats) {
    Yuv src(96, 64, f), dst(96, 64, f);
    src.randomise(uint32_t(f) + 3);
    for (int32_t grid : {3, 4}) {
      ASSERT_EQ(HDRUtil_transformImageByMvec(nullptr, &dst.im, &src.im, &p, grid, env.get()), VNR_OK);
      const int32_t g = 1 << grid;
      for (int32_t v = 0; v < 64; v += g) {
        for (int32_t u = 0; u < 96; u += g) {
          int32_t X, Y;
          ASSERT_EQ(HDRUtilMvec_transform(&p, &X, &Y, 2 * u + 1, 2 * v + 1), VNR_OK);
          X -= 16384, Y -= 16384;
          const int32_t ix = std::min(std::max(X >> 15, 0), 94), iy = std::min(std::max(Y >> 15, 0), 62);
          const int32_t fx = (X >> 11) & 15, fy = (Y >> 11) & 15;
          const int32_t want = ((16 - fx) * (16 - fy) * src.L(iy, ix) + fx * (16 - fy) * src.L(iy, ix + 1) +
                                (16 - fx) * fy * src.L(iy + 1, ix) + fx * fy * src.L(iy + 1, ix + 1) + 128) >>
                               8;
          EXPECT_EQ(dst.L(v, u), want) << f << " grid " << grid << " at " << u << "," << v;
        }
      }
    }
  }
}

TEST_F(Warp, GridIsEvaluatedOncePerPointAndRow) {
  static std::atomic<int> calls;
  calls = 0;
  auto counting = [](const void*, int32_t* ox, int32_t* oy, int32_t x, int32_t y) {
    calls.fetch_add(1);
    *ox = x * 16384, *oy = y * 16384;
  };
  Yuv src(1920, 64, 26), dst(1920, 64, 26);
  ASSERT_EQ(HDRUtil_transformImage(nullptr, &dst.im, &src.im, counting, nullptr, 6, env.get()), VNR_OK);
  EXPECT_EQ(calls.load(), 2 * 31);  // point rows 0 and 64, 31 points each
}

TEST_F(Warp, DriverChecksInTheirOrder) {
  Yuv a(32, 16, 26), b(32, 16, 26), c(34, 16, 26), d(32, 18, 26), p(32, 16, 25);
  const Shift sh{0, 0};
  EXPECT_EQ(warp(nullptr, &a.im, sh), VNR_ERROR_PARAM);
  EXPECT_EQ(warp(&a.im, nullptr, sh), VNR_ERROR_PARAM);
  EXPECT_EQ(warp(&c.im, &a.im, sh), VNR_ERROR_PARAM);
  EXPECT_EQ(warp(&d.im, &a.im, sh), VNR_ERROR_PARAM);
  EXPECT_EQ(warp(&p.im, &a.im, sh), VNR_ERROR_PARAM);
  Image nochroma = a.im;
  nochroma.dat1 = nullptr;
  EXPECT_EQ(warp(&nochroma, &b.im, sh), VNR_ERROR_PARAM);
  EXPECT_EQ(warp(&b.im, &nochroma, sh), VNR_ERROR_PARAM);
  // Formats this build sizes but cannot warp, and one it does not size.
  for (int32_t f : {17, 18, 21, 22, 23, 36, 37, 38, 39, 56, 57}) {
    Image x = p.im, y = p.im;
    x.format = y.format = f;
    EXPECT_EQ(warp(&x, &y, sh), VNR_ERROR_UNSUPPORTED) << f;
  }
  Image rgb = a.im, rgb2 = b.im;
  rgb.format = rgb2.format = IMAGE_FORMAT_RGB888;
  EXPECT_EQ(warp(&rgb, &rgb2, sh), VNR_ERROR_PARAM);
  // Sizes without a sampling range, grid exponents outside 1..15, rows too short.
  Yuv one(1, 16, 26), one2(1, 16, 26), low(32, 1, 24), low2(32, 1, 24);
  EXPECT_EQ(warp(&one.im, &one2.im, sh), VNR_ERROR_PARAM);
  EXPECT_EQ(warp(&low.im, &low2.im, sh), VNR_ERROR_PARAM);
  EXPECT_EQ(warp(&a.im, &b.im, sh, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(warp(&a.im, &b.im, sh, 16), VNR_ERROR_PARAM);
  Image shortrows = b.im;
  shortrows.pitch1 = 30;
  EXPECT_EQ(warp(&a.im, &shortrows, sh), VNR_ERROR_PARAM);
  // The record form.
  HDRUtilMvec none{};
  EXPECT_EQ(HDRUtil_transformImageByMvec(nullptr, &a.im, &b.im, nullptr, 6, env.get()), VNR_ERROR_PARAM);
  EXPECT_EQ(HDRUtil_transformImageByMvec(nullptr, &a.im, &b.im, &none, 6, env.get()), VNR_ERROR_STATE);
  // No memory for the context or the point store.
  hdrutil_test::Env tiny(200);
  Yuv wa(1920, 2, 26), wb(1920, 2, 26);
  EXPECT_EQ(HDRUtil_transformImage(nullptr, &wa.im, &wb.im, shift_fn, &sh, 6, tiny.get()), VNR_ERROR_MALLOC);
  EXPECT_TRUE(tiny.clean());
}

TEST(WarpValidity, PlanesByLayoutAndSizedFormatsOnly) {
  uint8_t px[16] = {};
  struct Case {
    int32_t format;
    bool p0, p1, p2;
    int32_t want;
  } cases[] = {
      {26, true, false, false, 0}, {26, true, true, false, 1},  {25, true, true, false, 0},
      {25, true, true, true, 1},   {23, true, true, true, 1},   {20, true, false, false, 1},
      {20, false, true, true, 0},  {56, true, false, false, 1}, {36, true, false, false, 1},
      {29, true, true, true, 0},   {1, true, true, true, 0},    {35, true, true, true, 0},
  };
  for (const Case& c : cases) {
    Image im{};
    im.format = c.format;
    im.dat0 = c.p0 ? px : nullptr, im.dat1 = c.p1 ? px : nullptr, im.dat2 = c.p2 ? px : nullptr;
    EXPECT_EQ(HDRUtil_isValidImage(&im), c.want) << c.format;
  }
  EXPECT_EQ(HDRUtil_isValidImage(nullptr), 0);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
