/*
 * Prints the failed condition and its place, flushes standard error and aborts the process.
 */
#include "platform/assert.h"

#include <cstdio>
#include <cstdlib>

extern "C" void __assert2(const char* file, int line, const char* function, const char* expr) {
  std::fprintf(stderr, "%s:%d: %s: assertion \"%s\" failed\n", file, line, function, expr);
  std::fflush(stderr);
  std::abort();
}
