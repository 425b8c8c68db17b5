// The motion rings and frame-count windows the stabiliser variants share.
#pragma once

#include <cstdint>

#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/memory.h"
#include "vnr_error.h"

namespace vnr::VNR_INSTANCE {

// Makes *ring hold n records, all set by reset: the held block is kept when its *capacity suffices,
// otherwise it is returned and a block of n taken (a longer ring at a later init never writes past the
// old one). On a failed allocation the ring is null with capacity 0.
template <class M>
ErrorCode take_motion_ring(Environment* heap, M** ring, int32_t* capacity, int32_t n,
                           ErrorCode (*reset)(M*)) {
  if (n < 1) n = 1;
  if (*ring == nullptr || *capacity < n) {
    env_release(heap, *ring);
    *ring = nullptr;
    *capacity = 0;
    const int64_t bytes = int64_t(sizeof(M)) * n;
    if (bytes > INT32_MAX) return VNR_ERROR_MALLOC;
    void* block = env_alloc(heap, int32_t(bytes));
    if (block == nullptr) return VNR_ERROR_MALLOC;
    *ring = static_cast<M*>(block);
    *capacity = n;
  }
  for (int32_t i = 0; i < n; ++i) reset(&(*ring)[i]);
  return VNR_OK;
}

// Frames in a window of `per30` frames at 30 fps, at the given frame rate: at least one, so that every
// ring has an entry to index modulo its length.
inline int32_t frames_at_rate(int32_t frameRate, int32_t per30) {
  const int64_t n = (int64_t(frameRate) * per30) / 30;
  return n < 1 ? 1 : n > INT32_MAX ? INT32_MAX : int32_t(n);
}

// (1 << n) - 1 for a window of n frames: at least one bit, all 32 bits from n = 32.
inline uint32_t window_mask(int32_t n) {
  if (n < 1) n = 1;
  return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
}

}  // namespace vnr::VNR_INSTANCE
