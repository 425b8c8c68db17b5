// Allocation failure on request for the super-resolution tests. The sr build takes its memory from the
// system allocator, so no small heap can run out; instead this program's references to malloc and free
// are wrapped at link time. While armed, the allocation numbered failFrom (1 = the first after arming)
// and every later one return NULL, as from a heap that ran out there; every block handed out while armed
// is tracked until it is freed.
#pragma once

#include <cstdint>

namespace srtest {

// failFrom 0: nothing fails, the blocks are only tracked.
void arm_allocations(int64_t failFrom);
void disarm_allocations();
// malloc calls since arming, failed ones included.
int64_t allocations_since_arming();
// Blocks handed out while armed and not freed since.
int64_t live_tracked_blocks();

// Arms for the scope of the object.
struct ArmedAllocations {
  explicit ArmedAllocations(int64_t failFrom) { arm_allocations(failFrom); }
  ~ArmedAllocations() { disarm_allocations(); }
  ArmedAllocations(const ArmedAllocations&) = delete;
  ArmedAllocations& operator=(const ArmedAllocations&) = delete;
};

// Threads of the process (entries of /proc/self/task); -1 when they cannot be counted.
int32_t thread_count();

// The thread count once it has come down to `expected`, or the last count seen when it has not within a few
// seconds. A joined thread can stay listed for a moment after the join returns (for long under qemu-arm,
// whose host thread outlives the guest's), so a count taken at once can be one too many.
int32_t thread_count_settled(int32_t expected);

}  // namespace srtest
