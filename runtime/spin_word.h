// The busy-wait lock word of the work-buffer heaps.
//
// A heap operation holds the word only for one list walk, so waiting spins on the word itself: no
// system call, no sleeping, no yielding. Both directions are sequentially consistent compare-and-swaps,
// which puts a full barrier before and after every attempt.
#pragma once

#include <cstdint>

#include "runtime/instance.h"

namespace vnr::VNR_INSTANCE {

inline void spin_word_acquire(uint32_t* word) {
  for (;;) {
    uint32_t expected = 0;
    if (__atomic_compare_exchange_n(word, &expected, 1u, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) return;
  }
}

inline void spin_word_release(uint32_t* word) {
  for (;;) {
    uint32_t expected = 1;
    if (__atomic_compare_exchange_n(word, &expected, 0u, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) return;
  }
}

}  // namespace vnr::VNR_INSTANCE
