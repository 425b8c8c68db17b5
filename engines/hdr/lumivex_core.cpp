// The core record, its buffer-size rule, the step stack and the runner in its two modes.
#include "engines/hdr/lumivex_core.h"

#include "runtime/heap2.h"
#include "runtime/memory.h"
#include "runtime/syscall.h"
#include "runtime/thread.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Runs a merge as a stack of steps: Lumivex_pushStep puts a record on top, Lumivex_runStep
// executes one slice of the top step under the core lock, and Lumivex_finishStep takes the record
// off. Lumivex_process drives a single slice, while Lumivex_runThreads lets workers repeat slices
// until the result is no longer 1. A core is constructed and then initialised before its first
// slice. A slice that fails with a negative code unwinds the whole stack through Lumivex_cleanup.
int64_t ceil_div(int64_t a, int64_t b) {
  return (a + b - 1) / b;
}

constexpr int64_t kGhostMapPixels = 1079999;

}  // namespace

int32_t Lumivex_ghostShrinkFactor(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return 2;
  // For 4000x3000, k = 2 gives 2000 * 1500 = 3000000, over the limit, and k = 4 gives 1000 * 750 =
  // 750000, so the factor is 4.
  int64_t k = 2;
  while (ceil_div(width, k) * ceil_div(height, k) > kGhostMapPixels) k = k == 2 ? 4 : k + 2;
  return int32_t(k);
}

int32_t Lumivex_getBufferSize(int32_t width, int32_t height, int32_t format) {
  if (width < 1 || height < 1) return -1;
  const int64_t k = Lumivex_ghostShrinkFactor(width, height);
  const int64_t n = ceil_div(width, k) * ceil_div(height, k);
  const int64_t wh = int64_t(width) * height;
  const int64_t q = int64_t((width + 3) >> 2) * ((height + 3) >> 2);
  const int64_t f = Image_getSize(width, height, format, 0);
  // The candidates are alternatives, so the largest counts, not their sum. For 640x480, n is 76800
  // and q is 19200; the third candidate, 2571520, wins for f up to 1957120 and the total is
  // 2852864. The sums are in 64 bits, so an oversized total is noticed and returned as -1.
  int64_t m = wh + (q > 4100 ? q : 4100);
  const int64_t c[4] = {15 * n + 6656, wh + 13 * n + 262144 + 256, wh + 9 * n + 1572864 + 256,
                        wh + 4 * n + f};
  for (int64_t v : c) m = v > m ? v : m;
  const int64_t total = q + 262144 + m;
  return total > INT32_MAX ? -1 : int32_t(total);
}

ErrorCode construct_Lumivex(Lumivex* core, Environment* env, int32_t threads) {
  if (core == nullptr) return VNR_ERROR_PARAM;
  mem_set(core, 0, sizeof(*core));
  core->environment = env;
  core->threads = threads > 0 ? threads : 0;
  ErrorCode s = construct_Image(&core->work, env);
  s |= construct_Lock(&core->lock, env);
  return s;
}

// The step stack is not touched here, so Lumivex_cleanup has to empty it beforehand.
ErrorCode destruct_Lumivex(Lumivex* core) {
  if (core == nullptr) return VNR_ERROR_PARAM;
  ErrorCode s = Image_init(&core->work, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  s |= destruct_Lock(&core->lock);
  return s;
}

ErrorCode Lumivex_init(Lumivex* core) {
  if (core == nullptr) return VNR_ERROR_PARAM;
  const ErrorCode s = Lock_init(&core->lock, 0);
  if (s != VNR_OK) return s;
  // A read-modify-write of the runtime: sequentially consistent, a full barrier.
  AtomicInt32_getAndSet(&core->workerIndex, 0);
  return VNR_OK;
}

ErrorCode Lumivex_pushStep(Lumivex* core, LumivexStepFunction function, void* args) {
  auto* step = static_cast<LumivexStep*>(env_alloc(core->environment, int32_t(sizeof(LumivexStep))));
  if (step == nullptr) return VNR_ERROR_MALLOC;
  // Zero means the first slice for stateNo and no cancellation for cancelState.
  mem_set(step, 0, sizeof(*step));
  step->function = function;
  step->args = args;
  step->next = core->top;
  core->top = step;
  return VNR_OK;
}

ErrorCode Lumivex_finishStep(Lumivex* core) {
  LumivexStep* step = core->top;
  if (step == nullptr) return VNR_OK;
  ErrorCode s = env_release(core->environment, step->args);
  s |= env_release(core->environment, step->state);
  // The next pointer is read before the record that holds it is released.
  core->top = step->next;
  s |= env_release(core->environment, step);
  return s;
}

ErrorCode Lumivex_runStep(Lumivex* core) {
  if (core == nullptr) return VNR_ERROR_PARAM;
  Lock_lock(&core->lock);
  // A suspend counts only once mergeStarted is set, and it is tested between slices, so a running
  // slice is finished first.
  if (lumivex_suspended(core) && core->mergeStarted) {
    Lock_unlock(&core->lock);
    return 8;
  }
  LumivexStep* step = core->top;
  if (step == nullptr) {
    Lock_unlock(&core->lock);
    return VNR_OK;
  }
  ErrorCode r = step->function(core, step->args);
  // 1 tells the caller that steps remain, 0 that the stack is empty; other positive values pass
  // through unchanged and end the worker loop.
  if (r == VNR_OK) {
    r = core->top != nullptr ? 1 : 0;
  } else if (r & 0x80000000u) {
    r |= Lumivex_cleanup(core);
  }
  Lock_unlock(&core->lock);
  return r;
}

ErrorCode Lumivex_process(Lumivex* core) {
  if (core == nullptr) return VNR_ERROR_PARAM;
  return Lumivex_runStep(core);
}

ErrorCode Lumivex_suspend(Lumivex* core) {
  if (core == nullptr) return VNR_ERROR_PARAM;
  lumivex_set_suspend(core, 1);
  return VNR_OK;
}

ErrorCode Lumivex_workerMain(Lumivex* core) {
  // Indices count on across a resume, because Lumivex_init is what resets them; from 32 on the
  // mask is 0 instead of an undefined shift.
  const int32_t i = AtomicInt32_getAndIncrement(&core->workerIndex);
  const uint32_t mask = i >= 0 && i < 32 ? uint32_t(1) << i : 0;
  ErrorCode r;
  do {
    (void)Syscall_setThreadAffinityMask(core->environment, mask);
    r = Lumivex_runStep(core);
  } while (r == 1);
  return r;
}

namespace {

int32_t worker_entry(void* argument) {
  return int32_t(Lumivex_workerMain(static_cast<Lumivex*>(argument)));
}

}  // namespace

ErrorCode Lumivex_runThreads(Lumivex* core) {
  if (core->threads < 2) return Lumivex_workerMain(core);
  const int32_t n = core->threads;
  auto* threads = static_cast<Thread*>(env_alloc(core->environment, int32_t(sizeof(Thread)) * n));
  if (threads == nullptr) return VNR_ERROR_MALLOC;
  for (int32_t i = 0; i < n; ++i) {
    const ErrorCode s = construct_Thread(&threads[i], core->environment);
    if (s != VNR_OK) {
      for (int32_t j = 0; j < i; ++j) destruct_Thread(&threads[j]);
      env_release(core->environment, threads);
      return s;
    }
  }
  ErrorCode status = VNR_OK;
  int32_t started = 0;
  // Holding the lock keeps new workers waiting in their first Lumivex_runStep until all are
  // started or the suspend flag is set.
  Lock_lock(&core->lock);
  for (; started < n; ++started) {
    const ErrorCode s = Thread_start(&threads[started], worker_entry, core);
    if (s != VNR_OK) {
      // The workers already running see the flag before their first slice and come back with 8.
      lumivex_set_suspend(core, 1);
      status |= s;
      break;
    }
  }
  Lock_unlock(&core->lock);
  for (int32_t i = 0; i < started; ++i) {
    int32_t result = 0;
    status |= Thread_join2(&threads[i], &result);
    // Results are ORed: zeros stay 0, a single 8 marks a suspended run, and one negative result
    // makes the whole status negative.
    status |= uint32_t(result);
  }
  for (int32_t i = 0; i < n; ++i) status |= destruct_Thread(&threads[i]);
  status |= env_release(core->environment, threads);
  return status;
}

ErrorCode Lumivex_resume(Lumivex* core) {
  if (core == nullptr) return VNR_ERROR_PARAM;
  lumivex_set_suspend(core, 0);
  return Lumivex_runThreads(core);
}

ErrorCode Lumivex_cleanup(Lumivex* core) {
  if (core == nullptr) return VNR_ERROR_PARAM;
  Lock_lock(&core->lock);
  ErrorCode status = Image_init(&core->work, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  if (status != VNR_OK) {
    Lock_unlock(&core->lock);
    return status;
  }
  while (core->top != nullptr) {
    LumivexStep* step = core->top;
    if (step->cancelState != 0) {
      // The cancel state is taken over and cleared before the call, so the release is not
      // requested a second time if the call fails.
      step->stateNo = step->cancelState;
      step->cancelState = 0;
      status |= step->function(core, step->args);
      // A step whose release left its record in place is removed here, so the unwinding always ends.
      if (core->top == step) status |= Lumivex_finishStep(core);
    } else {
      status |= Lumivex_finishStep(core);
    }
  }
  Lock_unlock(&core->lock);
  return status;
}

int32_t Lumivex_checkImagePlanes(const Image* image) {
  if (image == nullptr) return 0;
  const int32_t f = image->format;
  const int planes = (f == 23 || f == 25 || f == 35) ? 3 : (f >= 24 && f <= 28 && f != 25) ? 2 : 1;
  for (int p = 0; p < planes; ++p)
    if (image_plane(image, p) == nullptr) return 0;
  return 1;
}

ErrorCode lumivex_make_u8(Lumivex* core, Image* image, int32_t width, int32_t height) {
  // The old pixels are released before env is replaced, so they go back to the environment they
  // came from.
  ErrorCode s = Image_init(image, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  if (s != VNR_OK) return s;
  image->env = core->environment;
  s = Image_init(image, width, height, nullptr, IMAGE_FORMAT_UINT8);
  if (s != VNR_OK) return s;
  // A null pointer after a good status counts as out of memory, except for an empty image.
  return image->dat0 == nullptr && int64_t(width) * height > 0 ? VNR_ERROR_MALLOC : VNR_OK;
}

ErrorCode lumivex_release(Image* image) {
  return Image_init(image, 0, 0, nullptr, IMAGE_FORMAT_NONE);
}

}  // namespace vnr::VNR_INSTANCE
