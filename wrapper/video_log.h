// Log lines and time stamps of the video adapters. Every message goes to the Android log at error
// priority with the tag "ZvVideoProcess", and its format starts with "%s:" filled with the tag.
#pragma once

#include <sys/time.h>

#include <cstdint>

#include "platform/android_log.h"

#define ZV_VIDEO_TAG "ZvVideoProcess"
#define ZV_LOGE(fmt, ...) \
  __android_log_print(ANDROID_LOG_ERROR, ZV_VIDEO_TAG, fmt, ZV_VIDEO_TAG __VA_OPT__(, ) __VA_ARGS__)

namespace zv_video {

// Pointers are logged with "%x": their low 32 bits, taken explicitly.
inline unsigned low32(const void* p) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}
template <typename R, typename... A>
inline unsigned low32(R (*fn)(A...)) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(fn));
}

inline timeval now() {
  timeval t{};
  gettimeofday(&t, nullptr);
  return t;
}

// Milliseconds between two time stamps, as the timing lines report them.
inline int cost_ms(const timeval& before, const timeval& after) {
  const long long us = (static_cast<long long>(after.tv_sec) - before.tv_sec) * 1000000LL +
                       (static_cast<long long>(after.tv_usec) - before.tv_usec);
  return static_cast<int>(us / 1000);
}

// Seconds x 1000 + microseconds / 1000.
inline long long current_time_ms() {
  const timeval t = now();
  return static_cast<long long>(t.tv_sec) * 1000LL + t.tv_usec / 1000;
}

}  // namespace zv_video
