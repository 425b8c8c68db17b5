// Deconvolution of the accumulator's luma sums against a per-pixel model of each pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engines/superres/alloc_failure_support.h"
#include "engines/superres/super_resolution_deconvolution.h"
#include "imageproc/imageproc_fixed.h"
#include "imageproc/imageproc_resize.h"
#include "runtime/parallel_executor.h"

using namespace vnr::VNR_INSTANCE;

namespace {

// The accumulator's luma: output row y as 16-bit sums at the start of 8-bit row 2y.
struct Accumulator {
  Accumulator(int32_t w, int32_t h) : w(w), h(h), bytes(size_t(w) * 2 * h) {
    construct_Image(&im, nullptr);
    Image_init(&im, w, 2 * h, bytes.data(), IMAGE_FORMAT_UINT8);
  }
  uint16_t get(int32_t x, int32_t y) const {
    uint16_t v;
    std::memcpy(&v, &bytes[size_t(2 * y) * w + 2 * size_t(x)], 2);
    return v;
  }
  void set(int32_t x, int32_t y, uint16_t v) {
    std::memcpy(&bytes[size_t(2 * y) * w + 2 * size_t(x)], &v, 2);
  }
  std::vector<int32_t> sums() const {
    std::vector<int32_t> s;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) s.push_back(get(x, y));
    return s;
  }
  int32_t w, h;
  std::vector<uint8_t> bytes;
  Image im;
};

int clampi(int v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// One pass: out = clamp(x + ((y - G * b + 1) >> 1)) with the separable Q15 blur of b.
std::vector<int32_t> model_pass(const std::vector<int32_t>& x, const std::vector<int32_t>& y,
                                const std::vector<int32_t>& b, int w, int h, const int32_t* k, int n,
                                int ceiling) {
  std::vector<int32_t> hb(size_t(w) * h), out(size_t(w) * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      int64_t s = 16384;
      for (int j = -n; j <= n; ++j) s += int64_t(k[3 + j]) * b[size_t(r) * w + clampi(c + j, 0, w - 1)];
      hb[size_t(r) * w + c] = int32_t(s >> 15);
    }
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      int64_t s = 16384;
      for (int j = -n; j <= n; ++j) s += int64_t(k[3 + j]) * hb[size_t(clampi(r + j, 0, h - 1)) * w + c];
      const int32_t blur = int32_t(s >> 15);
      const size_t i = size_t(r) * w + c;
      out[i] = clampi(x[i] + ((y[i] - blur + 1) >> 1), 0, ceiling);
    }
  return out;
}

std::vector<int32_t> kernel_of(int half, double sigma) {
  SuperResolutionDeconvolutionKernel k;
  SuperResolutionDeconvolution_gaussianKernel(&k, half, sigma);
  return std::vector<int32_t>(k.tap, k.tap + 7);
}

// The shrunk, 3x3-blurred and re-enlarged estimate of the wide-blur path, through the toolbox.
std::vector<int32_t> wide_blur(ImageProc* proc, const std::vector<int32_t>& x, int w, int h, double s) {
  const double t = std::sqrt(s * s / 0.64 - 1.0);
  std::vector<uint16_t> xs(x.begin(), x.end());
  Image xi, si, ri;
  construct_Image(&xi, nullptr);
  construct_Image(&si, nullptr);
  construct_Image(&ri, nullptr);
  Image_init(&xi, w, h, xs.data(), IMAGE_FORMAT_UINT16);
  Image_init(&si, int32_t(w / t), int32_t(h / t), nullptr, IMAGE_FORMAT_UINT16);
  Image_init(&ri, w, h, nullptr, IMAGE_FORMAT_UINT16);
  ImageProc_resizeImage(proc, &si, &xi);
  ImageProc_filterGaussianBlur3x3_uint16(proc, &si, &si, 0.8);
  ImageProc_resizeImage(proc, &ri, &si);
  std::vector<int32_t> r(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int c = 0; c < w; ++c)
      r[size_t(y) * w + c] = reinterpret_cast<const uint16_t*>(ri.dat0 + size_t(y) * ri.pitch0)[c];
  Image_init(&si, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  Image_init(&ri, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  return r;
}

struct Fixture {
  explicit Fixture(int workers) {
    construct_ImageProc(&proc, nullptr);
    if (workers > 0) {
      construct_ParallelExecutor(&ex, nullptr);
      ex.settings.requestedWorkers = workers;
      EXPECT_EQ(ParallelExecutor_init(&ex, 16, 16), VNR_OK);
      ImageProc_setParallelExecutor(&proc, &ex);
      has_ex = true;
    }
    construct_SuperResolutionDeconvolution(&d, nullptr);
    SuperResolutionDeconvolution_setImageProc(&d, &proc);
  }
  ~Fixture() {
    if (has_ex) destruct_ParallelExecutor(&ex);
  }
  ImageProc proc;
  ParallelExecutor ex;
  bool has_ex = false;
  SuperResolutionDeconvolution d;
};

}  // namespace

TEST(Deconvolution, KernelsAreNormalisedGaussians) {
  for (double sigma : {0.5, 0.8, 1.0, 1.32, 2.5}) {
    for (int half : {2, 3}) {
      const auto k = kernel_of(half, sigma);
      int sum = 0;
      for (int v : k) sum += v;
      EXPECT_EQ(sum, 32768);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(k[i], k[6 - i]);
      if (half == 2) {
        EXPECT_EQ(k[0], 0);
      }
      // the side taps from the system's exponential
      double g[7] = {0}, s = 0;
      for (int i = 0; i <= half; ++i) g[3 + i] = g[3 - i] = std::exp(-double(i * i) / (2 * sigma * sigma));
      for (double v : g) s += v;
      for (int i = 0; i < 3; ++i) EXPECT_EQ(k[i], int(g[i] * 32768.0 / s + 0.5)) << sigma;
    }
  }
  const auto id = kernel_of(3, 0.2);
  EXPECT_EQ(id[3], 32768);
}

// The two passes of the model on sums v: the wide blur's 5-tap passes or the 7-tap passes of s.
std::vector<int32_t> model_solve(Fixture& f, const std::vector<int32_t>& v, int w, int h, double s,
                                 bool wide) {
  if (wide) {
    const auto k5 = kernel_of(2, 0.8);
    const auto wt = model_pass(v, v, wide_blur(&f.proc, v, w, h, s), w, h, k5.data(), 2, f.d.ceiling);
    return model_pass(wt, v, wide_blur(&f.proc, wt, w, h, s), w, h, k5.data(), 2, f.d.ceiling);
  }
  const auto k7 = kernel_of(3, s);
  const auto wt = model_pass(v, v, v, w, h, k7.data(), 3, f.d.ceiling);
  return model_pass(wt, v, wt, w, h, k7.data(), 3, f.d.ceiling);
}

TEST(Deconvolution, PassesMatchTheModelOnEveryPath) {
  for (int workers : {0, 1, 3}) {
    for (double s : {1.5, 1.7, 1.8, 2.6}) {
      Fixture f(workers);
      const int w = 37, h = 23, frames = 3;
      f.d.ceiling = 255 * frames;
      Accumulator a(w, h);
      std::mt19937 rng(uint32_t(s * 10) + workers);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) a.set(x, y, uint16_t(rng() % 3 == 0 ? (rng() % 2) * 765 : rng() % 766));
      const auto v = a.sums();
      ASSERT_EQ(SuperResolutionDeconvolution_solveBlur(&f.d, &a.im, s), VNR_OK);
      const double t = s > 1.5 ? std::sqrt(s * s / 0.64 - 1.0) : 0.0;
      const bool wide = s > 1.5 && t > 2.0;
      EXPECT_EQ(wide, s >= 1.8) << s;
      EXPECT_EQ(a.sums(), model_solve(f, v, w, h, s, wide)) << "s " << s << " workers " << workers;
      int at0 = 0, atTop = 0;
      for (int32_t o : a.sums()) {
        ASSERT_GE(o, 0);
        ASSERT_LE(o, 765);
        at0 += o == 0;
        atTop += o == 765;
      }
      EXPECT_GT(at0, 0);  // the overshoot next to extreme sums is limited, not wrapped
      EXPECT_GT(atTop, 0);
    }
  }
}

// The row filter's edge columns and interior at every small width (narrower than the taps included) and a
// few heights, on both kinds of pass, against the same model.
TEST(Deconvolution, PassesMatchTheModelAtEverySmallSize) {
  Fixture f(0);
  f.d.ceiling = 255 * 4;
  std::mt19937 rng(3);
  for (int w = 1; w <= 17; ++w) {
    for (int h : {1, 2, 5, 9}) {
      for (double s : {1.0, 1.7, 2.6}) {
        const double t = s > 1.5 ? std::sqrt(s * s / 0.64 - 1.0) : 0.0;
        const bool wide = s > 1.5 && t > 2.0;
        if (wide && (int(w / t) < 1 || int(h / t) < 1)) continue;  // nothing to shrink to
        Accumulator a(w, h);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            a.set(x, y, uint16_t(rng() % 3 == 0 ? (rng() % 2) * 1020 : rng() % 1021));
        const auto v = a.sums();
        ASSERT_EQ(SuperResolutionDeconvolution_solveBlur(&f.d, &a.im, s), VNR_OK);
        ASSERT_EQ(a.sums(), model_solve(f, v, w, h, s, wide)) << w << "x" << h << " s " << s;
      }
    }
  }
}

TEST(Deconvolution, TinyBlurLeavesTheSumsUnchanged) {
  Fixture f(2);
  f.d.ceiling = 510;
  Accumulator a(20, 9);
  std::mt19937 rng(4);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 20; ++x) a.set(x, y, uint16_t(rng() % 511));
  const auto before = a.sums();
  ASSERT_EQ(SuperResolutionDeconvolution_solveBlur(&f.d, &a.im, 0.15), VNR_OK);
  EXPECT_EQ(a.sums(), before);
}

TEST(Deconvolution, UniformSumsStayUniform) {
  Fixture f(0);
  f.d.ceiling = 255 * 4;
  Accumulator a(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) a.set(x, y, 600);
  ASSERT_EQ(SuperResolutionDeconvolution_solveBlur(&f.d, &a.im, 1.32), VNR_OK);
  for (int32_t v : a.sums()) ASSERT_EQ(v, 600);
}

TEST(Deconvolution, AllocationFailureReportsMallocAndKeepsTheSums) {
  // The heap runs out at each allocation of the two passes in turn (working image, scratch rows and, on
  // the wide path, the shrunk and re-enlarged estimates): VNR_ERROR_MALLOC, the sums as they were and
  // nothing left allocated; past the last allocation the result of an undisturbed run.
  // Where a failed allocation only keeps a task off the queue, the task runs on the caller.
  for (int workers : {0, 2}) {
    for (double s : {1.7, 1.8}) {
      Fixture f(workers);
      f.d.ceiling = 255 * 3;
      Accumulator a(37, 23);
      std::mt19937 rng(uint32_t(s * 10) + workers);
      for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) a.set(x, y, uint16_t(rng() % 766));
      const auto before = a.sums();
      ASSERT_EQ(SuperResolutionDeconvolution_solveBlur(&f.d, &a.im, s), VNR_OK);
      const auto expected = a.sums();
      int failures = 0;
      for (int64_t k = 1;; ++k) {
        for (int y = 0; y < 23; ++y)
          for (int x = 0; x < 37; ++x) a.set(x, y, uint16_t(before[size_t(y) * 37 + x]));
        ErrorCode status;
        int64_t made;
        {
          srtest::ArmedAllocations armed(k);
          status = SuperResolutionDeconvolution_solveBlur(&f.d, &a.im, s);
          made = srtest::allocations_since_arming();
          EXPECT_EQ(srtest::live_tracked_blocks(), 0) << "s " << s << " failing from allocation " << k;
        }
        if (made < k) {
          EXPECT_EQ(status, VNR_OK);
          EXPECT_EQ(a.sums(), expected) << "s " << s << " workers " << workers;
          break;
        }
        ASSERT_LT(k, 1000);
        // A task that could not be queued runs on the calling thread: the passes complete.
        if (status == VNR_OK) {
          EXPECT_EQ(a.sums(), expected) << "s " << s << " workers " << workers << " allocation " << k;
          continue;
        }
        ++failures;
        EXPECT_EQ(status, VNR_ERROR_MALLOC) << "s " << s << " workers " << workers << " allocation " << k;
        EXPECT_EQ(a.sums(), before) << "s " << s << " workers " << workers << " allocation " << k;
      }
      EXPECT_GE(failures, s > 1.75 ? 5 : 3) << "s " << s << " workers " << workers;
    }
  }
}
