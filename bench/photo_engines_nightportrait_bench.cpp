// The two interfaces of the night-portrait build, end to end through their public functions:
//   - single-image noise reduction of a 4000 x 3000 and a 1920 x 1080 frame, and on the photos of Debian's
//     python3-skimage data (astronaut, coffee, chelsea, motorcycle_left, rocket) with Gaussian noise of
//     sigma 10 at luma levels 1 to 4: PSNR of the luma against the clean luma (the noise is made as the
//     denoise benchmark makes it, so its OpenCV non-local-means figure stands beside these);
//   - the night-portrait merge of a 1920 x 1080 pair, and on pairs made from the photos: frame 1 the photo
//     darkened, frame 2 the photo at full brightness moved by a known sub-pixel shift; PSNR of the aligned
//     frame 2 (a caller aligned buffer) against the unmoved bright photo inside the valid rectangle,
//     beside the PSNR of the unaligned frame 2 there.
// Beside them the peers on the same photos, with their times: OpenCV's non-local means for the noise
// reduction, OpenCV's ECC alignment for the night portrait's aligned frame. The photos' frames are made in
// the engines' full range. Figures only: PSNR values are counters. With VNR_RUN_PICTURES set, the photo
// benchmarks save crops of inputs and outputs side by side.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "velnor_nightportrait.h"
#include "velnor_noisereduction.h"

namespace {

// A tightly packed NV12 frame.
struct Nv12 {
  int w = 0, h = 0;
  std::vector<uint8_t> bytes;
  Nv12() = default;
  Nv12(int width, int height) : w(width), h(height), bytes(size_t(width) * height * 3 / 2, 128) {}
  uint8_t* y() { return bytes.data(); }
  uint8_t* uv() { return bytes.data() + size_t(w) * h; }
  velnor_ImageData data() {
    velnor_ImageData d{};
    d.width = w;
    d.height = h;
    d.planes.semiplanar.y = y();
    d.planes.semiplanar.uv = uv();
    return d;
  }
};

double psnr_region(const uint8_t* a, const uint8_t* b, int pitch, int left, int top, int right, int bottom) {
  double se = 0;
  int64_t n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const double d = double(a[size_t(y) * pitch + x]) - b[size_t(y) * pitch + x];
      se += d * d;
      ++n;
    }
  if (n == 0) return 0;
  return se == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / se);
}

// Denoises frame in place through the interface.
bool reduce_noise(Nv12* frame, int lumaLevel, int chromaLevel) {
  const int32_t size = velnor_NoiseReduction_getBufferSize(frame->w, frame->h, "YUV420_SEMIPLANAR");
  std::unique_ptr<uint8_t[]> buf(new uint8_t[size_t(size)]);
  velnor_NoiseReduction h{};
  velnor_ImageData d = frame->data();
  bool ok = velnor_NoiseReduction_initialize(&h, buf.get(), size) == VNR_OK;
  ok = ok && velnor_NoiseReduction_setImageFormat(&h, "YUV420_SEMIPLANAR") == VNR_OK;
  ok = ok && velnor_NoiseReduction_setLumaNoiseReductionLevel(&h, lumaLevel) == VNR_OK;
  ok = ok && velnor_NoiseReduction_setChromaNoiseReductionLevel(&h, chromaLevel) == VNR_OK;
  ok = ok && velnor_NoiseReduction_start(&h, &d) == VNR_OK;
  ok = ok && velnor_NoiseReduction_reduceNoise(&h, &d) == VNR_OK;
  if (h.context != nullptr) ok = velnor_NoiseReduction_finalize(&h) == VNR_OK && ok;
  return ok;
}

// Merges two frames into out as the wrapper does (foreground and smoothness level 4); with an aligned
// buffer the aligned frame 2 is kept there. Returns the merge's status; *valid gets the valid rectangle.
ErrorCode merge(Nv12* out, Nv12* f1, Nv12* f2, Nv12* aligned, velnor_Rect* valid) {
  const int32_t flags = aligned != nullptr ? VELNOR_NP_CALLER_ALIGNED : 0;
  const int32_t size = velnor_NightPortrait_getBufferSizeCustom(out->w, out->h, "YUV420_SEMIPLANAR", flags);
  std::unique_ptr<uint8_t[]> buf(new uint8_t[size_t(size)]);
  velnor_NightPortrait h{};
  ErrorCode st = velnor_NightPortrait_initialize(&h, buf.get(), size);
  st |= velnor_NightPortrait_setImageFormat(&h, "YUV420_SEMIPLANAR");
  st |= velnor_NightPortrait_setForegroundDetectionLevel(&h, 4);
  st |= velnor_NightPortrait_setMergeSmoothnessLevel(&h, 4);
  velnor_ImageData a{};
  if (aligned != nullptr) {
    a = aligned->data();
    st |= velnor_NightPortrait_setAlignedImageBuffer(&h, &a);
  }
  velnor_ImageData o = out->data(), d1 = f1->data(), d2 = f2->data();
  if (st == VNR_OK) st = velnor_NightPortrait_merge(&h, &o, &d1, &d2);
  if (st == VNR_OK && valid != nullptr) st = velnor_NightPortrait_getValidRect(&h, valid);
  if (h.context != nullptr) st |= velnor_NightPortrait_finalize(&h);
  return st;
}

// A textured scene: detail at several scales.
double scene(double x, double y) {
  return 118 + 45 * std::sin(x * 0.021) * std::cos(y * 0.017) + 30 * std::sin((x + 2 * y) * 0.0071) +
         25 * std::cos(x * 0.13 + y * 0.11) + 12 * std::sin(x * 0.37 - y * 0.29);
}
void paint(Nv12* f, double dx, double dy, double gain) {
  for (int y = 0; y < f->h; ++y)
    for (int x = 0; x < f->w; ++x) {
      const double v = gain * scene(x + dx, y + dy);
      f->y()[size_t(y) * f->w + x] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

// A noisy frame of the textured scene (noise of -8 to 7 on every byte, fixed seed) denoised at luma level
// range(0) and chroma level 1; the frame is restored between runs outside the timing. The denoiser runs on
// the calling thread and its own workers: the times are wall-clock.
void noise_reduction_run(benchmark::State& state, int w, int h) {
  Nv12 base(w, h);
  uint32_t s = 1;
  paint(&base, 0, 0, 1.0);
  for (size_t i = 0; i < base.bytes.size(); ++i) {
    s = s * 1664525u + 1013904223u;
    const int v = base.bytes[i] + int(s >> 28) - 8;
    base.bytes[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  Nv12 frame = base;
  for (auto _ : state) {
    state.PauseTiming();
    frame.bytes = base.bytes;
    state.ResumeTiming();
    if (!reduce_noise(&frame, int(state.range(0)), 1)) state.SkipWithError("noise reduction failed");
  }
}

void BM_NoiseReduction4000x3000(benchmark::State& state) {
  noise_reduction_run(state, 4000, 3000);
}
BENCHMARK(BM_NoiseReduction4000x3000)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

void BM_NoiseReduction1920x1080(benchmark::State& state) {
  noise_reduction_run(state, 1920, 1080);
}
BENCHMARK(BM_NoiseReduction1920x1080)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

void BM_NightPortraitMerge1920x1080(benchmark::State& state) {
  const int w = 1920, h = 1080;
  Nv12 f1(w, h), f2(w, h), out(w, h);
  paint(&f1, 0, 0, 0.45);
  paint(&f2, 3.25, -1.75, 1.0);
  for (auto _ : state) {
    if (merge(&out, &f1, &f2, nullptr, nullptr) != VNR_OK) state.SkipWithError("merge failed");
  }
}
BENCHMARK(BM_NightPortraitMerge1920x1080)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

#if VNR_BENCH_WITH_OPENCV
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/video/tracking.hpp>

#include "photo_bench_support.h"

namespace {

const char* const kPhotos[] = {"astronaut.png", "coffee.png", "chelsea.png", "motorcycle_left.png",
                               "rocket.jpg"};
const char* const kPhotoNames[] = {"astronaut", "coffee", "chelsea", "motorcycle_left", "rocket"};
const char* const kDataDir = "/usr/lib/python3/dist-packages/skimage/data/";

// The photos in colour, cropped to even sizes.
const std::vector<cv::Mat>& photos() {
  static std::vector<cv::Mat> out;
  if (out.empty()) {
    for (const char* name : kPhotos) {
      cv::Mat bgr = cv::imread(std::string(kDataDir) + name, cv::IMREAD_COLOR);
      if (bgr.empty()) continue;
      out.push_back(bgr(cv::Rect(0, 0, bgr.cols & ~1, bgr.rows & ~1)).clone());
    }
  }
  return out;
}

// NV12 of a colour image in the engines' full range: its luma, and chroma averaged over 2 x 2.
Nv12 to_nv12(const cv::Mat& bgr) {
  Nv12 f(bgr.cols, bgr.rows);
  photo_bench::bgr_to_semiplanar(bgr, false, f.y(), f.uv());
  return f;
}

cv::Mat luma_of(Nv12& f) {
  return cv::Mat(f.h, f.w, CV_8U, f.y());
}
cv::Mat bgr_of(Nv12& f) {
  return photo_bench::semiplanar_to_bgr(f.y(), f.uv(), f.w, f.h, false);
}

// The clean and noisy lumas of every photo: the luma and the noise of the denoise benchmark (one
// generator, seed 12345, the photos in order).
struct NoisyPhotos {
  std::vector<cv::Mat> clean, noisy;
  double noisy_psnr = 0;  // mean over the photos
};
const NoisyPhotos& noisy_photos() {
  static NoisyPhotos out;
  if (out.clean.empty()) {
    cv::RNG rng(12345);
    for (const cv::Mat& bgr : photos()) {
      cv::Mat yuv, c;
      cv::cvtColor(bgr, yuv, cv::COLOR_BGR2YUV);
      cv::extractChannel(yuv, c, 0);
      cv::Mat noise(c.size(), CV_32F), f, n;
      rng.fill(noise, cv::RNG::NORMAL, 0.0, 10.0);
      c.convertTo(f, CV_32F);
      f += noise;
      f.convertTo(n, CV_8U);
      out.clean.push_back(c);
      out.noisy.push_back(n);
      out.noisy_psnr += cv::PSNR(n, c) / double(photos().size());
    }
  }
  return out;
}

// Our noise reduction of one noisy luma at a luma level (flat chroma, chroma level 0); *seconds grows by
// the time of the interface's calls.
cv::Mat reduce_luma(const cv::Mat& noisy, int level, bool* ok, double* seconds = nullptr) {
  Nv12 frame(noisy.cols, noisy.rows);
  for (int y = 0; y < frame.h; ++y)
    std::memcpy(frame.y() + size_t(y) * frame.w, noisy.ptr(y), size_t(frame.w));
  const double s = photo_bench::seconds_of([&] { *ok = reduce_noise(&frame, level, 0); });
  if (seconds != nullptr) *seconds += s;
  return luma_of(frame).clone();
}

// Noise reduction at luma level `level` on the noisy luma of every photo; the noisy input's PSNR beside.
void BM_NoiseReductionPhotos(benchmark::State& state) {
  const NoisyPhotos& ps = noisy_photos();
  if (ps.clean.empty()) {
    state.SkipWithError("the python3-skimage photos are not installed");
    return;
  }
  double total = 0, seconds = 0;
  int64_t rounds = 0;
  for (auto _ : state) {
    total = 0;
    for (size_t i = 0; i < ps.noisy.size(); ++i) {
      bool ok = false;
      const cv::Mat out = reduce_luma(ps.noisy[i], int(state.range(0)), &ok, &seconds);
      if (!ok) state.SkipWithError("noise reduction failed");
      total += cv::PSNR(out, ps.clean[i]);
    }
    ++rounds;
  }
  state.counters["PSNR_dB"] = total / double(ps.noisy.size());
  state.counters["PSNR_noisy_dB"] = ps.noisy_psnr;
  state.counters["ms_per_photo"] = 1000.0 * seconds / double(rounds * int64_t(ps.noisy.size()));
}
BENCHMARK(BM_NoiseReductionPhotos)->DenseRange(1, 4)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The peer on the same noisy lumas: OpenCV's non-local means (h 10, the noise's sigma; 7 x 7 patches,
// 21 x 21 search), with its own threads. With VNR_RUN_PICTURES set, crops of two photos: clean, noisy, ours
// at luma levels 1 and 4, OpenCV's.
void BM_NoiseReductionPhotos_OpenCvNlMeans(benchmark::State& state) {
  const NoisyPhotos& ps = noisy_photos();
  if (ps.clean.empty()) {
    state.SkipWithError("the python3-skimage photos are not installed");
    return;
  }
  std::vector<cv::Mat> outs(ps.noisy.size());
  double total = 0, seconds = 0;
  int64_t rounds = 0;
  for (auto _ : state) {
    total = 0;
    for (size_t i = 0; i < ps.noisy.size(); ++i) {
      seconds +=
          photo_bench::seconds_of([&] { cv::fastNlMeansDenoising(ps.noisy[i], outs[i], 10.0f, 7, 21); });
      total += cv::PSNR(outs[i], ps.clean[i]);
    }
    ++rounds;
  }
  state.counters["PSNR_dB"] = total / double(ps.noisy.size());
  state.counters["PSNR_noisy_dB"] = ps.noisy_psnr;
  state.counters["ms_per_photo"] = 1000.0 * seconds / double(rounds * int64_t(ps.noisy.size()));
  for (size_t i : {size_t(0), size_t(2)}) {
    const std::string file = std::string("noisereduction_") + kPhotoNames[i] + ".png";
    if (i >= ps.noisy.size() || !photo_bench::wanted(file)) continue;
    bool ok1 = false, ok4 = false;
    const cv::Mat l1 = reduce_luma(ps.noisy[i], 1, &ok1), l4 = reduce_luma(ps.noisy[i], 4, &ok4);
    const cv::Mat& c = ps.clean[i];
    photo_bench::write_crops(file, cv::Rect(c.cols / 2 - 96, c.rows / 2 - 80, 192, 160),
                             {{"clean", c},
                              {"noisy (sigma 10)", ps.noisy[i]},
                              {"ours, luma level 1", l1},
                              {"ours, luma level 4", l4},
                              {"OpenCV NLMeans", outs[i]}},
                             2);
  }
}
BENCHMARK(BM_NoiseReductionPhotos_OpenCvNlMeans)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();

// Night portrait on pairs made from the photos: frame 1 the photo at 45 % brightness, frame 2 the photo
// moved by (2.37, -1.61) pixels (bicubic); the aligned frame 2 against the unmoved photo. Beside it, the
// peer's alignment of frame 2 onto frame 1: OpenCV's findTransformECC (translation, which the gain between
// the frames does not disturb) and a bilinear warp, with its PSNR in the same valid rectangle and its time.
// With VNR_RUN_PICTURES set, crops of two pairs: both frames, our merge, our aligned frame 2 and OpenCV's.
void BM_NightPortraitPhotos(benchmark::State& state) {
  const std::vector<cv::Mat>& ps = photos();
  if (ps.empty()) {
    state.SkipWithError("the python3-skimage photos are not installed");
    return;
  }
  const double dx = 2.37, dy = -1.61;
  std::vector<Nv12> f1s, f2s, refs;
  for (const cv::Mat& bgr : ps) {
    cv::Mat dark, moved;
    bgr.convertTo(dark, -1, 0.45, 0);
    const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
    cv::warpAffine(bgr, moved, shift, bgr.size(), cv::INTER_CUBIC, cv::BORDER_REFLECT);
    f1s.push_back(to_nv12(dark));
    f2s.push_back(to_nv12(moved));
    refs.push_back(to_nv12(bgr));
  }
  const size_t count = f1s.size();
  std::vector<Nv12> outs, aligns;
  std::vector<velnor_Rect> valid(count);
  for (size_t i = 0; i < count; ++i) {
    outs.emplace_back(f1s[i].w, f1s[i].h);
    aligns.emplace_back(f1s[i].w, f1s[i].h);
  }
  double aligned = 0, unaligned = 0, seconds = 0, area = 0;
  int64_t rounds = 0;
  for (auto _ : state) {
    aligned = unaligned = area = 0;
    for (size_t i = 0; i < count; ++i) {
      Nv12 &out = outs[i], &al = aligns[i];
      velnor_Rect& v = valid[i];
      const auto t0 = std::chrono::steady_clock::now();
      if (merge(&out, &f1s[i], &f2s[i], &al, &v) != VNR_OK) state.SkipWithError("merge failed");
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      aligned += psnr_region(al.y(), refs[i].y(), al.w, v.left, v.top, v.right, v.bottom);
      unaligned += psnr_region(f2s[i].y(), refs[i].y(), al.w, v.left, v.top, v.right, v.bottom);
      area += double(v.right - v.left) * (v.bottom - v.top) / (double(al.w) * al.h);
    }
    ++rounds;
  }
  // The peer, once: ECC on the lumas (frame 1 the template), frame 2 warped onto frame 1.
  double ecc = 0, ecc_seconds = 0;
  for (size_t i = 0; i < count; ++i) {
    cv::Mat warp = cv::Mat::eye(2, 3, CV_32F), ecc_y;
    ecc_seconds += photo_bench::seconds_of([&] {
      cv::findTransformECC(luma_of(f1s[i]), luma_of(f2s[i]), warp, cv::MOTION_TRANSLATION,
                           cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 50, 1e-5),
                           cv::noArray(), 5);
      cv::warpAffine(luma_of(f2s[i]), ecc_y, warp, luma_of(f2s[i]).size(),
                     cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REFLECT);
    });
    const velnor_Rect& v = valid[i];
    ecc += psnr_region(ecc_y.data, refs[i].y(), f1s[i].w, v.left, v.top, v.right, v.bottom);
    const std::string file = std::string("nightportrait_") + kPhotoNames[i] + ".png";
    if ((i == 0 || i == 2) && photo_bench::wanted(file)) {
      cv::Mat ecc_bgr;
      cv::warpAffine(bgr_of(f2s[i]), ecc_bgr, warp, ecc_y.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                     cv::BORDER_REFLECT);
      photo_bench::write_crops(file, cv::Rect(f1s[i].w / 2 - 96, f1s[i].h / 2 - 80, 192, 160),
                               {{"frame 1 (dark)", bgr_of(f1s[i])},
                                {"frame 2 (moved)", bgr_of(f2s[i])},
                                {"ours: merged", bgr_of(outs[i])},
                                {"ours: frame 2 aligned", bgr_of(aligns[i])},
                                {"OpenCV ECC: frame 2 aligned", ecc_bgr}},
                               2);
    }
  }
  const double n = double(count);
  state.counters["PSNR_aligned_dB"] = aligned / n;
  state.counters["PSNR_unaligned_dB"] = unaligned / n;
  state.counters["PSNR_ecc_aligned_dB"] = ecc / n;
  state.counters["valid_area"] = area / n;
  state.counters["ms_per_photo"] = 1000.0 * seconds / (double(rounds) * n);
  state.counters["ecc_ms_per_photo"] = 1000.0 * ecc_seconds / n;
}
BENCHMARK(BM_NightPortraitPhotos)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
#endif
