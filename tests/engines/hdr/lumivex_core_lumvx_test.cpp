// The HDR core: the buffer-size rule, the step runner's results, suspend and resume, cleanup through
// cancel states, and the run mode's pinned workers.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <vector>

#include "engines/hdr/lumivex_align.h"
#include "engines/hdr/lumivex_core.h"
#include "engines/hdr/lumivex_cparam.h"
#include "engines/hdr/lumivex_ghost.h"
#include "engines/hdr/lumivex_merge.h"
#include "lumivex_test_support.h"
#include "runtime/syscall.h"

// The test program's own pthread_create comes before the C library's, so the library's thread starts go
// through it. While armed it refuses the start with a given running number as a system out of threads
// does (EAGAIN), and counts the started threads whose body has returned; otherwise, and for every other
// start, it hands over to the next definition (the C library's or a sanitizer's).
namespace thread_start_test {
std::atomic<int> armed{0};
std::atomic<int> starts{0};
std::atomic<int> failing{-1};
std::atomic<int> finished{0};
struct Body {
  void* (*entry)(void*);
  void* argument;
};
void* counting_body(void* state) {
  const Body body = *static_cast<Body*>(state);
  delete static_cast<Body*>(state);
  void* result = body.entry(body.argument);
  finished.fetch_add(1);
  return result;
}
}  // namespace thread_start_test

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*entry)(void*),
                              void* argument) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  namespace t = thread_start_test;
  if (t::armed.load() == 0) return next(thread, attr, entry, argument);
  if (t::starts.fetch_add(1) == t::failing.load()) return EAGAIN;
  auto* body = new t::Body{entry, argument};
  const int r = next(thread, attr, t::counting_body, body);
  if (r != 0) delete body;
  return r;
}

namespace vnr::VNR_INSTANCE::lumivex_test {
namespace {

int64_t cdiv(int64_t a, int64_t b) {
  return (a + b - 1) / b;
}

// The rule recomputed from its definition.
int64_t size_rule(int32_t w, int32_t h, int32_t format) {
  int64_t k = 2;
  while (cdiv(w, k) * cdiv(h, k) > 1079999) k = k == 2 ? 4 : k + 2;
  const int64_t n = cdiv(w, k) * cdiv(h, k), wh = int64_t(w) * h;
  const int64_t q = int64_t((w + 3) / 4) * ((h + 3) / 4);
  const int64_t f = Image_getSize(w, h, format, 0);
  const int64_t c[5] = {wh + std::max<int64_t>(4100, q), 15 * n + 6656, wh + 13 * n + 262144 + 256,
                        wh + 9 * n + 1572864 + 256, wh + 4 * n + f};
  return q + 262144 + *std::max_element(c, c + 5);
}

TEST(LumivexCore, BufferSizeRule) {
  EXPECT_EQ(Lumivex_getBufferSize(4000, 3000, IMAGE_FORMAT_YUV420_SEMIPLANAR), 34012144);
  EXPECT_EQ(Lumivex_getBufferSize(1920, 1080, IMAGE_FORMAT_YUV420_SEMIPLANAR), 9466944);
  EXPECT_EQ(Lumivex_ghostShrinkFactor(4000, 3000), 4);
  EXPECT_EQ(Lumivex_ghostShrinkFactor(1920, 1080), 2);
  EXPECT_EQ(Lumivex_ghostShrinkFactor(8192, 8192), 8);
  const struct {
    int32_t w, h, f;
  } cases[] = {{100, 100, 26},   {101, 333, 25},   {640, 480, 15},  {2079, 2079, 24},
               {2080, 2080, 28}, {8192, 8192, 26}, {8192, 100, 20}, {3000, 4000, 36}};
  for (const auto& c : cases)
    EXPECT_EQ(Lumivex_getBufferSize(c.w, c.h, c.f), size_rule(c.w, c.h, c.f)) << c.w;
}

// A whole merge of a moved bracket with a moving object, in step mode, measured slice by slice: the
// heap's peak over the merge stays within the rule, and the slices that hold one phase only stay within
// that phase's term of it (each term plus q + 262144 for the whole merge): the alignment within
// wh + 4n + F (the frame-size warp and the tracker), the response-curve fits and the ghost map's
// detection within 15n + 6656 (ten luma images, two pyramids and the fit's samples), the fine-mask
// pairwise merge within wh + max(4100, q). Ten frames run the detection only: a ghost rate threshold
// of 0 ends the ghost step after it (the merge then writes the first frame).
TEST(LumivexCore, MergePeakFitsTheBufferRuleAndEachPhaseItsTerm) {
  const struct {
    int32_t w, h, frames, fine, smoothness, ghostRate;
  } cases[] = {{512, 600, 3, 1, 120, 50}, {512, 600, 10, 1, 120, 0}, {640, 480, 3, 0, 0, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << ", " << c.frames << " frames, fine " << c.fine);
    const int32_t rule = Lumivex_getBufferSize(c.w, c.h, IMAGE_FORMAT_YUV420_SEMIPLANAR);
    const int64_t k = Lumivex_ghostShrinkFactor(c.w, c.h);
    const int64_t n = cdiv(c.w, k) * cdiv(c.h, k), wh = int64_t(c.w) * c.h;
    const int64_t q = int64_t((c.w + 3) / 4) * ((c.h + 3) / 4);
    const int64_t F = Image_getSize(c.w, c.h, IMAGE_FORMAT_YUV420_SEMIPLANAR, 0), reserve = q + 262144;
    CoreFixture fx(size_t(rule) * 2);
    fx.core.params.fineMerging = c.fine;
    fx.core.params.mergeSmoothness = c.smoothness;
    fx.core.params.ghostRate = c.ghostRate;
    std::vector<Frame> f = moving_object_bracket(c.w, c.h, c.frames);
    std::vector<Image> im;
    for (auto& x : f) im.push_back(x.image(&fx.env));
    Image* frames[10];
    for (int32_t i = 0; i < c.frames; ++i) frames[i] = &im[size_t(i)];
    HeapHighWater meter(&fx.env);
    const int64_t base = meter.free_top();
    ASSERT_EQ(Lumivex_merge(&fx.core, &im[0], frames, c.frames), 1u);
    int64_t peak = 0;
    ErrorCode r = 1;
    for (int slices = 0; r == 1 && slices < 10000; ++slices) {
      const LumivexStepFunction running = fx.core.top->function;
      meter.arm();
      r = Lumivex_runStep(&fx.core);
      const int64_t used = meter.reached() - base;
      peak = std::max(peak, used);
      const LumivexStepFunction next = fx.core.top != nullptr ? fx.core.top->function : nullptr;
      if (running == Lumivexma2_stepAlignImages) {
        EXPECT_LE(used, reserve + wh + 4 * n + F) << "alignment";
      } else if (running == Lumivexma2_stepEstimateCParam ||
                 (running == Lumivexma2_stepRemoveGhost && next == Lumivexma2_stepEstimateCParam)) {
        EXPECT_LE(used, reserve + 15 * n + 6656) << "ghost detection";
      } else if (running == Lumivex_stepMerge2 && c.fine) {
        EXPECT_LE(used, reserve + wh + std::max<int64_t>(4100, q)) << "pairwise merge";
      }
    }
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(fx.core.failure, c.ghostRate == 0 ? kLumivexFailGhostArea : 0u);
    EXPECT_LE(peak, rule);
  }
}

// A step that runs `slices` slices, then finishes; it counts its slices in its argument block.
struct CountArgs {
  int32_t slices;
  int32_t ran;
  int32_t fail_at;  // fail on this slice (1-based), 0 never
  int32_t* released;
};

ErrorCode counting_step(Lumivex* core, void* a) {
  auto* args = static_cast<CountArgs*>(a);
  LumivexStep* step = lumivex_top(core);
  if (step->stateNo == kLumivexStateRelease) {
    ++*args->released;
    env_release(core->environment, step->state);
    step->state = nullptr;
    return Lumivex_finishStep(core);
  }
  if (step->state == nullptr) {
    step->state = env_alloc(core->environment, 1000);  // held between slices
    step->cancelState = kLumivexStateRelease;
  }
  ++args->ran;
  if (args->ran == args->fail_at) return VNR_ERROR_UNSUPPORTED;
  if (args->ran >= args->slices) {
    int32_t* released = args->released;
    (void)released;
    return Lumivex_finishStep(core);
  }
  return VNR_OK;
}

CountArgs* push_counting(CoreFixture& f, int32_t slices, int32_t fail_at, int32_t* released) {
  auto* a = static_cast<CountArgs*>(env_alloc(&f.env, sizeof(CountArgs)));
  *a = CountArgs{slices, 0, fail_at, released};
  EXPECT_EQ(Lumivex_pushStep(&f.core, counting_step, a), VNR_OK);
  return a;
}

TEST(LumivexCore, RunStepResults) {
  CoreFixture f(1u << 20);
  EXPECT_EQ(Lumivex_runStep(&f.core), 0u);  // empty stack
  int32_t released = 0;
  CountArgs* a = push_counting(f, 3, 0, &released);
  EXPECT_EQ(Lumivex_runStep(&f.core), 1u);
  EXPECT_EQ(Lumivex_runStep(&f.core), 1u);
  EXPECT_EQ(a->ran, 2);
  EXPECT_EQ(Lumivex_runStep(&f.core), 0u);
  EXPECT_EQ(f.core.top, nullptr);
  EXPECT_EQ(Lumivex_process(nullptr), VNR_ERROR_PARAM);
  EXPECT_TRUE(f.heap_clean());
}

TEST(LumivexCore, FailingStepUnwindsEveryStepAndLeavesNoBlock) {
  CoreFixture f(1u << 20);
  int32_t released = 0;
  push_counting(f, 10, 0, &released);  // below: holds a block, released through its cancel state
  push_counting(f, 10, 0, &released);  // middle
  push_counting(f, 10, 2, &released);  // top: fails on its second slice
  EXPECT_EQ(Lumivex_runStep(&f.core), 1u);
  EXPECT_EQ(Lumivex_runStep(&f.core), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(f.core.top, nullptr);
  EXPECT_EQ(released, 1);  // only the top one had run and held a block; the others had none
  EXPECT_TRUE(f.heap_clean());
}

TEST(LumivexCore, SuspendKeepsTheStackAndResumeRunsItToTheEnd) {
  CoreFixture f(1u << 20);
  int32_t released = 0;
  CountArgs* a = push_counting(f, 4, 0, &released);
  f.core.mergeStarted = 1;
  EXPECT_EQ(Lumivex_process(&f.core), 1u);
  EXPECT_EQ(Lumivex_suspend(&f.core), VNR_OK);
  LumivexStep* top = f.core.top;
  EXPECT_EQ(Lumivex_process(&f.core), 8u);
  EXPECT_EQ(f.core.top, top);
  EXPECT_EQ(a->ran, 1);
  EXPECT_EQ(Lumivex_resume(&f.core), 0u);
  EXPECT_EQ(f.core.top, nullptr);
  EXPECT_EQ(lumivex_suspended(&f.core), 0);
  EXPECT_TRUE(f.heap_clean());
}

TEST(LumivexCore, SuspendBeforeAnyMergeDoesNotStopTheRunner) {
  CoreFixture f(1u << 20);
  int32_t released = 0;
  push_counting(f, 1, 0, &released);
  Lumivex_suspend(&f.core);
  EXPECT_EQ(Lumivex_runStep(&f.core), 0u);  // merge-started flag not set
}

TEST(LumivexCore, CheckImagePlanesCountsThePlanesOfTheFormat) {
  uint8_t p[3];
  Image im{};
  im.format = IMAGE_FORMAT_YUV420_PLANAR;
  im.dat0 = p, im.dat1 = p + 1, im.dat2 = nullptr;
  EXPECT_EQ(Lumivex_checkImagePlanes(&im), 0);
  im.dat2 = p + 2;
  EXPECT_EQ(Lumivex_checkImagePlanes(&im), 1);
  im.format = IMAGE_FORMAT_YVU420_SEMIPLANAR, im.dat2 = nullptr;
  EXPECT_EQ(Lumivex_checkImagePlanes(&im), 1);
  im.dat1 = nullptr;
  EXPECT_EQ(Lumivex_checkImagePlanes(&im), 0);
  im.format = IMAGE_FORMAT_YUV422_UYVY;
  EXPECT_EQ(Lumivex_checkImagePlanes(&im), 1);
  EXPECT_EQ(Lumivex_checkImagePlanes(nullptr), 0);
}

struct MaskLog {
  std::mutex m;
  std::set<uint32_t> masks;
};

uint32_t record_mask(void* context, uint32_t mask) {
  auto* log = static_cast<MaskLog*>(context);
  std::lock_guard<std::mutex> g(log->m);
  log->masks.insert(mask);
  return 0;
}

TEST(LumivexCore, WorkersOfEachRunTakeTheNextProcessorMasks) {
  CoreFixture f(1u << 20, 4);
  MaskLog log;
  ASSERT_EQ(IF_SyscallCallback_register_setThreadAffinityMask(&f.env, record_mask, &log), VNR_OK);
  int32_t released = 0;
  push_counting(f, 40, 0, &released);
  f.core.mergeStarted = 1;
  EXPECT_EQ(Lumivex_runThreads(&f.core), 0u);
  EXPECT_EQ(log.masks, (std::set<uint32_t>{1, 2, 4, 8}));
  log.masks.clear();
  push_counting(f, 40, 0, &released);
  EXPECT_EQ(Lumivex_runThreads(&f.core), 0u);
  EXPECT_EQ(log.masks, (std::set<uint32_t>{16, 32, 64, 128}));
  EXPECT_TRUE(f.heap_clean());
}

TEST(LumivexCore, FailedThreadStartStopsAndJoinsTheStartedWorkers) {
  namespace t = thread_start_test;
  const struct { int32_t threads, failing; } cases[] = {{4, 0}, {4, 1}, {4, 3}, {2, 1}};
  for (const auto& c : cases) {
    CoreFixture f(1u << 20, c.threads);
    MaskLog log;
    ASSERT_EQ(IF_SyscallCallback_register_setThreadAffinityMask(&f.env, record_mask, &log), VNR_OK);
    int32_t released = 0;
    CountArgs* a = push_counting(f, 40, 0, &released);
    f.core.mergeStarted = 1;
    LumivexStep* top = f.core.top;
    t::starts = 0;
    t::finished = 0;
    t::failing = c.failing;
    t::armed = 1;
    const ErrorCode r = Lumivex_runThreads(&f.core);
    t::armed = 0;
    // The workers started before the failure see the suspension before their first slice and come back
    // with 8; the failed start's status is reported beside it.
    EXPECT_EQ(r, VNR_ERROR_SYSTEM | (c.failing > 0 ? 8u : 0u)) << c.threads << " " << c.failing;
    EXPECT_EQ(t::starts.load(), c.failing + 1) << "no start is tried after the failed one";
    EXPECT_EQ(t::finished.load(), c.failing) << "every started worker has ended when the run returns";
    std::set<uint32_t> masks;
    for (int32_t i = 0; i < c.failing; ++i) masks.insert(1u << i);
    EXPECT_EQ(log.masks, masks);
    EXPECT_EQ(a->ran, 0);
    EXPECT_EQ(f.core.top, top);
    EXPECT_EQ(released, 0);
    EXPECT_EQ(lumivex_suspended(&f.core), 1);
    // Resumed with thread starts that succeed, the stopped merge runs to its end on the next masks.
    log.masks.clear();
    EXPECT_EQ(Lumivex_resume(&f.core), 0u);
    EXPECT_EQ(f.core.top, nullptr);  // the finished step took its argument block with it
    masks.clear();
    for (int32_t i = 0; i < c.threads; ++i) masks.insert(1u << (c.failing + i));
    EXPECT_EQ(log.masks, masks);
    EXPECT_TRUE(f.heap_clean());
  }
}

TEST(LumivexCore, OneThreadRunsOnTheCallingThreadWithMaskOfItsIndex) {
  CoreFixture f(1u << 20, 1);
  MaskLog log;
  IF_SyscallCallback_register_setThreadAffinityMask(&f.env, record_mask, &log);
  int32_t released = 0;
  push_counting(f, 3, 0, &released);
  f.core.mergeStarted = 1;
  EXPECT_EQ(Lumivex_runThreads(&f.core), 0u);
  EXPECT_EQ(log.masks, (std::set<uint32_t>{1}));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::lumivex_test
