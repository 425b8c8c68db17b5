/*
 * Checks the fixed-point rotation solver and its helper functions directly, without a facade in
 * between. Expected values are worked out a second time by plain means, such as double matrices,
 * 64-bit products and a dense elimination, and compared with the Q15 matrices, the raw slots or
 * the solution. The tests read the solver's fields, so they depend on its slot layout as well as
 * on its calls. Each test declares its environment before its solvers, so the solvers are
 * destroyed first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "motion/milsm/milsm8r_fixed_point.h"
#include "motion/milsm/milsm_support.h"
#include "tests/motion/milsm/milsm_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace milsm_test;

// Ties construction, init and destruction of one solver to a scope. The checks are EXPECT and not
// ASSERT because a constructor or a function that returns a value cannot use GoogleTest's fatal
// assertions.
struct Solver {
  MILsm8RFixedPoint s;
  Solver(Environment* env, int32_t n) {
    EXPECT_EQ(construct_MILsm8RFixedPoint(&s, env), VNR_OK);
    EXPECT_EQ(MILsm8RFixedPoint_init(&s, n), VNR_OK);
  }
  ~Solver() { destruct_MILsm8RFixedPoint(&s); }
  int32_t code() {
    int32_t c = -1;
    EXPECT_EQ(MILsm8RFixedPoint_getFailureCode(&s, &c), VNR_OK);
    return c;
  }
};

TEST(MILsm8RFixedPoint, ZeroAnglesGiveTheIdentityAndUnitDerivatives) {
  int32_t R[9], D0[9], D1[9], D2[9];
  const double zero[3] = {0, 0, 0};
  milsm_detail::milsm8r_fixed_point_rotation(R, D0, D1, D2, zero);
  const int32_t id[9] = {32768, 0, 0, 0, 32768, 0, 0, 0, 32768};
  // At angle zero the cosines have derivative 0 and the sines 1, so each derivative keeps just two
  // entries: in D0 they are Ry's s0 at index 2 and -s0 at index 6, in Q15 32768 and -32768.
  const int32_t d0[9] = {0, 0, 32768, 0, 0, 0, -32768, 0, 0};
  const int32_t d1[9] = {0, 0, 0, 0, 0, -32768, 0, 32768, 0};
  const int32_t d2[9] = {0, -32768, 0, 32768, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(R, id, sizeof id), 0);
  EXPECT_EQ(std::memcmp(D0, d0, sizeof d0), 0);
  EXPECT_EQ(std::memcmp(D1, d1, sizeof d1), 0);
  EXPECT_EQ(std::memcmp(D2, d2, sizeof d2), 0);
  // At other angles: R = Rz(θ2)·Rx(θ1)·Ry(θ0) and its derivatives, within a few Q15 units.
  const double t[3] = {0.3, -0.2, 0.45};
  milsm_detail::milsm8r_fixed_point_rotation(R, D0, D1, D2, t);
  auto rot = [](const double* a, double* out) {
    const double c0 = std::cos(a[0]), s0 = std::sin(a[0]), c1 = std::cos(a[1]), s1 = std::sin(a[1]);
    const double c2 = std::cos(a[2]), s2 = std::sin(a[2]);
    const double ry[9] = {c0, 0, s0, 0, 1, 0, -s0, 0, c0}, rx[9] = {1, 0, 0, 0, c1, -s1, 0, s1, c1};
    const double rz[9] = {c2, -s2, 0, s2, c2, 0, 0, 0, 1};
    double m[9];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        m[3 * i + j] = 0;
        for (int k = 0; k < 3; ++k) m[3 * i + j] += rx[3 * i + k] * ry[3 * k + j];
      }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        out[3 * i + j] = 0;
        for (int k = 0; k < 3; ++k) out[3 * i + j] += rz[3 * i + k] * m[3 * k + j];
      }
  };
  double want[9];
  rot(t, want);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(R[i], want[i] * 32768, 6) << i;
  int32_t* D[3] = {D0, D1, D2};
  for (int a = 0; a < 3; ++a) {
    double tp[3] = {t[0], t[1], t[2]}, tm[3] = {t[0], t[1], t[2]}, p[9], m[9];
    // Central difference with h = 1e-6, so the divisor is 2e-6. Times 32768 it is on the Q15
    // scale, where 6 units are about 1.8e-4.
    tp[a] += 1e-6;
    tm[a] -= 1e-6;
    rot(tp, p);
    rot(tm, m);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(D[a][i], (p[i] - m[i]) / 2e-6 * 32768, 6) << a << " " << i;
  }
}

TEST(MILsm8RFixedPoint, CameraSizeChoosesTheAccumulation) {
  TestEnv e;
  Solver a(&e.env, 3);
  ASSERT_EQ(MILsm8RFixedPoint_setCameraParam(&a.s, 80, 80, 60.0), VNR_OK);
  EXPECT_EQ(a.s.integer_mode, 1);
  // Q5 units, 32 to a pixel: the centre at 40 pixels is 1280, which is 16 * 80.
  EXPECT_EQ(a.s.cx5, 16 * 80);
  EXPECT_EQ(a.s.focal5, int32_t(a.s.focal * 32 + 0.5));
  ASSERT_EQ(MILsm8RFixedPoint_addF32(&a.s, 0, 10 << 15, 20 << 15, 2, 12 << 15, 19 << 15, 32768), VNR_OK);
  // Double observations cannot go into integer slots.
  EXPECT_EQ(MILsm8RFixedPoint_addReal(&a.s, 0, 1, 2, 1, 3, 4, 1), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(MILsm8RFixedPoint_add(&a.s, 0, 1, 2, 1, 3, 4, 1), VNR_ERROR_UNSUPPORTED);
  EXPECT_NE(a.s.image_blocks[15].i, 0);
  // Wider than 80: doubles from now on, and the integer sums are gone.
  ASSERT_EQ(MILsm8RFixedPoint_setCameraParam(&a.s, 81, 60, 60.0), VNR_OK);
  EXPECT_EQ(a.s.integer_mode, 0);
  for (int q = 0; q < 2 * kMILsm8RFixedPointImageSlots; ++q) EXPECT_EQ(a.s.image_blocks[q].d, 0.0);
  // Shrinking the camera does not bring the integer mode back; doubles are still taken afterwards.
  ASSERT_EQ(MILsm8RFixedPoint_setCameraParam(&a.s, 40, 40, 60.0), VNR_OK);
  EXPECT_EQ(a.s.integer_mode, 0);
  EXPECT_EQ(MILsm8RFixedPoint_addReal(&a.s, 0, 1, 2, 1, 3, 4, 1), VNR_OK);
  // Cameras the solver cannot form are refused and change nothing.
  for (auto [w, h, fov] :
       {std::tuple{0, 10, 60.0}, {10, -1, 60.0}, {10, 10, 0.0}, {10, 10, 180.0}, {10, 10, std::nan("")}}) {
    // NaN is a case of its own, since both fov <= 0 and fov >= 180 are false for it.
    EXPECT_EQ(MILsm8RFixedPoint_setCameraParam(&a.s, w, h, fov), VNR_ERROR_PARAM);
    EXPECT_EQ(a.s.width, 40);
  }
}

TEST(MILsm8RFixedPoint, IntegerAccumulationIsExact) {
  TestEnv e;
  Solver a(&e.env, 3);
  ASSERT_EQ(MILsm8RFixedPoint_setCameraParam(&a.s, 64, 48, 60.0), VNR_OK);
  const int32_t xi = 5 * 32768 + 1234, yi = 40 * 32768 - 77, xj = 60 * 32768 + 999, yj = 3 * 32768, w = 45000;
  auto ray = [&](int32_t x, int32_t y, int64_t* v) {
    // Q15 to Q5 by a flooring shift: xi = 165074 gives 161, and 161 - 1024 = -863 from the centre
    // of a 64-pixel width.
    v[0] = (x >> 10) - a.s.cx5;
    v[1] = (y >> 10) - a.s.cy5;
    v[2] = a.s.focal5;
  };
  int64_t u[3], v[3];
  ray(xi, yi, u);
  ray(xj, yj, v);
  const int64_t w5 = w >> 10;
  // Three Q5 factors make Q15, and the shift by 8 leaves Q7. The shift floors each term, so it has
  // to be applied per observation; shifting the finished sum could give another value.
  auto term = [&](int64_t p, int64_t q) { return int32_t(p * q * w5) >> 8; };
  ASSERT_EQ(MILsm8RFixedPoint_addF32(&a.s, 2, xj, yj, 0, xi, yi, w), VNR_OK);
  ASSERT_EQ(MILsm8RFixedPoint_addF32(&a.s, 1, xi, yi, 2, xj, yj, w), VNR_OK);
  const int pq[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
  const MILsm8RFixedPointSlot* b1 = a.s.image_blocks;
  const MILsm8RFixedPointSlot* b2 = a.s.image_blocks + kMILsm8RFixedPointImageSlots;
  for (int t = 0; t < 6; ++t) {
    EXPECT_EQ(b1[t].i, term(u[pq[t][0]], u[pq[t][1]]));
    // Image 2 was seen at v in both calls, once as the first and once as the second image, hence
    // the factor 2; image 1 was seen once.
    EXPECT_EQ(b2[t].i, 2 * term(v[pq[t][0]], v[pq[t][1]]));
  }
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q) {
      // Products with image 0 sit in the image's own block after its six squares, image 0's ray
      // first although the call named it second. Slot 0 of a pair block counts observations, so
      // its products start at 1.
      EXPECT_EQ(b2[6 + 3 * p + q].i, term(u[p], v[q]));
      EXPECT_EQ(a.s.pair_blocks[1 + 3 * p + q].i, term(u[p], v[q]));
      EXPECT_EQ(b1[6 + 3 * p + q].i, 0);
    }
  EXPECT_EQ(a.s.pair_blocks[0].i, 1);
  int32_t acc[6] = {};
  ASSERT_EQ(MILsm8RFixedPoint_accumDiagF32(&a.s, acc, xi, yi, w), VNR_OK);
  for (int t = 0; t < 6; ++t) EXPECT_EQ(acc[t], b1[t].i);
}

TEST(MILsm8RFixedPoint, DegenerateStepsLeaveTheAngles) {
  TestEnv e;
  // Every ray on the optical axis: the two-image determinant vanishes.
  Solver a(&e.env, 2);
  ASSERT_EQ(MILsm8RFixedPoint_setCameraParam(&a.s, 64, 48, 60.0), VNR_OK);
  // (32, 24) is the centre of the 64 x 48 image, so each ray is (0, 0, focal5) and a turn about
  // the axis moves nothing.
  for (int t = 0; t < 5; ++t)
    ASSERT_EQ(MILsm8RFixedPoint_addF32(&a.s, 0, 32 << 15, 24 << 15, 1, 32 << 15, 24 << 15, 32768), VNR_OK);
  ASSERT_EQ(MILsm8RFixedPoint_solve(&a.s), VNR_OK);
  EXPECT_EQ(a.code(), 2);
  for (int q = 0; q < 3; ++q) EXPECT_EQ(a.s.angles[q], 0.0);
  // Three images, one of them without observations: a zero pivot.
  Solver b(&e.env, 3);
  ASSERT_EQ(MILsm8RFixedPoint_addF32(&b.s, 0, 1 << 15, 2 << 15, 1, 3 << 15, 4 << 15, 32768), VNR_OK);
  ASSERT_EQ(MILsm8RFixedPoint_solve(&b.s), VNR_OK);
  EXPECT_EQ(b.code(), 1);
  // Outputs: image 0 the identity, Q15 words of it 32768 on the diagonal.
  int32_t words[9];
  ASSERT_EQ(MILsm8RFixedPoint_outputMvec(&b.s, words, 0), VNR_OK);
  const int32_t id[9] = {32768, 0, 0, 0, 32768, 0, 0, 0, 32768};
  EXPECT_EQ(std::memcmp(words, id, sizeof id), 0);
  EXPECT_EQ(MILsm8RFixedPoint_clearBlock(&b.s, 1, 2), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(MILsm8RFixedPoint_getFailureCode(&b.s, nullptr), VNR_ERROR_PARAM);
}

// Dense L·diag(D)·Lᵀ solve, the oracle of the envelope factorisation.
std::vector<double> dense_solve(std::vector<double> A, std::vector<double> b, int n) {
  // Elimination without pivoting: a zero on the diagonal would divide by zero, which the test's
  // diagonals of about 8 keep away from. A and b are by-value copies, so the caller can hand the
  // same data to the envelope solver.
  for (int k = 0; k < n; ++k)
    for (int i = k + 1; i < n; ++i) {
      const double f = A[i * n + k] / A[k * n + k];
      for (int j = k; j < n; ++j) A[i * n + j] -= f * A[k * n + j];
      b[i] -= f * b[k];
    }
  std::vector<double> x(static_cast<size_t>(n), 0.0);
  for (int i = n - 1; i >= 0; --i) {
    double s = b[i];
    for (int j = i + 1; j < n; ++j) s -= A[i * n + j] * x[j];
    x[i] = s / A[i * n + i];
  }
  return x;
}

TEST(MILsm8RFixedPoint, EnvelopeFactorisationEqualsDenseSolve) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int band : {0, 3, 5}) {  // 0: every row linked to the first image
    const int n = 15;
    std::vector<double> A(n * n, 0.0), b(n);
    std::vector<int32_t> start(n);
    std::vector<uint8_t> map(n * n, 0);
    for (int r = 0; r < n; ++r) {
      // Rows come in blocks of three. With band 3, row 7 lies in block 2 and starts at column (2 -
      // 1) * 3 = 3.
      start[r] = band == 0 ? 0 : std::max(0, (r / 3 - band / 3) * 3);
      for (int c = start[r]; c <= r; ++c) map[r * n + c] = 1;
    }
    // Symmetric, diagonally dominant, zero outside the envelope.
    for (int r = 0; r < n; ++r) {
      for (int c = start[r]; c < r; ++c) A[r * n + c] = A[c * n + r] = u(rng);
      A[r * n + r] = 8.0 + u(rng);
      b[r] = u(rng);
    }
    const std::vector<double> want = dense_solve(A, b, n);
    std::vector<double> H = A, x(n);
    ASSERT_TRUE(milsm_detail::envelope_ldl_solve(H.data(), b.data(), x.data(), start.data(), map.data(), n));
    for (int r = 0; r < n; ++r) EXPECT_NEAR(x[r], want[r], 1e-12) << band << " " << r;
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
