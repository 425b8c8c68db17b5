// The least-squares facade: one solver record of the selected kind and its seventeen operation slots.
#include "motion/milsm/milsm.h"

#if VNR_HAS_MILSM

#include "motion/milsm/milsm3r.h"
#include "motion/milsm/milsm4.h"
#include "motion/milsm/milsm8.h"
#include "motion/milsm/milsm8r.h"
#include "motion/milsm/milsm8r_fixed_point.h"
#include "motion/milsm/milsm_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Slot adapters: each calls the kind's operation with the record's own type.
template <auto F>
struct Slot;
// Deduces the record type R and the remaining arguments from the operation itself, and produces a
// function whose first parameter is void*. Solvers with unrelated record types can then share one
// table type without calling through a mismatched function pointer.
template <class R, class... A, ErrorCode (*F)(R*, A...)>
struct Slot<F> {
  static ErrorCode call(void* s, A... a) { return F(static_cast<R*>(s), a...); }
};

// Copy takes two records, and Slot would erase only the first, so both pointers are cast here.
template <class R, ErrorCode (*F)(R*, const R*)>
ErrorCode copy_slot(void* d, const void* s) {
  return F(static_cast<R*>(d), static_cast<const R*>(s));
}

// This solver writes its output to a plain int32_t array, so the slot passes the array inside
// Mvec8F32. A null out is passed on as null instead of being dereferenced.
ErrorCode fixed_point_output(void* s, Mvec8F32* out, int32_t k) {
  return MILsm8RFixedPoint_outputMvec(static_cast<MILsm8RFixedPoint*>(s), out != nullptr ? out->m : nullptr,
                                      k);
}

// Indexed by kind, with each row in the member order of MILsmOps. The initialisers are positional,
// and add and addF32 have the same signature, so exchanging them would compile silently. Empty
// slots are setCameraParam for kinds 0 to 3 and both initial-motion operations for kind 1.
constexpr MILsmOps kOps[6] = {
    {Slot<construct_MILsm3R>::call, Slot<destruct_MILsm3R>::call, Slot<MILsm3R_init>::call,
     Slot<MILsm3R_clear>::call, Slot<MILsm3R_changeImageNum>::call, copy_slot<MILsm3R, MILsm3R_copy>,
     Slot<MILsm3R_add>::call, Slot<MILsm3R_addF32>::call, Slot<MILsm3R_addReal>::call,
     Slot<MILsm3R_solve>::call, Slot<MILsm3R_outputMvec8>::call, Slot<MILsm3R_outputMvec8Real>::call,
     Slot<MILsm3R_setInitialMvec>::call, Slot<MILsm3R_setInitialMvecReal>::call, nullptr,
     Slot<MILsm3R_getFailureCode>::call, Slot<MILsm3R_clearBlock>::call},
    {Slot<construct_MILsm4>::call, Slot<destruct_MILsm4>::call, Slot<MILsm4_init>::call,
     Slot<MILsm4_clear>::call, Slot<MILsm4_changeImageNum>::call, copy_slot<MILsm4, MILsm4_copy>,
     Slot<MILsm4_add>::call, Slot<MILsm4_addF32>::call, Slot<MILsm4_addReal>::call, Slot<MILsm4_solve>::call,
     Slot<MILsm4_outputMvec8>::call, Slot<MILsm4_outputMvec8Real>::call, nullptr, nullptr, nullptr,
     Slot<MILsm4_getFailureCode>::call, Slot<MILsm4_clearBlock>::call},
    {Slot<construct_MILsm8>::call, Slot<destruct_MILsm8>::call, Slot<MILsm8_init>::call,
     Slot<MILsm8_clear>::call, Slot<MILsm8_changeImageNum>::call, copy_slot<MILsm8, MILsm8_copy>,
     Slot<MILsm8_add>::call, Slot<MILsm8_addF32>::call, Slot<MILsm8_addReal>::call, Slot<MILsm8_solve>::call,
     Slot<MILsm8_outputMvec>::call, Slot<MILsm8_outputMvecReal>::call, Slot<MILsm8_setInitialMvec>::call,
     Slot<MILsm8_setInitialMvecReal>::call, nullptr, Slot<MILsm8_getFailureCode>::call,
     Slot<MILsm8_clearBlock>::call},
    {Slot<construct_MILsm8St>::call, Slot<destruct_MILsm8St>::call, Slot<MILsm8St_init>::call,
     Slot<MILsm8St_clear>::call, Slot<MILsm8St_changeImageNum>::call, copy_slot<MILsm8St, MILsm8St_copy>,
     Slot<MILsm8St_add>::call, Slot<MILsm8St_addF32>::call, Slot<MILsm8St_addReal>::call,
     Slot<MILsm8St_solve>::call, Slot<MILsm8St_outputMvec>::call, Slot<MILsm8St_outputMvecReal>::call,
     Slot<MILsm8St_setInitialMvec>::call, Slot<MILsm8St_setInitialMvecReal>::call, nullptr,
     Slot<MILsm8St_getFailureCode>::call, Slot<MILsm8St_clearBlock>::call},
    {Slot<construct_MILsm8R>::call, Slot<destruct_MILsm8R>::call, Slot<MILsm8R_init>::call,
     Slot<MILsm8R_clear>::call, Slot<MILsm8R_changeImageNum>::call, copy_slot<MILsm8R, MILsm8R_copy>,
     Slot<MILsm8R_add>::call, Slot<MILsm8R_addF32>::call, Slot<MILsm8R_addReal>::call,
     Slot<MILsm8R_solve>::call, Slot<MILsm8R_outputMvec>::call, Slot<MILsm8R_outputMvecReal>::call,
     Slot<MILsm8R_setInitialMvec>::call, Slot<MILsm8R_setInitialMvecReal>::call,
     Slot<MILsm8R_setCameraParam>::call, Slot<MILsm8R_getFailureCode>::call, Slot<MILsm8R_clearBlock>::call},
    {Slot<construct_MILsm8RFixedPoint>::call, Slot<destruct_MILsm8RFixedPoint>::call,
     Slot<MILsm8RFixedPoint_init>::call, Slot<MILsm8RFixedPoint_clear>::call,
     Slot<MILsm8RFixedPoint_changeImageNum>::call, copy_slot<MILsm8RFixedPoint, MILsm8RFixedPoint_copy>,
     Slot<MILsm8RFixedPoint_add>::call, Slot<MILsm8RFixedPoint_addF32>::call,
     Slot<MILsm8RFixedPoint_addReal>::call, Slot<MILsm8RFixedPoint_solve>::call, fixed_point_output,
     Slot<MILsm8RFixedPoint_outputMvecReal>::call, Slot<MILsm8RFixedPoint_setInitialMvec>::call,
     Slot<MILsm8RFixedPoint_setInitialMvecReal>::call, Slot<MILsm8RFixedPoint_setCameraParam>::call,
     Slot<MILsm8RFixedPoint_getFailureCode>::call, Slot<MILsm8RFixedPoint_clearBlock>::call},
};

// In the same kind order as kOps. MILsm_init takes the allocation size from here and the
// operations from there, so the two must be extended together.
constexpr int32_t kRecordBytes[6] = {int32_t(sizeof(MILsm3R)), int32_t(sizeof(MILsm4)),
                                     int32_t(sizeof(MILsm8)),  int32_t(sizeof(MILsm8St)),
                                     int32_t(sizeof(MILsm8R)), int32_t(sizeof(MILsm8RFixedPoint))};

// All slots null; this is the table of a facade that has no solver.
constexpr MILsmOps kNoOps{};

}  // namespace

// Must run before any other operation, because MILsm_init starts by releasing whatever lsm->solver
// points to. No memory is obtained here; the heap is only remembered.
ErrorCode construct_MILsm(MILsm* lsm, Environment* heap) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  lsm->solver = nullptr;
  lsm->ops = kNoOps;
  lsm->kind = 0;
  lsm->image_count = 0;
  lsm->heap = heap;
  return VNR_OK;
}

// The heap pointer survives, so MILsm_init can be called on the facade again.
ErrorCode destruct_MILsm(MILsm* lsm) {
  return MILsm_memClear(lsm);
}

ErrorCode MILsm_memClear(MILsm* lsm) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (lsm->solver != nullptr) {
    // The solver gives up its own memory first, while its record still exists; only then is the
    // record released. Clearing the pointer makes a second call harmless.
    lsm->ops.destruct(lsm->solver);
    env_release(lsm->heap, lsm->solver);
    lsm->solver = nullptr;
  }
  lsm->ops = kNoOps;
  return VNR_OK;
}

ErrorCode MILsm_init(MILsm* lsm, uint32_t kind, int32_t n) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  // The old solver goes before the arguments are examined, so even a refused kind leaves the
  // facade without it.
  MILsm_memClear(lsm);
  // Kind and count are recorded before anything can fail, and MILsm_copy reads them from a source
  // even when that source has no solver.
  lsm->kind = kind;
  lsm->image_count = n;
  // Also the bounds check for kRecordBytes and kOps, so it has to come before both lookups.
  if (kind > 5) return VNR_ERROR_PARAM;
  void* solver = env_alloc(lsm->heap, kRecordBytes[kind]);
  // The operation table is still empty here, so later operations on this facade answer
  // VNR_ERROR_STATE until an init succeeds in getting a record.
  if (solver == nullptr) return VNR_ERROR_MALLOC;
  lsm->solver = solver;
  lsm->ops = kOps[kind];
  return lsm->ops.construct(solver, lsm->heap) | lsm->ops.init(solver, n);
}

ErrorCode MILsm_copy(MILsm* lsm, const MILsm* source) {
  if (lsm == nullptr || source == nullptr) return VNR_ERROR_PARAM;
  // Re-initialising a facade would release the very solver it is to copy.
  if (lsm == source) return VNR_OK;
  // Builds a new solver of the source's kind and size from this facade's own heap; whatever lsm
  // held before is released even if a later step fails.
  const ErrorCode st = MILsm_init(lsm, source->kind, source->image_count);
  if (source->solver == nullptr) {
    // Like its source, the copy has no solver.
    MILsm_memClear(lsm);
    return st | VNR_ERROR_STATE;
  }
  // Reached when the kind was refused or the record could not be allocated. The operation table is
  // empty then, so there is no copy to call.
  if (lsm->solver == nullptr) return st | VNR_ERROR_STATE;
  // The status of the init is merged with that of the copy, so a failure in either one reaches the
  // caller.
  return st | lsm->ops.copy(lsm->solver, source->solver);
}

ErrorCode MILsm_clear(MILsm* lsm) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  // The pattern of the forwarding operations: a null facade is a parameter error, a missing solver
  // a state error, and what remains is passed to the solver, whose status is returned unchanged.
  if (lsm->solver == nullptr || lsm->ops.clear == nullptr) return VNR_ERROR_STATE;
  return lsm->ops.clear(lsm->solver);
}

ErrorCode MILsm_changeImageNum(MILsm* lsm, int32_t n) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (lsm->solver == nullptr || lsm->ops.changeImageNum == nullptr) return VNR_ERROR_STATE;
  // Comes after the state check, so a facade without a solver answers VNR_ERROR_STATE even for a
  // bad count.
  if (n < 1) return VNR_ERROR_PARAM;
  const ErrorCode st = lsm->ops.changeImageNum(lsm->solver, n);
  // The count is stored whatever the solver made of it, unless the solver refused the count itself.
  if (st != VNR_ERROR_PARAM) lsm->image_count = n;
  return st;
}

ErrorCode MILsm_add(MILsm* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                    int32_t w) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (lsm->solver == nullptr || lsm->ops.add == nullptr) return VNR_ERROR_STATE;
  // Image numbers are not compared with image_count here; range checks belong to the solver, as
  // check_pair does for kind 0.
  return lsm->ops.add(lsm->solver, i, xi, yi, j, xj, yj, w);
}

ErrorCode MILsm_addF32(MILsm* lsm, int32_t i, int32_t xi, int32_t yi, int32_t j, int32_t xj, int32_t yj,
                       int32_t w) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (lsm->solver == nullptr || lsm->ops.addF32 == nullptr) return VNR_ERROR_STATE;
  return lsm->ops.addF32(lsm->solver, i, xi, yi, j, xj, yj, w);
}

ErrorCode MILsm_addReal(MILsm* lsm, int32_t i, double xi, double yi, int32_t j, double xj, double yj,
                        double w) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (lsm->solver == nullptr) return VNR_ERROR_STATE;
  // An empty slot is reported as unsupported rather than as a state error, which separates a kind
  // that lacks the operation from a facade that lacks a solver.
  if (lsm->ops.addReal == nullptr) return VNR_ERROR_UNSUPPORTED;
  return lsm->ops.addReal(lsm->solver, i, xi, yi, j, xj, yj, w);
}

ErrorCode MILsm_solve(MILsm* lsm) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (lsm->solver == nullptr || lsm->ops.solve == nullptr) return VNR_ERROR_STATE;
  // The status does not tell whether the fit succeeded. Kind 0, for example, returns VNR_OK for a
  // singular system and records 1 as the failure code, so callers need MILsm_getFailureCode as
  // well.
  return lsm->ops.solve(lsm->solver);
}

ErrorCode MILsm_outputMvec(MILsm* lsm, Mvec8F32* out, int32_t k) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (lsm->solver == nullptr || lsm->ops.outputMvec == nullptr) return VNR_ERROR_STATE;
  // Neither out nor k is examined here; the solver decides about both.
  return lsm->ops.outputMvec(lsm->solver, out, k);
}

ErrorCode MILsm_outputMvecReal(MILsm* lsm, Mvec8Real* out, int32_t k) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (lsm->solver == nullptr || lsm->ops.outputMvecReal == nullptr) return VNR_ERROR_STATE;
  return lsm->ops.outputMvecReal(lsm->solver, out, k);
}

ErrorCode MILsm_setInitialMvec(MILsm* lsm, const Mvec8F32* m, int32_t k) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (lsm->solver == nullptr) return VNR_ERROR_STATE;
  // A kind without this operation ignores the motion, but an image it does not have is still refused.
  if (lsm->ops.setInitialMvec == nullptr) return (k < 0 || k >= lsm->image_count) ? VNR_ERROR_PARAM : VNR_OK;
  // The motion pointer is passed on unchecked. A kind may accept it without using it, as kind 0
  // does.
  return lsm->ops.setInitialMvec(lsm->solver, m, k);
}

ErrorCode MILsm_setInitialMvecReal(MILsm* lsm, const Mvec8Real* m, int32_t k) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (lsm->solver == nullptr) return VNR_ERROR_STATE;
  // A kind without this operation ignores the motion, but an image it does not have is still refused.
  if (lsm->ops.setInitialMvecReal == nullptr)
    return (k < 0 || k >= lsm->image_count) ? VNR_ERROR_PARAM : VNR_OK;
  return lsm->ops.setInitialMvecReal(lsm->solver, m, k);
}

ErrorCode MILsm_setCameraParam(MILsm* lsm, int32_t width, int32_t height, double fov) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (lsm->solver == nullptr) return VNR_ERROR_STATE;
  // Kinds without a camera model accept the call and ignore its values, so a caller can set the
  // camera without knowing the kind.
  if (lsm->ops.setCameraParam == nullptr) return VNR_OK;
  return lsm->ops.setCameraParam(lsm->solver, width, height, fov);
}

ErrorCode MILsm_getFailureCode(MILsm* lsm, int32_t* code) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (lsm->solver == nullptr || lsm->ops.getFailureCode == nullptr) return VNR_ERROR_STATE;
  // The code is written through the pointer, while the return value only says whether it could be
  // read.
  return lsm->ops.getFailureCode(lsm->solver, code);
}

ErrorCode MILsm_clearBlock(MILsm* lsm, int32_t i, int32_t j) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  if (lsm->solver == nullptr || lsm->ops.clearBlock == nullptr) return VNR_ERROR_STATE;
  // Discards the correspondences summed for one image pair, so that pair can be collected anew
  // without clearing the rest.
  return lsm->ops.clearBlock(lsm->solver, i, j);
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
