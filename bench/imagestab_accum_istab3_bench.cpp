// Accumulation kernels of the photo stabiliser (istab3 build, with its 4:2:0 vector forms) on 1080p
// frames: the 2x2 shrink, and block accumulation of a whole frame through the block driver with uniform
// blocks (one pass straight into the accumulator) and with four distinct corner vectors per block (four
// per-vector passes into the work buffer and a finish). The NV21 block runs come at unit gain through
// the installed kernels and through the same kernels written unit by unit as their rules read (_Rules),
// at gains 0.75 and 1.5, and in the planar 4:2:0, semi-planar 4:2:2 and packed YUYV layouts (whose
// kernels follow the blend rule, as every kernel of the multi-frame noise-reduction build does). Beside
// them, when OpenCV is installed, its area resize and running average. BM_MergePsnr reports, as counters
// and a printed table, the luma PSNR against the clean photo of the accumulator after merging 1, 2, 4
// and 8 noisy copies of a photo of the python3-skimage data set with identity motion (first-frame copy,
// then the uniform kernel).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "engines/imagestab/accum/accum_kernels.h"
#include "engines/imagestab/accum/imagestab3_accum.h"
#include "runtime/environment.h"

#if VNR_BENCH_WITH_OPENCV
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "photo_bench_support.h"
#endif

namespace {

using namespace vnr::istab3;

struct Nv21 {
  Image im{};
  std::vector<uint8_t> y, c;
  Nv21(int32_t w, int32_t h) : y(size_t(w) * h), c(size_t(w) * (h / 2)) {
    im.width = w;
    im.height = h;
    im.format = IMAGE_FORMAT_YVU420_SEMIPLANAR;
    im.external = 1;
    im.dat0 = y.data();
    im.dat1 = c.data();
  }
  void fill(uint32_t seed) {
    std::mt19937 rng(seed);
    for (auto& b : y) b = uint8_t(rng());
    for (auto& b : c) b = uint8_t(rng());
  }
};

struct Accum {
  std::vector<uint8_t> heap = std::vector<uint8_t>(size_t(1) << 20);
  Environment env{};
  ImageStab3Accum acc{};
  Accum() {
    construct_Environment(&env, heap.data(), int32_t(heap.size()));
    construct_ImageStab3Accum(&acc, &env);
  }
  ~Accum() {
    destruct_ImageStab3Accum(&acc);
    destruct_Environment(&env);
  }
};

// Block records of a 64-pixel grid over w x h, every corner moved by its own vector.
std::vector<BlockRecord> grid(int32_t w, int32_t h, const int32_t (&dv)[4][2], int32_t margin) {
  std::vector<BlockRecord> recs;
  for (int32_t y0 = margin; y0 + 64 <= h - margin; y0 += 64)
    for (int32_t x0 = margin; x0 + 64 <= w - margin; x0 += 64) {
      BlockRecord r{};
      r.centreX = uint16_t(x0 + 32);
      r.centreY = uint16_t(y0 + 32);
      r.halfWidth = 32;
      r.halfHeight = 32;
      r.valid = 1;
      const int32_t cx[4] = {x0, x0 + 64, x0, x0 + 64}, cy[4] = {y0, y0, y0 + 64, y0 + 64};
      for (int c = 0; c < 4; ++c) {
        r.corner[c].x = int16_t(cx[c] + dv[c][0]);
        r.corner[c].y = int16_t(cy[c] + dv[c][1]);
      }
      recs.push_back(r);
    }
  return recs;
}

void BM_Shrink2_Nv21_1080p(benchmark::State& state) {
  Accum a;
  Nv21 src(1920, 1080), dst(960, 540);
  src.fill(1);
  ImageStab3Accum_init(&a.acc, &dst.im, 6, 1, 0);
  for (auto _ : state) {
    a.acc.kernelTable.shrink2(&a.acc, &dst.im, &src.im);
    benchmark::DoNotOptimize(dst.y.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.y.size() + src.c.size()));
}
BENCHMARK(BM_Shrink2_Nv21_1080p)->Unit(benchmark::kMicrosecond);

// A frame of one of the block runs' layouts, its planes filled with noise.
struct Yuv {
  Image im{};
  std::vector<uint8_t> plane[3];
  Yuv(int32_t format, int32_t w, int32_t h, uint32_t seed) {
    im.width = w;
    im.height = h;
    im.format = format;
    im.external = 1;
    const size_t n = size_t(w) * h;
    size_t bytes[3] = {n, 0, 0};
    switch (format) {
      case IMAGE_FORMAT_YUV420_PLANAR:
        bytes[1] = bytes[2] = size_t(w / 2) * (h / 2);
        break;
      case IMAGE_FORMAT_YUV422_SEMIPLANAR:
        bytes[1] = n;
        break;
      case IMAGE_FORMAT_YUV422_YUYV:
        bytes[0] = 2 * n;
        break;
      default:  // the semi-planar 4:2:0 layouts
        bytes[1] = size_t(w) * (h / 2);
        break;
    }
    std::mt19937 rng(seed);
    uint8_t** dat[3] = {&im.dat0, &im.dat1, &im.dat2};
    for (int p = 0; p < 3; ++p) {
      plane[p].resize(bytes[p]);
      for (auto& b : plane[p]) b = uint8_t(rng());
      *dat[p] = plane[p].empty() ? nullptr : plane[p].data();
    }
  }
};

constexpr int32_t kUniformMotion[4][2] = {{2, 1}, {2, 1}, {2, 1}, {2, 1}};
constexpr int32_t kFourVectors[4][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 3}};

// One 1080p frame through the block driver, block after block, on 64-pixel blocks 4 pixels inside the
// frame so that every displaced copy lies inside it. rules: the block slots hold the kernels as written.
void accumulate_frame(benchmark::State& state, int32_t format, const int32_t (&dv)[4][2], int32_t gain,
                      bool rules) {
  Accum a;
  Yuv acc(format, 1920, 1080, 2), nf(format, 1920, 1080, 3);
  ImageStab3Accum_init(&a.acc, &acc.im, 6, 8, 0);
  a.acc.kernelTable.setGain(&a.acc, gain);
  if (rules) {
    const ImageStab3AccumKernels r = accum::accum_rules_kernel_set(accum::accum_set_of_format(format));
    ImageStab3AccumKernels& k = a.acc.kernelTable;
    k.accumBlockUniform = r.accumBlockUniform;
    k.accumBlockFirst = r.accumBlockFirst;
    k.accumBlockAdd = r.accumBlockAdd;
    k.accumBlockFinish = r.accumBlockFinish;
  }
  std::vector<BlockRecord> recs = grid(1920, 1080, dv, 4);
  const uint8_t inc[4] = {1, 1, 1, 1};
  for (auto _ : state) {
    for (BlockRecord& r : recs) ImageStab3Accum_accumBlock(&a.acc, &nf.im, 0, &r, inc, 0);
    benchmark::DoNotOptimize(acc.plane[0].data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(recs.size()));
}

struct BlockRun {
  const char* name;
  int32_t format;
  const int32_t (*dv)[4][2];
  int32_t gain;
  bool rules;
};

const BlockRun kBlockRuns[] = {
    {"BM_AccumBlocks_Uniform_1080p", IMAGE_FORMAT_YVU420_SEMIPLANAR, &kUniformMotion, 32768, false},
    {"BM_AccumBlocks_FourVectors_1080p", IMAGE_FORMAT_YVU420_SEMIPLANAR, &kFourVectors, 32768, false},
    {"BM_AccumBlocks_Uniform_1080p_Rules", IMAGE_FORMAT_YVU420_SEMIPLANAR, &kUniformMotion, 32768, true},
    {"BM_AccumBlocks_FourVectors_1080p_Rules", IMAGE_FORMAT_YVU420_SEMIPLANAR, &kFourVectors, 32768, true},
    {"BM_AccumBlocks_Uniform_1080p_Gain0_75", IMAGE_FORMAT_YVU420_SEMIPLANAR, &kUniformMotion, 24576, false},
    {"BM_AccumBlocks_FourVectors_1080p_Gain0_75", IMAGE_FORMAT_YVU420_SEMIPLANAR, &kFourVectors, 24576,
     false},
    {"BM_AccumBlocks_Uniform_1080p_Gain1_5", IMAGE_FORMAT_YVU420_SEMIPLANAR, &kUniformMotion, 49152, false},
    {"BM_AccumBlocks_FourVectors_1080p_Gain1_5", IMAGE_FORMAT_YVU420_SEMIPLANAR, &kFourVectors, 49152, false},
    {"BM_AccumBlocks_Uniform_1080p_I420", IMAGE_FORMAT_YUV420_PLANAR, &kUniformMotion, 32768, false},
    {"BM_AccumBlocks_FourVectors_1080p_I420", IMAGE_FORMAT_YUV420_PLANAR, &kFourVectors, 32768, false},
    {"BM_AccumBlocks_Uniform_1080p_NV16", IMAGE_FORMAT_YUV422_SEMIPLANAR, &kUniformMotion, 32768, false},
    {"BM_AccumBlocks_FourVectors_1080p_NV16", IMAGE_FORMAT_YUV422_SEMIPLANAR, &kFourVectors, 32768, false},
    {"BM_AccumBlocks_Uniform_1080p_NV16_Rules", IMAGE_FORMAT_YUV422_SEMIPLANAR, &kUniformMotion, 32768, true},
    {"BM_AccumBlocks_FourVectors_1080p_NV16_Rules", IMAGE_FORMAT_YUV422_SEMIPLANAR, &kFourVectors, 32768,
     true},
    {"BM_AccumBlocks_Uniform_1080p_YUYV", IMAGE_FORMAT_YUV422_YUYV, &kUniformMotion, 32768, false},
    {"BM_AccumBlocks_FourVectors_1080p_YUYV", IMAGE_FORMAT_YUV422_YUYV, &kFourVectors, 32768, false},
};

const bool kBlockRunsRegistered = [] {
  for (const BlockRun& r : kBlockRuns) {
    benchmark::RegisterBenchmark(r.name, [r](benchmark::State& state) {
      accumulate_frame(state, r.format, *r.dv, r.gain, r.rules);
    })->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

#if VNR_BENCH_WITH_OPENCV
void BM_OpenCV_ResizeArea_Nv21_1080p(benchmark::State& state) {
  Nv21 src(1920, 1080), dst(960, 540);
  src.fill(1);
  cv::Mat sy(1080, 1920, CV_8UC1, src.y.data()), sc(540, 960, CV_8UC2, src.c.data());
  cv::Mat dy(540, 960, CV_8UC1, dst.y.data()), dc(270, 480, CV_8UC2, dst.c.data());
  for (auto _ : state) {
    cv::resize(sy, dy, dy.size(), 0, 0, cv::INTER_AREA);
    cv::resize(sc, dc, dc.size(), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(dst.y.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.y.size() + src.c.size()));
}
BENCHMARK(BM_OpenCV_ResizeArea_Nv21_1080p)->Unit(benchmark::kMicrosecond);

void BM_OpenCV_AccumulateWeighted_Nv21_1080p(benchmark::State& state) {
  Nv21 nf(1920, 1080);
  nf.fill(3);
  cv::Mat y(1080, 1920, CV_8UC1, nf.y.data()), c(540, 960, CV_8UC2, nf.c.data());
  cv::Mat ay(1080, 1920, CV_32FC1, cv::Scalar(0)), ac(540, 960, CV_32FC2, cv::Scalar(0, 0));
  for (auto _ : state) {
    cv::accumulateWeighted(y, ay, 0.5);
    cv::accumulateWeighted(c, ac, 0.5);
    benchmark::DoNotOptimize(ay.data);
  }
}
BENCHMARK(BM_OpenCV_AccumulateWeighted_Nv21_1080p)->Unit(benchmark::kMicrosecond);

// The photo as NV21 (512 x 512), in full range.
bool load_photo(Nv21& out) {
  const cv::Mat bgr =
      cv::imread("/usr/lib/python3/dist-packages/skimage/data/astronaut.png", cv::IMREAD_COLOR);
  if (bgr.empty() || bgr.cols != out.im.width || bgr.rows != out.im.height) return false;
  photo_bench::bgr_to_semiplanar(bgr, true, out.y.data(),
                                 out.c.data());  // full range, as the engine reads it
  return true;
}

double luma_psnr(const Nv21& a, const Nv21& b) {
  double se = 0;
  for (size_t i = 0; i < a.y.size(); ++i) {
    const double d = double(a.y[i]) - double(b.y[i]);
    se += d * d;
  }
  const double mse = se / double(a.y.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

void BM_MergePsnr(benchmark::State& state) {
  Nv21 clean(512, 512);
  if (!load_photo(clean)) {
    state.SkipWithError("photo of the python3-skimage data set not found");
    return;
  }
  std::vector<double> psnr;
  for (auto _ : state) {
    psnr.clear();
    Accum a;
    Nv21 acc(512, 512), noisy(512, 512);
    ImageStab3Accum_init(&a.acc, &acc.im, 6, 8, 0);
    std::vector<BlockRecord> recs = grid(512, 512, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, 0);
    std::mt19937 rng(2024);
    std::normal_distribution<double> noise(0.0, 12.0);
    auto add_noise = [&](std::vector<uint8_t>& dst, const std::vector<uint8_t>& src) {
      for (size_t i = 0; i < src.size(); ++i) {
        const long v = std::lround(double(src[i]) + noise(rng));
        dst[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    };
    const uint8_t inc[4] = {1, 1, 1, 1};
    for (int frame = 1; frame <= 8; ++frame) {
      add_noise(noisy.y, clean.y);
      add_noise(noisy.c, clean.c);
      if (frame == 1) {
        a.acc.kernelTable.copyWithGain(&a.acc, &noisy.im, 0, 512);
        // The first copy counts once at every corner.
        for (BlockRecord& r : recs)
          for (uint8_t& c : r.count) c = 1;
      } else {
        for (BlockRecord& r : recs) ImageStab3Accum_accumBlock(&a.acc, &noisy.im, 0, &r, inc, 0);
      }
      if (frame == 1 || frame == 2 || frame == 4 || frame == 8) psnr.push_back(luma_psnr(acc, clean));
    }
  }
  const char* names[4] = {"PSNR_1", "PSNR_2", "PSNR_4", "PSNR_8"};
  for (int i = 0; i < 4; ++i) state.counters[names[i]] = psnr[size_t(i)];
  static bool printed = false;
  if (!printed) {
    printed = true;
    std::printf("\nLuma PSNR (dB) of the accumulator against the clean photo, sigma 12 noise:\n");
    std::printf("  copies   1      2      4      8\n  PSNR  ");
    for (double p : psnr) std::printf(" %6.2f", p);
    std::printf("\n\n");
  }
}
BENCHMARK(BM_MergePsnr)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
