/*
 * Accumulates frame motions into one running correction that holds the view still. A caller
 * constructs the record, adjusts its settings, calls init to obtain the motion ring, then feeds
 * one motion per frame through either deshake call. Both pass the motion to accumulate, which
 * stores it in the ring and multiplies the delayed one into the shared correction. The
 * full-homography call returns that correction as it is, while the fixed-point call returns an
 * affine version made from it.
 */
#include "engines/moviestab/deshaker/deshaker_tripod.h"

#include "engines/moviestab/deshaker/deshaker_common.h"
#include "engines/moviestab/deshaker/deshaker_spring.h"
#include "engines/moviestab/deshaker/deshaker_util.h"
#include "engines/moviestab/moviestab_numeric.h"
#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {

using deshaker::identity8;
using moviestab::pmod;

namespace {

// The longest usable delay is one less than this: a delay of 32 would wrap back onto the slot just
// written and act like a delay of 0.
constexpr int32_t kRingLength = 32;

// Stores the newest motion and carries the correction through the motion `delay` frames back.
ErrorCode accumulate(Deshaker_Tripod* r, const Mvec8Real* in) {
  const int32_t N = r->ringLength;
  const int32_t idx = pmod(r->ringIndex, N);
  r->failureCode = 0;
  r->motionRing[idx] = *in;
  // The store comes first so that a delay of 0 reads the motion just written. With idx 1 and a
  // delay of 3, pmod turns -2 into slot 30. The delayed motion multiplies on the left, so it acts
  // after those already in the correction.
  const ErrorCode st =
      Mvec8Real_mult(&r->correction, &r->motionRing[pmod(int64_t(idx) - r->delay, N)], &r->correction);
  r->ringIndex = pmod(int64_t(idx) + 1, N);
  return st;
}

}  // namespace

ErrorCode construct_Deshaker_Tripod(Deshaker_Tripod* r, Environment* heap) {
  if (r == nullptr || heap == nullptr) return VNR_ERROR_PARAM;
  mem_set(r, 0, sizeof *r);
  r->correction = identity8();
  // Set here rather than in init, because setDelayNum checks its argument against this length and
  // may be called before init.
  r->ringLength = kRingLength;
  r->fixLevel = 4;
  r->frameRate = 30;
  r->heap = heap;
  return VNR_OK;
}

ErrorCode destruct_Deshaker_Tripod(Deshaker_Tripod* r) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  deshaker::free_ring(r->heap, r->motionRing);
  return VNR_OK;
}

ErrorCode Deshaker_Tripod_setFrameRate(Deshaker_Tripod* r, int32_t fps) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->frameRate = fps;
  return VNR_OK;
}

ErrorCode Deshaker_Tripod_setMode(Deshaker_Tripod* r, int32_t mode) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->mode = mode;
  return VNR_OK;
}

ErrorCode Deshaker_Tripod_setFixLevel(Deshaker_Tripod* r, int32_t level) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->fixLevel = level;
  return VNR_OK;
}

ErrorCode Deshaker_Tripod_setDelayNum(Deshaker_Tripod* r, int32_t delay) {
  if (r == nullptr || delay < 0 || delay >= r->ringLength) return VNR_ERROR_PARAM;
  r->delay = delay;
  return VNR_OK;
}

ErrorCode Deshaker_Tripod_setScanlineOrientation(Deshaker_Tripod* r, int32_t orientation) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->scanlineOrientation = orientation;
  return VNR_OK;
}

ErrorCode Deshaker_Tripod_setRollingShutterCoeff(Deshaker_Tripod* r, double) {
  return r == nullptr ? VNR_ERROR_PARAM : VNR_OK;
}

ErrorCode Deshaker_Tripod_setGravity(Deshaker_Tripod* r, double gx, double gy) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->gravitySine = deshaker::gravity_sine(gx, gy);
  return VNR_OK;
}

ErrorCode Deshaker_Tripod_init(Deshaker_Tripod* r, int32_t width, int32_t height, int32_t outWidth,
                               int32_t outHeight) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->width = width;
  r->height = height;
  r->outWidth = outWidth;
  r->outHeight = outHeight;
  deshaker::centred_boxes(&r->bounds, &r->crop, width, height, outWidth, outHeight);
  r->correction = identity8();
  const ErrorCode st = deshaker::take_motion_ring(r->heap, r->motionRing, r->ringLength, &r->ringIndex);
  // Gravity set before init is lost here, whereas the delay, mode, fix level and frame rate
  // survive.
  r->gravitySine = 0.0;
  r->failureCode = 0;
  return st;
}

ErrorCode Deshaker_Tripod_deshake(Deshaker_Tripod* r, Mvec8Real* out, Mvec8Real* in) {
  if (r == nullptr || out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
  if (r->motionRing == nullptr) return VNR_ERROR_STATE;
  // Tested before the ring is touched, so a rejected motion neither advances the index nor alters
  // the correction.
  if (!deshaker::valid_motion(in)) return VNR_ERROR_PARAM;
  ErrorCode st = deshaker::divide_by_m8(in);
  st |= accumulate(r, in);
  *out = r->correction;
  return st;
}

ErrorCode Deshaker_Tripod_deshake6F32(Deshaker_Tripod* r, Mvec6F32* out, const Mvec6F32* in) {
  if (r == nullptr || out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
  if (r->motionRing == nullptr) return VNR_ERROR_STATE;
  Mvec8Real m;
  ErrorCode st = Deshaker_Util_Mvec6F32_toMvec8Real(&m, in);
  st |= accumulate(r, &m);
  Mvec8Real A;
  // A goes only to the caller; the full homography stays in the record, so the reduction to affine
  // does not build up from frame to frame.
  st |= deshaker::affine_correction(&A, &r->correction, r->width, r->height);
  return st | Deshaker_Util_Mvec8Real_toMvec6F32(out, &A);
}

ErrorCode Deshaker_Tripod_getFailureCode(Deshaker_Tripod* r, uint32_t* code) {
  return deshaker::get_failure_code(r, code);
}

ErrorCode Deshaker_Tripod_getRollingShutterMvec(Deshaker_Tripod* r, Mvec8Real* out) {
  if (r == nullptr || out == nullptr) return VNR_ERROR_PARAM;
  return Mvec8Real_setIdentity(out);
}

}  // namespace vnr::VNR_INSTANCE
