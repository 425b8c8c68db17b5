#include "runtime/environment.h"

namespace vnr::VNR_INSTANCE {

ErrorCode construct_Environment(Environment* env, void* buffer, int32_t size) {
  if (env == nullptr) return VNR_ERROR_PARAM;
  *env = Environment{};
#if VNR_HEAP_HEAP2
  return construct_Heap2(&env->heap, buffer, size);
#elif VNR_HEAP_OLDER
  // A negative size describes no buffer: the heap stays empty rather than spanning the address space.
  (void)construct_Heap(&env->heap, buffer, size < 0 ? 0u : uint32_t(size));
  return VNR_OK;
#else
  (void)buffer;
  (void)size;
  return VNR_OK;
#endif
}

ErrorCode destruct_Environment(Environment* env) {
#if VNR_HEAP_HEAP2
  return destruct_Heap2(env != nullptr ? &env->heap : nullptr);
#elif VNR_HEAP_OLDER
  if (env != nullptr) (void)destruct_Heap(&env->heap);
  return VNR_OK;
#else
  (void)env;
  return VNR_OK;
#endif
}

void swap_Environment(Environment* a, Environment* b) {
  if (a == nullptr || b == nullptr || a == b) return;
  const Environment t = *a;
  *a = *b;
  *b = t;
}

#if VNR_HAS_ENV_ALIGNMENT

void* Env_mallocAlignment(Environment* env, uint32_t size, int32_t alignment) {
  uint64_t align = 4;
  uint64_t extra = 8;
  if (alignment > 4) {
    align = 8;
    while (align < uint64_t(alignment)) align <<= 1;
    extra = align + 4;
  }
  // The raw request must stay a positive 32-bit count: a size near 2^32 would otherwise wrap, or turn
  // into a request below 1 byte that yields the read-only empty-allocation marker.
  const uint64_t total = uint64_t(size) + extra;
  if (total > uint64_t(INT32_MAX)) return nullptr;
  auto* raw = static_cast<uint8_t*>(env_alloc(env, int32_t(total)));
  if (raw == nullptr) return nullptr;
  const uintptr_t r = reinterpret_cast<uintptr_t>(raw);
  uint8_t* q = raw + (((r + align) & ~uintptr_t(align - 1)) - r);
  const uint32_t low = uint32_t(r);
  __builtin_memcpy(q - 4, &low, 4);
  return q;
}

ErrorCode Env_freeAlignment(Environment* env, void* q) {
  if (q == nullptr) return VNR_OK;
  auto* qb = static_cast<uint8_t*>(q);
  uint32_t low;
  __builtin_memcpy(&low, qb - 4, 4);
  // The raw block lies less than 2^31 below q, so its low address bits give the distance.
  const uint32_t back = uint32_t(reinterpret_cast<uintptr_t>(q)) - low;
  return env_release(env, qb - back);
}

#endif  // VNR_HAS_ENV_ALIGNMENT

}  // namespace vnr::VNR_INSTANCE
