// The Q15 projective motion model: identity, point mappings and the normalised inverse.
#include "motion/mvec8f32.h"

#if VNR_HAS_FIXED_PROJECTIVE_MODEL

#include "motion/real_convert.h"

namespace vnr::VNR_INSTANCE {

using real_convert::round_to_int32;

ErrorCode Mvec8F32_setIdentity(Mvec8F32* m) {
  for (int32_t& w : m->m) w = 0;
  m->m[0] = m->m[4] = m->m[8] = 32768;
  return VNR_OK;
}

ErrorCode Mvec8F32_trans2D(const Mvec8F32* mv, int32_t* xo, int32_t* yo, int32_t xi, int32_t yi) {
  const int32_t* m = mv->m;
  // Both operands become doubles before any product, so a coordinate times a Q15 word cannot
  // overflow 32 bits.
  const double x = xi, y = yi;
  const double den = (y * m[7] + x * m[6]) + m[8];
  *xo = round_to_int32(((m[1] * y + m[0] * x) + m[2]) / den);
  *yo = round_to_int32(((y * m[4] + x * m[3]) + m[5]) / den);
  return VNR_OK;
}

ErrorCode Mvec8F32_trans2DF32(const Mvec8F32* mv, int32_t* xo, int32_t* yo, int32_t xi, int32_t yi) {
  const int32_t* m = mv->m;
  const double X = xi, Y = yi;
  // With x = X / 32768 and y = Y / 32768, both fractions are multiplied by 32768 to stay in X and
  // Y, which is why m8, m2 and m5 carry that factor. The numerators take it once more to return
  // Q15. For the identity with m2 = 32768 and X = 65536 (2.0) the result is 98304 (3.0).
  const double den = (Y * m[7] + X * m[6]) + m[8] * 32768.0;
  *xo = round_to_int32((((m[1] * Y + m[0] * X) + m[2] * 32768.0) * 32768.0) / den);
  *yo = round_to_int32((((Y * m[4] + X * m[3]) + m[5] * 32768.0) * 32768.0) / den);
  return VNR_OK;
}

ErrorCode Mvec8F32_trans2DReal(const Mvec8F32* mv, double* xo, double* yo, double x, double y) {
  const int32_t* m = mv->m;
  const double den = (m[7] * y + m[6] * x) + m[8];
  *xo = ((m[1] * y + m[0] * x) + m[2]) / den;
  *yo = ((m[4] * y + m[3] * x) + m[5]) / den;
  return VNR_OK;
}

ErrorCode Mvec8F32_inv(Mvec8F32* out, const Mvec8F32* in) {
  double m[9];
  // The copy keeps the input intact while out is written, so both may be one record.
  for (int i = 0; i < 9; ++i) m[i] = in->m[i];
  // The cofactor of m8 normalises the adjugate, so the inverse has m8 = 1.0.
  const double c = m[4] * m[0] - m[3] * m[1];
  // The words are integers, so c is a whole number and only c = 0 falls below the bound.
  if ((c < 0.0 ? -c : c) < 1e-16) return VNR_ERROR_GENERIC;
  // Dividing by c sets the last element to one, and 32768 turns the rest into Q15. With m0 = m4 =
  // 65536 and m8 = 32768, c is 2^32 and the inverse's m0 is 16384, or 0.5.
  const double k = 32768.0 / c;
  const double r[8] = {(m[4] * m[8] - m[7] * m[5]) * k, (m[7] * m[2] - m[1] * m[8]) * k,
                       (m[1] * m[5] - m[4] * m[2]) * k, (m[6] * m[5] - m[3] * m[8]) * k,
                       (m[0] * m[8] - m[6] * m[2]) * k, (m[3] * m[2] - m[0] * m[5]) * k,
                       (m[3] * m[7] - m[6] * m[4]) * k, (m[6] * m[1] - m[7] * m[0]) * k};
  for (int i = 0; i < 8; ++i) out->m[i] = round_to_int32(r[i]);
  out->m[8] = 32768;
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_FIXED_PROJECTIVE_MODEL
