// The engine environment: the runtime context that an engine builds first inside its caller's work
// buffer and destroys last. Its first member is the instance's heap, so the Environment pointer serves as
// the heap handle of every allocation; env_alloc / env_release pick the heap of the instance.
//
// Per instance: a Heap2 (most builds), the older Heap (nr, wdr) or no heap at all (sr, which takes memory
// from the system allocator); the nr and lumvx builds add four words for the host's processor-count and
// thread-pinning callbacks. Every layout ends with one reserved word.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "runtime/instance.h"
#include "runtime/environment_rename.h"
#include "runtime/heap.h"
#include "runtime/heap2.h"

namespace vnr::VNR_INSTANCE {

// Host callbacks (nr and lumvx builds): a processor count, and pinning of the calling thread to the
// processors of a mask (0 for success).
using GetNumberOfProcessorsCallback = int32_t (*)(void* context);
using SetThreadAffinityMaskCallback = uint32_t (*)(void* context, uint32_t mask);

struct Environment {
#if VNR_HEAP_HEAP2
  Heap2 heap;
#elif VNR_HEAP_OLDER
  Heap heap;
#endif
#if VNR_HAS_SYSCALL_CALLBACKS
  GetNumberOfProcessorsCallback getNumberOfProcessors;
  void* getNumberOfProcessorsContext;
  SetThreadAffinityMaskCallback setThreadAffinityMask;
  void* setThreadAffinityMaskContext;
#endif
  uint32_t reserved;  // zero after construction; travels with the record
};

#if VNR_POINTER_IS_32BIT
static_assert(sizeof(Environment) == 4 * ((VNR_HEAP_HEAP2   ? 6
                                           : VNR_HEAP_OLDER ? 5
                                                            : 0) +
                                          (VNR_HAS_SYSCALL_CALLBACKS ? 4 : 0) + 1));
#endif

// Clears the record and builds the heap over (buffer, size).
VNR_API ErrorCode construct_Environment(Environment* env, void* buffer, int32_t size);
VNR_API ErrorCode destruct_Environment(Environment* env);
// Exchanges the complete contents of two records (the record holds no pointer into itself).
VNR_API void swap_Environment(Environment* a, Environment* b);

#if VNR_HAS_ENV_ALIGNMENT
// A block of size bytes aligned to alignment rounded up to a power of two (at least 8; 4 for
// alignment <= 4). The low 32 bits of the raw block's address sit in the word just below the result.
VNR_API void* Env_mallocAlignment(Environment* env, uint32_t size, int32_t alignment);
// Frees a block of Env_mallocAlignment (NULL: VNR_OK) and returns the heap's status.
VNR_API ErrorCode Env_freeAlignment(Environment* env, void* q);
#endif

// n bytes from the instance's heap. Heap2 builds: the empty-allocation marker for n < 1; older heap:
// NULL for n < 1; sr: the system allocator (NULL for n < 0). NULL when the heap is exhausted.
inline void* env_alloc(Environment* env, int32_t n) {
#if VNR_HEAP_HEAP2
  return Heap2_malloc(env != nullptr ? &env->heap : nullptr, n);
#elif VNR_HEAP_OLDER
  return n < 1 ? nullptr : Heap_malloc(env != nullptr ? &env->heap : nullptr, uint32_t(n));
#else
  (void)env;
  return n < 0 ? nullptr : std::malloc(size_t(n));
#endif
}

// Returns a block of env_alloc; VNR_OK for NULL.
inline ErrorCode env_release(Environment* env, void* p) {
  if (p == nullptr) return VNR_OK;
#if VNR_HEAP_HEAP2
  return Heap2_free(env != nullptr ? &env->heap : nullptr, p);
#elif VNR_HEAP_OLDER
  return Heap_free(env != nullptr ? &env->heap : nullptr, p);
#else
  (void)env;
  std::free(p);
  return VNR_OK;
#endif
}

// The heap operations also take the Environment itself, as its first member is the heap.
#if VNR_HEAP_HEAP2
inline void* Heap2_malloc(Environment* env, int32_t n) {
  return Heap2_malloc(env ? &env->heap : nullptr, n);
}
inline ErrorCode Heap2_free(Environment* env, void* p) {
  return Heap2_free(env ? &env->heap : nullptr, p);
}
inline int32_t Heap2_checks(Environment* env) {
  return Heap2_checks(env ? &env->heap : nullptr);
}
#elif VNR_HEAP_OLDER
inline void* Heap_malloc(Environment* env, uint32_t n) {
  return Heap_malloc(env ? &env->heap : nullptr, n);
}
inline ErrorCode Heap_free(Environment* env, void* p) {
  return Heap_free(env ? &env->heap : nullptr, p);
}
inline int32_t Heap_checks(Environment* env) {
  return Heap_checks(env ? &env->heap : nullptr);
}
#endif

}  // namespace vnr::VNR_INSTANCE
