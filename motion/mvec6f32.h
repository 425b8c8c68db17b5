// Mvec6F32: the affine motion model in Q15 fixed point.
//
// Six signed 32-bit words a, b, tx, c, d, ty map (x, y) to (a·x + b·y + tx, c·x + d·y + ty), every word
// read as its value / 32768; tx and ty are pixels in Q15. Products take the output first and apply
// their second operand first (out = A·B maps a point by B, then by A).
#pragma once

#include <cstdint>

#include "runtime/environment.h"
#include "runtime/instance.h"

#if VNR_HAS_AFFINE_MODEL

#define create_Mvec6F32 VNR_RENAME(create_Mvec6F32)
#define destroy_Mvec6F32 VNR_RENAME(destroy_Mvec6F32)
#define Mvec6F32_copy VNR_RENAME(Mvec6F32_copy)
#define Mvec6F32_setIdentity VNR_RENAME(Mvec6F32_setIdentity)
#define Mvec6F32_setZero VNR_RENAME(Mvec6F32_setZero)
#define Mvec6F32_shift VNR_RENAME(Mvec6F32_shift)
#define Mvec6F32_trans VNR_RENAME(Mvec6F32_trans)
#define Mvec6F32_changeOrigin VNR_RENAME(Mvec6F32_changeOrigin)
#define Mvec6F32_scale VNR_RENAME(Mvec6F32_scale)
#define Mvec6F32_mult VNR_RENAME(Mvec6F32_mult)
#define Mvec6F32_mult2 VNR_RENAME(Mvec6F32_mult2)
#define Mvec6F32_mult3 VNR_RENAME(Mvec6F32_mult3)
#define Mvec6F32_multDouble VNR_RENAME(Mvec6F32_multDouble)
#define Mvec6F32_inv VNR_RENAME(Mvec6F32_inv)
#define Mvec6F32_inv2 VNR_RENAME(Mvec6F32_inv2)
#define Mvec6F32_div VNR_RENAME(Mvec6F32_div)

namespace vnr::VNR_INSTANCE {

struct Mvec6F32 {
  int32_t a;   // x' per unit of x, Q15
  int32_t b;   // x' per unit of y, Q15
  int32_t tx;  // horizontal translation, pixels in Q15
  int32_t c;   // y' per unit of x, Q15
  int32_t d;   // y' per unit of y, Q15
  int32_t ty;  // vertical translation, pixels in Q15
};
static_assert(sizeof(Mvec6F32) == 24);

// A new record from the environment's heap, contents undefined; null when the heap has no room.
VNR_API Mvec6F32* create_Mvec6F32(Environment* env);
// Frees a record made by create_Mvec6F32 (null is ignored); returns VNR_OK.
VNR_API ErrorCode destroy_Mvec6F32(Environment* env, Mvec6F32* m);

VNR_API ErrorCode Mvec6F32_copy(Mvec6F32* dst, const Mvec6F32* src);
VNR_API ErrorCode Mvec6F32_setIdentity(Mvec6F32* m);
VNR_API ErrorCode Mvec6F32_setZero(Mvec6F32* m);

// Adds a translation of whole pixels after the model.
VNR_API ErrorCode Mvec6F32_shift(Mvec6F32* m, int32_t dx, int32_t dy);
// Maps the integer point (x, y) to whole pixels, halves rounded upward.
VNR_API ErrorCode Mvec6F32_trans(const Mvec6F32* m, int32_t* xo, int32_t* yo, int32_t x, int32_t y);
// Re-expresses the model in coordinates whose origin is the old point (ox, oy).
VNR_API ErrorCode Mvec6F32_changeOrigin(Mvec6F32* m, int32_t ox, int32_t oy);
// Re-expresses the model for coordinates scaled by the Q15 factors sx and sy. A zero factor is refused
// with VNR_ERROR_PARAM and leaves the model unchanged.
VNR_API ErrorCode Mvec6F32_scale(Mvec6F32* m, int32_t sx, int32_t sy);

// out = A·B. The output may be one of the operands. The integer forms refuse null pointers.
VNR_API ErrorCode Mvec6F32_mult(Mvec6F32* out, const Mvec6F32* A, const Mvec6F32* B);
VNR_API ErrorCode Mvec6F32_mult2(Mvec6F32* out, const Mvec6F32* A, const Mvec6F32* B);
VNR_API ErrorCode Mvec6F32_mult3(Mvec6F32* out, const Mvec6F32* A, const Mvec6F32* B);
VNR_API ErrorCode Mvec6F32_multDouble(Mvec6F32* out, const Mvec6F32* A, const Mvec6F32* B);

// Integer inverse; the input is read before the output is written, so out may be in.
// VNR_ERROR_GENERIC for a singular model.
VNR_API ErrorCode Mvec6F32_inv(Mvec6F32* out, const Mvec6F32* in);
// Inverse in the software double arithmetic; out may be in. VNR_ERROR_GENERIC for a singular model.
VNR_API ErrorCode Mvec6F32_inv2(Mvec6F32* out, const Mvec6F32* in);
// out = A·B⁻¹, B inverted by Mvec6F32_inv; out may be an operand.
VNR_API ErrorCode Mvec6F32_div(Mvec6F32* out, const Mvec6F32* A, const Mvec6F32* B);

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_AFFINE_MODEL
