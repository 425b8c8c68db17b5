// Lumivex: the core of the HDR merge engine.
//
// A merge is a stack of resumable steps. Each step is a function that advances its own state machine
// by one slice and returns; the runner executes the top step one slice at a time, either for a caller
// that drives it (step mode) or on worker threads of the core until the stack is empty or a suspend is
// asked for (run mode). One reentrant core lock serialises the slices; the pixel work inside a slice
// runs on the engine's executor.
#pragma once

#include <cstdint>

#include "hdrutil/hdrutil.h"
#include "hdrutil/hdrutil_cparam.h"
#include "image/image.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/atomic_int32.h"
#include "runtime/lock.h"
#include "runtime/parallel_executor.h"

#define Lumivex_getBufferSize VNR_RENAME(Lumivex_getBufferSize)
#define construct_Lumivex VNR_RENAME(construct_Lumivex)
#define destruct_Lumivex VNR_RENAME(destruct_Lumivex)
#define Lumivex_init VNR_RENAME(Lumivex_init)
#define Lumivex_process VNR_RENAME(Lumivex_process)
#define Lumivex_suspend VNR_RENAME(Lumivex_suspend)
#define Lumivex_resume VNR_RENAME(Lumivex_resume)
#define Lumivex_cleanup VNR_RENAME(Lumivex_cleanup)
#define Lumivex_checkImagePlanes VNR_RENAME(Lumivex_checkImagePlanes)
#define Lumivex_runStep VNR_RENAME(Lumivex_runStep)
#define Lumivex_workerMain VNR_RENAME(Lumivex_workerMain)
#define Lumivex_runThreads VNR_RENAME(Lumivex_runThreads)
#define Lumivex_pushStep VNR_RENAME(Lumivex_pushStep)
#define Lumivex_finishStep VNR_RENAME(Lumivex_finishStep)
#define Lumivex_ghostShrinkFactor VNR_RENAME(Lumivex_ghostShrinkFactor)

namespace vnr::VNR_INSTANCE {

struct Lumivex;

// A step's function: one slice; 0 when the slice went well (finished or not), negative on failure.
typedef ErrorCode (*LumivexStepFunction)(Lumivex* core, void* args);

// States every step knows.
inline constexpr int32_t kLumivexStateRelease = 990;        // release what the step holds, finish
inline constexpr int32_t kLumivexStateFinish = 0x7fffffff;  // finish

struct LumivexStep {
  LumivexStepFunction function;
  void* args;   // heap block or null
  void* state;  // heap block or null, allocated by the step on its first slice
  int32_t stateNo;
  int32_t cancelState;  // 0: none
  LumivexStep* next;    // the record below
};

// The parameter block, filled by the interface before every merge.
struct LumivexParams {
  int32_t alignment;          // 0
  int32_t ghostRemoval;       // 1
  int32_t ghostThreshold;     // 2
  int32_t ghostGain;          // 3, Q15
  int32_t mergeSmoothness;    // 4, per mille
  int32_t mp[4];              // 5..8
  int32_t fineMerging;        // 9
  int32_t fm[4];              // 10..13
  int32_t fmSigma;            // 14
  int32_t fmXSize;            // 15, per mille
  int32_t fmColorLuma;        // 16
  int32_t fmColorChroma;      // 17
  int32_t singleColorLuma;    // 18
  int32_t singleColorChroma;  // 19
  int32_t autoScaling;        // 20
  int32_t failSoft;           // 21
  int32_t reliableRectRate;   // 22, percent
  int32_t ghostRate;          // 23, percent
  int32_t zoomStep;           // 24, Q15
};
static_assert(sizeof(LumivexParams) == 25 * 4);

struct Lumivex {
  Environment* environment;
  int32_t suspend;  // written from any thread: accessed atomically only
  int32_t reliableRect[4];
  uint32_t failure;  // bit 0 alignment, bit 1 exposure relation, bit 2 ghost area
  int32_t threads;
  int32_t mergeStarted;
  Lock lock;
  AtomicInt32 workerIndex;
  int32_t inPlace;
  Image work;
  LumivexStep* top;
  int32_t ghostFactor;  // k
  int32_t maskFactor;   // s
  int32_t meanFrame0;
  int32_t meanFrameI;
  ParallelExecutor* executor;
  int32_t count;
  Image* images[11];
  int32_t mean[10];
  int32_t stdev[10];
  int32_t order[10];
  int32_t rank[10];
  uint8_t ghostLut[256];
  int32_t referenceFlag;
  LumivexParams params;
};

// Failure bits of the core.
inline constexpr uint32_t kLumivexFailAlign = 1;
inline constexpr uint32_t kLumivexFailExposure = 2;
inline constexpr uint32_t kLumivexFailGhostArea = 4;

VNR_API int32_t Lumivex_getBufferSize(int32_t width, int32_t height, int32_t format);
VNR_API ErrorCode construct_Lumivex(Lumivex* core, Environment* env, int32_t threads);
VNR_API ErrorCode destruct_Lumivex(Lumivex* core);
VNR_API ErrorCode Lumivex_init(Lumivex* core);
VNR_API ErrorCode Lumivex_process(Lumivex* core);
VNR_API ErrorCode Lumivex_suspend(Lumivex* core);
VNR_API ErrorCode Lumivex_resume(Lumivex* core);
VNR_API ErrorCode Lumivex_cleanup(Lumivex* core);
VNR_API int32_t Lumivex_checkImagePlanes(const Image* image);
VNR_API ErrorCode Lumivex_runStep(Lumivex* core);
VNR_API ErrorCode Lumivex_workerMain(Lumivex* core);
VNR_API ErrorCode Lumivex_runThreads(Lumivex* core);

// Push of a step record above the top (VNR_ERROR_MALLOC when the record cannot be had; the argument
// block then stays the caller's), and the finish of the top step: its blocks and its record freed.
ErrorCode Lumivex_pushStep(Lumivex* core, LumivexStepFunction function, void* args);
ErrorCode Lumivex_finishStep(Lumivex* core);
// The ghost-map shrink factor k of a frame size: 2, or the first even k >= 4 with a ghost map of at
// most 1079999 pixels.
int32_t Lumivex_ghostShrinkFactor(int32_t width, int32_t height);

inline int32_t lumivex_suspended(const Lumivex* core) {
  return __atomic_load_n(&core->suspend, __ATOMIC_ACQUIRE);
}
inline void lumivex_set_suspend(Lumivex* core, int32_t value) {
  __atomic_store_n(&core->suspend, value, __ATOMIC_RELEASE);
}
// The step at the top (the running step finds its own record there).
inline LumivexStep* lumivex_top(Lumivex* core) {
  return core->top;
}

// Small helpers of the steps: an owned UINT8 image of the core's heap, and its release.
ErrorCode lumivex_make_u8(Lumivex* core, Image* image, int32_t width, int32_t height);
ErrorCode lumivex_release(Image* image);

}  // namespace vnr::VNR_INSTANCE
