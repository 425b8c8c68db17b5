// Synthetic frames, host memory callbacks and a log capture for the video facade's tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/android_log.h"

namespace video_test {

// A YUV 4:2:0 semi-planar frame in two separately allocated, exactly sized planes.
struct Frame {
  int w, h;
  std::vector<uint8_t> y, uv;
  Frame(int width, int height)
      : w(width), h(height), y(size_t(width) * height), uv(size_t(width) * height / 2) {}
  bool operator==(const Frame& o) const { return w == o.w && h == o.h && y == o.y && uv == o.uv; }
};

// Textured content displaced by (dx, dy) pixels, so that consecutive frames show camera motion.
inline Frame textured(int w, int h, double dx = 0, double dy = 0, int seed = 0) {
  Frame f(w, h);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const double x = c + dx, yy = r + dy;
      double v =
          128 + 50 * std::sin(0.13 * x + seed) * std::cos(0.09 * yy) + 30 * std::sin(0.031 * (x + 2 * yy));
      v += ((int(std::floor(x)) * 7 + int(std::floor(yy)) * 13) % 11) * 2;
      f.y[size_t(r) * w + c] = uint8_t(std::lround(std::fmin(255, std::fmax(0, v))));
    }
  }
  for (size_t i = 0; i < f.uv.size(); ++i) f.uv[i] = uint8_t(128 + ((i * 5 + seed) % 9) - 4);
  return f;
}

// The host side of the memory callbacks: counts the calls, hands out one block per allocation and
// frees it at the release.
struct Host {
  std::mutex m;
  int allocs = 0, releases = 0;
  int lastSize = -1;
  void* block = nullptr;
  bool doubleRelease = false;
  ~Host() { std::free(block); }
};

inline void host_alloc(void** buffer, int size, void* caller) {
  auto* h = static_cast<Host*>(caller);
  std::lock_guard<std::mutex> lock(h->m);
  ++h->allocs;
  h->lastSize = size;
  std::free(h->block);
  h->block = std::malloc(size_t(size));
  *buffer = h->block;
}

inline void host_release(void* caller) {
  auto* h = static_cast<Host*>(caller);
  std::lock_guard<std::mutex> lock(h->m);
  ++h->releases;
  if (h->block == nullptr) h->doubleRelease = true;
  std::free(h->block);
  h->block = nullptr;
}

// Captures the log lines while alive.
class LogCapture {
 public:
  struct Line {
    int prio;
    std::string tag, text;
  };
  LogCapture() { vnr::platform::set_log_hook(&LogCapture::hook, this); }
  ~LogCapture() { vnr::platform::set_log_hook(nullptr, nullptr); }
  std::vector<Line> lines() {
    std::lock_guard<std::mutex> lock(m_);
    return lines_;
  }
  bool has(const std::string& text) {
    for (const Line& l : lines())
      if (l.text == text) return true;
    return false;
  }
  // The first line starting with the prefix, or "".
  std::string find(const std::string& prefix) {
    for (const Line& l : lines())
      if (l.text.rfind(prefix, 0) == 0) return l.text;
    return "";
  }

 private:
  static void hook(void* ctx, int prio, const char* tag, const char* message) {
    auto* self = static_cast<LogCapture*>(ctx);
    std::lock_guard<std::mutex> lock(self->m_);
    self->lines_.push_back({prio, tag, message});
  }
  std::mutex m_;
  std::vector<Line> lines_;
};

}  // namespace video_test
