// Shared declarations of the software stabiliser: the export macro (its operations keep their own
// names in the library's symbol table), the module name and the thread-start hook.
#pragma once

#include <pthread.h>

#include "platform/assert.h"

#define VS_API extern "C" __attribute__((visibility("default")))

// Starts a worker thread; pthread_create in the library. Tests replace it to make a start fail, which
// the callers answer by running the worker's share on the calling thread.
using VSThreadStart = int (*)(pthread_t* thread, void* (*main)(void*), void* arg);
extern VSThreadStart vs_thread_start;
