// Render and the block warp kernels of the super-resolution renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engines/superres/super_resolution_warp.h"

using namespace vnr::VNR_INSTANCE;

namespace {

// im refers to the storage of y and uv, so the vectors must keep their size while the image is in
// use; later assignments between them are made only at equal sizes.
struct Yuv {
  Yuv(int32_t w, int32_t h) : w(w), h(h), y(size_t(w) * h), uv(size_t(w) * h / 2) {
    construct_Image(&im, nullptr);
    uint8_t* planes[2] = {y.data(), uv.data()};
    EXPECT_EQ(Image_init(&im, w, h, planes, IMAGE_FORMAT_YUV420_SEMIPLANAR), VNR_OK);
  }
  void random(uint32_t seed) {
    std::mt19937 rng(seed);
    for (auto& v : y) v = uint8_t(rng());
    for (auto& v : uv) v = uint8_t(rng());
  }
  int32_t w, h;
  std::vector<uint8_t> y, uv;
  Image im;
};

// The bicubic table is set to parameters 0 and 1 for every test here, so a test that wants other
// weights has to change them after construction. Without workers, ex stays unconstructed and
// has_ex keeps the destructor away from it.
struct Renderer {
  explicit Renderer(int workers) {
    construct_SuperResolutionRenderer(&r, nullptr);
    EXPECT_EQ(SuperResolutionRenderer_init(&r), VNR_OK);
    SuperResolutionRenderer_setBicubicParam(&r, 0.0f, 1.0f);
    if (workers > 0) {
      construct_ParallelExecutor(&ex, nullptr);
      ex.settings.requestedWorkers = workers;
      EXPECT_EQ(ParallelExecutor_init(&ex, 16, 16), VNR_OK);
      r.executor = &ex;
      has_ex = true;
    }
  }
  // The renderer points to ex and so goes first.
  ~Renderer() {
    destruct_SuperResolutionRenderer(&r);
    if (has_ex) destruct_ParallelExecutor(&ex);
  }
  // Sets a row-major 3x3 mapping from an output pixel to its source position: x = a * X + tx, y =
  // d * Y + ty. With a = d = 0.5 and no shift, output (100, 40) reads source (50, 20), so values
  // below 1 enlarge.
  void motion(double a, double tx, double d, double ty) {
    Mvec8Real m;
    Mvec8Real_setIdentity(&m);
    m.m[0] = a;
    m.m[2] = tx;
    m.m[4] = d;
    m.m[5] = ty;
    SuperResolutionRenderer_setMotionVector(&r, &m, 0);
  }
  SuperResolutionRenderer r;
  ParallelExecutor ex;
  bool has_ex = false;
};

}  // namespace

TEST(RendererWarp, IdentityReproducesTheSourceWhereverItWrites) {
  // At whole-pixel positions the bicubic row is 0, 16384, 0, 0, so the choice of luma
  // interpolation must not alter a byte.
  for (int luma : {0, 1, 2}) {
    for (int workers : {0, 3}) {
      Renderer x(workers);
      SuperResolutionRenderer_setInterpolationType(&x.r, luma, 1);
      x.motion(1, 0, 1, 0);
      Yuv s(150, 100), t(150, 100);
      s.random(1);
      std::memset(t.y.data(), 0xA5, t.y.size());
      std::memset(t.uv.data(), 0xA5, t.uv.size());
      ASSERT_EQ(SuperResolutionRenderer_render(&x.r, &t.im, &s.im), VNR_OK);
      int written = 0;
      for (size_t i = 0; i < t.y.size(); ++i) {
        // Blocks near the border may be left out, so each byte must be either the source value or
        // the marker 0xA5; anything else is a wrong sample. A source byte that happens to be 0xA5
        // counts as written, which is harmless for the lower bound below.
        if (t.y[i] == s.y[i]) {
          ++written;
        } else {
          ASSERT_EQ(t.y[i], 0xA5) << "luma type " << luma << " at " << i % 150 << "," << i / 150;
        }
      }
      EXPECT_GT(written, int(t.y.size() * 95 / 100));
      int cw = 0;
      for (size_t i = 0; i < t.uv.size(); ++i) {
        if (t.uv[i] == s.uv[i]) {
          ++cw;
        } else {
          ASSERT_EQ(t.uv[i], 0xA5) << i;
        }
      }
      EXPECT_GT(cw, int(t.uv.size() * 9 / 10));
    }
  }
}

TEST(RendererWarp, UnmappableBlocksAndMirroredRowsAreNotWritten) {
  Renderer x(0);
  SuperResolutionRenderer_setInterpolationType(&x.r, 2, 1);
  Yuv s(80, 64), t(80, 64);
  s.random(2);
  std::memset(t.y.data(), 7, t.y.size());
  Mvec8Real m;
  Mvec8Real_setIdentity(&m);
  m.m[8] = 0.0;  // denominator 0 everywhere
  SuperResolutionRenderer_setMotionVector(&x.r, &m, 0);
  // Blocks that cannot be mapped are skipped, not reported: the call still returns VNR_OK.
  ASSERT_EQ(SuperResolutionRenderer_render(&x.r, &t.im, &s.im), VNR_OK);
  for (uint8_t v : t.y) ASSERT_EQ(v, 7);
  // x = 79 - X maps columns 0 to 79 back into the source, so the positions are in range and the
  // negative step alone keeps the rows from being written.
  x.motion(-1, 79, 1, 0);  // mirrored: the x step is negative
  ASSERT_EQ(SuperResolutionRenderer_render(&x.r, &t.im, &s.im), VNR_OK);
  for (uint8_t v : t.y) ASSERT_EQ(v, 7);
}

TEST(RendererWarp, PointMapRefusesItsLimits) {
  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int32_t out[2];
  // Points are in Q15, 32768 to a pixel; the extra 5 shows that the identity keeps the fraction
  // exactly.
  const int32_t p[2] = {3 * 32768 + 5, 7 * 32768};
  EXPECT_EQ(SuperResolutionRenderer_transformPointQ15(out, p, id), VNR_OK);
  EXPECT_EQ(out[0], 3 * 32768 + 5);
  EXPECT_EQ(out[1], 7 * 32768);
  // A denominator that is tiny but not zero is refused as well.
  const double flat[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1e-10};
  const int32_t zero[2] = {0, 0};
  EXPECT_EQ(SuperResolutionRenderer_transformPointQ15(out, zero, flat), VNR_ERROR_GENERIC);
  // 40000 pixels are 1310720000 in Q15, which still fits 32 bits, so the limit being tested is
  // tighter than the integer range.
  const double far[9] = {1, 0, 40000, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(SuperResolutionRenderer_transformPointQ15(out, zero, far), VNR_ERROR_GENERIC);
  const double neg[9] = {1, 0, -20000, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(SuperResolutionRenderer_transformPointQ15(out, zero, neg), VNR_ERROR_GENERIC);
}

TEST(RendererWarp, ChromaTypeZeroSamplesTheNearestPair) {
  Renderer x(0);
  SuperResolutionRenderer_setInterpolationType(&x.r, 2, 0);
  x.motion(1, 0.75, 1, 0.25);
  Yuv s(160, 96), t(160, 96);
  s.random(3);
  ASSERT_EQ(SuperResolutionRenderer_render(&x.r, &t.im, &s.im), VNR_OK);
  // Interior pairs: chroma column (sx >> 16), row (sy >> 16).
  for (int y2 = 8; y2 < 40; ++y2)
    for (int j = 8; j < 70; ++j) {
      // Positions are Q15 luma pixels, and a chroma pair spans two of them, so the shift is 16
      // instead of 15. For j = 8, sx = 16 * 32768 + 24576 = 548864, and the shift gives pair 8:
      // position 8.375 is cut down, not interpolated.
      const int64_t sx = int64_t(2 * j) * 32768 + 24576, sy = int64_t(2 * y2) * 32768 + 8192;
      for (int b = 0; b < 2; ++b)
        ASSERT_EQ(t.uv[size_t(y2) * 160 + 2 * j + b], s.uv[size_t(sy >> 16) * 160 + 2 * (sx >> 16) + b])
            << j << "," << y2;
    }
}

TEST(RendererWarp, ExpansionPathRendersAZoom) {
  std::unique_ptr<uint8_t[]> buf(new uint8_t[8 << 20]);
  Environment env;
  // The environment works in this caller buffer, which is declared before it and so outlives it
  // and the expander built on it.
  construct_Environment(&env, buf.get(), 8 << 20);
  SuperResolutionExpander e;
  construct_SuperResolutionExpander(&e, &env);
  SuperResolutionExpander_init(&e);
  Renderer x(2);
  // Luma type 3 is given an expander and a scale of 1.1 in units of 1/65536; the motion below
  // enlarges by 2, well above that.
  x.r.expander = &e;
  x.r.expansionScale = int32_t(65536 * 1.1);
  SuperResolutionRenderer_setInterpolationType(&x.r, 3, 1);
  x.motion(0.5, 0, 0.5, 0);  // output pixel (X, Y) -> frame (X / 2, Y / 2)
  Yuv s(96, 64), t(192, 128);
  // The largest value is 95 * 2 + 63 = 253, so the ramp does not wrap in a byte. Output (X, Y)
  // reads source (X / 2, Y / 2), whose value is X + Y / 2: at (31, 27) the expected level is 31 +
  // 13 = 44.
  for (int y = 0; y < 64; ++y)
    for (int c = 0; c < 96; ++c) s.y[size_t(y) * 96 + c] = uint8_t(c * 2 + y);
  std::memset(s.uv.data(), 128, s.uv.size());
  std::memset(t.y.data(), 0, t.y.size());
  ASSERT_EQ(SuperResolutionRenderer_render(&x.r, &t.im, &s.im), VNR_OK);
  // A smooth ramp stays a ramp: interior output pixels near the source value at half their position.
  for (int y = 20; y < 100; y += 7)
    for (int c = 20; c < 170; c += 11) ASSERT_NEAR(t.y[size_t(y) * 192 + c], c + y / 2, 3) << c << "," << y;
  destruct_SuperResolutionExpander(&e);
}

namespace {

// A block of w x h target pixels whose four corners map to the given Q15 source points, rendered once
// with the vector groups and once lane by lane into two copies of the same target.
struct BlockCase {
  const char* what;
  int32_t w, h;                   // block size (1..64)
  int32_t ws, hs;                 // source size
  double x0, y0, ux, uy, vx, vy;  // source pixel of corner (0, 0), steps per target column and row
};

// stripes: source luma rows alternately 255 and 0, so that vertical weights of -1 and 128 reach past the
// ends of the byte range.
void expect_block_forms_equal(const BlockCase& k, const int16_t* weights, uint32_t seed,
                              bool stripes = false) {
  Yuv s(k.ws, k.hs);
  s.random(seed);
  if (stripes)
    for (int32_t y = 0; y < k.hs; ++y)
      for (int32_t c = 0; c < k.ws; ++c) s.y[size_t(y) * k.ws + c] = (y & 1) ? 0 : 255;
  // Large enough for a 64 x 64 block at the farthest start: 3 + 64 = 67 columns of 72, and 2 + 64
  // = 66 rows.
  const int32_t tw = 64 + 8, th = 64 + 2;
  Yuv a(tw, th), b(tw, th);
  a.random(seed + 1);
  b.y = a.y;
  b.uv = a.uv;
  // X0 is 3, so the block begins inside a chroma pair; Y0 is 0 or 2 depending on the seed, which
  // callers raise by one for each case.
  const int32_t X0 = 3, Y0 = 2 * int32_t(seed & 1);  // odd and even first rows and columns
  // Corners go top left, bottom left, top right, bottom right, each as x then y, and sc has to
  // keep the same order. The far corners lie one past the last pixel: in the "enlargement" case
  // the top right one is at source x 20.3 + 0.47 * 64 = 50.38.
  const int32_t tc[8] = {X0, Y0, X0, Y0 + k.h, X0 + k.w, Y0, X0 + k.w, Y0 + k.h};
  auto q15 = [](double v) { return int32_t(v * 32768.0); };
  const int32_t sc[8] = {q15(k.x0),
                         q15(k.y0),
                         q15(k.x0 + k.vx * k.h),
                         q15(k.y0 + k.vy * k.h),
                         q15(k.x0 + k.ux * k.w),
                         q15(k.y0 + k.uy * k.w),
                         q15(k.x0 + k.ux * k.w + k.vx * k.h),
                         q15(k.y0 + k.uy * k.w + k.vy * k.h)};
  // Each form has its own scratch with the same filling, so neither can pick up intermediate
  // values the other left behind.
  std::vector<int16_t> scratch(size_t(k.ws + 8) * 4, 0x5A5A), scratch2 = scratch;
  // The targets are not refilled between combinations. They were just found equal, so the next
  // pair of calls again starts from identical bytes.
  for (int luma : {0, 1, 2}) {
    for (int chroma : {0, 1}) {
      SCOPED_TRACE(testing::Message() << k.what << " " << k.w << "x" << k.h << " luma " << luma << " chroma "
                                      << chroma << " seed " << seed);
      ASSERT_EQ(detail::render_block_form(&a.im, tc, &s.im, sc, luma, chroma, weights, scratch.data(), true),
                VNR_OK);
      ASSERT_EQ(
          detail::render_block_form(&b.im, tc, &s.im, sc, luma, chroma, weights, scratch2.data(), false),
          VNR_OK);
      // A failing ASSERT leaves only this helper; the calling test carries on with its next case.
      ASSERT_TRUE(a.y == b.y);
      ASSERT_TRUE(a.uv == b.uv);
    }
  }
}

}  // namespace

TEST(RendererWarp, VectorGroupsEqualTheScalarGroups) {
  Renderer x(0);
  // Phase 0 is the start of the table, which is what the kernels index from.
  const int16_t* weights = SuperResolutionRenderer_weights(&x.r, 0);
  const BlockCase cases[] = {
      {"identity", 64, 64, 120, 90, 10, 10, 1, 0, 0, 1},
      {"enlargement", 64, 64, 120, 90, 20.3, 15.7, 0.47, 0.002, -0.003, 0.51},
      {"reduction", 64, 48, 200, 160, 12.1, 9.9, 1.93, 0.01, 0.0, 1.9},
      {"rotation", 64, 64, 160, 160, 40.2, 20.6, 0.93, 0.18, -0.18, 0.93},
      {"steep rows", 64, 64, 160, 200, 30.5, 20.5, 0.7, 0.12, -0.1, 0.8},
      {"falling rows", 64, 64, 160, 200, 30.5, 120.5, 0.8, -0.09, 0.05, 0.8},
      {"shear drift", 64, 40, 160, 120, 30.5, 20.5, 1.0, 0.02, 0.3, 1.0},
      {"left and top border", 64, 64, 100, 80, -3.3, -2.7, 0.6, 0.01, 0.01, 0.6},
      {"right and bottom border", 64, 64, 60, 50, 22.25, 15.5, 0.7, 0.004, 0.0, 0.7},
      {"row near the top", 64, 8, 120, 90, 5.5, 0.25, 0.9, 0.0, 0.0, 0.9},
      {"row near the bottom", 64, 8, 120, 90, 5.5, 82.4, 0.9, 0.0, 0.0, 0.1},
      {"steps of two pixels and more", 32, 32, 200, 120, 8.5, 8.5, 2.4, 0.0, 0.0, 1.0},
      {"narrow source", 64, 64, 18, 12, 0.2, 0.3, 0.25, 0.0, 0.0, 0.18},
  };
  uint32_t seed = 10;
  for (const BlockCase& k : cases) expect_block_forms_equal(k, weights, ++seed);
  // Every tail length of the runs: block widths 1..64 at odd positions and steps.
  for (int32_t w = 1; w <= 64; ++w) {
    // Start and step both change with the width, and the row slope is zero at every fifth width,
    // so level and sloping rows are both met with short and long tails.
    const BlockCase k{"width",         w, 6,  140, 40, 7.3 + 0.11 * w, 10.6, 0.55 + 0.013 * w,
                      0.001 * (w % 5), 0, 0.7};
    expect_block_forms_equal(k, weights, ++seed);
    const BlockCase g{"width general", w, 4, 140, 60, 20.7, 10.1 + 0.05 * w, 0.8, 0.04 + 0.001 * w, 0, 0.7};
    expect_block_forms_equal(g, weights, ++seed);
  }
  // Rows falling by 19 to 95 Q15 steps a column, whose groups starting just below a 1/128 boundary take
  // the vertical weight -1, and rows rising the same, over stripes, at first-row positions over two rows.
  for (int32_t step : {-20, -24, -30, -55, -95, 19, 40}) {
    for (int i = 0; i < 32; ++i) {
      // The first row moves from 40 to just under 42 in sixteenths. At 95 units a column the row
      // drifts by 95 * 64 = 6080 in Q15 over the block, about 0.19 of a row.
      const BlockCase k{
          "sloped rows over stripes", 64, 4, 160, 120, 20.5, 40.0 + i / 16.0, 0.8, step / 32768.0, 0.0, 0.8};
      expect_block_forms_equal(k, weights, ++seed, true);
    }
  }
  // Random mappings on random sources, also with the Lanczos table.
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 300; ++i) {
    // weights is not fetched again, so the later cases see the Lanczos values only through the
    // table being rewritten in place.
    if (i == 150) SuperResolutionRenderer_setLanczosParam(&x.r);
    const double sc = 0.4 + 1.5 * u(rng), rot = 0.3 * (u(rng) - 0.5);
    // Braced initialisers are evaluated left to right, which fixes the order of the draws. Source
    // sizes are kept even for the chroma; starts as low as -4 and sources as small as 20 x 12 let
    // many blocks run over the border.
    const BlockCase k{"random",
                      1 + int32_t(rng() % 64),
                      1 + int32_t(rng() % 64),
                      20 + 2 * int32_t(rng() % 70),
                      12 + 2 * int32_t(rng() % 50),
                      -4 + 60 * u(rng),
                      -4 + 40 * u(rng),
                      sc,
                      sc * rot,
                      -sc * rot,
                      sc};
    expect_block_forms_equal(k, weights, ++seed);
  }
}

TEST(RendererWarp, Span4TapVectorEqualsScalar) {
  Renderer x(0);
  std::mt19937 rng(5);
  std::vector<int16_t> random(4096 * 4), extreme(4096 * 4);
  for (auto& v : random) v = int16_t(int32_t(rng() % 40001) - 12000);
  // The products' corner: -32768 x -32768 in the rounded group sums, and tail sums that still fit 32 bits.
  for (size_t i = 0; i < extreme.size(); ++i)
    extreme[i] = int16_t(i % 4 == 0 ? -32768 : i % 4 == 1 ? 32767 : 0);
  const int16_t* tables[3] = {SuperResolutionRenderer_weights(&x.r, 0), random.data(), extreme.data()};
  const int32_t pitch = 96, rows = 80;
  std::vector<uint8_t> src(size_t(pitch) * rows);
  std::vector<int16_t> columns(200);
  for (int32_t count = 0; count <= 40; ++count) {
    for (int t = 0; t < 3; ++t) {
      for (bool withColumns : {false, true}) {
        for (uint8_t& v : src) v = uint8_t(rng());
        // For the extreme table the column values are extreme too, so that the largest products
        // really occur.
        for (int16_t& v : columns)
          v = int16_t(t == 2 ? (rng() & 1 ? -32768 : 32767) : int32_t(rng() % 16384));
        // dx lies between about a quarter and 1.8 pixels. Forty steps cover at most 71 source
        // columns, which stay within the pitch of 96, and dy moves the row by less than three
        // either way.
        const int32_t dx = 8000 + int32_t(rng() % 50000), dy = int32_t(rng() % 4001) - 2000;
        const int32_t fx0 = int32_t(rng() & 0x7FFF), fy0 = int32_t(rng() & 0x7FFF);
        SCOPED_TRACE(testing::Message() << "count " << count << " table " << t << " columns " << withColumns
                                        << " dx " << dx << " dy " << dy);
        // The eight bytes or more beyond count stay 0xEE unless a form writes too far.
        std::vector<uint8_t> oa(48, 0xEE), ob(48, 0xEE);
        // Row 38 and column 2 leave room for the taps above and to the left, and for rows that
        // rise or fall.
        const uint8_t* start = src.data() + size_t(38) * pitch + 2;
        const int16_t* col = withColumns ? columns.data() + 1 : nullptr;
        uint8_t* da = oa.data();
        uint8_t* db = ob.data();
        const uint8_t *sa = start, *sb = start;
        // Both forms advance the output pointer, the source pointer and the fractions in place, so
        // each needs its own copies.
        int32_t fxa = fx0, fya = fy0, fxb = fx0, fyb = fy0;
        ASSERT_EQ(SuperResolutionRenderer_renderSpan4Tap(&da, count, &sa, pitch, &fxa, &fya, dx, dy,
                                                         tables[t], col),
                  VNR_OK);
        detail::render_span4tap_scalar(&db, count, &sb, pitch, &fxb, &fyb, dx, dy, tables[t], col);
        ASSERT_TRUE(oa == ob);
        EXPECT_EQ(da - oa.data(), count);
        EXPECT_EQ(db - ob.data(), count);
        EXPECT_EQ(sa, sb);
        EXPECT_EQ(fxa, fxb);
        EXPECT_EQ(fya, fyb);
        // The advanced position is the exact position of the pixel after the span.
        const int64_t ex = fx0 + int64_t(count) * dx;
        // The shift and mask split a negative position downwards: fy0 = 1000 and dy = -2000 over 3
        // pixels give -5000, which is row -1 with fraction 27768. With column values given, the
        // row does not move and fy keeps its starting value.
        const int64_t ey = withColumns ? 0 : fy0 + int64_t(count) * dy;
        EXPECT_EQ(sa - start, ptrdiff_t(ex >> 15) + ptrdiff_t(ey >> 15) * pitch);
        EXPECT_EQ(fxa, int32_t(ex & 0x7FFF));
        EXPECT_EQ(fya, withColumns ? fy0 : int32_t(ey & 0x7FFF));
      }
    }
  }
}
