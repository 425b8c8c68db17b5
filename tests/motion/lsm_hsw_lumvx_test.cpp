#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "motion/lsm.h"

namespace vnr::VNR_INSTANCE {
namespace {

constexpr int32_t kOne = 32768;
using Words = std::array<int32_t, 6>;

Words words(const Mvec6F32& m) {
  return {m.a, m.b, m.tx, m.c, m.d, m.ty};
}

struct Pair {
  int32_t x, y, w, xp, yp;
};

// One fitter behind a uniform face, so that the tables below run every fitter alike.
struct Fitter {
  const char* name;
  Words (*fit)(const std::vector<Pair>&);
  Words (*lower)(const std::vector<Pair>&);
};

template <typename Record, void (*Init)(Record*),
          void (*Add)(Record*, int32_t, int32_t, int32_t, int32_t, int32_t),
          void (*Solve)(const Record*, Mvec6F32*)>
Words run(const std::vector<Pair>& pairs) {
  Record r;
  Init(&r);
  for (const Pair& p : pairs) Add(&r, p.x, p.y, p.w, p.xp, p.yp);
  Mvec6F32 m{1, 2, 3, 4, 5, 6};
  Solve(&r, &m);
  return words(m);
}

#define VNR_FITTER(F)                                                                          \
  Fitter {                                                                                     \
#F, run < F, F##_init, F##_add, F##_solve>, run < F, F##_init, F##_add, F##_solveLowerDOF> \
  }

const Fitter kLsm0 = VNR_FITTER(Lsm0);
const Fitter kLsm2 = VNR_FITTER(Lsm2);
const Fitter kLsm4 = VNR_FITTER(Lsm4);
const Fitter kLsm6 = VNR_FITTER(Lsm6);
#if VNR_HAS_ROTATION_SCALE_FITTERS
const Fitter kLsm3R = VNR_FITTER(Lsm3R);
const Fitter kLsm3S = VNR_FITTER(Lsm3S);
#endif

const Words kIdentity = {kOne, 0, 0, 0, kOne, 0};

// The fitters whose lower-DOF result is the weighted mean shift.
std::vector<Fitter> shift_fallback_fitters() {
  std::vector<Fitter> f = {kLsm4, kLsm6};
#if VNR_HAS_ROTATION_SCALE_FITTERS
  f.push_back(kLsm3R);
  f.push_back(kLsm3S);
#endif
  return f;
}

std::vector<Pair> map_points(const std::vector<std::pair<int32_t, int32_t>>& points, int32_t w,
                             std::pair<int32_t, int32_t> (*f)(int32_t, int32_t)) {
  std::vector<Pair> out;
  for (auto [x, y] : points) {
    auto [xp, yp] = f(x, y);
    out.push_back({x, y, w, xp, yp});
  }
  return out;
}

const std::vector<std::pair<int32_t, int32_t>> kSquare = {{0, 0}, {100, 0}, {0, 100}, {100, 100}, {50, 50}};
const std::vector<std::pair<int32_t, int32_t>> kFive = {{10, 0}, {100, 10}, {0, 100}, {100, 100}, {50, 70}};

TEST(LsmFitters, EmptyRecordGivesIdentity) {
  std::vector<Fitter> all = {kLsm0, kLsm2, kLsm4, kLsm6};
#if VNR_HAS_ROTATION_SCALE_FITTERS
  all.push_back(kLsm3R);
  all.push_back(kLsm3S);
#endif
  for (const Fitter& f : all) {
    EXPECT_EQ(f.fit({}), kIdentity) << f.name;
    EXPECT_EQ(f.lower({}), kIdentity) << f.name;
  }
}

TEST(LsmFitters, Lsm0IgnoresEveryCorrespondence) {
  const std::vector<Pair> pairs = {{1, 2, 5, 30, 40}, {7, 8, 1, -3, 9}};
  EXPECT_EQ(kLsm0.fit(pairs), kIdentity);
  EXPECT_EQ(kLsm0.lower(pairs), kIdentity);
}

TEST(LsmFitters, Lsm2GivesWeightedMeanDisplacement) {
  const std::vector<Pair> pairs = {{10, 20, 1, 13, 18}, {30, 40, 3, 33, 38}};
  EXPECT_EQ(kLsm2.fit(pairs), (Words{kOne, 0, 98304, 0, kOne, -65536}));
  EXPECT_EQ(kLsm2.lower(pairs), kIdentity);
}

// The solved values lie a hair to either side of the exact ones (about 32 significant bits); rounded to
// the nearest Q15 step they give the exact words.
TEST(LsmFitters, PureShiftOfFivePoints) {
  const auto pairs = map_points(kSquare, 1, [](int32_t x, int32_t y) { return std::pair{x + 2, y - 1}; });
  const Words shift = {32768, 0, 65536, 0, 32768, -32768};
  EXPECT_EQ(kLsm4.fit(pairs), shift);
  EXPECT_EQ(kLsm6.fit(pairs), shift);
#if VNR_HAS_ROTATION_SCALE_FITTERS
  EXPECT_EQ(kLsm3S.fit(pairs), shift);
  EXPECT_EQ(kLsm3R.fit(pairs), shift);
#endif
}

TEST(LsmFitters, FourPositiveWeightsFallBackToTranslation) {
  auto pairs = map_points({{0, 0}, {100, 0}, {0, 100}, {100, 100}}, 1, [](int32_t x, int32_t y) {
    return std::pair{x + 2, y - 1};
  });
  pairs.push_back({5, 5, 0, 9, 9});
  const Words shift = {32768, 0, 65536, 0, 32768, -32768};
  EXPECT_EQ(kLsm4.fit(pairs), shift);
  EXPECT_EQ(kLsm6.fit(pairs), shift);  // no count rule: solved, and exact once rounded
#if VNR_HAS_ROTATION_SCALE_FITTERS
  EXPECT_EQ(kLsm3R.fit(pairs), shift);
  EXPECT_EQ(kLsm3S.fit(pairs), shift);
#endif
}

TEST(LsmFitters, QuarterTurn) {
  const auto pairs = map_points(kFive, 1, [](int32_t x, int32_t y) { return std::pair{y, -x}; });
  EXPECT_EQ(kLsm4.fit(pairs), (Words{0, 32768, 0, -32768, 0, 0}));
  EXPECT_EQ(kLsm6.fit(pairs), (Words{0, 32768, 0, -32768, 0, 0}));
#if VNR_HAS_ROTATION_SCALE_FITTERS
  EXPECT_EQ(kLsm3R.fit(pairs), (Words{0, 32768, 0, -32768, 0, 0}));
#endif
}

TEST(LsmFitters, DoubleScale) {
  const auto pairs = map_points(kFive, 1, [](int32_t x, int32_t y) { return std::pair{2 * x, 2 * y}; });
  EXPECT_EQ(kLsm4.fit(pairs), (Words{65536, 0, 0, 0, 65536, 0}));
  EXPECT_EQ(kLsm6.fit(pairs), (Words{65536, 0, 0, 0, 65536, 0}));
#if VNR_HAS_ROTATION_SCALE_FITTERS
  EXPECT_EQ(kLsm3S.fit(pairs), (Words{65536, 0, 0, 0, 65536, 0}));
  // The rotation fit keeps the centroid's displacement: (52, 56) moves to (104, 112).
  EXPECT_EQ(kLsm3R.fit(pairs), (Words{32768, 0, 52 * 32768, 0, 32768, 56 * 32768}));
#endif
}

TEST(LsmFitters, SingularSystemFallsBackToTranslation) {
  const std::vector<Pair> pairs(5, Pair{10, 20, 1, 12, 21});
  const Words shift = {32768, 0, 65536, 0, 32768, 32768};
  for (const Fitter& f : shift_fallback_fitters()) EXPECT_EQ(f.fit(pairs), shift) << f.name;
}

TEST(LsmFitters, LowerDofIsTheWeightedMeanShift) {
  const std::vector<Pair> pairs = {{10, 20, 1, 13, 18}, {30, 40, 3, 33, 38}, {0, 0, 4, 3, -2}};
  const Words shift = {kOne, 0, 3 * kOne, 0, kOne, -2 * kOne};
  for (const Fitter& f : shift_fallback_fitters()) EXPECT_EQ(f.lower(pairs), shift) << f.name;
}

TEST(LsmFitters, NegativeWeightSubtractsItsTerms) {
  // A correspondence added with weight 2 and then with weight -2 leaves the sums as they were.
  std::vector<Pair> base = map_points(kFive, 1, [](int32_t x, int32_t y) { return std::pair{y + 3, 5 - x}; });
  std::vector<Pair> noisy = base;
  noisy.push_back({40, 40, 2, 900, -700});
  noisy.push_back({40, 40, -2, 900, -700});
  EXPECT_EQ(kLsm2.fit(noisy), kLsm2.fit(base));
  EXPECT_EQ(kLsm4.fit(noisy), kLsm4.fit(base));
  EXPECT_EQ(kLsm6.fit(noisy), kLsm6.fit(base));
#if VNR_HAS_ROTATION_SCALE_FITTERS
  EXPECT_EQ(kLsm3S.fit(noisy), kLsm3S.fit(base));
  // Lsm3R takes the unweighted centroid and the count over positive weights only.
  Lsm3R r;
  Lsm3R_init(&r);
  for (const Pair& p : noisy) Lsm3R_add(&r, p.x, p.y, p.w, p.xp, p.yp);
  EXPECT_EQ(r.count, 6);
  EXPECT_EQ(r.sumX, 10 + 100 + 0 + 100 + 50 + 40);
  EXPECT_EQ(r.sumY, 0 + 10 + 100 + 100 + 70 + 40);
  EXPECT_EQ(r.Sw, 5);
#endif
}

TEST(LsmFitters, NegativeWeightIsNotCounted) {
  // Four positive weights and one negative: the similarity fitters fall back to the translation.
  auto pairs = map_points({{0, 0}, {100, 0}, {0, 100}, {100, 100}}, 2, [](int32_t x, int32_t y) {
    return std::pair{x + 4, y + 6};
  });
  pairs.push_back({50, 50, -1, 54, 56});
  const Words shift = {kOne, 0, 4 * kOne, 0, kOne, 6 * kOne};
  EXPECT_EQ(kLsm4.fit(pairs), shift);
#if VNR_HAS_ROTATION_SCALE_FITTERS
  EXPECT_EQ(kLsm3R.fit(pairs), shift);
  EXPECT_EQ(kLsm3S.fit(pairs), shift);
#endif
}

// Correspondences as the motion detector makes them between two frames whose content moved by whole
// pixels (none, for two equal frames): feature points scattered over a 320 x 240 frame, weights 1 to 16.
std::vector<Pair> scattered_shift(uint32_t seed, int32_t dx, int32_t dy) {
  std::mt19937 rng(seed);
  std::vector<Pair> pairs;
  const int32_t n = 8 + int32_t(rng() % 120);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = 8 + int32_t(rng() % 304), y = 8 + int32_t(rng() % 224), w = 1 + int32_t(rng() % 16);
    pairs.push_back({x, y, w, x + dx, y + dy});
  }
  return pairs;
}

TEST(LsmFitters, WholePixelShiftsOfScatteredPointsGiveExactWords) {
  std::vector<Fitter> all = {kLsm2, kLsm4, kLsm6};
#if VNR_HAS_ROTATION_SCALE_FITTERS
  all.push_back(kLsm3R);
  all.push_back(kLsm3S);
#endif
  const int32_t shifts[][2] = {{0, 0}, {3, -2}, {-7, 5}, {16, 0}};
  for (const auto& d : shifts) {
    const Words want = {kOne, 0, d[0] * kOne, 0, kOne, d[1] * kOne};
    for (uint32_t seed = 1; seed <= 300; ++seed) {
      const auto pairs = scattered_shift(seed, d[0], d[1]);
      for (const Fitter& f : all)
        ASSERT_EQ(f.fit(pairs), want) << f.name << " seed " << seed << " shift " << d[0];
    }
  }
}

// The affine sums of equal 320 x 240 photo frames as the night-portrait engine's detector collected them
// (feature points matched at their own positions): each solves a hair below 1 on the diagonal, and the
// words are the identity.
TEST(LsmFitters, AffineSumsOfEqualPhotoFramesGiveTheIdentity) {
  // Sxx, Syy, Sw, Sxy, Sy, Sx; the right-hand sums repeat them (x' = x, y' = y).
  const int64_t sums[][6] = {{56403612, 28539684, 1563, 30497400, 182706, 270402},
                             {32561964, 42254604, 1756, 30629664, 248646, 211950},
                             {40559112, 32999724, 1486, 26487504, 200370, 206736},
                             {58375332, 29374164, 1847, 32239728, 209586, 285018}};
  for (const auto& S : sums) {
    Lsm6 r;
    Lsm6_init(&r);
    r.Sxx = r.Sxpx = S[0];
    r.Syy = r.Sypy = S[1];
    r.Sw = S[2];
    r.Sxy = r.Sxpy = r.Sypx = S[3];
    r.Sy = r.Syp = S[4];
    r.Sx = r.Sxp = S[5];
    Mvec6F32 m{1, 2, 3, 4, 5, 6};
    Lsm6_solve(&r, &m);
    EXPECT_EQ(words(m), kIdentity) << S[0];
  }
}

// The conversion to Q15 rounds to the nearest step, halves away from zero, in every fitter: Lsm2's mean
// displacement and the translation fallbacks of the other fitters, checked against the exact quotient.
TEST(LsmFitters, ConversionRoundsToTheNearestStep) {
  struct Mean {
    int32_t displacement, weight;  // the mean is displacement / weight pixels
  };
  const Mean means[] = {{1, 65536},  {-1, 65536}, {3, 65536}, {-3, 65536}, {1, 131072}, {1, 3},
                        {-1, 3},     {2, 3},      {-2, 3},    {5, 7},      {-5, 7},     {7, 1},
                        {-65537, 3}, {0, 9},      {1, 98304}, {-1, 98304}};
  for (const Mean& m : means) {
    // Exact nearest step of 32768 * displacement / weight, halves away from zero.
    const int64_t n = int64_t(m.displacement) * 32768, mag = n < 0 ? -n : n;
    const int64_t r = (2 * mag + m.weight) / (2 * int64_t(m.weight));
    const int32_t want = int32_t(n < 0 ? -r : r);
    // Two correspondences: weight - 1 at rest, 1 moved by the displacement in x and its negation in y.
    const std::vector<Pair> pairs = {{0, 0, m.weight - 1, 0, 0}, {0, 0, 1, m.displacement, -m.displacement}};
    const Words shift = {kOne, 0, want, 0, kOne, -want};
    EXPECT_EQ(kLsm2.fit(pairs), shift) << m.displacement << "/" << m.weight;
    for (const Fitter& f : shift_fallback_fitters())
      EXPECT_EQ(f.lower(pairs), shift) << f.name << " " << m.displacement << "/" << m.weight;
  }
}

// Recovery of known models from exact pairs, with uniform and uneven weights. The solved values carry
// about 32 significant bits; rounded to the nearest Q15 step, a model whose words are whole Q15 steps
// comes out exactly.
struct Recovery {
  const char* what;
  double a, b, tx, c, d, ty;
};

std::vector<Pair> exact_pairs(const Recovery& r, bool uneven) {
  // Coordinates that are multiples of 4 and coefficients that are multiples of 1/4: exact images.
  std::vector<Pair> pairs;
  int i = 0;
  for (int32_t y = 0; y <= 120; y += 20) {
    for (int32_t x = 0; x <= 256; x += 32, ++i) {
      const double xp = r.a * x + r.b * y + r.tx, yp = r.c * x + r.d * y + r.ty;
      pairs.push_back({x, y, uneven ? 1 + (i * 7) % 5 : 1, int32_t(xp), int32_t(yp)});
    }
  }
  return pairs;
}

void expect_recovered(const Words& got, const Recovery& r, const char* fitter, bool uneven) {
  const double want[6] = {r.a, r.b, r.tx, r.c, r.d, r.ty};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(got[i], int32_t(want[i] * 32768))
        << fitter << " " << r.what << " word " << i << (uneven ? " uneven" : " uniform");
}

TEST(LsmFitters, RecoverKnownAffineModels) {
  const Recovery models[] = {{"identity", 1, 0, 0, 0, 1, 0},
                             {"shift", 1, 0, 7, 0, 1, -3},
                             {"shift by (3, -2)", 1, 0, 3, 0, 1, -2},
                             {"scale", 1.5, 0, 4, 0, 1.5, 2},
                             {"similarity", 0.75, 0.5, -6, -0.5, 0.75, 9},
                             {"affine", 1.25, -0.25, 3, 0.5, 0.75, -8}};
  for (bool uneven : {false, true}) {
    for (const Recovery& r : models) {
      const auto pairs = exact_pairs(r, uneven);
      const bool shift = r.a == 1 && r.d == 1 && r.b == 0 && r.c == 0;
      expect_recovered(kLsm6.fit(pairs), r, "Lsm6", uneven);
      if (r.a == r.d && r.b == -r.c) expect_recovered(kLsm4.fit(pairs), r, "Lsm4", uneven);
#if VNR_HAS_ROTATION_SCALE_FITTERS
      if (r.a == r.d && r.b == 0 && r.c == 0) expect_recovered(kLsm3S.fit(pairs), r, "Lsm3S", uneven);
      if (shift) expect_recovered(kLsm3R.fit(pairs), r, "Lsm3R", uneven);
#endif
      if (shift) expect_recovered(kLsm2.fit(pairs), r, "Lsm2", uneven);
    }
  }
}

#if VNR_HAS_ROTATION_SCALE_FITTERS
TEST(LsmFitters, Lsm3RRecoversARotation) {
  // A rotation by 30 degrees with points rounded to whole pixels: the fit lies near the true angle.
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  for (bool uneven : {false, true}) {
    std::vector<Pair> pairs;
    int i = 0;
    for (int32_t y = 0; y <= 200; y += 40)
      for (int32_t x = 0; x <= 300; x += 60, ++i)
        pairs.push_back({x, y, uneven ? 1 + i % 3 : 1, int32_t(std::lround(c * x + s * y + 12)),
                         int32_t(std::lround(-s * x + c * y - 5))});
    const Words m = kLsm3R.fit(pairs);
    EXPECT_NEAR(m[0], c * kOne, 40);
    EXPECT_NEAR(m[1], s * kOne, 40);
    EXPECT_EQ(m[3], -m[1]);
    EXPECT_EQ(m[4], m[0]);
    // a² + b² = 1 within the truncation.
    EXPECT_NEAR(double(m[0]) * m[0] + double(m[1]) * m[1], double(kOne) * kOne, 4.0 * kOne);
    EXPECT_NEAR(m[2], 12 * kOne, kOne / 2);
    EXPECT_NEAR(m[5], -5 * kOne, kOne / 2);
  }
}

TEST(LsmFitters, Lsm3RRecoversAnExactRotation) {
  // cos = 0.6, sin = 0.8 on points that are multiples of 5: every image is a whole pixel.
  for (bool uneven : {false, true}) {
    std::vector<Pair> pairs;
    int i = 0;
    for (int32_t y = 0; y <= 200; y += 40)
      for (int32_t x = 0; x <= 300; x += 60, ++i)
        pairs.push_back(
            {x, y, uneven ? 1 + (i * 5) % 7 : 1, (3 * x + 4 * y) / 5 + 12, (-4 * x + 3 * y) / 5 - 5});
    const Words m = kLsm3R.fit(pairs);
    // 0.6 and 0.8 lie between Q15 steps: the words are the nearest steps.
    const double want[6] = {0.6, 0.8, 12, -0.8, 0.6, -5};
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(m[k], std::lround(want[k] * kOne)) << k << (uneven ? " uneven" : " uniform");
    // The similarity fitter finds the same motion.
    const Words s4 = kLsm4.fit(pairs);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(s4[k], std::lround(want[k] * kOne)) << k;
  }
}

TEST(LsmFitters, Lsm3RWithoutRotationPartGivesTranslation) {
  // Every point mapped onto one point: the similarity has a = b = 0 and no direction to normalise.
  std::vector<Pair> pairs;
  for (auto [x, y] : kFive) pairs.push_back({x, y, 1, 40, 30});
  const Words m = kLsm3R.fit(pairs);
  EXPECT_EQ(m, kLsm3R.lower(pairs));
  // Σx = 260, Σy = 280 over five points; the mean shift is (40 - 52, 30 - 56).
  EXPECT_EQ(m, (Words{kOne, 0, -12 * kOne, 0, kOne, -26 * kOne}));
}
#endif

TEST(LsmFitters, SumsWrapInThirtyTwoBits) {
  // Coordinates whose squares overflow 32 bits: the sums wrap and the fit still ends in a defined model.
  const std::vector<Pair> pairs = {{60000, 0, 1, 60001, 0},
                                   {0, 60000, 1, 0, 60001},
                                   {60000, 60000, 1, 5, 5},
                                   {-60000, 1, 1, 0, 0},
                                   {123, -60000, 1, 7, 7}};
  Lsm2 two;
  Lsm2_init(&two);
  for (const Pair& p : pairs) Lsm2_add(&two, p.x, p.y, p.w, p.xp, p.yp);
  EXPECT_EQ(two.Sx, 60000 + 60000 - 60000 + 123);
  Lsm4 four;
  Lsm4_init(&four);
  int64_t sr = 0;
  for (const Pair& p : pairs) {
    Lsm4_add(&four, p.x, p.y, p.w, p.xp, p.yp);
    sr += int64_t(p.w) * (int64_t(p.x) * p.x + int64_t(p.y) * p.y);
  }
  EXPECT_EQ(four.Sr, int32_t(uint32_t(uint64_t(sr))));
  EXPECT_EQ(four.count, 5);
  Mvec6F32 m;
  Lsm4_solve(&four, &m);  // a defined model, whatever it is
  Lsm6 six;
  Lsm6_init(&six);
  int64_t sxx = 0;
  for (const Pair& p : pairs) {
    Lsm6_add(&six, p.x, p.y, p.w, p.xp, p.yp);
    sxx += int64_t(int32_t(uint32_t(p.w) * uint32_t(p.x) * uint32_t(p.x)));  // each term in 32 bits
  }
  EXPECT_EQ(six.Sxx, sxx);
  Lsm6_solve(&six, &m);
}

TEST(LsmFitters, SixtyFourBitSumsOfLsm6) {
  Lsm6 s;
  Lsm6_init(&s);
  for (int i = 0; i < 1000; ++i) Lsm6_add(&s, 1000, -1000, 2000, 1000, 1000);
  EXPECT_EQ(s.Sxx, 1000ll * 2000000000);
  EXPECT_EQ(s.Sxy, -1000ll * 2000000000);
  EXPECT_EQ(s.Sw, 2000000);
  EXPECT_EQ(s.Sx, 2000000000ll);
}

TEST(LsmFitters, PivotBoundsAreExactQuarterOfAHundredth) {
  Lsm4 four;
  Lsm4_init(&four);
  EXPECT_EQ(four.lower, 0xBF70000000000000ull);  // -2^-8
  EXPECT_EQ(four.upper, 0x3F70000000000000ull);  // +2^-8
  Lsm6 six;
  Lsm6_init(&six);
  EXPECT_EQ(six.lower, four.lower);
  EXPECT_EQ(six.upper, four.upper);
}

TEST(LsmFitters, SolveLeavesTheRecordAndMayBeRepeated) {
  const auto pairs = map_points(kFive, 1, [](int32_t x, int32_t y) { return std::pair{y, -x}; });
  Lsm4 r;
  Lsm4_init(&r);
  for (const Pair& p : pairs) Lsm4_add(&r, p.x, p.y, p.w, p.xp, p.yp);
  const Lsm4 before = r;
  Mvec6F32 m1, m2;
  Lsm4_solve(&r, &m1);
  Lsm4_solve(&r, &m2);
  EXPECT_EQ(words(m1), words(m2));
  EXPECT_EQ(std::memcmp(&before, &r, sizeof r), 0);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
