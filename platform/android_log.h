// Our own Android log for machines without the system log: __android_log_print writes one line per
// call to standard error ("<priority letter>/<tag>: <message>") and, when a test has installed a hook,
// hands the formatted message to the hook instead.
#pragma once

#include <cstdarg>

enum {
  ANDROID_LOG_UNKNOWN = 0,
  ANDROID_LOG_DEFAULT = 1,
  ANDROID_LOG_VERBOSE = 2,
  ANDROID_LOG_DEBUG = 3,
  ANDROID_LOG_INFO = 4,
  ANDROID_LOG_WARN = 5,
  ANDROID_LOG_ERROR = 6,
  ANDROID_LOG_FATAL = 7,
  ANDROID_LOG_SILENT = 8,
};

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

namespace vnr::platform {

// Receives every formatted log message (without a line end) while installed. `context` is the value
// given at installation.
using LogHook = void (*)(void* context, int prio, const char* tag, const char* message);

// Installs `hook` (null restores the standard-error output) and returns the previous hook.
LogHook set_log_hook(LogHook hook, void* context);

}  // namespace vnr::platform
