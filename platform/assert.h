// Our own assertion handler for machines without the platform's: __assert2 reports the failed
// condition on standard error and ends the process, as the platform's does.
#pragma once

extern "C" [[noreturn]] void __assert2(const char* file, int line, const char* function, const char* expr);

// An assertion that stays in every build (the callers' preconditions are checked in release builds too).
#define VNR_ASSERT(cond) ((cond) ? static_cast<void>(0) : __assert2(__FILE__, __LINE__, __func__, #cond))
