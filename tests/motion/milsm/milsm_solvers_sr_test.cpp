/*
 * Tests the numbers the solvers produce: fits of known motions, failure codes, and the raw sums
 * behind them. For the fits, scene points of image 0 are mapped through chosen motions into the
 * images, the pairs are added and solved, and the output motion is compared with the chosen one.
 * Motions run from image 0 outwards while kind 3 keeps parameters that map into image 0, so its
 * checks involve an inverse. The sums tests compare a solver's tables byte by byte or read its
 * fields through casts; such a cast is valid only for the kind the facade was initialised with.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "motion/milsm/milsm.h"
#include "motion/milsm/milsm3r.h"
#include "motion/milsm/milsm4.h"
#include "motion/milsm/milsm8.h"
#include "motion/milsm/milsm8r.h"
#include "motion/milsm/milsm8r_fixed_point.h"
#include "runtime/rawdouble.h"
#include "tests/motion/milsm/milsm_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace milsm_test;

constexpr double kDeg = 3.141592653589793 / 180.0;

// p maps another image into image 0, with the ninth entry fixed at 1. The inverse is returned
// because Problem stores motions out of image 0.
Mvec8Real homography_into_image0(const double (&p)[8]) {
  const Mvec8Real toRef = matrix({p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], 1.0});
  Mvec8Real out;
  Mvec8Real_inv(&out, &toRef);
  return out;
}

// Takes the angles as kind 4 fits them. The motion's angle fields hold their negatives, hence the
// minus signs, and the camera has to be the 320 x 240, 61 degree one that the tests set.
Mvec8Real rotation_motion(double p0, double p1, double p2) {
  Mvec8Real m;
  Mvec8Real_setRotationAngle(&m, -p0, -p1, -p2, 320, 240, 61.0, 0);
  return m;
}

const double kP1[8] = {1.01, 0.02, 3.5, -0.015, 0.99, -2.0, 1e-5, -2e-5};
const double kP2[8] = {0.98, -0.01, -2.0, 0.02, 1.015, 1.5, -2e-5, 1e-5};

// Motions from image 0 into images 1 and 2, and scene points of image 0, per kind.
struct Problem {
  uint32_t kind;
  Mvec8Real m1, m2;
  std::vector<std::pair<double, double>> scene;
};

std::vector<Problem> problems() {
  std::vector<std::pair<double, double>> st;
  // Sixty points of image 1 over 160 x 120, mapped by the parameters into image 0.
  const Mvec8Real toRef = matrix({kP1[0], kP1[1], kP1[2], kP1[3], kP1[4], kP1[5], kP1[6], kP1[7], 1});
  for (auto [x, y] : grid(160, 120, 10, 6)) {
    double u, v;
    map_point(toRef, x, y, &u, &v);
    st.push_back({u, v});
  }
  // Each motion lies within what its kind can fit, or the error could not go to zero: scale 1 for
  // kind 0, a free scale for kind 1, perspective terms for 2 and 3, camera rotation for 4. An
  // entry's index equals its kind, which problems()[4] relies on.
  return {
      {0, similarity_from_image0(1.0, 0.1, 5, -3), similarity_from_image0(1.0, -0.05, -2, 4),
       grid(100, 80, 5, 4)},
      {1, similarity_from_image0(2.0, 30 * kDeg, 10, -4), similarity_from_image0(0.8, -10 * kDeg, 3, 7),
       grid(100, 80, 5, 4)},
      {2, matrix({1.02, 0.03, 4, -0.01, 0.98, -2, 1e-4, -2e-4, 1}),
       matrix({0.97, -0.02, -3, 0.015, 1.01, 5, -1e-4, 5e-5, 1}), grid(320, 240, 4, 4)},
      {3, homography_into_image0(kP1), homography_into_image0(kP2), st},
      {4, rotation_motion(0.02, -0.015, 0.03), rotation_motion(-0.01, 0.025, -0.02), grid(320, 240, 6, 5)},
  };
}

TEST(MILsmSolvers, ExactCorrespondencesGiveTheTrueMotions) {
  TestEnv e;
  for (const Problem& p : problems()) {
    for (int32_t n : {2, 3}) {
      Facade f(&e.env, p.kind, n);
      ASSERT_EQ(f.init_status, VNR_OK);
      ASSERT_EQ(MILsm_setCameraParam(&f.lsm, 320, 240, 61.0), VNR_OK);
      std::vector<Mvec8Real> motions = {identity_real(), p.m1, p.m2};
      motions.resize(size_t(n));
      add_all_pairs(&f.lsm, motions, p.scene);
      ASSERT_EQ(MILsm_solve(&f.lsm), VNR_OK);
      EXPECT_EQ(f.code(), 0) << "kind " << p.kind << ", " << n << " images";
      for (int32_t k = 1; k < n; ++k) {
        Mvec8Real out;
        ASSERT_EQ(MILsm_outputMvecReal(&f.lsm, &out, k), VNR_OK);
        EXPECT_LT(max_error(out, motions[size_t(k)], p.scene), 1e-6) << "kind " << p.kind << " image " << k;
        if (p.kind == 4) {
          // The angle fields carry the negated angles of the fit.
          const double want[2][3] = {{-0.02, 0.015, -0.03}, {0.01, -0.025, 0.02}};
          EXPECT_NEAR(out.yaw, want[k - 1][0], 1e-9);
          EXPECT_NEAR(out.pitch, want[k - 1][1], 1e-9);
          EXPECT_NEAR(out.roll, want[k - 1][2], 1e-9);
        }
        // A homography is fixed only up to a factor, so these kinds scale their output to make the
        // last entry 1.
        if (p.kind == 2 || p.kind == 3) {
          EXPECT_DOUBLE_EQ(out.m[8], 1.0);
        }
        Mvec8F32 q;
        ASSERT_EQ(MILsm_outputMvec(&f.lsm, &q, k), VNR_OK);
        // Half a Q15 unit is the most that rounding to nearest can add, so a truncating conversion
        // would fail here.
        for (int i = 0; i < 9; ++i) EXPECT_LE(std::fabs(q.m[i] - out.m[i] * 32768.0), 0.5) << i;
      }
    }
  }
}

TEST(MILsmSolvers, FixedPointStepsApproachTheTrueCameraRotation) {
  TestEnv e;
  // Kind 5 fits the same camera rotation as kind 4 and borrows its problem, but is held to 0.25
  // instead of 1e-6.
  const Problem p = problems()[4];
  for (int32_t n : {2, 3}) {
    Facade f(&e.env, 5, n);
    // A camera wider than 80 pixels accumulates in doubles.
    ASSERT_EQ(MILsm_setCameraParam(&f.lsm, 320, 240, 61.0), VNR_OK);
    std::vector<Mvec8Real> motions = {identity_real(), p.m1, p.m2};
    motions.resize(size_t(n));
    for (size_t i = 0; i < motions.size(); ++i)
      for (size_t j = i + 1; j < motions.size(); ++j)
        for (auto [x, y] : p.scene) {
          double xi, yi, xj, yj;
          map_point(motions[i], x, y, &xi, &yi);
          map_point(motions[j], x, y, &xj, &yj);
          // Rounding to nearest keeps each coordinate within 1/65536 pixel of the mapped point; a
          // plain cast would pull them towards zero.
          auto q = [](double v) { return int32_t(std::lround(v * 32768)); };
          ASSERT_EQ(MILsm_addF32(&f.lsm, int32_t(i), q(xi), q(yi), int32_t(j), q(xj), q(yj), 32768), VNR_OK);
        }
    double first = 0.0;
    // One solve of kind 5 takes one step from the angles the last one left, so the caller iterates
    // by calling it again.
    for (int step = 0; step < 6; ++step) {
      ASSERT_EQ(MILsm_solve(&f.lsm), VNR_OK);
      EXPECT_EQ(f.code(), 0);
      if (step == 0) {
        Mvec8Real out;
        ASSERT_EQ(MILsm_outputMvecReal(&f.lsm, &out, 1), VNR_OK);
        // The error after the first step is the bound for the last: later steps may stand still in
        // fixed point but must not end up worse.
        first = max_error(out, motions[1], p.scene);
      }
    }
    for (int32_t k = 1; k < n; ++k) {
      Mvec8Real out;
      ASSERT_EQ(MILsm_outputMvecReal(&f.lsm, &out, k), VNR_OK);
      const double err = max_error(out, motions[size_t(k)], p.scene);
      EXPECT_LT(err, 0.25) << n << " images, image " << k;
      if (k == 1) {
        EXPECT_LE(err, first);
      }
    }
  }
}

TEST(MILsmSolvers, TwoImagesWithoutCorrespondencesReportTheSingularSystem) {
  TestEnv e;
  // Indexed by kind. Solve returns VNR_OK all the same: a singular system is a result of the fit
  // and is told only by the failure code.
  const int32_t want[6] = {1, 2, 1, 1, 2, 2};
  for (uint32_t kind = 0; kind < 6; ++kind) {
    Facade f(&e.env, kind, 2);
    ASSERT_EQ(MILsm_setCameraParam(&f.lsm, 320, 240, 61.0), VNR_OK);
    EXPECT_EQ(MILsm_solve(&f.lsm), VNR_OK) << kind;
    EXPECT_EQ(f.code(), want[kind]) << kind;
    // The outputs stay the identity (the kind-1 similarity is no solution: its output is refused).
    Mvec8Real out;
    if (kind != 1) {
      ASSERT_EQ(MILsm_outputMvecReal(&f.lsm, &out, 1), VNR_OK);
      EXPECT_LT(max_error(out, identity_real(), grid(320, 240, 3, 3)), 1e-9) << kind;
    }
  }
}

TEST(MILsmSolvers, FitsThatNeverSettleStopAtTheIterationLimit) {
  TestEnv e;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto scene = grid(100, 80, 4, 4);
  // A weight that is not a number keeps every iterating solver from settling.
  for (uint32_t kind : {0u, 2u, 3u, 4u}) {
    const int32_t n = kind == 2 ? 3 : 2;
    Facade f(&e.env, kind, n);
    ASSERT_EQ(MILsm_setCameraParam(&f.lsm, 320, 240, 61.0), VNR_OK);
    std::vector<Mvec8Real> motions = {identity_real(), similarity_from_image0(1, 0.01, 1, 1),
                                      similarity_from_image0(1, -0.01, 1, 0)};
    motions.resize(size_t(n));
    add_all_pairs(&f.lsm, motions, scene);
    // The NaN passes through the sums into the steps, and an ordered comparison with NaN is false,
    // so a test for a small enough step cannot succeed.
    ASSERT_EQ(MILsm_addReal(&f.lsm, 0, 5, 5, 1, 6, 6, nan), VNR_OK);
    EXPECT_EQ(MILsm_solve(&f.lsm), VNR_OK) << kind;
    EXPECT_EQ(f.code(), 3) << kind;
  }
  // A threshold that no step meets: the hundredth update ends the fit with code 3, at the solution.
  Facade r(&e.env, 4, 2);
  ASSERT_EQ(MILsm_setCameraParam(&r.lsm, 320, 240, 61.0), VNR_OK);
  const Problem p = problems()[4];
  add_all_pairs(&r.lsm, {identity_real(), p.m1}, p.scene);
  // A step size is never negative, so none falls below -1 and the loop runs to its limit although
  // the angles are long right.
  static_cast<MILsm8R*>(r.lsm.solver)->threshold = -1.0;
  ASSERT_EQ(MILsm_solve(&r.lsm), VNR_OK);
  EXPECT_EQ(r.code(), 3);
  Mvec8Real out;
  ASSERT_EQ(MILsm_outputMvecReal(&r.lsm, &out, 1), VNR_OK);
  EXPECT_LT(max_error(out, p.m1, p.scene), 1e-6);
}

// Kind 0 on points whose centroids are 0, image 0 three times image 1 rotated: the translations stay 0
// and the angle follows θ += (−(cos θ·(u11 − u10) + sin θ·(u12 + u9))) / (u1 + u2), which overshoots for
// ever. The solve must stop after exactly 100 such steps.
TEST(MILsm3R, NonSettlingFitStopsAfterExactlyOneHundredIterations) {
  TestEnv e;
  Facade f(&e.env, 0, 2);
  // Image 0 is three times image 1, turned by 0.5. The step divides by image 1's squares alone, so
  // it is about three times the angle error e: near the solution e becomes e - 3 sin e, roughly
  // -2e, and the fit is thrown back out.
  const double c = std::cos(0.5), s = std::sin(0.5);
  for (auto [x, y] : {std::pair{10.0, 5.0}, {3.0, -8.0}, {-6.0, 2.0}, {1.0, 9.0}}) {
    // Each point is followed at once by its negative, so the coordinate sums cancel exactly and
    // not just within rounding; the checks of u5 and u6 against 0.0 depend on it.
    for (double sign : {1.0, -1.0}) {
      const double px = sign * x, py = sign * y;
      ASSERT_EQ(MILsm_addReal(&f.lsm, 0, 3 * (c * px - s * py), 3 * (s * px + c * py), 1, px, py, 1.0),
                VNR_OK);
    }
  }
  ASSERT_EQ(MILsm_solve(&f.lsm), VNR_OK);
  EXPECT_EQ(f.code(), 3);
  const auto* r = static_cast<const MILsm3R*>(f.lsm.solver);
  const double* b = r->sums + kMILsm3RSums;  // block (0, 1); image 1 holds the first point of its mirror
  const double u1 = b[3], u2 = b[4], u5 = b[7], u6 = b[8], u9 = b[9], u10 = -b[10], u11 = -b[11], u12 = b[12];
  ASSERT_EQ(u5, 0.0);
  ASSERT_EQ(u6, 0.0);
  double theta = 0.0, previous = 0.0;
  for (int it = 0; it < 100; ++it) {
    // The final check asks for exact equality, so the sine and cosine come from RawDouble and the
    // zero terms stay in the formula; another library function or grouping could change the last
    // bits.
    const double ck = RawDouble_cos(theta), sk = RawDouble_sin(theta), t = 0.0;
    const double rhs = 0.0 - (ck * (((u5 * t - u10) - u6 * t) + u11) + sk * (((u12 + u9) - u6 * t) - u5 * t));
    previous = theta;
    theta += rhs / (0.0 + (u1 + u2));
    // Had a step become this small, the fit could have counted as settled and the number of
    // iterations would prove nothing.
    ASSERT_GE(std::fabs(theta - previous), 1e-8) << it;
  }
  // Equal to the angle after 100 steps and, in the next check, different from the one after 99,
  // which pins the count.
  EXPECT_EQ(r->params[3], theta);
  EXPECT_NE(r->params[3], previous);
  EXPECT_EQ(r->params[4], 0.0);
  EXPECT_EQ(r->params[5], 0.0);
}

// The raw sums of a facade's solver, for comparisons.
std::vector<uint8_t> raw_sums(const MILsm& f) {
  // Copies bytes, so the result outlives later changes to the solver, and equal vectors mean equal
  // bits: 0.0 and -0.0 count as different.
  std::vector<uint8_t> out;
  auto put = [&](const void* p, size_t bytes) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + bytes);
  };
  // 64 bits, so the products below are not formed in 32. n - 1 appears where image 0 is the
  // reference and has no block of its own.
  const int64_t n = f.image_count;
  switch (f.kind) {
    case 0: {
      const auto* s = static_cast<const MILsm3R*>(f.solver);
      // The upper blocks only: a solve rewrites the lower ones.
      for (int64_t i = 0; i < n; ++i)
        for (int64_t j = i + 1; j < n; ++j) put(s->sums + (i * n + j) * kMILsm3RSums, kMILsm3RSums * 8);
      break;
    }
    case 1: {
      const auto* s = static_cast<const MILsm4*>(f.solver);
      put(s->blocks, size_t((n - 1) * (n - 1) * kMILsm4Sums * 8));
      put(s->rhs, size_t((n - 1) * 4 * 8));
      break;
    }
    case 2:
      put(static_cast<const MILsm8*>(f.solver)->moments, size_t((n - 1) * (n - 1) * kMILsm8Moments * 8));
      break;
    case 3:
      put(static_cast<const MILsm8St*>(f.solver)->moments, size_t((n - 1) * (n - 1) * kMILsm8Moments * 8));
      break;
    case 4: {
      const auto* s = static_cast<const MILsm8R*>(f.solver);
      put(s->image_sums, size_t((n - 1) * kMILsm8RImageSums * 8));
      for (int64_t q = 0; q < (n - 1) * (n - 2) / 2; ++q) {
        // The count and the nine doubles are copied apart, because padding between them would
        // bring indeterminate bytes into the comparison.
        put(&s->pairs[q].count, 4);
        put(s->pairs[q].t, 72);
      }
      break;
    }
    case 5: {
      const auto* s = static_cast<const MILsm8RFixedPoint*>(f.solver);
      put(s->image_blocks, size_t((n - 1) * kMILsm8RFixedPointImageSlots * 8));
      put(s->pair_blocks, size_t((n - 1) * (n - 2) / 2 * kMILsm8RFixedPointPairSlots * 8));
      break;
    }
  }
  return out;
}

TEST(MILsmSums, PairOrderDoesNotMatter) {
  TestEnv e;
  struct Corr {
    int32_t i, xi, yi, j, xj, yj;
  };
  const Corr corrs[] = {{0, 3, 4, 1, 5, 9}, {1, -7, 2, 2, 8, 1}, {0, 11, -6, 2, 2, 3}, {2, 4, 4, 1, 6, -2}};
  for (uint32_t kind = 0; kind < 6; ++kind) {
    Facade a(&e.env, kind, 3), b(&e.env, kind, 3);
    for (const Corr& c : corrs) {
      for (int form = 0; form < 2; ++form) {
        // Kind 5 takes integer Q15 input at its default camera.
        ASSERT_EQ(MILsm_addF32(&a.lsm, c.i, c.xi << 15, c.yi << 15, c.j, c.xj << 15, c.yj << 15, 3 << 15),
                  VNR_OK);
        ASSERT_EQ(MILsm_addF32(&b.lsm, c.j, c.xj << 15, c.yj << 15, c.i, c.xi << 15, c.yi << 15, 3 << 15),
                  VNR_OK);
        // With the default camera kind 5 sums integers, and add would be refused.
        if (kind == 5) break;
        ASSERT_EQ(MILsm_add(&a.lsm, c.i, c.xi, c.yi, c.j, c.xj, c.yj, 2), VNR_OK);
        ASSERT_EQ(MILsm_add(&b.lsm, c.j, c.xj, c.yj, c.i, c.xi, c.yi, 2), VNR_OK);
      }
    }
    EXPECT_EQ(raw_sums(a.lsm), raw_sums(b.lsm)) << kind;
    // Without this, two facades that ignored their input would pass as equal.
    EXPECT_NE(raw_sums(a.lsm), raw_sums(Facade(&e.env, kind, 3).lsm)) << kind;
  }
}

TEST(MILsmSums, Q15InputGivesTheBitsOfDoubleInput) {
  TestEnv e;
  for (uint32_t kind = 0; kind < 6; ++kind) {
    Facade a(&e.env, kind, 3), b(&e.env, kind, 3);
    // Kind 5 sums doubles for this camera.
    ASSERT_EQ(MILsm_setCameraParam(&a.lsm, 320, 240, 61.0), VNR_OK);
    ASSERT_EQ(MILsm_setCameraParam(&b.lsm, 320, 240, 61.0), VNR_OK);
    for (int32_t t = 0; t < 20; ++t) {
      // j is i + 1 or i + 2 modulo 3, never i: t = 0 gives (0, 1), t = 3 gives (0, 2), and t = 0
      // to 5 runs through all six ordered pairs.
      const int32_t i = t % 3, j = (t + 1 + t / 3 % 2) % 3, x = 7 * t - 50, y = 300 - 13 * t;
      // Whole pixels and the weight 32768 = 1.0 are exact in both forms, so equal bits can be
      // demanded.
      ASSERT_EQ(MILsm_addF32(&a.lsm, i, x * 32768, y * 32768, j, (x + 3) * 32768, (y - t) * 32768, 32768),
                VNR_OK);
      ASSERT_EQ(MILsm_addReal(&b.lsm, i, x, y, j, x + 3, y - t, 1.0), VNR_OK);
    }
    EXPECT_EQ(raw_sums(a.lsm), raw_sums(b.lsm)) << kind;
  }
}

TEST(MILsmSums, AddsRefuseEqualAndOutOfRangeImagesWithoutChange) {
  TestEnv e;
  for (uint32_t kind = 0; kind < 6; ++kind) {
    Facade f(&e.env, kind, 3);
    const std::vector<uint8_t> before = raw_sums(f.lsm);
    EXPECT_EQ(MILsm_addF32(&f.lsm, 3, 0, 0, 1, 0, 0, 32768), VNR_ERROR_PARAM);
    EXPECT_EQ(MILsm_addF32(&f.lsm, 0, 0, 0, -1, 0, 0, 32768), VNR_ERROR_PARAM);
    // Equal images: kind 0 keeps its diagonal block, which no solve reads; the others refuse.
    EXPECT_EQ(MILsm_addF32(&f.lsm, 1, 0, 0, 1, 1 << 15, 0, 32768), kind == 0 ? VNR_OK : VNR_ERROR_PARAM);
    // raw_sums leaves out kind 0's diagonal blocks, so the accepted call does not show here.
    EXPECT_EQ(raw_sums(f.lsm), before) << kind;
    const ErrorCode cb = MILsm_clearBlock(&f.lsm, 0, 3);
    EXPECT_EQ(cb, kind == 0 || kind == 2 || kind == 3 ? VNR_ERROR_PARAM : VNR_ERROR_UNSUPPORTED) << kind;
  }
}

TEST(MILsmSums, ClearBlockZeroesOnlyItsPair) {
  TestEnv e;
  // Kind 0: blocks 1·N+2 and 2·N+1.
  Facade f0(&e.env, 0, 3);
  auto* r = static_cast<MILsm3R*>(f0.lsm.solver);
  for (int q = 0; q < 9 * kMILsm3RSums; ++q) r->sums[q] = 1.0 + q;
  ASSERT_EQ(MILsm_clearBlock(&f0.lsm, 2, 1), VNR_OK);
  for (int b = 0; b < 9; ++b)
    for (int q = 0; q < kMILsm3RSums; ++q)
      EXPECT_EQ(r->sums[b * kMILsm3RSums + q], b == 5 || b == 7 ? 0.0 : 1.0 + b * kMILsm3RSums + q) << b;
  // Kinds 2 and 3: the pair (0, 2) owns the diagonal block of image 2, (1, 2) the upper block.
  for (uint32_t kind : {2u, 3u}) {
    Facade f(&e.env, kind, 3);
    double* m = kind == 2 ? static_cast<MILsm8*>(f.lsm.solver)->moments
                          : static_cast<MILsm8St*>(f.lsm.solver)->moments;
    for (int q = 0; q < 4 * kMILsm8Moments; ++q) m[q] = 1.0;
    ASSERT_EQ(MILsm_clearBlock(&f.lsm, 2, 0), VNR_OK);
    ASSERT_EQ(MILsm_clearBlock(&f.lsm, 1, 2), VNR_OK);
    EXPECT_EQ(MILsm_clearBlock(&f.lsm, 1, 1), VNR_ERROR_PARAM);
    // Blocks are (i - 1) * 2 + (j - 1): pair (0, 2) is block 3 and (1, 2) block 1. Block 0 belongs
    // to (0, 1), and block 2, the lower one, is left alone.
    for (int b = 0; b < 4; ++b)
      for (int q = 0; q < kMILsm8Moments; ++q)
        EXPECT_EQ(m[b * kMILsm8Moments + q], b == 0 || b == 2 ? 1.0 : 0.0);
  }
}

// After 3 → 2 → 3 images a solver holds what it held for images 0 and 1, and nothing of image 2 but
// image 1's own sums.
TEST(MILsmSums, ChangeImageNumKeepsTheSharedImages) {
  TestEnv e;
  const auto scene = grid(100, 80, 3, 3);
  const std::vector<Mvec8Real> three = {identity_real(), similarity_from_image0(1, 0.02, 2, 1),
                                        similarity_from_image0(1, -0.02, -1, 3)};
  for (uint32_t kind = 0; kind < 6; ++kind) {
    Facade f(&e.env, kind, 3), pair01(&e.env, kind, 3);
    ASSERT_EQ(MILsm_setCameraParam(&f.lsm, 320, 240, 61.0), VNR_OK);
    ASSERT_EQ(MILsm_setCameraParam(&pair01.lsm, 320, 240, 61.0), VNR_OK);
    add_all_pairs(&f.lsm, three, scene);
    add_all_pairs(&pair01.lsm, {three[0], three[1]}, scene);
    if (kind == 1 || kind == 4 || kind == 5) {
      // These keep per-image sums, which include image 1's correspondences with image 2.
      for (auto [x, y] : scene) {
        // The order of additions matters, as the rounding of double sums depends on it and raw
        // bytes are compared.
        double a, b, c, d;
        map_point(three[1], x, y, &a, &b);
        map_point(three[2], x, y, &c, &d);
        ASSERT_EQ(MILsm_addReal(&pair01.lsm, 1, a, b, 2, c, d, 1.0), VNR_OK);
      }
      Facade drop(&e.env, kind, 2);
      // The copy turns drop into a three-image facade, whatever it was made with; the change to 2
      // then removes image 2 and the change back adds it empty.
      ASSERT_EQ(MILsm_copy(&drop.lsm, &pair01.lsm), VNR_OK);
      ASSERT_EQ(MILsm_changeImageNum(&drop.lsm, 2), VNR_OK);
      ASSERT_EQ(MILsm_changeImageNum(&drop.lsm, 3), VNR_OK);
      ASSERT_EQ(MILsm_copy(&pair01.lsm, &drop.lsm), VNR_OK);
      // pair01 now holds the 3-image sums of images 0, 1 with image 2 dropped once: the reference.
    }
    ASSERT_EQ(MILsm_changeImageNum(&f.lsm, 2), VNR_OK);
    EXPECT_EQ(f.lsm.image_count, 2);
    ASSERT_EQ(MILsm_changeImageNum(&f.lsm, 3), VNR_OK);
    EXPECT_EQ(raw_sums(f.lsm), raw_sums(pair01.lsm)) << kind;
  }
  // Kind 3 keeps image 1's parameters, prior and restraint.
  Facade s(&e.env, 3, 3);
  auto* st = static_cast<MILsm8St*>(s.lsm.solver);
  const double scales[8] = {2, 2, 3, 2, 2, 3, 0.5, 0.5};
  ASSERT_EQ(MILsm8St_setRestraint(st, scales, 1), VNR_OK);
  ASSERT_EQ(MILsm8St_setRestraint(st, scales, 2), VNR_OK);
  const Mvec8Real shift = matrix({1, 0, 4, 0, 1, -2, 0, 0, 1});
  ASSERT_EQ(MILsm_setInitialMvecReal(&s.lsm, &shift, 1), VNR_OK);
  ASSERT_EQ(MILsm_changeImageNum(&s.lsm, 2), VNR_OK);
  ASSERT_EQ(MILsm_changeImageNum(&s.lsm, 3), VNR_OK);
  st = static_cast<MILsm8St*>(s.lsm.solver);
  // The parameters hold the inverse of the shift (4, -2), hence -4 at index 2 and +2 at index 5.
  EXPECT_EQ(st->params[2], -4.0);
  EXPECT_EQ(st->prior[5], 2.0);
  EXPECT_EQ(std::memcmp(st->restraint, scales, sizeof scales), 0);
  const double def[8] = {1, 1, 1e10, 1, 1, 1e10, 0.001, 0.001};
  // Image 2 was dropped on the way, so it returns with defaults and not with the scales set above.
  EXPECT_EQ(std::memcmp(st->restraint + 8, def, sizeof def), 0);
  EXPECT_EQ(st->params[8 + 2], 0.0);
}

TEST(MILsm8St, InitialMotionSetsParametersAndPriorAndClearRestoresTheRestraint) {
  TestEnv e;
  Facade f(&e.env, 3, 3);
  auto* s = static_cast<MILsm8St*>(f.lsm.solver);
  const Mvec8Real m = matrix({1.1, 0.05, 6, -0.02, 0.9, -3, 1e-4, 2e-4, 1});
  ASSERT_EQ(MILsm_setInitialMvecReal(&f.lsm, &m, 2), VNR_OK);
  Mvec8Real inv;
  Mvec8Real_inv(&inv, &m);
  for (int i = 0; i < 8; ++i) {
    // Image 2's eight values start at 8. The inverse is divided by its last entry, since that
    // entry is not stored and counts as 1.
    EXPECT_NEAR(s->params[8 + i], inv.m[i] / inv.m[8], 1e-12) << i;
    EXPECT_EQ(s->prior[8 + i], s->params[8 + i]);
  }
  // A degenerate motion leaves the parameters and copies them to the prior.
  s->prior[9] = 5.0;
  // The upper 2 x 2 part has determinant 1 * 4 - 2 * 2 = 0, so there is no inverse to take
  // parameters from.
  const Mvec8Real flat = matrix({1, 2, 0, 2, 4, 0, 0, 0, 1});
  ASSERT_EQ(MILsm_setInitialMvecReal(&f.lsm, &flat, 2), VNR_OK);
  EXPECT_EQ(s->prior[9], s->params[9]);
  // Image 0 is the reference and has neither parameters nor restraint; 3 is past the end.
  for (int32_t k : {0, 3}) {
    const double scales[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(MILsm8St_setRestraint(s, scales, k), VNR_ERROR_PARAM);
    EXPECT_EQ(MILsm_setInitialMvecReal(&f.lsm, &m, k), VNR_ERROR_PARAM);
  }
  // A scale the solve would divide by zero or by a non-number is refused.
  for (double bad :
       {0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    const double scales[8] = {1, 1, 1, 1, 1, bad, 1, 1};
    EXPECT_EQ(MILsm8St_setRestraint(s, scales, 1), VNR_ERROR_PARAM);
  }
  const double scales[8] = {3, 3, 3, 3, 3, 3, 3, 3};
  ASSERT_EQ(MILsm8St_setRestraint(s, scales, 1), VNR_OK);
  EXPECT_EQ(s->restraint[7], 3.0);
  ASSERT_EQ(MILsm_clear(&f.lsm), VNR_OK);
  const double def[8] = {1, 1, 1e10, 1, 1, 1e10, 0.001, 0.001};
  const double id[8] = {1, 0, 0, 0, 1, 0, 0, 0};
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(std::memcmp(s->restraint + 8 * k, def, sizeof def), 0);
    EXPECT_EQ(std::memcmp(s->params + 8 * k, id, sizeof id), 0);
    EXPECT_EQ(std::memcmp(s->prior + 8 * k, id, sizeof id), 0);
  }
  EXPECT_EQ(f.code(), 4);
}

TEST(MILsm8R, CamerasThatCannotBeFormedAreRefused) {
  TestEnv e;
  Facade f(&e.env, 4, 2);
  for (auto [w, h, fov] :
       {std::tuple{0, 10, 60.0}, {10, 0, 60.0}, {10, 10, -1.0}, {10, 10, 180.0}, {10, 10, std::nan("")}}) {
    EXPECT_EQ(MILsm_setCameraParam(&f.lsm, w, h, fov), VNR_ERROR_PARAM);
  }
  auto* r = static_cast<MILsm8R*>(f.lsm.solver);
  // Still the values from before any camera was accepted, so a refused call leaves them alone.
  EXPECT_EQ(r->width, 0);
  EXPECT_EQ(r->focal, 250.0);
  // The largest sizes form their diagonal without overflow.
  ASSERT_EQ(MILsm_setCameraParam(&f.lsm, INT32_MAX, INT32_MAX, 90.0), VNR_OK);
  // At 90 degrees the focal length equals half the diagonal. The sum of the two squares, 2 *
  // INT32_MAX * INT32_MAX, is just below 2 to the 63rd, far beyond 32 bits.
  EXPECT_NEAR(r->focal / (0.5 * std::sqrt(2.0) * INT32_MAX), 1.0, 1e-12);
  // Image 0's initial motion needs no camera; it becomes the reference motion.
  Facade g(&e.env, 4, 2);
  const Mvec8Real m = matrix({1, 0, 5, 0, 1, 0, 0, 0, 1});
  EXPECT_EQ(MILsm_setInitialMvecReal(&g.lsm, &m, 0), VNR_OK);
  EXPECT_EQ(static_cast<MILsm8R*>(g.lsm.solver)->reference.m[2], 5.0);
}

TEST(MILsm8, TwoImageSolveKeepsTheInitialMotionWhenSingular) {
  TestEnv e;
  Facade f(&e.env, 2, 2);
  const Mvec8Real m = matrix({1.0, 0.0, 3.0, 0.0, 1.0, -1.0, 0, 0, 1});
  ASSERT_EQ(MILsm_setInitialMvecReal(&f.lsm, &m, 1), VNR_OK);
  // No correspondences were added, so the system is singular; the solve still returns VNR_OK and
  // the initial motion stands.
  ASSERT_EQ(MILsm_solve(&f.lsm), VNR_OK);
  EXPECT_EQ(f.code(), 1);
  Mvec8Real out;
  ASSERT_EQ(MILsm_outputMvecReal(&f.lsm, &out, 1), VNR_OK);
  EXPECT_LT(max_error(out, m, grid(100, 100, 3, 3)), 1e-12);
  Mvec8F32 q;
  ASSERT_EQ(MILsm_outputMvec(&f.lsm, &q, 0), VNR_OK);
  const int32_t id[9] = {32768, 0, 0, 0, 32768, 0, 0, 0, 32768};
  EXPECT_EQ(std::memcmp(q.m, id, sizeof id), 0);
  // One image: nothing to fit.
  Facade one(&e.env, 2, 1);
  ASSERT_EQ(MILsm_solve(&one.lsm), VNR_OK);
  EXPECT_EQ(one.code(), 0);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
