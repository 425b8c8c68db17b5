// Test support for the video stabiliser's public interface: a handle over a work buffer of exactly the
// promised size, YUV 4:2:0 frames whose planes are separate allocations of exactly their size, synthetic
// scenes moved by a known hand-shake, and a motion estimate between two luma planes that owes nothing to
// the engine (an exhaustive search of the translation with a parabola through the best match).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "velnor_moviestabilizer3.h"

namespace ms3test {

enum class Layout { nv21, nv12, planar };

inline const char* format_name(Layout l) {
  switch (l) {
    case Layout::nv21:
      return "YVU420_SEMIPLANAR";
    case Layout::nv12:
      return "YUV420_SEMIPLANAR";
    default:
      return "YUV420_PLANAR";
  }
}

// One frame: the luma plane and one (semi-planar) or two (planar) chroma planes, each its own allocation.
struct Frame {
  int32_t width = 0, height = 0;
  Layout layout = Layout::nv21;
  std::vector<uint8_t> y, c1, c2;
  velnor_ImageData data{};

  Frame() = default;
  Frame(int32_t w, int32_t h, Layout l) : width(w), height(h), layout(l) {
    // Chroma rows of the image model: (h + 1) / 2 of them, w bytes (pairs) or w / 2 samples each.
    const size_t chromaRows = size_t(h + 1) / 2;
    y.assign(size_t(w) * h, 0);
    if (l == Layout::planar) {
      c1.assign(size_t(w / 2) * chromaRows, 128);
      c2.assign(size_t(w / 2) * chromaRows, 128);
    } else {
      c1.assign(size_t(w) * chromaRows, 128);
    }
    bind();
  }
  Frame(const Frame& o) : width(o.width), height(o.height), layout(o.layout), y(o.y), c1(o.c1), c2(o.c2) {
    bind();
  }
  Frame& operator=(const Frame& o) {
    width = o.width;
    height = o.height;
    layout = o.layout;
    y = o.y;
    c1 = o.c1;
    c2 = o.c2;
    bind();
    return *this;
  }
  void bind() {
    data = velnor_ImageData{};
    data.width = width;
    data.height = height;
    data.planes.plane[0] = y.data();
    data.planes.plane[1] = c1.data();
    data.planes.plane[2] = layout == Layout::planar ? c2.data() : nullptr;
  }
  // Every chroma byte set to v (both components).
  void fill_chroma(uint8_t v) {
    std::fill(c1.begin(), c1.end(), v);
    std::fill(c2.begin(), c2.end(), v);
  }
  uint8_t chroma0() const { return c1.empty() ? 0 : c1[c1.size() / 2]; }
};

// A textured scene: smooth blobs of several sizes and fine grain, large enough to be viewed with margins.
class Scene {
 public:
  Scene(int32_t w, int32_t h, uint32_t seed) : w_(w), h_(h), pix_(size_t(w) * h) {
    std::mt19937 rng(seed);
    std::vector<double> acc(size_t(w) * h, 0.0);
    for (int32_t cell : {48, 16, 6}) {
      const int32_t gw = w / cell + 2, gh = h / cell + 2;
      std::vector<double> grid(size_t(gw) * gh);
      std::uniform_real_distribution<double> u(-1.0, 1.0);
      for (double& g : grid) g = u(rng);
      const double amp = cell == 48 ? 60.0 : cell == 16 ? 40.0 : 18.0;
      for (int32_t yy = 0; yy < h; ++yy) {
        const double gy = double(yy) / cell;
        const int32_t iy = int32_t(gy);
        const double fy = gy - iy;
        for (int32_t xx = 0; xx < w; ++xx) {
          const double gx = double(xx) / cell;
          const int32_t ix = int32_t(gx);
          const double fx = gx - ix;
          const double v = grid[size_t(iy) * gw + ix] * (1 - fx) * (1 - fy) +
                           grid[size_t(iy) * gw + ix + 1] * fx * (1 - fy) +
                           grid[size_t(iy + 1) * gw + ix] * (1 - fx) * fy +
                           grid[size_t(iy + 1) * gw + ix + 1] * fx * fy;
          acc[size_t(yy) * w + xx] += amp * v;
        }
      }
    }
    for (size_t i = 0; i < acc.size(); ++i) pix_[i] = std::clamp(128.0 + acc[i], 0.0, 255.0);
  }
  // Bilinear sample, clamped at the edges.
  double at(double x, double y) const {
    x = std::clamp(x, 0.0, double(w_ - 2));
    y = std::clamp(y, 0.0, double(h_ - 2));
    const int32_t ix = int32_t(x), iy = int32_t(y);
    const double fx = x - ix, fy = y - iy;
    const double* p = &pix_[size_t(iy) * w_ + ix];
    return p[0] * (1 - fx) * (1 - fy) + p[1] * fx * (1 - fy) + p[w_] * (1 - fx) * fy + p[w_ + 1] * fx * fy;
  }
  int32_t width() const { return w_; }
  int32_t height() const { return h_; }

 private:
  int32_t w_, h_;
  std::vector<double> pix_;
};

// Where the camera looks in frame k: a translation of the view in pixels and a roll in radians.
struct Pose {
  double dx = 0, dy = 0, roll = 0;
};

// A hand-shake: a few incommensurate sinusoids per axis (4 to 9 Hz at 30 frames per second) around a
// still camera.
inline Pose hand_shake(int32_t k, double amplitude, double roll_amplitude) {
  const double t = k / 30.0;
  Pose p;
  p.dx = amplitude * (0.6 * std::sin(2 * M_PI * 4.3 * t) + 0.4 * std::sin(2 * M_PI * 7.1 * t + 1.0));
  p.dy = amplitude * (0.6 * std::sin(2 * M_PI * 5.2 * t + 0.5) + 0.4 * std::sin(2 * M_PI * 8.9 * t + 2.0));
  p.roll = roll_amplitude * std::sin(2 * M_PI * 3.7 * t + 0.3);
  return p;
}

// Frame of w x h viewing the scene's centre through the pose; the chroma carries a smooth colour field
// moving with the luma.
inline Frame view(const Scene& s, int32_t w, int32_t h, Layout layout, const Pose& p) {
  Frame f(w, h, layout);
  const double cx = s.width() / 2.0, cy = s.height() / 2.0;
  const double c = std::cos(p.roll), sn = std::sin(p.roll);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const double u = x - w / 2.0, v = y - h / 2.0;
      const double sx = cx + c * u - sn * v + p.dx;
      const double sy = cy + sn * u + c * v + p.dy;
      f.y[size_t(y) * w + x] = uint8_t(std::lround(s.at(sx, sy)));
    }
  }
  return f;
}

// Flat frame of one grey level.
inline Frame flat(int32_t w, int32_t h, Layout layout, uint8_t level) {
  Frame f(w, h, layout);
  std::fill(f.y.begin(), f.y.end(), level);
  return f;
}

// Translation that moves the luma of a into b (b(x + dx, y + dy) ~ a(x, y)), by exhaustive search of the
// mean absolute difference over a central window on a 2x-reduced copy, refined by a parabola through the
// neighbours of the best shift. Independent of the engine.
struct Shift {
  double dx, dy;
};
inline Shift estimate_shift(const uint8_t* a, const uint8_t* b, int32_t w, int32_t h, int32_t range) {
  const int32_t sw = w / 2, sh = h / 2;
  auto reduce = [&](const uint8_t* p) {
    std::vector<int32_t> r(size_t(sw) * sh);
    for (int32_t y = 0; y < sh; ++y)
      for (int32_t x = 0; x < sw; ++x)
        r[size_t(y) * sw + x] = p[size_t(2 * y) * w + 2 * x] + p[size_t(2 * y) * w + 2 * x + 1] +
                                p[size_t(2 * y + 1) * w + 2 * x] + p[size_t(2 * y + 1) * w + 2 * x + 1];
    return r;
  };
  const std::vector<int32_t> ra = reduce(a), rb = reduce(b);
  const int32_t R = range / 2 + 1;
  const int32_t x0 = R + sw / 6, x1 = sw - R - sw / 6, y0 = R + sh / 6, y1 = sh - R - sh / 6;
  const int32_t side = 2 * R + 1;
  std::vector<double> cost(size_t(side) * side);
  for (int32_t dy = -R; dy <= R; ++dy)
    for (int32_t dx = -R; dx <= R; ++dx) {
      int64_t sum = 0;
      for (int32_t y = y0; y < y1; y += 2)
        for (int32_t x = x0; x < x1; ++x)
          sum += std::abs(ra[size_t(y) * sw + x] - rb[size_t(y + dy) * sw + x + dx]);
      cost[size_t(dy + R) * side + dx + R] = double(sum);
    }
  int32_t bx = 0, by = 0;
  double best = cost[size_t(R) * side + R];
  for (int32_t dy = -R; dy <= R; ++dy) {
    for (int32_t dx = -R; dx <= R; ++dx) {
      if (cost[size_t(dy + R) * side + dx + R] < best) {
        best = cost[size_t(dy + R) * side + dx + R];
        bx = dx;
        by = dy;
      }
    }
  }
  auto vertex = [](double l, double c, double r) {
    const double d = l - 2 * c + r;
    return d > 0 ? 0.5 * (l - r) / d : 0.0;
  };
  double fx = 0, fy = 0;
  if (bx > -R && bx < R)
    fx = vertex(cost[size_t(by + R) * side + bx + R - 1], best, cost[size_t(by + R) * side + bx + R + 1]);
  if (by > -R && by < R)
    fy = vertex(cost[size_t(by + R - 1) * side + bx + R], best, cost[size_t(by + R + 1) * side + bx + R]);
  return Shift{2.0 * (bx + fx), 2.0 * (by + fy)};
}

// Root mean square of the frame-to-frame shifts of a sequence of luma planes, from frame `first` on.
inline double rms_shake(const std::vector<std::vector<uint8_t>>& lumas, int32_t w, int32_t h, size_t first,
                        int32_t range) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = first + 1; i < lumas.size(); ++i) {
    const Shift s = estimate_shift(lumas[i - 1].data(), lumas[i].data(), w, h, range);
    sum += s.dx * s.dx + s.dy * s.dy;
    ++n;
  }
  return n ? std::sqrt(sum / double(n)) : 0.0;
}

// A handle over a work buffer of exactly the size getBufferSize promises (its own allocation).
class Stabilizer {
 public:
  Stabilizer(int32_t w, int32_t h, int32_t ow, int32_t oh, Layout layout, int32_t mode = 1) {
    const int32_t size = velnor_MovieStabilizer3_getBufferSize(w, h, mode);
    EXPECT_GT(size, 0);
    buffer_.reset(new uint8_t[size_t(size)]);
    size_ = size;
    init_status_ = velnor_MovieStabilizer3_initialize(&handle_, buffer_.get(), size, w, h, ow, oh,
                                                      format_name(layout), mode);
  }
  ~Stabilizer() {
    if (handle_.context != nullptr) {
      EXPECT_EQ(velnor_MovieStabilizer3_finalize(&handle_), VNR_OK);
    }
  }
  Stabilizer(const Stabilizer&) = delete;
  Stabilizer& operator=(const Stabilizer&) = delete;
  velnor_MovieStabilizer3* get() { return &handle_; }
  ErrorCode init_status() const { return init_status_; }

 private:
  std::unique_ptr<uint8_t[]> buffer_;
  int32_t size_ = 0;
  ErrorCode init_status_ = 0;
  velnor_MovieStabilizer3 handle_{nullptr};
};

}  // namespace ms3test
