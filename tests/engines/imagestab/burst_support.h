// Bursts for the photo stabiliser's end-to-end tests: a sample photo (binary PPM converted at configure
// time) turned into YUV, frames taken from it through a known shift and rotation with Gaussian-like
// noise of a fixed seed, in the host's layouts, and the run through the public interface.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/imagestab/interface/image_stabilizer3.h"
#include "tests/image/photo_test_support.h"
#include "image/image_yuv422_interleaved.h"
#include "velnor_imagestabilizer3.h"

namespace vnr::VNR_INSTANCE::burst {

using photo_test::load_photo;
using photo_test::Photo;

// Integer-only noise of standard deviation about sigma: twelve uniform bytes summed (Irwin-Hall).
struct Noise {
  uint32_t state;
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 24;
  }
  int sample(int sigma) {
    int s = 0;
    for (int i = 0; i < 12; ++i) s += int(next());
    return ((s - 1530) * sigma * 2 + (s >= 1530 ? 256 : -256)) / 512;
  }
};

// One frame's full-resolution planes: the photo seen through the motion (a base position (x, y) appears
// at x' = c (x - cx) - s (y - cy) + cx + dx ...) sampled bilinearly, plus noise.
struct Planes {
  int32_t w, h;
  std::vector<uint8_t> y, u, v;
};

inline Planes take(const Photo& p, int32_t x0, int32_t y0, int32_t w, int32_t h, double dx, double dy,
                   double deg, int sigma, uint32_t seed) {
  Planes f{w, h, std::vector<uint8_t>(size_t(w) * h), std::vector<uint8_t>(size_t(w) * h),
           std::vector<uint8_t>(size_t(w) * h)};
  const double r = deg * M_PI / 180.0, c = std::cos(r), s = std::sin(r);
  const double cx = w / 2.0, cy = h / 2.0;
  Noise n{seed};
  auto sample = [&](const std::vector<uint8_t>& pl, double x, double y) {
    x += x0, y += y0;
    x = std::clamp(x, 0.0, double(p.w - 1)), y = std::clamp(y, 0.0, double(p.h - 1));
    const int ix = std::min(int(x), p.w - 2), iy = std::min(int(y), p.h - 2);
    const double fx = x - ix, fy = y - iy;
    const uint8_t* q = pl.data() + size_t(iy) * p.w + ix;
    return (1 - fy) * ((1 - fx) * q[0] + fx * q[1]) + fy * ((1 - fx) * q[p.w] + fx * q[p.w + 1]);
  };
  for (int32_t yy = 0; yy < h; ++yy)
    for (int32_t xx = 0; xx < w; ++xx) {
      // Inverse motion: the base position shown at frame pixel (xx, yy).
      const double ux = xx - cx - dx, uy = yy - cy - dy;
      const double bx = c * ux + s * uy + cx, by = -s * ux + c * uy + cy;
      const size_t i = size_t(yy) * w + xx;
      const bool exact = deg == 0 && dx == std::floor(dx) && dy == std::floor(dy);
      auto val = [&](const std::vector<uint8_t>& pl) {
        if (exact) {
          const int sx = std::clamp(int(bx) + x0, 0, p.w - 1), sy = std::clamp(int(by) + y0, 0, p.h - 1);
          return int(pl[size_t(sy) * p.w + sx]);
        }
        return int(std::lround(sample(pl, bx, by)));
      };
      f.y[i] = uint8_t(std::clamp(val(p.y) + (sigma ? n.sample(sigma) : 0), 0, 255));
      f.u[i] = uint8_t(std::clamp(val(p.u) + (sigma ? n.sample(sigma / 2) : 0), 0, 255));
      f.v[i] = uint8_t(std::clamp(val(p.v) + (sigma ? n.sample(sigma / 2) : 0), 0, 255));
    }
  return f;
}

// A frame in a host layout: planes allocated separately with exactly their bytes.
struct HostFrame {
  int32_t format;
  velnor_ImageData d{};
  std::vector<uint8_t> p[3];
  HostFrame(const char* name, const Planes& f) : format(Image_getImageFormat(name)) {
    const int32_t w = f.w, h = f.h, F = format;
    d.width = w, d.height = h;
    for (int i = 0; i < image_plane_count(F); ++i) {
      p[i].assign(size_t(image_row_bytes(w, F, i) * image_plane_rows(h, F, i)), 0);
      d.planes.plane[i] = p[i].data();
    }
    auto avg = [&](const std::vector<uint8_t>& c, int32_t x, int32_t y, bool rows2) {
      int s = c[size_t(y) * w + x] + c[size_t(y) * w + x + 1];
      if (rows2) s += c[size_t(y + 1) * w + x] + c[size_t(y + 1) * w + x + 1];
      return uint8_t(rows2 ? (s + 2) / 4 : (s + 1) / 2);
    };
    if (F >= 15 && F <= 22) {
      int32_t y0, y1, u, v;
      ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, F);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; x += 2) {
          uint8_t* g = p[0].data() + size_t(y) * 2 * w + 2 * x;
          g[y0] = f.y[size_t(y) * w + x], g[y1] = f.y[size_t(y) * w + x + 1];
          g[u] = avg(f.u, x, y, false), g[v] = avg(f.v, x, y, false);
        }
      return;
    }
    std::copy(f.y.begin(), f.y.end(), p[0].begin());
    for (int32_t y = 0; y < h; y += 2)
      for (int32_t x = 0; x < w; x += 2) {
        const uint8_t U = avg(f.u, x, y, true), V = avg(f.v, x, y, true);
        const size_t ci = size_t(y / 2) * (w / 2) + x / 2;
        if (F == IMAGE_FORMAT_YUV420_PLANAR) {
          p[1][ci] = U, p[2][ci] = V;
        } else {
          const bool vu = F == IMAGE_FORMAT_YVU420_SEMIPLANAR;
          p[1][2 * ci] = vu ? V : U, p[1][2 * ci + 1] = vu ? U : V;
        }
      }
  }
  uint8_t luma(int32_t x, int32_t y) const {
    if (format >= 15 && format <= 22) {
      int32_t y0, y1, u, v;
      ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, format);
      return p[0][size_t(y) * 2 * d.width + (x / 2) * 4 + ((x & 1) ? y1 : y0)];
    }
    return p[0][size_t(y) * d.width + x];
  }
};

// PSNR of the luma against the clean planes over the rectangle inset by `border`.
inline double psnr(const HostFrame& f, const Planes& clean, int32_t border) {
  double se = 0;
  int64_t n = 0;
  for (int32_t y = border; y < clean.h - border; ++y)
    for (int32_t x = border; x < clean.w - border; ++x) {
      const double d = double(f.luma(x, y)) - clean.y[size_t(y) * clean.w + x];
      se += d * d;
      ++n;
    }
  return 10.0 * std::log10(255.0 * 255.0 / (se / double(n)));
}

// Restarts an executor of the context with `workers` threads working on forked tasks (the caller among
// them).
inline void set_workers(ParallelExecutor* e, Environment* env, int32_t workers, bool init) {
  ASSERT_EQ(destruct_ParallelExecutor(e), VNR_OK);
  ASSERT_EQ(construct_ParallelExecutor(e, env), VNR_OK);
  e->settings.callerParticipates = 1;
  e->settings.requestedWorkers = workers - 1;
  e->settings.pin = 0;
  if (init) {
    ASSERT_EQ(ParallelExecutor_init(e, 16, 16), VNR_OK);
  }
}

// A whole run as a host makes it: frames[0] receives the result. Returns the first failing status.
struct BurstRun {
  std::vector<uint8_t> buffer;
  velnor_ImageStabilizer3 h{};
  // Settings made between initialise and start.
  std::function<void(velnor_ImageStabilizer3*)> settings;
  ErrorCode run(const char* format, std::vector<HostFrame>& frames, int32_t workers = 0) {
    const int32_t W = frames[0].d.width, H = frames[0].d.height, n = int32_t(frames.size());
    const int32_t size = velnor_ImageStabilizer3_getBufferSize(W, H, n, format);
    if (size <= 0) return VNR_ERROR_PARAM;
    buffer.assign(size_t(size), 0);
    ErrorCode st = velnor_ImageStabilizer3_initialize(&h, buffer.data(), size);
    if (st != VNR_OK) return st;
    auto* c = static_cast<ImageStabilizer3Context*>(h.context);
    if (workers > 0) {
      set_workers(&c->core.executor, &c->env, workers, true);
      set_workers(&c->executor, &c->env, workers, false);
    }
    st = velnor_ImageStabilizer3_setImageFormat(&h, format);
    if (settings) settings(&h);
    if (st == VNR_OK) st = velnor_ImageStabilizer3_start(&h, &frames[0].d, n);
    for (int32_t i = 0; st == VNR_OK && i < n; ++i) {
      velnor_ImageStabilizer3MotionInfo mi{};
      st = velnor_ImageStabilizer3_detectMotion(&h, &frames[size_t(i)].d, &mi);
      if (st == VNR_OK) st = velnor_ImageStabilizer3_render(&h, &frames[size_t(i)].d, &mi);
    }
    if (st == VNR_OK) st = velnor_ImageStabilizer3_reduceNoise(&h);
    if (st == VNR_OK) st = velnor_ImageStabilizer3_enhanceImage(&h, &frames[0].d);
    velnor_ImageStabilizer3_finalize(&h);
    return st;
  }
};

inline uint64_t fnv1a(const HostFrame& f) {
  uint64_t x = 1469598103934665603ull;
  for (const auto& pl : f.p)
    for (uint8_t b : pl) x = (x ^ b) * 1099511628211ull;
  return x;
}

}  // namespace vnr::VNR_INSTANCE::burst
