// Log lines of the photo adapters: the wrapper's tag, and error-priority lines that start with it.
#pragma once

#include <cstdint>

#include "platform/android_log.h"

namespace vnr::wrapper {

inline constexpr const char kLogTag[] = "ZvVideoProcess";

// A pointer as the 32-bit word the log lines print with "%x".
inline unsigned log_ptr(const void* p) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace vnr::wrapper

// Error priority: the format starts with "%s:" and the tag fills it.
#define ZV_PHOTO_LOGE(fmt, ...)                                        \
  __android_log_print(ANDROID_LOG_ERROR, ::vnr::wrapper::kLogTag, fmt, \
                      ::vnr::wrapper::kLogTag __VA_OPT__(, ) __VA_ARGS__)

// Debug priority: the line as it stands, without the tag in front.
#define ZV_PHOTO_LOGD(fmt, ...) \
  __android_log_print(ANDROID_LOG_DEBUG, ::vnr::wrapper::kLogTag, fmt __VA_OPT__(, ) __VA_ARGS__)
