// MvecRolling: the rolling-shutter motion model.
//
// Each image row moves on its own: a point (x, y) maps to x' = x + ax·y² + bx·y + cx and
// y' = ay·y² + by·y + cy. The six terms are software doubles, computed only by the runtime's
// integer-only double arithmetic, so that every processor gives the same bits.
#pragma once

#include <cstdint>

#include "runtime/double.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

#if VNR_HAS_ROLLING_MODEL

#define create_MvecRolling VNR_RENAME(create_MvecRolling)
#define destroy_MvecRolling VNR_RENAME(destroy_MvecRolling)
#define MvecRolling_copy VNR_RENAME(MvecRolling_copy)
#define MvecRolling_setIdentity VNR_RENAME(MvecRolling_setIdentity)
#define MvecRolling_setZero VNR_RENAME(MvecRolling_setZero)
#define MvecRolling_shift VNR_RENAME(MvecRolling_shift)
#define MvecRolling_mult VNR_RENAME(MvecRolling_mult)
#define MvecRolling_trans VNR_RENAME(MvecRolling_trans)
#define MvecRolling_changeOrigin VNR_RENAME(MvecRolling_changeOrigin)
#define MvecRolling_scale VNR_RENAME(MvecRolling_scale)

namespace vnr::VNR_INSTANCE {

struct MvecRolling {
  Double ax;  // coefficient of y² in the horizontal displacement
  Double bx;  // coefficient of y in the horizontal displacement
  Double cx;  // constant horizontal displacement, pixels
  Double ay;  // coefficient of y² in the new row
  Double by;  // coefficient of y in the new row
  Double cy;  // constant of the new row, pixels
};
static_assert(sizeof(MvecRolling) == 48);

// A new record from the environment's heap, contents undefined; null when the heap has no room.
VNR_API MvecRolling* create_MvecRolling(Environment* env);
// Frees a record made by create_MvecRolling (null is ignored); returns VNR_OK.
VNR_API ErrorCode destroy_MvecRolling(Environment* env, MvecRolling* m);

VNR_API ErrorCode MvecRolling_copy(MvecRolling* dst, const MvecRolling* src);
VNR_API ErrorCode MvecRolling_setIdentity(MvecRolling* m);
VNR_API ErrorCode MvecRolling_setZero(MvecRolling* m);
// Adds a constant displacement of whole pixels.
VNR_API ErrorCode MvecRolling_shift(MvecRolling* m, int32_t dx, int32_t dy);
// The model has no product: always VNR_ERROR_UNSUPPORTED, nothing written.
VNR_API ErrorCode MvecRolling_mult(MvecRolling* out, const MvecRolling* A, const MvecRolling* B);
// Maps the integer point (x, y); the results are truncated toward zero.
VNR_API ErrorCode MvecRolling_trans(const MvecRolling* m, int32_t* xo, int32_t* yo, int32_t x, int32_t y);
// Re-expresses the model in coordinates whose origin is the old point (ox, oy).
VNR_API ErrorCode MvecRolling_changeOrigin(MvecRolling* m, int32_t ox, int32_t oy);
// Re-expresses the model for coordinates scaled by the Q15 factors sx and sy.
VNR_API ErrorCode MvecRolling_scale(MvecRolling* m, int32_t sx, int32_t sy);

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_ROLLING_MODEL
