// The projective motion model in doubles: point mappings, inverse, product and the conversions between
// a homography and a camera rotation under a pinhole camera.
#include "motion/mvec8real.h"

#if VNR_HAS_PROJECTIVE_MODEL

#include "motion/real_convert.h"
#include "motion/wrap32.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {
namespace {

using real_convert::round_to_int32;

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;

double magnitude(double v) {
  return v < 0.0 ? -v : v;
}

// Pinhole camera of an image w × h with the diagonal field of view fov (degrees).
struct Camera {
  // f is the focal length in pixels; (xc, yc) is the image centre, where the optical axis meets
  // the image.
  double f, xc, yc;
};

Camera camera_of(int32_t w, int32_t h, double fov) {
  // The squares are multiplied and added as 32-bit integers, and only the sum becomes a double.
  const double diag = RawDouble_sqrt(double(wrap32::add(wrap32::mul(w, w), wrap32::mul(h, h))));
  // Half the diagonal is seen under half the field of view, so f = (diag / 2) / tan(fov / 2). A
  // 640 × 480 image has the diagonal 800; at 90 degrees the tangent is 1 and f is 400.
  return Camera{(diag * 0.5) / RawDouble_tan(((fov * kPi) / 180.0) * 0.5), w * 0.5, h * 0.5};
}

// out = A·B for 3x3 matrices of nine doubles; out must be distinct from both operands.
void multMat3(double* out, const double* A, const double* B) {
  // Elements are stored while the operands are still being read, which is why out may not overlap
  // them. The leading 0.0 makes a sum of zero products come out as positive zero.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out[3 * i + j] = ((0.0 + A[3 * i] * B[j]) + A[3 * i + 1] * B[3 + j]) + A[3 * i + 2] * B[6 + j];
}

// A positive angle turns the y axis towards the z axis.
void rotation_x(double* R, double t) {
  const double c = RawDouble_cos(t), s = RawDouble_sin(t);
  const double r[9] = {1.0, 0.0, 0.0, 0.0, c, -s, 0.0, s, c};
  for (int i = 0; i < 9; ++i) R[i] = r[i];
}

// A positive angle turns the z axis towards the x axis, so its sines have the opposite placement
// to those of the other two rotations.
void rotation_y(double* R, double t) {
  const double c = RawDouble_cos(t), s = RawDouble_sin(t);
  const double r[9] = {c, 0.0, s, 0.0, 1.0, 0.0, -s, 0.0, c};
  for (int i = 0; i < 9; ++i) R[i] = r[i];
}

// A positive angle turns the x axis towards the y axis.
void rotation_z(double* R, double t) {
  const double c = RawDouble_cos(t), s = RawDouble_sin(t);
  const double r[9] = {c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0};
  for (int i = 0; i < 9; ++i) R[i] = r[i];
}

// R = Rz(roll)·(Rx(pitch)·Ry(yaw)), or its inverse form Ry(−yaw)·(Rx(−pitch)·Rz(−roll)).
void calcRotationMatrix(double* out, int32_t inverse, double yaw, double pitch, double roll) {
  double first[9], second[9], third[9], inner[9];
  if (inverse == 0) {
    rotation_z(first, roll);
    rotation_x(second, pitch);
    rotation_y(third, yaw);
  } else {
    // The inverse of a product takes the inverse factors in reverse order, and a rotation is
    // inverted by negating its angle.
    rotation_y(first, -yaw);
    rotation_x(second, -pitch);
    rotation_z(third, -roll);
  }
  multMat3(inner, second, third);
  multMat3(out, first, inner);
}

// f·K·R·K⁻¹ into the matrix of m.
void homography_of_rotation(Mvec8Real* mv, const double* R, const Camera& k) {
  double* m = mv->m;
  const double f = k.f, xc = k.xc, yc = k.yc;
  m[6] = R[6];
  m[7] = R[7];
  // f·K⁻¹ has the rows (1, 0, −xc), (0, 1, −yc), (0, 0, f), so the factor f avoids a division. m8
  // must be set before m2 and m5, which use it. For R = identity the terms in xc and yc cancel and
  // the result is f times the identity; the callers remove such a factor by their own scaling.
  m[8] = (f * R[8] - xc * R[6]) - yc * R[7];
  m[0] = xc * R[6] + f * R[0];
  m[1] = xc * R[7] + f * R[1];
  m[2] = xc * m[8] + f * ((f * R[2] - xc * R[0]) - yc * R[1]);
  m[3] = yc * R[6] + f * R[3];
  m[4] = yc * R[7] + f * R[4];
  m[5] = yc * m[8] + f * ((f * R[5] - xc * R[3]) - yc * R[4]);
}

}  // namespace

ErrorCode Mvec8Real_setIdentity(Mvec8Real* m) {
  if (m == nullptr) return VNR_ERROR_PARAM;
  *m = Mvec8Real{{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}, 0.0, 0.0, 0.0};
  return VNR_OK;
}

ErrorCode Mvec8Real_trans2D(const Mvec8Real* mv, int32_t* xo, int32_t* yo, int32_t xi, int32_t yi) {
  if (mv == nullptr || xo == nullptr || yo == nullptr) return VNR_ERROR_PARAM;
  const double* m = mv->m;
  const double x = xi, y = yi;
  const double den = (y * m[7] + x * m[6]) + m[8];
  *xo = round_to_int32(((y * m[1] + x * m[0]) + m[2]) / den);
  *yo = round_to_int32(((y * m[4] + x * m[3]) + m[5]) / den);
  return VNR_OK;
}

ErrorCode Mvec8Real_trans2DF32(const Mvec8Real* mv, int32_t* xo, int32_t* yo, int32_t xi, int32_t yi) {
  if (mv == nullptr || xo == nullptr || yo == nullptr) return VNR_ERROR_PARAM;
  const double* m = mv->m;
  const double X = xi, Y = yi;
  // The Q15 scaling is that of Mvec8F32_trans2DF32. It holds for a matrix of plain doubles too,
  // since a common factor of the matrix cancels in the quotient.
  const double den = (Y * m[7] + X * m[6]) + m[8] * 32768.0;
  *xo = round_to_int32((((Y * m[1] + X * m[0]) + m[2] * 32768.0) * 32768.0) / den);
  *yo = round_to_int32((((Y * m[4] + X * m[3]) + m[5] * 32768.0) * 32768.0) / den);
  return VNR_OK;
}

ErrorCode Mvec8Real_trans2DReal(const Mvec8Real* mv, double* xo, double* yo, double x, double y) {
  if (mv == nullptr || xo == nullptr || yo == nullptr) return VNR_ERROR_PARAM;
  const double* m = mv->m;
  const double den = (y * m[7] + x * m[6]) + m[8];
  *xo = ((y * m[1] + x * m[0]) + m[2]) / den;
  *yo = ((y * m[4] + x * m[3]) + m[5]) / den;
  return VNR_OK;
}

ErrorCode Mvec8Real_trans3DReal(const Mvec8Real* mv, double* xo, double* yo, double* zo, double x, double y,
                                double z) {
  if (mv == nullptr || xo == nullptr || yo == nullptr || zo == nullptr) return VNR_ERROR_PARAM;
  const double* m = mv->m;
  // There is no division by Z here: Mvec8Real_estimateRotationAngle needs the sign of Z and must
  // handle a Z near zero itself. The results are held in locals until all three are known.
  const double X = (y * m[1] + x * m[0]) + z * m[2];
  const double Y = (y * m[4] + x * m[3]) + z * m[5];
  const double Z = (y * m[7] + x * m[6]) + z * m[8];
  *xo = X;
  *yo = Y;
  *zo = Z;
  return VNR_OK;
}

ErrorCode Mvec8Real_inv(Mvec8Real* out, const Mvec8Real* in) {
  if (out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
  double m[9];
  // The copy allows out to be in, since the elements below are written while others are still
  // needed.
  for (int i = 0; i < 9; ++i) m[i] = in->m[i];
  // p, q and r are the cofactors of m5, m2 and m8. They give the determinant by expansion along
  // the third column and are then used again as the last row of the inverse.
  const double p = m[1] * m[6] - m[0] * m[7];
  const double q = m[3] * m[7] - m[4] * m[6];
  const double r = m[0] * m[4] - m[1] * m[3];
  const double det = (p * m[5] + q * m[2]) + r * m[8];
  // The bound is absolute while the determinant grows with the cube of the matrix's scale: 1e-6
  // times the identity has the determinant 1e-18 and counts as singular. This path also sets the
  // angles of out to 0, whereas a successful inversion leaves them alone.
  if (magnitude(det) < 1e-16) {
    Mvec8Real_setIdentity(out);
    return VNR_ERROR_GENERIC;
  }
  const double s = 1.0 / det;
  out->m[0] = (m[4] * m[8] - m[5] * m[7]) * s;
  out->m[1] = (m[2] * m[7] - m[1] * m[8]) * s;
  out->m[2] = (m[1] * m[5] - m[2] * m[4]) * s;
  out->m[3] = (m[5] * m[6] - m[3] * m[8]) * s;
  out->m[4] = (m[0] * m[8] - m[2] * m[6]) * s;
  out->m[5] = (m[2] * m[3] - m[0] * m[5]) * s;
  out->m[6] = q * s;
  out->m[7] = p * s;
  out->m[8] = r * s;
  return VNR_OK;
}

ErrorCode Mvec8Real_mult(Mvec8Real* out, const Mvec8Real* A, const Mvec8Real* B) {
  if (out == nullptr || A == nullptr || B == nullptr) return VNR_ERROR_PARAM;
  // The product is collected in t because out may be A or B.
  double t[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      t[3 * i + j] = (B->m[3 + j] * A->m[3 * i + 1] + B->m[j] * A->m[3 * i]) + B->m[6 + j] * A->m[3 * i + 2];
  for (int i = 0; i < 9; ++i) out->m[i] = t[i];
  return VNR_OK;
}

ErrorCode Mvec8Real_normalize(Mvec8Real* out, const Mvec8Real* in) {
  if (out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
  const double* m = in->m;
  // The factor is fixed before the first write, so working in place is possible. The identity
  // becomes 1/√3, about 0.577, on its diagonal, so m8 is not 1 afterwards.
  const double s = 1.0 / RawDouble_sqrt((m[4] * m[4] + m[0] * m[0]) + m[8] * m[8]);
  for (int i = 0; i < 9; ++i) out->m[i] = in->m[i] * s;
  return VNR_OK;
}

ErrorCode Mvec8Real_setRotationAngle(Mvec8Real* m, double yaw, double pitch, double roll, int32_t w,
                                     int32_t h, double fov, int32_t inverse) {
  if (m == nullptr) return VNR_ERROR_PARAM;
  const Camera k = camera_of(w, h, fov);
  double R[9];
  calcRotationMatrix(R, inverse, yaw, pitch, roll);
  homography_of_rotation(m, R, k);
  // Takes out the factor f that homography_of_rotation leaves in the matrix.
  Mvec8Real_normalize(m, m);
  return VNR_OK;
}

ErrorCode Mvec8Real_setRotationMatrix(Mvec8Real* m, const double* R, int32_t w, int32_t h, double fov,
                                      int32_t inverse) {
  if (m == nullptr) return VNR_ERROR_PARAM;
  homography_of_rotation(m, R, camera_of(w, h, fov));
  // The whole homography is inverted, not R, so R is used here as given.
  if (inverse != 0) Mvec8Real_inv(m, m);
  // The scale makes (m0, m1) a unit vector, unlike the diagonal norm of
  // Mvec8Real_setRotationAngle. For R = identity the matrix f·identity becomes exactly the
  // identity.
  const double s = 1.0 / RawDouble_sqrt(m->m[1] * m->m[1] + m->m[0] * m->m[0]);
  for (double& v : m->m) v *= s;
  return VNR_OK;
}

ErrorCode Mvec8Real_estimateRotationMatrix(double* out, const Mvec8Real* mv, int32_t w, int32_t h,
                                           double fov) {
  const Camera k = camera_of(w, h, fov);
  const double f = k.f, xc = k.xc, yc = k.yc;
  double m[9];
  for (int i = 0; i < 9; ++i) m[i] = mv->m[i];
  double o[9];
  o[6] = m[6];
  o[7] = m[7];
  // The steps undo homography_of_rotation, last row first, because the other two rows need m6 and
  // m7 taken out. If m came from a rotation R with the factor f, each o equals the matching
  // element of R.
  o[8] = ((xc * m[6] + m[8]) + yc * m[7]) / f;
  o[0] = (m[0] - xc * m[6]) / f;
  o[1] = (m[1] - xc * m[7]) / f;
  // g rebuilds m8 from the recovered last row; o[2] and o[5] need it to remove the centre offset.
  const double g = (f * o[8] - xc * m[6]) - yc * m[7];
  o[2] = ((((m[2] - g * xc) / f) + xc * o[0]) + yc * o[1]) / f;
  o[3] = (m[3] - yc * m[6]) / f;
  o[4] = (m[4] - yc * m[7]) / f;
  o[5] = ((((m[5] - yc * g) / f) + xc * o[3]) + yc * o[4]) / f;
  // A homography has a free factor, so its size is set by giving the third column unit length. The
  // factor is positive: a matrix of opposite sign yields the opposite result.
  const double s = 1.0 / RawDouble_sqrt((o[5] * o[5] + o[2] * o[2]) + o[8] * o[8]);
  for (int i = 0; i < 9; ++i) out[i] = o[i] * s;
  return VNR_OK;
}

ErrorCode Mvec8Real_estimateRotationAngle(double* yaw_out, double* pitch_out, double* roll_out,
                                          const Mvec8Real* m, int32_t w, int32_t h, double fov) {
  if (yaw_out == nullptr || pitch_out == nullptr || roll_out == nullptr || m == nullptr)
    return VNR_ERROR_PARAM;
  const Camera k = camera_of(w, h, fov);
  const double f = k.f, xc = k.xc, yc = k.yc;
  Mvec8Real inverse;
  // A singular m leaves the identity in inverse, so the steps below still run and give angles of
  // zero, and the error is returned with them.
  const ErrorCode status = Mvec8Real_inv(&inverse, m);
  // Where the image centre and the pixel to its right come from.
  double X0, Y0, Z0, X1, Y1, Z1;
  Mvec8Real_trans3DReal(&inverse, &X0, &Y0, &Z0, xc, yc, 1.0);
  Mvec8Real_trans3DReal(&inverse, &X1, &Y1, &Z1, xc + 1.0, yc, 1.0);
  double yaw, pitch, roll, y0;
  // With Z0 near zero the centre's source direction lies at right angles to the optical axis, so
  // it has no image point and the angles come straight from the direction vector.
  if (magnitude(Z0) < 1e-16) {
    double v = Y0 / RawDouble_sqrt((Y0 * Y0 + X0 * X0) + Z0 * Z0);
    if (v > 1.0) v = 1.0;
    if (!(v >= -1.0)) v = -1.0;  // also a NaN
    pitch = RawDouble_asin(v);
    yaw = RawDouble_atan2(-X0, Z0);
    y0 = Y0;
  } else {
    const double x0 = X0 / Z0 - xc;
    y0 = Y0 / Z0 - yc;
    // The yaw turns the direction (x0, y0, f) until its x is zero. With Z0 negative the direction
    // points backwards, so both arguments change sign. For f = 400 and x0 = 400 the yaw is −45
    // degrees, or 135 when Z0 is negative.
    yaw = Z0 > 0.0 ? RawDouble_atan2(-x0, f) : RawDouble_atan2(x0, -f);
    // kk is the depth of that direction after the yaw; the pitch then brings y0 to zero against
    // it.
    const double kk = RawDouble_cos(yaw) * f - RawDouble_sin(yaw) * x0;
    pitch = magnitude(kk) < 1e-16 ? RawDouble_atan2(y0, 0.0) : RawDouble_atan(y0 / kk);
  }
  if (magnitude(Z1) < 1e-16) {
    roll = y0 > Y1 ? kHalfPi : -kHalfPi;
  } else {
    double R[9];
    // Yaw and pitch bring the centre's source onto the optical axis, so what remains of its right
    // neighbour's offset is the roll. The roll must turn (q0, q1) onto the positive x axis: (1,
    // −1) gives 45 degrees. A negative Z1 flips both arguments.
    calcRotationMatrix(R, 0, yaw, pitch, 0.0);
    const double p[3] = {X1 / Z1 - xc, Y1 / Z1 - yc, f};
    double q[3];
    for (int i = 0; i < 3; ++i) q[i] = ((0.0 + R[3 * i] * p[0]) + R[3 * i + 1] * p[1]) + R[3 * i + 2] * p[2];
    roll = Z1 > 0.0 ? RawDouble_atan2(-q[1], q[0]) : RawDouble_atan2(q[1], -q[0]);
  }
  *yaw_out = yaw;
  *pitch_out = pitch;
  *roll_out = roll;
  return status;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_PROJECTIVE_MODEL
