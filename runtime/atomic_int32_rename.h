// Exported names of the AtomicInt32 module: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

// The preprocessor swaps these names wherever they appear, so code that declares, defines or calls
// the functions must see this header first, or it refers to a different symbol. A macro's own name
// is not expanded again inside its replacement.
#define AtomicInt32_getAndIncrement VNR_RENAME(AtomicInt32_getAndIncrement)
#define AtomicInt32_getAndDecrement VNR_RENAME(AtomicInt32_getAndDecrement)
#define AtomicInt32_getAndAdd VNR_RENAME(AtomicInt32_getAndAdd)
#define AtomicInt32_incrementAndGet VNR_RENAME(AtomicInt32_incrementAndGet)
#define AtomicInt32_decrementAndGet VNR_RENAME(AtomicInt32_decrementAndGet)
#define AtomicInt32_addAndGet VNR_RENAME(AtomicInt32_addAndGet)
#if VNR_ATOMIC_OLDER_FORM
// Same condition as the declarations: getAndSet exists only where these are absent.
#define AtomicInt32_getBufferSize VNR_RENAME(AtomicInt32_getBufferSize)
#define construct_AtomicInt32 VNR_RENAME(construct_AtomicInt32)
#define destruct_AtomicInt32 VNR_RENAME(destruct_AtomicInt32)
#define AtomicInt32_init VNR_RENAME(AtomicInt32_init)
#define AtomicInt32_get VNR_RENAME(AtomicInt32_get)
#define AtomicInt32_set VNR_RENAME(AtomicInt32_set)
#define AtomicInt32_compareAndSet VNR_RENAME(AtomicInt32_compareAndSet)
#else
#define AtomicInt32_getAndSet VNR_RENAME(AtomicInt32_getAndSet)
#endif
