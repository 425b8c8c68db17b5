// Cost of the multi-image least-squares fits the software gyro makes: a two-image homography fit
// (kind 2) of 500 correspondences, from the adds to the output, and a three-image restrained fit
// (kind 3) with every pair linked. Beside the first, when OpenCV is installed, its least-squares
// findHomography (method 0, every point) on the same points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "motion/milsm/milsm.h"
#include "runtime/environment.h"

#if VNR_BENCH_WITH_OPENCV
#include <opencv2/calib3d.hpp>
#endif

namespace {

using namespace vnr::sr;

struct Points {
  std::vector<double> x0, y0, x1, y1;
  explicit Points(int n, uint32_t seed, const double (&h)[9]) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> ux(0, 1920), uy(0, 1080), noise(-0.3, 0.3);
    for (int i = 0; i < n; ++i) {
      const double x = ux(rng), y = uy(rng);
      const double w = h[6] * x + h[7] * y + h[8];
      x0.push_back(x);
      y0.push_back(y);
      x1.push_back((h[0] * x + h[1] * y + h[2]) / w + noise(rng));
      y1.push_back((h[3] * x + h[4] * y + h[5]) / w + noise(rng));
    }
  }
};

const double kH1[9] = {1.01, 0.02, 12.0, -0.015, 0.995, -7.0, 2e-6, -3e-6, 1.0};
const double kH2[9] = {0.99, -0.01, -9.0, 0.01, 1.005, 4.0, -1e-6, 2e-6, 1.0};

void BM_Kind2TwoImages500(benchmark::State& state) {
  Environment env;
  construct_Environment(&env, nullptr, 0);
  MILsm lsm;
  construct_MILsm(&lsm, &env);
  MILsm_init(&lsm, 2, 2);
  const Points p(500, 1, kH1);
  Mvec8Real out;
  for (auto _ : state) {
    MILsm_clear(&lsm);
    for (size_t i = 0; i < p.x0.size(); ++i)
      MILsm_addReal(&lsm, 0, p.x0[i], p.y0[i], 1, p.x1[i], p.y1[i], 1.0);
    MILsm_solve(&lsm);
    MILsm_outputMvecReal(&lsm, &out, 1);
    benchmark::DoNotOptimize(out);
  }
  destruct_MILsm(&lsm);
}
BENCHMARK(BM_Kind2TwoImages500);

void BM_Kind3ThreeImages(benchmark::State& state) {
  Environment env;
  construct_Environment(&env, nullptr, 0);
  MILsm lsm;
  construct_MILsm(&lsm, &env);
  MILsm_init(&lsm, 3, 3);
  const Points a(200, 2, kH1), b(200, 3, kH2);
  Mvec8Real out[2];
  for (auto _ : state) {
    MILsm_clear(&lsm);
    for (size_t i = 0; i < a.x0.size(); ++i) {
      MILsm_addReal(&lsm, 0, a.x0[i], a.y0[i], 1, a.x1[i], a.y1[i], 1.0);
      MILsm_addReal(&lsm, 0, b.x0[i], b.y0[i], 2, b.x1[i], b.y1[i], 1.0);
    }
    // The pair (1, 2) from the points of the first set mapped on into image 2.
    for (size_t i = 0; i < a.x0.size(); ++i) {
      const double x = a.x0[i], y = a.y0[i];
      const double w = kH2[6] * x + kH2[7] * y + kH2[8];
      MILsm_addReal(&lsm, 1, a.x1[i], a.y1[i], 2, (kH2[0] * x + kH2[1] * y + kH2[2]) / w,
                    (kH2[3] * x + kH2[4] * y + kH2[5]) / w, 1.0);
    }
    MILsm_solve(&lsm);
    MILsm_outputMvecReal(&lsm, &out[0], 1);
    MILsm_outputMvecReal(&lsm, &out[1], 2);
    benchmark::DoNotOptimize(out);
  }
  destruct_MILsm(&lsm);
}
BENCHMARK(BM_Kind3ThreeImages);

#if VNR_BENCH_WITH_OPENCV
void BM_OpenCvFindHomographyLeastSquares500(benchmark::State& state) {
  const Points p(500, 1, kH1);
  std::vector<cv::Point2d> src, dst;
  for (size_t i = 0; i < p.x0.size(); ++i) {
    src.emplace_back(p.x0[i], p.y0[i]);
    dst.emplace_back(p.x1[i], p.y1[i]);
  }
  for (auto _ : state) {
    cv::Mat h = cv::findHomography(src, dst, 0);
    benchmark::DoNotOptimize(h.data);
  }
}
BENCHMARK(BM_OpenCvFindHomographyLeastSquares500);
#endif

}  // namespace
