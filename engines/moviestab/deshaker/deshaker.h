// Deshaker: the camera-path smoother of the video stabiliser. The record holds one smoother instance of
// the type chosen at construction (a block from the heap) and the table of that type's operations; the
// operations here check the record and forward to the table. Every operation returns VNR_ERROR_PARAM for
// a null record and VNR_ERROR_STATE when the record has no smoother or the type leaves the slot empty
// (setFocalLength excepted, which returns VNR_OK for an empty slot).
//
// Types: 0 Linear, 1 LinearF (the live smoother), 2 MidRange, 3 Spring, 4 Tripod, 5 OIS, 6 Exp. The
// homography form of deshake may write its input: the types that work on homographies divide it by its m8
// in place.
#pragma once

#include <cstdint>

#include "motion/mvec6f32.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

#define construct_Deshaker VNR_RENAME(construct_Deshaker)
#define destruct_Deshaker VNR_RENAME(destruct_Deshaker)
#define Deshaker_setFrameRate VNR_RENAME(Deshaker_setFrameRate)
#define Deshaker_setFocalLength VNR_RENAME(Deshaker_setFocalLength)
#define Deshaker_setMode VNR_RENAME(Deshaker_setMode)
#define Deshaker_setFixLevel VNR_RENAME(Deshaker_setFixLevel)
#define Deshaker_setDelayNum VNR_RENAME(Deshaker_setDelayNum)
#define Deshaker_setScanlineOrientation VNR_RENAME(Deshaker_setScanlineOrientation)
#define Deshaker_setRollingShutterCoeff VNR_RENAME(Deshaker_setRollingShutterCoeff)
#define Deshaker_setGravity VNR_RENAME(Deshaker_setGravity)
#define Deshaker_init VNR_RENAME(Deshaker_init)
#define Deshaker_changeFixLevel VNR_RENAME(Deshaker_changeFixLevel)
#define Deshaker_changeFixLevelNone VNR_RENAME(Deshaker_changeFixLevelNone)
#define Deshaker_deshake VNR_RENAME(Deshaker_deshake)
#define Deshaker_deshake6F32 VNR_RENAME(Deshaker_deshake6F32)
#define Deshaker_getFailureCode VNR_RENAME(Deshaker_getFailureCode)
#define Deshaker_getRollingShutterMvec VNR_RENAME(Deshaker_getRollingShutterMvec)

namespace vnr::VNR_INSTANCE {

// The smoother interface: every slot takes the smoother record first.
struct DeshakerOps {
  ErrorCode (*construct)(void* impl, Environment* heap);
  ErrorCode (*destruct)(void* impl);
  ErrorCode (*setFrameRate)(void* impl, int32_t fps);
  ErrorCode (*setFocalLength)(void* impl, double f);  // empty in several types
  ErrorCode (*setMode)(void* impl, int32_t mode);
  ErrorCode (*setFixLevel)(void* impl, int32_t level);
  ErrorCode (*setDelayNum)(void* impl, int32_t delay);
  ErrorCode (*setScanlineOrientation)(void* impl, int32_t orientation);
  ErrorCode (*setRollingShutterCoeff)(void* impl, double k);
  ErrorCode (*setGravity)(void* impl, double gx, double gy);
  ErrorCode (*init)(void* impl, int32_t width, int32_t height, int32_t outWidth, int32_t outHeight);
  ErrorCode (*changeFixLevel)(void* impl, int32_t levelQ15);
  ErrorCode (*deshake)(void* impl, Mvec8Real* out, Mvec8Real* in);
  ErrorCode (*deshake6F32)(void* impl, Mvec6F32* out, const Mvec6F32* in);
  ErrorCode (*getFailureCode)(void* impl, uint32_t* code);
  ErrorCode (*getRollingShutterMvec)(void* impl, Mvec8Real* out);
};

struct Deshaker {
  void* impl;  // the smoother record, one heap block
  DeshakerOps ops;
  Environment* heap;  // the heap impl was taken from
};

// Smoother types.
enum : uint32_t {
  DESHAKER_LINEAR = 0,
  DESHAKER_LINEARF = 1,
  DESHAKER_MIDRANGE = 2,
  DESHAKER_SPRING = 3,
  DESHAKER_TRIPOD = 4,
  DESHAKER_OIS = 5,
  DESHAKER_EXP = 6,
  DESHAKER_TYPE_COUNT = 7,
};

// Clears the slot table, takes the smoother block and constructs it. VNR_ERROR_PARAM for a null record
// or heap or a type of 7 or more, VNR_ERROR_MALLOC when the heap has no room; in every failure impl and
// all slots stay null.
VNR_API ErrorCode construct_Deshaker(Deshaker* d, Environment* heap, uint32_t type);
// The smoother's destruct, then its block is returned and impl cleared; VNR_OK when there is none.
VNR_API ErrorCode destruct_Deshaker(Deshaker* d);
VNR_API ErrorCode Deshaker_setFrameRate(Deshaker* d, int32_t fps);
VNR_API ErrorCode Deshaker_setFocalLength(Deshaker* d, double f);
VNR_API ErrorCode Deshaker_setMode(Deshaker* d, int32_t mode);
VNR_API ErrorCode Deshaker_setFixLevel(Deshaker* d, int32_t level);
VNR_API ErrorCode Deshaker_setDelayNum(Deshaker* d, int32_t delay);
VNR_API ErrorCode Deshaker_setScanlineOrientation(Deshaker* d, int32_t orientation);
VNR_API ErrorCode Deshaker_setRollingShutterCoeff(Deshaker* d, double k);
VNR_API ErrorCode Deshaker_setGravity(Deshaker* d, double gx, double gy);
VNR_API ErrorCode Deshaker_init(Deshaker* d, int32_t width, int32_t height, int32_t outWidth,
                                int32_t outHeight);
VNR_API ErrorCode Deshaker_changeFixLevel(Deshaker* d, int32_t levelQ15);
// The shared no-op changeFixLevel of the types without level-dependent settings.
VNR_API ErrorCode Deshaker_changeFixLevelNone(void* impl, int32_t levelQ15);
VNR_API ErrorCode Deshaker_deshake(Deshaker* d, Mvec8Real* out, Mvec8Real* in);
VNR_API ErrorCode Deshaker_deshake6F32(Deshaker* d, Mvec6F32* out, const Mvec6F32* in);
VNR_API ErrorCode Deshaker_getFailureCode(Deshaker* d, uint32_t* code);
VNR_API ErrorCode Deshaker_getRollingShutterMvec(Deshaker* d, Mvec8Real* out);

}  // namespace vnr::VNR_INSTANCE
