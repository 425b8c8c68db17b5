// The wrapped malloc and free of the super-resolution test program (linked with --wrap=malloc,
// --wrap=free).
#include "engines/superres/alloc_failure_support.h"

#include <dirent.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <thread>

// Counts malloc calls, fails them on request and records the blocks handed out while armed, so a
// test can find what was not freed. The malloc wrapper fills the table; the free wrapper empties
// it, armed or not. One mutex guards all this state.
extern "C" void* __real_malloc(size_t n);
extern "C" void __real_free(void* p);

namespace {

constexpr int kMaxTracked = 1 << 14;

std::mutex lock;
bool armed = false;
int64_t failFrom = 0;
int64_t calls = 0;
void* tracked[kMaxTracked];
int32_t trackedCount = 0;
bool overflow = false;

}  // namespace

extern "C" void* __wrap_malloc(size_t n) {
  std::lock_guard<std::mutex> g(lock);
  if (!armed) return __real_malloc(n);
  ++calls;
  // With failFrom 3, calls 1 and 2 go through and calls 3, 4 and so on return NULL.
  if (failFrom > 0 && calls >= failFrom) return nullptr;
  void* p = __real_malloc(n);
  if (p != nullptr) {
    if (trackedCount < kMaxTracked) {
      tracked[trackedCount++] = p;
    } else {
      overflow = true;
    }
  }
  return p;
}

extern "C" void __wrap_free(void* p) {
  if (p != nullptr) {
    std::lock_guard<std::mutex> g(lock);
    for (int32_t i = trackedCount - 1; i >= 0; --i)
      if (tracked[i] == p) {
        tracked[i] = tracked[--trackedCount];
        break;
      }
  }
  // Comes after the entry is removed: once freed, the address may be handed to another thread and
  // tracked again.
  __real_free(p);
}

namespace srtest {

void arm_allocations(int64_t from) {
  std::lock_guard<std::mutex> g(lock);
  armed = true;
  failFrom = from;
  calls = 0;
  trackedCount = 0;
  overflow = false;
}

void disarm_allocations() {
  std::lock_guard<std::mutex> g(lock);
  // The count and table stay readable until the next arming.
  armed = false;
  failFrom = 0;
}

int64_t allocations_since_arming() {
  std::lock_guard<std::mutex> g(lock);
  return calls;
}

int64_t live_tracked_blocks() {
  std::lock_guard<std::mutex> g(lock);
  // After an overflow the table is incomplete, so no count is given.
  return overflow ? -1 : trackedCount;
}

int32_t thread_count() {
  DIR* d = opendir("/proc/self/task");
  if (d == nullptr) return -1;
  int32_t n = 0;
  while (const dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

int32_t thread_count_settled(int32_t expected) {
  int32_t n = thread_count();
  // Waits at most 5000 sleeps of 1 ms.
  for (int32_t tries = 0; n > expected && tries < 5000; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    n = thread_count();
  }
  return n;
}

}  // namespace srtest
