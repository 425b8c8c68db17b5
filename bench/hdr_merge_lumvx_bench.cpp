// HDR merge of three exposures at 1920 x 1080 beside OpenCV's exposure fusion. Each photo of
// python3-skimage is scaled to 1080p and turned into -1.5, 0 and +1.5 EV exposures clipped to 8 bits,
// the outer two moved a few pixels, then made NV12 in the engine's full range; the counters give the PSNR of
// each result against the photo after a least-squares gain and offset per channel. With VNR_RUN_PICTURES
// set, crops of the exposures and of both merges are saved side by side (one PNG per photo).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "velnor_lumivex.h"

#if VNR_BENCH_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "photo_bench_support.h"

namespace {

const char* const kPhotos[] = {"astronaut", "coffee", "chelsea", "motorcycle_left", "rocket"};
constexpr int kW = 1920, kH = 1080;

struct Exposures {
  cv::Mat photo;             // BGR 1080p
  std::vector<cv::Mat> bgr;  // the three exposures
  std::vector<std::vector<uint8_t>> nv12;
};

Exposures make(const char* name) {
  Exposures e;
  const std::string base = std::string("/usr/lib/python3/dist-packages/skimage/data/") + name;
  cv::Mat src = cv::imread(base + ".png", cv::IMREAD_COLOR);
  if (src.empty()) src = cv::imread(base + ".jpg", cv::IMREAD_COLOR);
  if (src.empty()) return e;
  cv::resize(src, e.photo, cv::Size(kW, kH), 0, 0, cv::INTER_AREA);
  const double ev[3] = {0.0, -1.5, 1.5};  // frame 0 is the reference
  const double shift[3][2] = {{0, 0}, {3, 2}, {-2, 3}};
  for (int i = 0; i < 3; ++i) {
    cv::Mat lin;
    e.photo.convertTo(lin, CV_32F, 1.0 / 255);
    cv::pow(lin, 2.2, lin);
    lin *= std::pow(2.0, ev[i]);
    cv::pow(cv::max(lin, 0.0), 1 / 2.2, lin);
    cv::Mat out;
    lin.convertTo(out, CV_8U, 255);
    const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, shift[i][0], 0, 1, shift[i][1]);
    cv::warpAffine(out, out, m, out.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    e.bgr.push_back(out);
    // NV12 in the engine's full range.
    std::vector<uint8_t> nv(size_t(kW) * kH * 3 / 2);
    photo_bench::bgr_to_semiplanar(out, false, nv.data(), nv.data() + size_t(kW) * kH);
    e.nv12.push_back(nv);
  }
  return e;
}

// PSNR after a least-squares gain and offset per channel.
double fitted_psnr(const cv::Mat& result, const cv::Mat& photo) {
  double se = 0;
  std::vector<cv::Mat> r, p;
  cv::split(result, r);
  cv::split(photo, p);
  for (int c = 0; c < 3; ++c) {
    cv::Mat x, y;
    r[c].convertTo(x, CV_64F);
    p[c].convertTo(y, CV_64F);
    const double n = double(x.total()), sx = cv::sum(x)[0], sy = cv::sum(y)[0];
    const double sxx = x.dot(x), sxy = x.dot(y);
    const double d = n * sxx - sx * sx;
    const double g = d != 0 ? (n * sxy - sx * sy) / d : 1, o = (sy - g * sx) / n;
    cv::Mat diff = x * g + o - y;
    se += diff.dot(diff);
  }
  const double mse = se / (3.0 * result.total());
  return 10 * std::log10(255.0 * 255.0 / mse);
}

cv::Mat to_bgr(const std::vector<uint8_t>& nv12) {
  return photo_bench::semiplanar_to_bgr(nv12.data(), nv12.data() + size_t(kW) * kH, kW, kH, false);
}

void BM_LumivexMerge(benchmark::State& state) {
  const char* name = kPhotos[state.range(0)];
  const int32_t threads = int32_t(state.range(1));
  const Exposures e = make(name);
  if (e.photo.empty()) {
    state.SkipWithError("no photo: install python3-skimage for its sample images");
    return;
  }
  std::vector<uint8_t> buffer(size_t(velnor_Lumivex_getBufferSize(kW, kH, "YUV420_SEMIPLANAR")));
  velnor_Lumivex h = nullptr;
  velnor_Lumivex_initialize(&h, buffer.data(), int32_t(buffer.size()), threads, nullptr);
  velnor_Lumivex_setImageFormat(&h, "YUV420_SEMIPLANAR");
  std::vector<std::vector<uint8_t>> work;
  for (auto _ : state) {
    state.PauseTiming();
    work = e.nv12;
    velnor_ImageData d[3];
    velnor_ImageData* frames[3];
    for (int i = 0; i < 3; ++i) {
      d[i] = velnor_ImageData{};
      d[i].width = kW, d[i].height = kH;
      d[i].planes.semiplanar.y = work[i].data();
      d[i].planes.semiplanar.uv = work[i].data() + size_t(kW) * kH;
      frames[i] = &d[i];
    }
    state.ResumeTiming();
    ErrorCode r = velnor_Lumivex_merge(&h, &d[0], frames, 3);
    while (r == 1) r = velnor_Lumivex_process(&h);
    if (r != 0) state.SkipWithError("merge failed");
  }
  const cv::Mat merged = to_bgr(work[0]);
  state.counters["psnr_dB"] = fitted_psnr(merged, e.photo);
  state.counters["status"] = velnor_Lumivex_getMergeStatus(&h);
  velnor_Lumivex_finalize(&h);
  state.SetLabel(name);
  // Pictures (once per photo): the three exposures, our merge and OpenCV's exposure fusion.
  const std::string picture = std::string("hdr_") + name + ".png";
  if (threads == 0 && photo_bench::wanted(picture)) {
    cv::Mat fused, mertens;
    cv::createMergeMertens()->process(e.bgr, fused);
    fused.convertTo(mertens, CV_8U, 255);
    photo_bench::write_crops(picture, cv::Rect(kW / 2 - 192, kH / 2 - 160, 384, 320),
                             {{"-1.5 EV", e.bgr[1]},
                              {"0 EV (reference)", e.bgr[0]},
                              {"+1.5 EV", e.bgr[2]},
                              {"ours (Lumivex)", merged},
                              {"OpenCV MergeMertens", mertens}});
  }
}

void BM_OpenCvMergeMertens(benchmark::State& state) {
  const char* name = kPhotos[state.range(0)];
  const Exposures e = make(name);
  if (e.photo.empty()) {
    state.SkipWithError("no photo: install python3-skimage for its sample images");
    return;
  }
  cv::Ptr<cv::MergeMertens> m = cv::createMergeMertens();
  cv::Mat fused;
  for (auto _ : state) m->process(e.bgr, fused);
  cv::Mat out;
  fused.convertTo(out, CV_8U, 255);
  state.counters["psnr_dB"] = fitted_psnr(out, e.photo);
  state.SetLabel(name);
}

void photos(benchmark::internal::Benchmark* b) {
  for (int p = 0; p < 5; ++p) b->Args({p, 0});
}
void photos_threads(benchmark::internal::Benchmark* b) {
  for (int p = 0; p < 5; ++p)
    for (int t : {0, 4}) b->Args({p, t});
}

}  // namespace

BENCHMARK(BM_LumivexMerge)->Apply(photos_threads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvMergeMertens)->Apply(photos)->Unit(benchmark::kMillisecond)->UseRealTime();

#else
static void BM_NoOpenCv(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(velnor_Lumivex_getVersion());
  state.SkipWithError("OpenCV not installed");
}
BENCHMARK(BM_NoOpenCv);
#endif
