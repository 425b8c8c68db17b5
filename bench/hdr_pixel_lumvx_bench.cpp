// Cost of the HDR pixel operations on 1080p luma beside the nearest OpenCV operations: edge map and 3x3
// Sobels vs cv::Sobel, box blur (radius 4) vs cv::boxFilter, table mapping vs cv::LUT, luma shrink
// (factors 2 and 4) vs cv::resize INTER_AREA and the 2x stretch vs INTER_LINEAR; the 4x stretch and the
// pre-blend histograms of two 1080p frames alone. Before timing it prints, on a real photo, the largest
// difference from OpenCV where the operations compute the same thing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "hdrutil/hdrutil_boxblur.h"
#include "hdrutil/hdrutil_edgemap.h"
#include "hdrutil/hdrutil_filter3x3.h"
#include "hdrutil/hdrutil_lut.h"
#include "hdrutil/hdrutil_shrink_y.h"
#include "hdrutil/hdrutil_stat.h"
#include "hdrutil/hdrutil_stretch.h"
#include "runtime/environment.h"

#if VNR_BENCH_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace vnr::lumvx;

// Both sizes divide by 2 and 4, so the shrunk planes are exactly 960x540 and 480x270 and stretch
// back to 1920x1080 with no remainder.
constexpr int32_t kW = 1920, kH = 1080;
const char* kPhoto = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

// A tightly packed 8-bit image that owns its pixels. The descriptor im points into bytes, so the
// vector must not be resized, and a copied Plane would still point at the original's pixels.
// Returning one by value works because moving a vector keeps its storage.
struct Plane {
  std::vector<uint8_t> bytes;
  Image im{};
  Plane(int32_t w, int32_t h) : bytes(size_t(w) * h) {
    im.width = w, im.height = h, im.format = IMAGE_FORMAT_UINT8, im.external = 1;
    im.dat0 = bytes.data(), im.pitch0 = w;
  }
};

// The buffer is declared before env so that it exists when the constructor hands its memory over,
// and it must live as long as env is used. The size, 64 << 20 = 67108864 bytes, fits the int32_t
// argument.
struct Heap {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(64 << 20);
  Environment env;
  Heap() { construct_Environment(&env, buffer.data(), int32_t(buffer.size())); }
};

Environment* env() {
  static Heap heap;
  return &heap.env;
}

// The luma of the photo scaled to 1080p, or noise when the photo cannot be read.
const Plane& frame() {
  // The lambda runs once, on the first call, so the benchmarks that call frame() read the same
  // pixels and none of them pays for a second decode.
  static const Plane p = [] {
    Plane f(kW, kH);
#if VNR_BENCH_WITH_OPENCV
    cv::Mat photo = cv::imread(kPhoto, cv::IMREAD_GRAYSCALE);
    if (!photo.empty()) {
      // This Mat wraps the plane's own bytes. As it already has the requested size and type,
      // cv::resize writes into it without reallocating, and that is what fills f.
      cv::Mat big(kH, kW, CV_8UC1, f.bytes.data());
      cv::resize(photo, big, big.size(), 0, 0, cv::INTER_LINEAR);
      return f;
    }
#endif
    // The fixed seed gives the same noise on each run, so timings without the photo stay
    // comparable.
    std::mt19937 rng(1);
    for (auto& b : f.bytes) b = uint8_t(rng());
    return f;
  }();
  return p;
}

const uint8_t* edge_table() {
  static uint8_t t[400];
  // The table is the identity up to 255 and saturates above it. Without the clamp the cast would
  // wrap, turning entry 256 into 0 and entry 300 into 44.
  for (int i = 0; i < 400; ++i) t[i] = uint8_t(i > 255 ? 255 : i);
  return t;
}

void BM_EdgeMap(benchmark::State& state) {
  Plane dst(kW, kH);
  for (auto _ : state) HDRUtil_edgemap_sobel(nullptr, &dst.im, &frame().im, edge_table());
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_EdgeMap);

void BM_Sobel3x3(benchmark::State& state) {
  Plane dst(kW, kH);
  // Argument 1 selects the vertical-edge filter, the counterpart of the dx derivative in
  // BM_CvSobel, and argument 0 the horizontal-edge one.
  const bool vertical = state.range(0) != 0;
  for (auto _ : state) {
    if (vertical) {
      HDRUtil_filter3x3_vsobel(env(), nullptr, &dst.im, &frame().im);
    } else {
      HDRUtil_filter3x3_hsobel(env(), nullptr, &dst.im, &frame().im);
    }
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_Sobel3x3)->Arg(1)->Arg(0);

void BM_BoxBlur4(benchmark::State& state) {
  // The blur needs a scratch plane of full size. It is allocated here, outside the loop, so that
  // its allocation is not timed.
  Plane dst(kW, kH), tmp(kW, kH);
  for (auto _ : state) HDRUtil_boxblur(nullptr, &dst.im, &frame().im, &tmp.im, 4, env());
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_BoxBlur4);

void BM_ApplyLutY(benchmark::State& state) {
  Plane dst(kW, kH);
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - i);
  for (auto _ : state) HDRUtil_applyLutY(nullptr, &dst.im, &frame().im, table);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_ApplyLutY);

void BM_ShrinkY(benchmark::State& state) {
  const int32_t f = int32_t(state.range(0));
  Plane dst(kW / f, kH / f);
  for (auto _ : state) HDRUtil_shrinkY(nullptr, &dst.im, &frame().im, f);
  // The rate counts source pixels, not output pixels, so factors 2 and 4 can be compared with each
  // other and with BM_CvResizeArea.
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_ShrinkY)->Arg(2)->Arg(4);

// The stretch by f of the frame shrunk by f back to 1080p.
void stretch_to_1080p(benchmark::State& state, int32_t f, const Plane& small) {
  Plane dst(kW, kH);
  for (auto _ : state) HDRUtil_stretch(nullptr, &dst.im, &small.im, f);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
Plane shrunk(int32_t f) {
  Plane s(kW / f, kH / f);
  HDRUtil_shrinkY(nullptr, &s.im, &frame().im, f);
  return s;
}

void BM_Stretch2(benchmark::State& state) {
  // Being static, the shrunk input is made once and reused when the library calls this function
  // again with another iteration count.
  static const Plane half = shrunk(2);
  stretch_to_1080p(state, 2, half);
}
BENCHMARK(BM_Stretch2);

void BM_Stretch4(benchmark::State& state) {
  static const Plane quarter = shrunk(4);
  stretch_to_1080p(state, 4, quarter);
}
BENCHMARK(BM_Stretch4);

// The HDR merge's pre-blend histograms: 100000 blocks of two 1080p NV12 frames under a mask.
void BM_StatBeforeBlend(benchmark::State& state) {
  struct Nv12 {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kW) * kH * 3 / 2);
    Image im{};
    explicit Nv12(uint32_t seed) {
      std::mt19937 rng(seed);
      // The seed doubles as a brightness offset that wraps modulo 256: with 40, luma 100 becomes
      // 140 and 230 becomes 14. With 0 the luma equals the frame's.
      for (size_t i = 0; i < size_t(kW) * kH; ++i) bytes[i] = uint8_t(frame().bytes[i] + seed);
      // Chroma stays within 112 to 143, close to the neutral 128.
      for (size_t i = size_t(kW) * kH; i < bytes.size(); ++i) bytes[i] = uint8_t(112 + rng() % 32);
      im.width = kW, im.height = kH, im.format = IMAGE_FORMAT_YUV420_SEMIPLANAR, im.external = 1;
      im.dat0 = bytes.data(), im.pitch0 = kW;
      im.dat1 = bytes.data() + size_t(kW) * kH, im.pitch1 = kW;
    }
  };
  static const Nv12 a(0), b(40);
  Plane mask(kW, kH);
  // The XOR makes a mask that varies with the picture and is zero only where the luma is 0x5A,
  // that is 90.
  for (size_t i = 0; i < mask.bytes.size(); ++i) mask.bytes[i] = uint8_t(frame().bytes[i] ^ 0x5A);
  std::vector<uint32_t> stats(1025);
  for (auto _ : state) HDRUtil_getStatBeforeBlend(stats.data(), &a.im, &b.im, &mask.im, 100000);
  benchmark::DoNotOptimize(stats.data());
  // Items here are blocks, not pixels, so this rate cannot be set beside those of the other
  // benchmarks.
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_StatBeforeBlend);

#if VNR_BENCH_WITH_OPENCV

// The Mat shares the plane's pixels without copying, so the plane must outlive it. The const_cast
// is there only because the constructor takes a non-const pointer; use the result for reading.
cv::Mat view(const Plane& p) {
  return cv::Mat(p.im.height, p.im.width, CV_8UC1, const_cast<uint8_t*>(p.bytes.data()));
}

const cv::Mat& cv_frame() {
  static const cv::Mat m = view(frame());
  return m;
}

void BM_CvSobel(benchmark::State& state) {
  cv::Mat g, out;
  for (auto _ : state) {
    // The 3x3 Sobel of 8-bit pixels reaches 4 * 255 = 1020 in either direction, hence the signed
    // 16-bit output. The factor 0.25 below brings the magnitude back to at most 255.
    cv::Sobel(cv_frame(), g, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::convertScaleAbs(g, out, 0.25);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_CvSobel);

void BM_CvBoxFilter9(benchmark::State& state) {
  cv::Mat out;
  for (auto _ : state)
    cv::boxFilter(cv_frame(), out, -1, cv::Size(9, 9), cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_CvBoxFilter9);

void BM_CvLut(benchmark::State& state) {
  cv::Mat table(1, 256, CV_8UC1), out;
  for (int i = 0; i < 256; ++i) table.at<uint8_t>(i) = uint8_t(255 - i);
  for (auto _ : state) cv::LUT(cv_frame(), table, out);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_CvLut);

void BM_CvResizeArea(benchmark::State& state) {
  const int f = int(state.range(0));
  cv::Mat out;
  for (auto _ : state) cv::resize(cv_frame(), out, cv::Size(kW / f, kH / f), 0, 0, cv::INTER_AREA);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_CvResizeArea)->Arg(2)->Arg(4);

void BM_CvResizeLinear2(benchmark::State& state) {
  cv::Mat half, out;
  // The input is halved before the loop, so only the enlargement is timed.
  cv::resize(cv_frame(), half, cv::Size(kW / 2, kH / 2), 0, 0, cv::INTER_AREA);
  for (auto _ : state) cv::resize(half, out, cv::Size(kW, kH), 0, 0, cv::INTER_LINEAR);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_CvResizeLinear2);

int max_difference(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat d;
  // absdiff takes the magnitude without wrapping, so 3 against 250 gives 247. Both images must
  // have the same size and type.
  cv::absdiff(a, b, d);
  double mx = 0;
  cv::minMaxLoc(d, nullptr, &mx);
  return int(mx);
}

// Where the operations compute the same thing, the largest difference from OpenCV on the photo.
void print_differences() {
  cv::Mat photo = cv::imread(kPhoto, cv::IMREAD_GRAYSCALE);
  if (photo.empty()) {
    std::printf("photo %s not readable: no comparison\n", kPhoto);
    return;
  }
  // Rounding down to multiples of 4 (510 becomes 508) lets both shrink factors divide the size
  // exactly, so each output pixel covers a whole f x f block.
  const int w = photo.cols & ~3, h = photo.rows & ~3;
  Plane src(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) src.bytes[size_t(y) * w + x] = photo.at<uint8_t>(y, x);
  const cv::Mat s = view(src);
  std::printf("largest difference from OpenCV on %s (%dx%d):\n", kPhoto, w, h);
  {
    Plane ours(w, h);
    HDRUtil_filter3x3_vsobel(env(), nullptr, &ours.im, &src.im);
    cv::Mat g, ref;
    cv::Sobel(s, g, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::convertScaleAbs(g, ref, 0.25);
    std::printf(
        "  vertical-edge Sobel / 4 vs cv::Sobel dx: %d (ties of |G| / 4 round up here, to even there)\n",
        max_difference(view(ours), ref));
    HDRUtil_filter3x3_hsobel(env(), nullptr, &ours.im, &src.im);
    cv::Sobel(s, g, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::convertScaleAbs(g, ref, 0.25);
    std::printf("  horizontal-edge Sobel / 4 vs cv::Sobel dy: %d\n", max_difference(view(ours), ref));
  }
  {
    Plane ours(w, h), tmp(w, h);
    HDRUtil_boxblur(nullptr, &ours.im, &src.im, &tmp.im, 4, env());
    cv::Mat ref;
    cv::boxFilter(s, ref, -1, cv::Size(9, 9), cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    std::printf("  box blur radius 4 vs cv::boxFilter 9x9: %d (two rounded passes here, one there)\n",
                max_difference(view(ours), ref));
    HDRUtil_filter3x3_avg(env(), nullptr, &ours.im, &src.im);
    cv::boxFilter(s, ref, -1, cv::Size(3, 3), cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    std::printf("  3x3 mean vs cv::boxFilter 3x3: %d\n", max_difference(view(ours), ref));
  }
  {
    Plane ours(w, h);
    uint8_t table[256];
    cv::Mat t(1, 256, CV_8UC1), ref;
    // As 7 is odd, the 256 entries are all different (37 * 7 = 259 gives 3), so a lookup at a
    // wrong index changes the output. Both tables are filled by the same assignment.
    for (int i = 0; i < 256; ++i) table[i] = t.at<uint8_t>(i) = uint8_t((i * 7) & 255);
    HDRUtil_applyLutY(nullptr, &ours.im, &src.im, table);
    cv::LUT(s, t, ref);
    std::printf("  applyLutY vs cv::LUT: %d\n", max_difference(view(ours), ref));
  }
  for (int f : {2, 4}) {
    Plane ours(w / f, h / f);
    HDRUtil_shrinkY(nullptr, &ours.im, &src.im, f);
    cv::Mat ref;
    cv::resize(s, ref, cv::Size(w / f, h / f), 0, 0, cv::INTER_AREA);
    std::printf("  shrinkY f = %d vs cv::resize INTER_AREA: %d\n", f, max_difference(view(ours), ref));
  }
  {
    // Both enlargements start from our own shrunk plane, so a difference in shrinking cannot show
    // up in this figure.
    Plane half(w / 2, h / 2), ours(w, h);
    HDRUtil_shrinkY(nullptr, &half.im, &src.im, 2);
    HDRUtil_stretch(nullptr, &ours.im, &half.im, 2);
    cv::Mat ref;
    cv::resize(view(half), ref, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
    std::printf("  stretch f = 2 vs cv::resize INTER_LINEAR: %d (11-bit weights there)\n",
                max_difference(view(ours), ref));
  }
}

#else

// The same name exists in both builds, so main needs no condition of its own.
void print_differences() {
  std::printf("built without OpenCV: no comparison\n");
}

#endif

}  // namespace

int main(int argc, char** argv) {
  // The comparison runs before the arguments are parsed, so it is printed whichever benchmarks the
  // command line selects.
  print_differences();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
