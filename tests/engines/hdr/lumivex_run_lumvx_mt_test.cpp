// Run mode of the HDR interface: the same bytes as step mode on one and on several threads, a suspend
// from another thread with resume, and the processor masks of the workers.
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "lumivex_test_support.h"

namespace vnr::VNR_INSTANCE::lumivex_test {
namespace {

std::vector<Frame> three(int w, int h) {
  return {exposure(w, h, 1.0), exposure(w, h, 0.55, 3, 2), exposure(w, h, 1.7, -2, 1)};
}

Frame merged(int32_t threads, const velnor_SyscallCallback* cb = nullptr, velnor_Lumivex** out = nullptr) {
  const int w = 320, h = 240;
  Engine e(w, h, threads, cb);
  if (out != nullptr) *out = &e.handle;
  std::vector<Frame> f = three(w, h);
  std::vector<velnor_ImageData> d;
  for (auto& x : f) d.push_back(x.desc());
  velnor_ImageData* frames[3] = {&d[0], &d[1], &d[2]};
  const ErrorCode r = velnor_Lumivex_merge(&e.handle, &d[0], frames, 3);
  if (threads == 0) {
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(run_steps(&e.handle), 0u);
  } else {
    EXPECT_EQ(r, 0u);
  }
  return f[0];
}

TEST(LumivexRun, RunModeGivesTheStepModeBytes) {
  const Frame step = merged(0);
  EXPECT_TRUE(merged(1) == step);
  EXPECT_TRUE(merged(2) == step);
  EXPECT_TRUE(merged(4) == step);
}

struct SuspendOnFirstSlice {
  velnor_Lumivex* handle = nullptr;
  std::atomic<int> suspended{0};
  std::atomic<bool> armed{false};
};

// Called by every worker before each slice: the first call of the run suspends the merge from the
// worker's own thread (another thread than the one in merge).
int suspend_once(void* context, uint32_t) {
  auto* s = static_cast<SuspendOnFirstSlice*>(context);
  if (s->armed.load() && s->suspended.load() == 0 && velnor_Lumivex_suspend(s->handle) == VNR_OK)
    s->suspended = 1;
  return 0;
}

TEST(LumivexRun, SuspendFromAnotherThreadThenResume) {
  const Frame step = merged(0);
  for (int32_t threads : {1, 3}) {
    const int w = 320, h = 240;
    SuspendOnFirstSlice ctl;
    const velnor_SyscallCallback cb{&ctl, suspend_once};
    Engine e(w, h, threads, &cb);
    ctl.handle = &e.handle;
    std::vector<Frame> f = three(w, h);
    std::vector<velnor_ImageData> d;
    for (auto& x : f) d.push_back(x.desc());
    velnor_ImageData* frames[3] = {&d[0], &d[1], &d[2]};
    ErrorCode r;
    if (threads == 1) {
      // One thread runs on the caller: suspend from a second thread while it runs.
      ctl.armed = false;
      std::atomic<bool> go{false};
      std::thread other([&] {
        while (!go.load()) std::this_thread::yield();
        while (velnor_Lumivex_suspend(&e.handle) != VNR_OK && go.load()) std::this_thread::yield();
      });
      go = true;
      r = velnor_Lumivex_merge(&e.handle, &d[0], frames, 3);
      go = false;
      other.join();
    } else {
      ctl.armed = true;
      r = velnor_Lumivex_merge(&e.handle, &d[0], frames, 3);
      ctl.armed = false;
      EXPECT_EQ(ctl.suspended.load(), 1);
    }
    if (r == 8) {
      EXPECT_EQ(velnor_Lumivex_process(&e.handle), VNR_ERROR_STATE);  // not a step-mode merge
      EXPECT_EQ(velnor_Lumivex_resume(&e.handle), 0u);
    } else {
      EXPECT_EQ(r, 0u);  // the merge ended before the suspend arrived
    }
    EXPECT_EQ(velnor_Lumivex_resume(&e.handle), VNR_ERROR_STATE);
    EXPECT_TRUE(f[0] == step) << threads;
  }
}

TEST(LumivexRun, StepModeSuspendIsFinishedByResume) {
  const Frame step = merged(0);
  const int w = 320, h = 240;
  Engine e(w, h, 0);
  std::vector<Frame> f = three(w, h);
  std::vector<velnor_ImageData> d;
  for (auto& x : f) d.push_back(x.desc());
  velnor_ImageData* frames[3] = {&d[0], &d[1], &d[2]};
  ASSERT_EQ(velnor_Lumivex_merge(&e.handle, &d[0], frames, 3), 1u);
  EXPECT_EQ(velnor_Lumivex_process(&e.handle), 1u);
  EXPECT_EQ(velnor_Lumivex_suspend(&e.handle), VNR_OK);
  EXPECT_EQ(velnor_Lumivex_process(&e.handle), 8u);
  EXPECT_EQ(velnor_Lumivex_resume(&e.handle), 0u);
  EXPECT_TRUE(f[0] == step);
}

struct Masks {
  std::mutex m;
  std::set<uint32_t> seen;
  std::thread::id caller;
  std::set<uint32_t> runner;  // masks of calls from threads other than the caller's and the executor's
};

int record(void* context, uint32_t mask) {
  auto* s = static_cast<Masks*>(context);
  std::lock_guard<std::mutex> g(s->m);
  s->seen.insert(mask);
  return 0;
}

TEST(LumivexRun, WorkersPinToMasksOfTheirIndex) {
  Masks masks;
  const velnor_SyscallCallback cb{&masks, record};
  const int w = 200, h = 150;
  Engine e(w, h, 4, &cb);
  for (uint32_t first : {1u, 16u}) {
    {
      std::lock_guard<std::mutex> g(masks.m);  // the executor's workers may still be pinning themselves
      masks.seen.clear();
    }
    Frame a = exposure(w, h, 1.0);
    velnor_ImageData d = a.desc();
    velnor_ImageData* frames[1] = {&d};
    ASSERT_EQ(velnor_Lumivex_merge(&e.handle, &d, frames, 1), 0u);
    std::lock_guard<std::mutex> g(masks.m);
    // The step runner's four workers take the next four masks; the executor's own workers pin to
    // processors 0..3.
    for (uint32_t m : {first, first * 2, first * 4, first * 8}) EXPECT_EQ(masks.seen.count(m), 1u) << m;
    for (uint32_t m : masks.seen)
      EXPECT_TRUE(m == first || m == first * 2 || m == first * 4 || m == first * 8 || m <= 8) << m;
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::lumivex_test
