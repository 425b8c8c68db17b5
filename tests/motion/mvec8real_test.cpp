/*
 * Tests the double-precision 3x3 projective matrix and the yaw, pitch and roll fields stored
 * beside it: point mapping, inversion, products, normalization, and conversion between camera
 * rotations and homographies. Simple cases use literal matrices with results that can be worked
 * out by hand. Rotation cases are compared with an oracle that multiplies out the pinhole camera
 * matrices using the C maths library. Homographies are compared up to a common factor, because the
 * functions scale their results differently, while recovered angles and rotation matrices are
 * compared directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <cstring>
#include <random>
#include <tuple>

#include "motion/mvec8real.h"

namespace vnr::VNR_INSTANCE {
namespace {

Mvec8Real identity() {
  Mvec8Real m;
  Mvec8Real_setIdentity(&m);
  return m;
}

// Fills the matrix row by row and leaves the angles as setIdentity set them. The list may hold at
// most nine values, since the index is not checked; a shorter list keeps the identity's remaining
// entries.
Mvec8Real matrix(std::initializer_list<double> v) {
  Mvec8Real m = identity();
  int i = 0;
  for (double e : v) m.m[i++] = e;
  return m;
}

// Oracle from the C maths library: f·K·R·K⁻¹ for R = Rz(roll)·Rx(pitch)·Ry(yaw).
struct Oracle {
  double R[9];
  double H[9];
};

// Row-major product A * B. The output must not be one of the inputs, because entries are written
// while later ones still read A and B; this is why oracle() goes through the temporary t.
void mat3(double* out, const double* A, const double* B) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += A[3 * i + k] * B[3 * k + j];
      out[3 * i + j] = s;
    }
}

// Angles are in radians but fov is in degrees. The returned H keeps the scale of K * R * K⁻¹, with
// no normalization.
Oracle oracle(double yaw, double pitch, double roll, int32_t w, int32_t h, double fov) {
  const double rz[9] = {std::cos(roll), -std::sin(roll), 0, std::sin(roll), std::cos(roll), 0, 0, 0, 1};
  const double rx[9] = {1, 0, 0, 0, std::cos(pitch), -std::sin(pitch), 0, std::sin(pitch), std::cos(pitch)};
  const double ry[9] = {std::cos(yaw), 0, std::sin(yaw), 0, 1, 0, -std::sin(yaw), 0, std::cos(yaw)};
  Oracle o;
  double t[9];
  mat3(t, rx, ry);
  mat3(o.R, rz, t);
  // The field of view spans the image diagonal, and fov * π / 360 is half of it in radians. For
  // 640 x 480 at 60 degrees the diagonal is 800, so f = 400 / tan(30°), about 692.8 pixels.
  const double f = std::sqrt(double(w) * w + double(h) * h) / 2 / std::tan(fov * M_PI / 360);
  // The optical axis meets the image at its centre; dividing by 2.0 keeps the half pixel of an odd
  // size.
  const double K[9] = {f, 0, w / 2.0, 0, f, h / 2.0, 0, 0, 1};
  const double Ki[9] = {1 / f, 0, -w / 2.0 / f, 0, 1 / f, -h / 2.0 / f, 0, 0, 1};
  mat3(t, K, o.R);
  mat3(o.H, t, Ki);
  return o;
}

// The two matrices agree up to a common factor (taken from the largest entry of b).
void expect_proportional(const double* a, const double* b, double tolerance) {
  // The largest entry is the pivot because a near-zero one would magnify rounding errors in the
  // factor k.
  int big = 0;
  for (int i = 1; i < 9; ++i)
    if (std::fabs(b[i]) > std::fabs(b[big])) big = i;
  const double k = a[big] / b[big];
  // The tolerance is relative to the largest entry, not to each one, so entries that should be
  // zero still get a usable bound.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a[i], k * b[i], tolerance * std::fabs(k * b[big])) << "entry " << i;
}

TEST(Mvec8Real, IdentityMapsPointsToThemselves) {
  const Mvec8Real m = identity();
  EXPECT_EQ(m.yaw, 0.0);
  EXPECT_EQ(m.roll, 0.0);
  int32_t x, y;
  EXPECT_EQ(Mvec8Real_trans2D(&m, &x, &y, 10, -3), VNR_OK);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, -3);
  EXPECT_EQ(Mvec8Real_trans2DF32(&m, &x, &y, 5 * 32768, 0), VNR_OK);
  EXPECT_EQ(x, 5 * 32768);
  EXPECT_EQ(y, 0);
  double xr, yr, zr;
  EXPECT_EQ(Mvec8Real_trans2DReal(&m, &xr, &yr, 1.25, -7.5), VNR_OK);
  EXPECT_EQ(xr, 1.25);
  EXPECT_EQ(yr, -7.5);
  EXPECT_EQ(Mvec8Real_trans3DReal(&m, &xr, &yr, &zr, 1.0, 2.0, 3.0), VNR_OK);
  // The third coordinate comes back as it is; a projective division would have turned it into 1.
  EXPECT_EQ(zr, 3.0);
}

TEST(Mvec8Real, RoundsHalvesAwayFromZero) {
  const Mvec8Real m = matrix({1, 0, 0.5, 0, 1, -0.5, 0, 0, 1});
  int32_t x, y;
  Mvec8Real_trans2D(&m, &x, &y, 0, 0);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, -1);
  Mvec8Real_trans2DF32(&m, &x, &y, 0, 0);
  // Half a pixel is exactly 16384 units, so the F32 form has nothing to round where the
  // whole-pixel form had to.
  EXPECT_EQ(x, 16384);
  EXPECT_EQ(y, -16384);
}

TEST(Mvec8Real, ProjectiveDivision) {
  // At (100, 50) the denominator is 0.01 * 100 + 1 = 2 and the numerators are 200 and 100, so the
  // point maps to itself. Without the division it would land on (200, 100).
  const Mvec8Real m = matrix({2, 0, 0, 0, 2, 0, 0.01, 0, 1});
  double xr, yr;
  Mvec8Real_trans2DReal(&m, &xr, &yr, 100, 50);
  EXPECT_DOUBLE_EQ(xr, 100.0);
  EXPECT_DOUBLE_EQ(yr, 50.0);
  int32_t x, y;
  Mvec8Real_trans2DF32(&m, &x, &y, 100 * 32768, 50 * 32768);
  EXPECT_EQ(x, 100 * 32768);
  EXPECT_EQ(y, 50 * 32768);
}

TEST(Mvec8Real, ConversionsSaturateAndTurnNanIntoZero) {
  const Mvec8Real m = matrix({1e12, 0, 0, 0, -1e12, 0, 0, 0, 1});
  int32_t x, y;
  Mvec8Real_trans2D(&m, &x, &y, 1, 1);
  EXPECT_EQ(x, INT32_MAX);
  EXPECT_EQ(y, INT32_MIN);
  const Mvec8Real zero = matrix({0, 0, 0, 0, 0, 0, 0, 0, 0});
  Mvec8Real_trans2D(&zero, &x, &y, 1, 1);  // 0 / 0
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST(Mvec8Real, NullPointersAreRefused) {
  Mvec8Real m = identity();
  // Marker values: the checks at the end show that refused calls did not write to the outputs that
  // were valid.
  int32_t x = 7, y = 7;
  double d = 7;
  EXPECT_EQ(Mvec8Real_setIdentity(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(Mvec8Real_trans2D(nullptr, &x, &y, 1, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(Mvec8Real_trans2D(&m, nullptr, &y, 1, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(Mvec8Real_trans2DF32(&m, &x, nullptr, 1, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(Mvec8Real_trans2DReal(&m, &d, nullptr, 1, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(Mvec8Real_trans3DReal(&m, &d, &d, nullptr, 1, 1, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(Mvec8Real_inv(nullptr, &m), VNR_ERROR_PARAM);
  EXPECT_EQ(Mvec8Real_inv(&m, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(Mvec8Real_mult(&m, &m, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(Mvec8Real_normalize(nullptr, &m), VNR_ERROR_PARAM);
  EXPECT_EQ(Mvec8Real_setRotationAngle(nullptr, 0, 0, 0, 640, 480, 60, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(Mvec8Real_setRotationMatrix(nullptr, m.m, 640, 480, 60, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(Mvec8Real_estimateRotationAngle(&d, &d, nullptr, &m, 640, 480, 60), VNR_ERROR_PARAM);
  EXPECT_EQ(Mvec8Real_estimateRotationAngle(&d, &d, &d, nullptr, 640, 480, 60), VNR_ERROR_PARAM);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(d, 7);
}

TEST(Mvec8Real, InverseOfSingularMatrixIsIdentity) {
  Mvec8Real out = matrix({5, 5, 5, 5, 5, 5, 5, 5, 5});
  // Non-zero angles show that a failed inversion resets the whole struct, angles included, and not
  // just the nine matrix entries.
  out.yaw = out.pitch = out.roll = 0.3;
  const Mvec8Real zero = matrix({0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Mvec8Real_inv(&out, &zero), VNR_ERROR_GENERIC);
  const Mvec8Real i = identity();
  EXPECT_EQ(std::memcmp(&out, &i, sizeof i), 0);
}

TEST(Mvec8Real, InverseOfIdentityKeepsTheAngles) {
  Mvec8Real out = matrix({5, 5, 5, 5, 5, 5, 5, 5, 5});
  // On success only the matrix is written: the output keeps its own angles and does not take the
  // zeros of the source.
  out.yaw = 0.1;
  out.pitch = 0.2;
  out.roll = 0.3;
  const Mvec8Real i = identity();
  EXPECT_EQ(Mvec8Real_inv(&out, &i), VNR_OK);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(out.m[k], i.m[k]);
  EXPECT_EQ(out.yaw, 0.1);
  EXPECT_EQ(out.roll, 0.3);
}

TEST(Mvec8Real, MatrixTimesInverseIsIdentity) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n = 0; n < 200; ++n) {
    Mvec8Real m = matrix({2 + u(rng), u(rng), 50 * u(rng), u(rng), 2 + u(rng), 50 * u(rng), 1e-3 * u(rng),
                          1e-3 * u(rng), 1 + 0.1 * u(rng)});
    Mvec8Real inv, prod, alias = m;
    ASSERT_EQ(Mvec8Real_inv(&inv, &m), VNR_OK);
    ASSERT_EQ(Mvec8Real_mult(&prod, &m, &inv), VNR_OK);
    const Mvec8Real i = identity();
    // Compared without a common factor, so the inverse must have the right scale too, not just the
    // right direction.
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(prod.m[k], i.m[k], 1e-9);
    ASSERT_EQ(Mvec8Real_inv(&alias, &alias), VNR_OK);
    // Exact equality: working in place must give the very same numbers as writing to a separate
    // output.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(alias.m[k], inv.m[k]);
  }
}

TEST(Mvec8Real, ProductAppliesSecondOperandFirst) {
  const Mvec8Real shift = matrix({1, 0, 3, 0, 1, 4, 0, 0, 1});
  const Mvec8Real scale = matrix({2, 0, 0, 0, 2, 0, 0, 0, 1});
  Mvec8Real p;
  Mvec8Real_mult(&p, &shift, &scale);
  double x, y;
  Mvec8Real_trans2DReal(&p, &x, &y, 1, 1);
  // Scaling first takes (1, 1) to (2, 2), and the shift then gives (5, 6). The opposite order
  // would give (8, 10).
  EXPECT_EQ(x, 5.0);
  EXPECT_EQ(y, 6.0);
  Mvec8Real alias = scale;
  Mvec8Real_mult(&alias, &shift, &alias);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(alias.m[k], p.m[k]);
}

TEST(Mvec8Real, NormalizeDividesByTheDiagonalLength) {
  Mvec8Real m = identity();
  EXPECT_EQ(Mvec8Real_normalize(&m, &m), VNR_OK);
  // The diagonal of the identity has length √(1 + 1 + 1), so each entry becomes 1/√3, about 0.577.
  // Source and destination are the same object here.
  for (int k : {0, 4, 8}) EXPECT_NEAR(m.m[k], 1 / std::sqrt(3.0), 1e-15);
  for (int k : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(m.m[k], 0.0);
}

TEST(Mvec8Real, ZeroAnglesGiveScaledIdentity) {
  for (auto [w, h, fov] :
       {std::tuple{640, 480, 60.0}, std::tuple{1920, 1080, 75.0}, std::tuple{100, 300, 30.0}}) {
    Mvec8Real m = identity();
    m.yaw = 0.25;
    m.pitch = -0.5;
    m.roll = 0.75;
    ASSERT_EQ(Mvec8Real_setRotationAngle(&m, 0, 0, 0, w, h, fov, 0), VNR_OK);
    EXPECT_EQ(m.yaw, 0.25);  // the angle fields keep their values
    EXPECT_EQ(m.pitch, -0.5);
    EXPECT_EQ(m.roll, 0.75);
    // The angle form returns a normalized matrix, hence 1/√3, whereas the rotation-matrix form
    // below keeps the diagonal at 1. Code that mixes the two has to allow for the different scale.
    for (int k : {0, 4, 8}) EXPECT_NEAR(m.m[k], 1 / std::sqrt(3.0), 1e-12);
    for (int k : {1, 2, 3, 5, 6, 7}) EXPECT_NEAR(m.m[k], 0.0, 1e-9);
    const double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ASSERT_EQ(Mvec8Real_setRotationMatrix(&m, R, w, h, fov, 0), VNR_OK);
    const Mvec8Real i = identity();
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(m.m[k], i.m[k], 1e-12);
  }
}

TEST(Mvec8Real, SetRotationAngleMatchesThePinholeHomography) {
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> angle(-0.6, 0.6);
  for (int n = 0; n < 100; ++n) {
    const double yaw = angle(rng), pitch = angle(rng), roll = angle(rng);
    Mvec8Real m;
    ASSERT_EQ(Mvec8Real_setRotationAngle(&m, yaw, pitch, roll, 1280, 720, 70, 0), VNR_OK);
    expect_proportional(m.m, oracle(yaw, pitch, roll, 1280, 720, 70).H, 1e-9);
    // Its inverse form is the inverse homography, up to scale.
    Mvec8Real inv, prod;
    ASSERT_EQ(Mvec8Real_setRotationAngle(&inv, yaw, pitch, roll, 1280, 720, 70, 1), VNR_OK);
    // The two forms each carry their own scale, so the product is only a multiple of the identity.
    Mvec8Real_mult(&prod, &m, &inv);
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    expect_proportional(prod.m, I, 1e-9);
    // The rotation-matrix form with the oracle's R builds the same homography.
    Mvec8Real fromR;
    const Oracle o = oracle(yaw, pitch, roll, 1280, 720, 70);
    ASSERT_EQ(Mvec8Real_setRotationMatrix(&fromR, o.R, 1280, 720, 70, 0), VNR_OK);
    expect_proportional(fromR.m, o.H, 1e-9);
    Mvec8Real fromRinv;
    ASSERT_EQ(Mvec8Real_setRotationMatrix(&fromRinv, o.R, 1280, 720, 70, 1), VNR_OK);
    expect_proportional(fromRinv.m, inv.m, 1e-9);
  }
}

TEST(Mvec8Real, EstimateRotationAngleOfIdentityIsZero) {
  const Mvec8Real m = identity();
  // Starting from 1 makes an output that is never written fail the checks.
  double yaw = 1, pitch = 1, roll = 1;
  EXPECT_EQ(Mvec8Real_estimateRotationAngle(&yaw, &pitch, &roll, &m, 640, 480, 60), VNR_OK);
  EXPECT_NEAR(yaw, 0, 1e-12);
  EXPECT_NEAR(pitch, 0, 1e-12);
  EXPECT_NEAR(roll, 0, 1e-12);
}

TEST(Mvec8Real, EstimateRotationAngleOfSingularMatrixReportsIt) {
  const Mvec8Real zero = matrix({0, 0, 0, 0, 0, 0, 0, 0, 0});
  double yaw = 1, pitch = 1, roll = 1;
  // The error status does not mean the outputs are untouched: all three angles are still written.
  EXPECT_EQ(Mvec8Real_estimateRotationAngle(&yaw, &pitch, &roll, &zero, 640, 480, 60), VNR_ERROR_GENERIC);
  EXPECT_NEAR(yaw, 0, 1e-12);  // computed from the identity
  EXPECT_NEAR(pitch, 0, 1e-12);
  EXPECT_NEAR(roll, 0, 1e-12);
}

TEST(Mvec8Real, RotationAnglesRoundTrip) {
  std::mt19937 rng(4);
  // The limit of 1.2 rad stays below π/2, about 1.571. At a pitch of ±π/2, yaw and roll turn about
  // the same axis and could not be told apart.
  std::uniform_real_distribution<double> angle(-1.2, 1.2);
  for (auto [w, h, fov] :
       {std::tuple{640, 480, 60.0}, std::tuple{1920, 1080, 80.0}, std::tuple{480, 640, 45.0}}) {
    for (int n = 0; n < 100; ++n) {
      const double yaw = angle(rng), pitch = angle(rng), roll = angle(rng);
      Mvec8Real m;
      ASSERT_EQ(Mvec8Real_setRotationAngle(&m, yaw, pitch, roll, w, h, fov, 0), VNR_OK);
      double y2, p2, r2;
      // Size and field of view must be the ones the matrix was built with, since they determine
      // the focal length that is divided out again.
      ASSERT_EQ(Mvec8Real_estimateRotationAngle(&y2, &p2, &r2, &m, w, h, fov), VNR_OK);
      EXPECT_NEAR(y2, yaw, 1e-8);
      EXPECT_NEAR(p2, pitch, 1e-8);
      EXPECT_NEAR(r2, roll, 1e-8);
      // The homography from the oracle gives the same angles.
      Mvec8Real o = identity();
      const Oracle ref = oracle(yaw, pitch, roll, w, h, fov);
      // The oracle's matrix is not normalized, so equal angles here show that the estimate does
      // not depend on the homography's scale.
      for (int k = 0; k < 9; ++k) o.m[k] = ref.H[k];
      ASSERT_EQ(Mvec8Real_estimateRotationAngle(&y2, &p2, &r2, &o, w, h, fov), VNR_OK);
      EXPECT_NEAR(y2, yaw, 1e-8);
      EXPECT_NEAR(p2, pitch, 1e-8);
      EXPECT_NEAR(r2, roll, 1e-8);
    }
  }
}

TEST(Mvec8Real, EstimateRotationMatrixRecoversR) {
  std::mt19937 rng(6);
  std::uniform_real_distribution<double> angle(-0.8, 0.8);
  for (int n = 0; n < 100; ++n) {
    const double yaw = angle(rng), pitch = angle(rng), roll = angle(rng);
    Mvec8Real m;
    Mvec8Real_setRotationAngle(&m, yaw, pitch, roll, 800, 600, 65, 0);
    double R[9];
    EXPECT_EQ(Mvec8Real_estimateRotationMatrix(R, &m, 800, 600, 65), VNR_OK);
    const Oracle o = oracle(yaw, pitch, roll, 800, 600, 65);
    // Compared entry by entry with no common factor: the estimate has to remove the scale that
    // setRotationAngle put into the matrix.
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(R[k], o.R[k], 1e-9) << k;
    // Writing into the model's own matrix gives the same result.
    Mvec8Real_estimateRotationMatrix(m.m, &m, 800, 600, 65);
    // The output overlaps the input here, so the result is exact only if the matrix is read in
    // full before it is overwritten.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(m.m[k], R[k]);
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
