/*
 * Routes each smoother operation to one of seven implementations through a table of function
 * pointers held in the record. construct_Deshaker picks a type's row in kTypes, allocates a block
 * of that size and lets the row's filler write the slots; the Deshaker_ operations then go through
 * forward, which checks the record and calls the slot with the block as its first argument.
 * Construction must come first, and destruct_Deshaker ends the use of the record until it is
 * constructed again. Settings, init and deshake are passed on in whatever order the caller makes
 * them, as no order is enforced here.
 */
#include "engines/moviestab/deshaker/deshaker.h"

#include "engines/moviestab/deshaker/deshaker_exp.h"
#include "engines/moviestab/deshaker/deshaker_linear.h"
#include "engines/moviestab/deshaker/deshaker_linearf.h"
#include "engines/moviestab/deshaker/deshaker_midrange.h"
#include "engines/moviestab/deshaker/deshaker_spring.h"
#include "engines/moviestab/deshaker/deshaker_tripod.h"
#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Adapts an operation of a smoother record type to its slot.
template <typename R, typename... A>
struct Slot {
  // F is a template argument, not a stored pointer, so each instantiation is a plain function
  // whose address fits a slot. Its type must match R and A exactly; an operation that differs even
  // by a const does not bind.
  template <ErrorCode (*F)(R*, A...)>
  static ErrorCode call(void* impl, A... args) {
    // The cast holds only because the filler that installs this slot sits in the same kTypes row
    // as the size of R, so impl always points to a block allocated for R.
    return F(static_cast<R*>(impl), args...);
  }
};

void fill_linearf(DeshakerOps* o) {
  using R = Deshaker_LinearF;
  o->construct = Slot<R, Environment*>::call<construct_Deshaker_LinearF>;
  o->destruct = Slot<R>::call<destruct_Deshaker_LinearF>;
  o->setFrameRate = Slot<R, int32_t>::call<Deshaker_LinearF_setFrameRate>;
  // A null here is a supported state: Deshaker_setFocalLength answers VNR_OK for it, whereas a
  // null in another slot makes its operation return VNR_ERROR_STATE.
  o->setFocalLength = nullptr;
  o->setMode = Slot<R, int32_t>::call<Deshaker_LinearF_setMode>;
  o->setFixLevel = Slot<R, int32_t>::call<Deshaker_LinearF_setFixLevel>;
  o->setDelayNum = Slot<R, int32_t>::call<Deshaker_LinearF_setDelayNum>;
  o->setScanlineOrientation = Slot<R, int32_t>::call<Deshaker_LinearF_setScanlineOrientation>;
  o->setRollingShutterCoeff = Slot<R, double>::call<Deshaker_LinearF_setRollingShutterCoeff>;
  o->setGravity = Slot<R, double, double>::call<Deshaker_LinearF_setGravity>;
  o->init = Slot<R, int32_t, int32_t, int32_t, int32_t>::call<Deshaker_LinearF_init>;
  o->changeFixLevel = Slot<R, int32_t>::call<Deshaker_LinearF_changeFixLevel>;
  // A lambda without captures converts to the slot's function pointer, and the ordinary call
  // inside it allows implicit argument conversions that Slot's exact match would reject.
  o->deshake = [](void* impl, Mvec8Real* out, Mvec8Real* in) {
    return Deshaker_LinearF_deshake(static_cast<R*>(impl), out, in);
  };
  o->deshake6F32 = Slot<R, Mvec6F32*, const Mvec6F32*>::call<Deshaker_LinearF_deshake6F32>;
  o->getFailureCode = Slot<R, uint32_t*>::call<Deshaker_LinearF_getFailureCode>;
  o->getRollingShutterMvec = Slot<R, Mvec8Real*>::call<Deshaker_LinearF_getRollingShutterMvec>;
}

// The slots every type fills in the same shape; T names the type's operations.
#define VNR_FILL_COMMON(R, T)                                                                \
  o->construct = Slot<R, Environment*>::call<construct_Deshaker_##T>;                        \
  o->destruct = Slot<R>::call<destruct_Deshaker_##T>;                                        \
  o->setFrameRate = Slot<R, int32_t>::call<Deshaker_##T##_setFrameRate>;                     \
  o->setMode = Slot<R, int32_t>::call<Deshaker_##T##_setMode>;                               \
  o->setFixLevel = Slot<R, int32_t>::call<Deshaker_##T##_setFixLevel>;                       \
  o->setDelayNum = Slot<R, int32_t>::call<Deshaker_##T##_setDelayNum>;                       \
  o->setScanlineOrientation = Slot<R, int32_t>::call<Deshaker_##T##_setScanlineOrientation>; \
  o->setRollingShutterCoeff = Slot<R, double>::call<Deshaker_##T##_setRollingShutterCoeff>;  \
  o->setGravity = Slot<R, double, double>::call<Deshaker_##T##_setGravity>;                  \
  o->init = Slot<R, int32_t, int32_t, int32_t, int32_t>::call<Deshaker_##T##_init>;          \
  o->deshake = Slot<R, Mvec8Real*, Mvec8Real*>::call<Deshaker_##T##_deshake>;                \
  o->deshake6F32 = Slot<R, Mvec6F32*, const Mvec6F32*>::call<Deshaker_##T##_deshake6F32>;    \
  o->getFailureCode = Slot<R, uint32_t*>::call<Deshaker_##T##_getFailureCode>;               \
  o->getRollingShutterMvec = Slot<R, Mvec8Real*>::call<Deshaker_##T##_getRollingShutterMvec>

// Linear and OIS share one record; OIS has no focal-length operation.
void fill_linear(DeshakerOps* o) {
  // The macro leaves out setFocalLength and changeFixLevel, so every filler that uses it has to
  // assign both afterwards.
  VNR_FILL_COMMON(Deshaker_Linear, Linear);
  o->setFocalLength = Slot<Deshaker_Linear, double>::call<Deshaker_Linear_setFocalLength>;
  o->changeFixLevel = Slot<Deshaker_Linear, int32_t>::call<Deshaker_Linear_changeFixLevel>;
}

void fill_ois(DeshakerOps* o) {
  VNR_FILL_COMMON(Deshaker_OIS, OIS);
  o->setFocalLength = nullptr;
  o->changeFixLevel = Slot<Deshaker_OIS, int32_t>::call<Deshaker_OIS_changeFixLevel>;
}

void fill_midrange(DeshakerOps* o) {
  VNR_FILL_COMMON(Deshaker_MidRange, MidRange);
  o->setFocalLength = Slot<Deshaker_MidRange, double>::call<Deshaker_MidRange_setFocalLength>;
  o->changeFixLevel = Slot<Deshaker_MidRange, int32_t>::call<Deshaker_MidRange_changeFixLevel>;
}

void fill_spring(DeshakerOps* o) {
  VNR_FILL_COMMON(Deshaker_Spring, Spring);
  o->setFocalLength = nullptr;
  // The no-op is installed instead of null so that Deshaker_changeFixLevel returns VNR_OK for this
  // type rather than VNR_ERROR_STATE.
  o->changeFixLevel = Deshaker_changeFixLevelNone;
}

void fill_tripod(DeshakerOps* o) {
  VNR_FILL_COMMON(Deshaker_Tripod, Tripod);
  o->setFocalLength = nullptr;
  o->changeFixLevel = Deshaker_changeFixLevelNone;
}

void fill_exp(DeshakerOps* o) {
  VNR_FILL_COMMON(Deshaker_Exp, Exp);
  o->setFocalLength = Slot<Deshaker_Exp, double>::call<Deshaker_Exp_setFocalLength>;
  o->changeFixLevel = Slot<Deshaker_Exp, int32_t>::call<Deshaker_Exp_changeFixLevel>;
}

#undef VNR_FILL_COMMON

// The smoother types: record size and slot filler.
struct DeshakerType {
  // Has to be the size of the very record type that fill's slots cast to, since the block is
  // allocated from this number alone.
  int32_t recordBytes;
  void (*fill)(DeshakerOps* ops);
};

// Indexed directly by the type number, so the rows must keep the order of the DESHAKER_ constants:
// type 5 reads the sixth row and gets the OIS size and filler. A row left out at the end would
// still compile, as a zero size and a null filler.
constexpr DeshakerType kTypes[DESHAKER_TYPE_COUNT] = {
    {int32_t(sizeof(Deshaker_Linear)), fill_linear},      // Linear
    {int32_t(sizeof(Deshaker_LinearF)), fill_linearf},    // LinearF
    {int32_t(sizeof(Deshaker_MidRange)), fill_midrange},  // MidRange
    {int32_t(sizeof(Deshaker_Spring)), fill_spring},      // Spring
    {int32_t(sizeof(Deshaker_Tripod)), fill_tripod},      // Tripod
    {int32_t(sizeof(Deshaker_OIS)), fill_ois},            // OIS
    {int32_t(sizeof(Deshaker_Exp)), fill_exp},            // Exp
};

// Forwards to a slot after checking the record, its smoother and the slot.
template <typename F, typename... A>
ErrorCode forward(Deshaker* d, F DeshakerOps::*slot, A... args) {
  if (d == nullptr) return VNR_ERROR_PARAM;
  // impl is tested before the slot because destruct_Deshaker clears impl but leaves the table
  // filled; after destruction this test alone stops a call into the freed block.
  if (d->impl == nullptr || d->ops.*slot == nullptr) return VNR_ERROR_STATE;
  return (d->ops.*slot)(d->impl, args...);
}

}  // namespace

// The record's old contents are ignored and overwritten, so one that still holds a smoother must
// go through destruct_Deshaker first or its block can no longer be reached.
ErrorCode construct_Deshaker(Deshaker* d, Environment* heap, uint32_t type) {
  if (d == nullptr) return VNR_ERROR_PARAM;
  // Cleared first, so that a refused record is never called through stale slots.
  mem_set(d, 0, sizeof *d);
  // type is unsigned, so one comparison bounds the table index: 6 is the last accepted value, and
  // a negative number converted by the caller becomes huge and is refused.
  if (heap == nullptr || type >= DESHAKER_TYPE_COUNT) return VNR_ERROR_PARAM;
  const DeshakerType& t = kTypes[type];
  void* impl = Heap2_malloc(heap, t.recordBytes);
  if (impl == nullptr) return VNR_ERROR_MALLOC;
  // Block and heap are recorded before the smoother's constructor runs, so destruct_Deshaker can
  // return the block whatever status the constructor gives.
  d->impl = impl;
  d->heap = heap;
  t.fill(&d->ops);
  return d->ops.construct(impl, heap);
}

// May be called repeatedly, and on a record whose construction was refused: both have a null impl
// and return VNR_OK.
ErrorCode destruct_Deshaker(Deshaker* d) {
  if (d == nullptr) return VNR_ERROR_PARAM;
  if (d->impl == nullptr) return VNR_OK;
  // The status is kept while the block is freed, so a failing smoother destructor is reported but
  // does not hold back the memory.
  const ErrorCode st = d->ops.destruct != nullptr ? d->ops.destruct(d->impl) : VNR_OK;
  Heap2_free(d->heap, d->impl);
  d->impl = nullptr;
  return st;
}

ErrorCode Deshaker_setFrameRate(Deshaker* d, int32_t fps) {
  return forward(d, &DeshakerOps::setFrameRate, fps);
}

ErrorCode Deshaker_setFocalLength(Deshaker* d, double f) {
  // Lets a caller set the focal length without knowing the type: LinearF, Spring, Tripod and OIS
  // accept and ignore it. A null record or one without a smoother fails this test and gets its
  // error code from forward.
  if (d != nullptr && d->impl != nullptr && d->ops.setFocalLength == nullptr) return VNR_OK;
  return forward(d, &DeshakerOps::setFocalLength, f);
}

ErrorCode Deshaker_setMode(Deshaker* d, int32_t mode) {
  return forward(d, &DeshakerOps::setMode, mode);
}

ErrorCode Deshaker_setFixLevel(Deshaker* d, int32_t level) {
  return forward(d, &DeshakerOps::setFixLevel, level);
}

ErrorCode Deshaker_setDelayNum(Deshaker* d, int32_t delay) {
  return forward(d, &DeshakerOps::setDelayNum, delay);
}

ErrorCode Deshaker_setScanlineOrientation(Deshaker* d, int32_t orientation) {
  return forward(d, &DeshakerOps::setScanlineOrientation, orientation);
}

ErrorCode Deshaker_setRollingShutterCoeff(Deshaker* d, double k) {
  return forward(d, &DeshakerOps::setRollingShutterCoeff, k);
}

ErrorCode Deshaker_setGravity(Deshaker* d, double gx, double gy) {
  return forward(d, &DeshakerOps::setGravity, gx, gy);
}

// The sizes are handed over unchecked; any range test is up to the smoother's own init.
ErrorCode Deshaker_init(Deshaker* d, int32_t width, int32_t height, int32_t outWidth, int32_t outHeight) {
  return forward(d, &DeshakerOps::init, width, height, outWidth, outHeight);
}

ErrorCode Deshaker_changeFixLevel(Deshaker* d, int32_t levelQ15) {
  return forward(d, &DeshakerOps::changeFixLevel, levelQ15);
}

// Takes void* like the slot itself, so it is assigned without a Slot adapter and serves several
// record types.
ErrorCode Deshaker_changeFixLevelNone(void*, int32_t) {
  return VNR_OK;
}

// Both pointers go to the smoother untested. When forward itself refuses the call, out is not
// written, so the status has to be checked before the motion is used.
ErrorCode Deshaker_deshake(Deshaker* d, Mvec8Real* out, Mvec8Real* in) {
  return forward(d, &DeshakerOps::deshake, out, in);
}

ErrorCode Deshaker_deshake6F32(Deshaker* d, Mvec6F32* out, const Mvec6F32* in) {
  return forward(d, &DeshakerOps::deshake6F32, out, in);
}

// An error from forward leaves *code as it was, so a caller that skips the status could read an
// old or uninitialised value as failure bits.
ErrorCode Deshaker_getFailureCode(Deshaker* d, uint32_t* code) {
  return forward(d, &DeshakerOps::getFailureCode, code);
}

ErrorCode Deshaker_getRollingShutterMvec(Deshaker* d, Mvec8Real* out) {
  return forward(d, &DeshakerOps::getRollingShutterMvec, out);
}

}  // namespace vnr::VNR_INSTANCE
