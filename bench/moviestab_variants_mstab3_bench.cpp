// The stabiliser variants through the exported core: stabilize (with addImage and, for the gyro-led
// variants, the frame's gyro samples) and render per 1080p NV21 frame, with one worker and with one
// worker per processor (at most 8); and the residual jitter of each variant on a shaky clip made from a
// real photo, in pixels and degrees per frame, beside the input's and Ver3's, as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "allowed_processors.h"
#include "engines/moviestab/core/moviestab3.h"
#include "runtime/environment.h"
#include "runtime/parallel_executor.h"

#if VNR_BENCH_WITH_IMGCODECS
#include <opencv2/imgcodecs.hpp>
#endif

namespace {

using namespace vnr::mstab3;

constexpr int32_t kNV21 = IMAGE_FORMAT_YVU420_SEMIPLANAR;
constexpr int32_t kPeriod = 33333;  // microseconds, 30 fps

// A grey picture sampled bilinearly, clamped at its edges: the photo when one is installed, else a
// smooth random texture.
struct Picture {
  int32_t w = 0, h = 0;
  std::vector<double> px;
  double at(double x, double y) const {
    x = std::clamp(x, 0.0, double(w - 2));
    y = std::clamp(y, 0.0, double(h - 2));
    const int32_t ix = int32_t(x), iy = int32_t(y);
    const double fx = x - ix, fy = y - iy;
    const double* p = &px[size_t(iy) * w + ix];
    return p[0] * (1 - fx) * (1 - fy) + p[1] * fx * (1 - fy) + p[w] * (1 - fx) * fy + p[w + 1] * fx * fy;
  }
};

Picture load_picture(bool* isPhoto) {
  Picture pic;
  *isPhoto = false;
#if VNR_BENCH_WITH_IMGCODECS
  for (const char* path : {"/usr/lib/python3/dist-packages/skimage/data/coffee.png",
                           "/usr/lib/python3/dist-packages/skimage/data/astronaut.png"}) {
    const cv::Mat g = cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (g.empty()) continue;
    pic.w = g.cols;
    pic.h = g.rows;
    pic.px.resize(size_t(pic.w) * pic.h);
    for (int32_t y = 0; y < pic.h; ++y)
      for (int32_t x = 0; x < pic.w; ++x) pic.px[size_t(y) * pic.w + x] = g.at<uint8_t>(y, x);
    *isPhoto = true;
    return pic;
  }
#endif
  pic.w = pic.h = 256;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0, 255);
  std::vector<double> grid(33 * 33);
  for (double& g : grid) g = u(rng);
  pic.px.resize(size_t(pic.w) * pic.h);
  for (int32_t y = 0; y < pic.h; ++y)
    for (int32_t x = 0; x < pic.w; ++x) {
      const double gx = x / 8.0, gy = y / 8.0;
      const int32_t ix = int32_t(gx), iy = int32_t(gy);
      const double fx = gx - ix, fy = gy - iy;
      pic.px[size_t(y) * pic.w + x] =
          grid[size_t(iy) * 33 + ix] * (1 - fx) * (1 - fy) + grid[size_t(iy) * 33 + ix + 1] * fx * (1 - fy) +
          grid[size_t(iy + 1) * 33 + ix] * (1 - fx) * fy + grid[size_t(iy + 1) * 33 + ix + 1] * fx * fy;
    }
  return pic;
}

struct Pose {
  double dx, dy, roll;
};

Pose hand_shake(int32_t k, double amplitude, double rollAmplitude) {
  const double t = k / 30.0;
  return {amplitude * (0.6 * std::sin(2 * M_PI * 4.3 * t) + 0.4 * std::sin(2 * M_PI * 7.1 * t + 1.0)),
          amplitude * (0.6 * std::sin(2 * M_PI * 5.2 * t + 0.5) + 0.4 * std::sin(2 * M_PI * 8.9 * t + 2.0)),
          rollAmplitude * std::sin(2 * M_PI * 3.7 * t + 0.3)};
}

// An NV21 frame with the core's image record over it.
struct Nv21 {
  int32_t w, h;
  std::vector<uint8_t> y, c;
  Image image{};
  Nv21(int32_t width, int32_t height) : w(width), h(height), y(size_t(w) * h), c(size_t(w) * h / 2, 128) {
    image.width = w;
    image.height = h;
    image.format = kNV21;
    image.external = 1;
    image.dat0 = y.data();
    image.pitch0 = w;
    image.dat1 = c.data();
    image.pitch1 = w;
  }
};

// Frame k of a w x h camera looking at the picture (scaled so that it covers the view with margins)
// through the pose.
Nv21 view(const Picture& pic, int32_t w, int32_t h, const Pose& p) {
  Nv21 f(w, h);
  const double scale = std::min(double(pic.w) / (w + 96), double(pic.h) / (h + 96));
  const double cx = pic.w / 2.0, cy = pic.h / 2.0, c = std::cos(p.roll), s = std::sin(p.roll);
  for (int32_t yy = 0; yy < h; ++yy)
    for (int32_t xx = 0; xx < w; ++xx) {
      const double u = xx - w / 2.0, v = yy - h / 2.0;
      const double sx = c * u - s * v + p.dx, sy = s * u + c * v + p.dy;
      f.y[size_t(yy) * w + xx] = uint8_t(std::lround(pic.at(cx + sx * scale, cy + sy * scale)));
    }
  return f;
}

// Gyro samples of one frame interval: the pan, tilt and roll that move the view by the pose change.
struct GyroBatch {
  std::vector<double> x, y, z;
  std::vector<int32_t> t;
  GyroBatch(int32_t t0, const Pose& from, const Pose& to, double f) {
    const double seconds = kPeriod / 1e6;
    for (int32_t j = 1; j <= 33; ++j) {
      t.push_back(t0 + int32_t(int64_t(kPeriod) * j / 33));
      x.push_back(-std::atan((to.dy - from.dy) / f) / seconds);
      y.push_back(std::atan((to.dx - from.dx) / f) / seconds);
      z.push_back((to.roll - from.roll) / seconds);
    }
  }
};

bool takes_gyro(int32_t variant) {
  return variant == MOVIESTAB3_VER3H || variant == MOVIESTAB3_VER4H || variant == MOVIESTAB3_VER4G;
}

// A constructed and initialised variant with its own work buffer and executor.
class Rig {
 public:
  Rig(int32_t variant, int32_t workers, int32_t w, int32_t h, int32_t ow, int32_t oh)
      : variant_(variant), w_(w), buffer_(new uint64_t[size_t(kBytes) / 8]) {
    ok_ = construct_Environment(&env_, buffer_.get(), kBytes) == VNR_OK;
    ok_ = ok_ && construct_ParallelExecutor(&executor_, &env_) == VNR_OK;
    executor_.settings.requestedWorkers = workers;
    ok_ = ok_ && ParallelExecutor_init(&executor_, 8, 8) == VNR_OK;
    ok_ = ok_ && construct_MovieStab3(&ms_, &env_, variant) == VNR_OK;
    if (!ok_) return;
    MovieStab3_setParallelExecutor(&ms_, &executor_);
    MovieStab3_setDelayFrameNum(&ms_, 0);
    // The gyro window of a frame spans the samples that come with it.
    if (takes_gyro(variant)) MovieStab3_setImageGyroTimeLag(&ms_, -kPeriod);
    ok_ = MovieStab3_init(&ms_, w, h, ow, oh, kNV21, 3, 0) == VNR_OK;
  }
  ~Rig() {
    destruct_MovieStab3(&ms_);
    destruct_ParallelExecutor(&executor_);
    destruct_Environment(&env_);
  }
  bool ok() const { return ok_; }
  // The frame's gyro samples (gyro-led variants), addImage and stabilize.
  ErrorCode stabilize(const Nv21& in, int32_t k, const Pose& from, const Pose& to) {
    ErrorCode s = VNR_OK;
    if (takes_gyro(variant_)) {
      const double f = 0.5 * w_ / std::tan(22.5 * M_PI / 180.0);
      const GyroBatch g(kPeriod * k, from, to, f);
      s |= MovieStab3_updateGyroData(&ms_, g.x.data(), g.y.data(), g.z.data(), g.t.data(),
                                     int32_t(g.t.size()));
    }
    s |= MovieStab3_addImage(&ms_, &in.image);
    s |= MovieStab3_stabilize(&ms_);
    return s;
  }
  ErrorCode render(Nv21& out, const Nv21& in) {
    return MovieStab3_render(&ms_, &out.image, &in.image, nullptr);
  }

 private:
  static constexpr int32_t kBytes = 96 << 20;
  int32_t variant_, w_;
  std::unique_ptr<uint64_t[]> buffer_;
  Environment env_{};
  ParallelExecutor executor_{};
  MovieStab3 ms_{};
  bool ok_ = false;
};

constexpr int32_t kW = 1920, kH = 1080, kOw = 1728, kOh = 972;
constexpr int32_t kFrames = 8;

const std::vector<Nv21>& hd_frames() {
  static const std::vector<Nv21> frames = [] {
    bool photo;
    const Picture pic = load_picture(&photo);
    std::vector<Nv21> v;
    for (int32_t k = 0; k < kFrames; ++k) v.push_back(view(pic, kW, kH, hand_shake(k, 8.0, 0.003)));
    return v;
  }();
  return frames;
}

int64_t all_workers() {
  const int32_t n = bench_support::allowed_processors();
  return n > 8 ? 8 : int64_t(n);
}

void BM_Stabilize1080p(benchmark::State& state) {
  const int32_t variant = int32_t(state.range(0));
  const std::vector<Nv21>& frames = hd_frames();
  Rig rig(variant, int32_t(state.range(1)), kW, kH, kOw, kOh);
  if (!rig.ok()) {
    state.SkipWithError("set-up failed");
    return;
  }
  int32_t k = 0;
  ErrorCode failed = VNR_OK;
  for (auto _ : state) {
    const Pose from = hand_shake(k - 1, 8.0, 0.003), to = hand_shake(k, 8.0, 0.003);
    failed |= rig.stabilize(frames[size_t(k) % kFrames], k, from, to);
    ++k;
  }
  if (failed != VNR_OK) state.SkipWithError("stabilize failed");
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Render1080p(benchmark::State& state) {
  const int32_t variant = int32_t(state.range(0));
  const std::vector<Nv21>& frames = hd_frames();
  Rig rig(variant, int32_t(state.range(1)), kW, kH, kOw, kOh);
  if (!rig.ok()) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (int32_t k = 0; k < 3; ++k)
    rig.stabilize(frames[size_t(k)], k, hand_shake(k - 1, 8, 0.003), hand_shake(k, 8, 0.003));
  Nv21 out(kOw, kOh);
  for (auto _ : state) benchmark::DoNotOptimize(rig.render(out, frames[2]));
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void variant_args(benchmark::internal::Benchmark* b) {
  for (int64_t v : {int64_t(MOVIESTAB3_8M_RS), int64_t(MOVIESTAB3_VER3), int64_t(MOVIESTAB3_VER4),
                    int64_t(MOVIESTAB3_VER4H), int64_t(MOVIESTAB3_VER3H), int64_t(MOVIESTAB3_VER4G)}) {
    b->Args({v, 1});
    b->Args({v, all_workers()});
  }
}
BENCHMARK(BM_Stabilize1080p)->Apply(variant_args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Render1080p)->Apply(variant_args)->Unit(benchmark::kMillisecond)->UseRealTime();

// Translation and rotation between two luma frames, measured without the engine: the shifts of a left
// and a right window (exhaustive integer search of the mean absolute difference, refined by a parabola),
// their mean the translation and their vertical difference over the windows' distance the roll.
struct Motion {
  double dx, dy, roll;
};

double parabola(double cm, double c0, double cp) {
  const double d = cm - 2 * c0 + cp;
  return d > 0 ? 0.5 * (cm - cp) / d : 0.0;
}

void window_shift(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t w, int32_t x0,
                  int32_t y0, int32_t ww, int32_t wh, int32_t r, double* dx, double* dy) {
  const int32_t side = 2 * r + 1;
  std::vector<double> cost(size_t(side) * side);
  for (int32_t sy = -r; sy <= r; ++sy)
    for (int32_t sx = -r; sx <= r; ++sx) {
      int64_t sum = 0;
      for (int32_t y = y0; y < y0 + wh; y += 2)
        for (int32_t x = x0; x < x0 + ww; ++x)
          sum += std::abs(int32_t(a[size_t(y) * w + x]) - int32_t(b[size_t(y + sy) * w + x + sx]));
      cost[size_t(sy + r) * side + sx + r] = double(sum);
    }
  const auto best = std::min_element(cost.begin(), cost.end()) - cost.begin();
  const int32_t bx = int32_t(best % side) - r, by = int32_t(best / side) - r;
  auto at = [&](int32_t sx, int32_t sy) { return cost[size_t(sy + r) * side + sx + r]; };
  *dx = bx;
  *dy = by;
  if (bx > -r && bx < r) *dx += parabola(at(bx - 1, by), at(bx, by), at(bx + 1, by));
  if (by > -r && by < r) *dy += parabola(at(bx, by - 1), at(bx, by), at(bx, by + 1));
}

Motion frame_motion(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t w, int32_t h) {
  const int32_t r = 14, ww = w / 4, wh = h / 2, y0 = h / 4;
  const int32_t xl = w / 8, xr = w - w / 8 - ww;
  double lx, ly, rx, ry;
  window_shift(a, b, w, xl, y0, ww, wh, r, &lx, &ly);
  window_shift(a, b, w, xr, y0, ww, wh, r, &rx, &ry);
  return {(lx + rx) / 2, (ly + ry) / 2, std::atan2(ry - ly, double(xr - xl)) * 180.0 / M_PI};
}

// The residual jitter of a variant on the photo clip: RMS frame-to-frame translation (pixels) and roll
// (degrees) of the output past the smoother's start, and of the input's centred crop.
void BM_ResidualJitter_PhotoClip(benchmark::State& state) {
  const int32_t variant = int32_t(state.range(0));
  constexpr int32_t w = 640, h = 480, ow = 576, oh = 432, frames = 60, settle = 16;
  bool photo = false;
  const Picture pic = load_picture(&photo);
  double inT = 0, inR = 0, outT = 0, outR = 0;
  for (auto _ : state) {
    Rig rig(variant, int32_t(all_workers()), w, h, ow, oh);
    if (!rig.ok()) {
      state.SkipWithError("set-up failed");
      return;
    }
    std::vector<uint8_t> prevIn, prevOut;
    int32_t n = 0;
    inT = inR = outT = outR = 0;
    for (int32_t k = 0; k < frames; ++k) {
      const Pose from = hand_shake(k - 1, 6.0, 0.004), to = hand_shake(k, 6.0, 0.004);
      const Nv21 in = view(pic, w, h, to);
      Nv21 out(ow, oh);
      rig.stabilize(in, k, from, to);
      rig.render(out, in);
      std::vector<uint8_t> crop(size_t(ow) * oh);
      for (int32_t y = 0; y < oh; ++y)
        for (int32_t x = 0; x < ow; ++x)
          crop[size_t(y) * ow + x] = in.y[size_t(y + (h - oh) / 2) * w + x + (w - ow) / 2];
      if (k > settle) {
        const Motion mi = frame_motion(prevIn, crop, ow, oh), mo = frame_motion(prevOut, out.y, ow, oh);
        inT += mi.dx * mi.dx + mi.dy * mi.dy;
        inR += mi.roll * mi.roll;
        outT += mo.dx * mo.dx + mo.dy * mo.dy;
        outR += mo.roll * mo.roll;
        ++n;
      }
      prevIn = std::move(crop);
      prevOut = out.y;
    }
    inT = std::sqrt(inT / n), inR = std::sqrt(inR / n), outT = std::sqrt(outT / n),
    outR = std::sqrt(outR / n);
  }
  state.counters["photo"] = photo ? 1 : 0;
  state.counters["in_px"] = inT;
  state.counters["out_px"] = outT;
  state.counters["in_deg"] = inR;
  state.counters["out_deg"] = outR;
}
BENCHMARK(BM_ResidualJitter_PhotoClip)
    ->Arg(MOVIESTAB3_VER3)
    ->Arg(MOVIESTAB3_8M_RS)
    ->Arg(MOVIESTAB3_VER4)
    ->Arg(MOVIESTAB3_VER4H)
    ->Arg(MOVIESTAB3_VER3H)
    ->Arg(MOVIESTAB3_VER4G)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
