// Two Van Cittert passes over the 16-bit luma sums, separable integer Q15 filtering over a ring of eight
// scratch rows; a wide blur is shrunk, blurred 3x3 and enlarged again before a five-tap finish.
#include "engines/superres/super_resolution_deconvolution.h"

#include <cstring>

#include "imageproc/imageproc_fixed.h"
#include "imageproc/imageproc_resize.h"
#include "runtime/parallel_executor.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace {

inline int32_t clampi(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

inline const int16_t* row16(const Image* im, int32_t y) {
  return reinterpret_cast<const int16_t*>(im->dat0 + size_t(y) * im->pitch0);
}

// The pass over rows [first, end) with taps of half width N: the blur of blurSource at each pixel.
template <int32_t N>
void pass_rows(const SuperResolutionDeconvolutionTask* t) {
  const int32_t w = t->out->width, h = t->out->height;
  const int32_t* k = t->kernel->tap;
  int32_t* ring[8];
  for (int i = 0; i < 8; ++i) ring[i] = t->scratch + size_t(i) * w;
  // Columns [lo, hi) have all their taps inside the row; the columns beside them read the edge column in
  // place of the taps beyond it.
  const int32_t lo = N < w ? N : w, hi = w - N > lo ? w - N : lo;
  auto filter_row = [&](int32_t r, int32_t* dst) {
    const int16_t* src = row16(t->blurSource, clampi(r, 0, h - 1));
    auto edge = [&](int32_t c) {
      int32_t s = 16384;
      for (int32_t j = -N; j <= N; ++j) s += k[3 + j] * src[clampi(c + j, 0, w - 1)];
      return s >> 15;
    };
    for (int32_t c = 0; c < lo; ++c) dst[c] = edge(c);
    for (int32_t c = lo; c < hi; ++c) {
      int32_t s = 16384;
      for (int32_t j = -N; j <= N; ++j) s += k[3 + j] * src[c + j];
      dst[c] = s >> 15;
    }
    for (int32_t c = hi; c < w; ++c) dst[c] = edge(c);
  };
  // ring slot of source row r
  auto slot = [&](int32_t r) { return ring[((r % 8) + 8) % 8]; };
  if (t->first >= t->end) return;
  for (int32_t r = t->first - N; r < t->first + N; ++r) filter_row(r, slot(r));
  for (int32_t y = t->first; y < t->end; ++y) {
    filter_row(y + N, slot(y + N));
    const int32_t* rows[2 * N + 1];
    for (int32_t j = -N; j <= N; ++j) rows[j + N] = slot(y + j);
    const int16_t* x = row16(t->estimate, y);
    const int16_t* obs = row16(t->observation, y);
    uint16_t* o = reinterpret_cast<uint16_t*>(t->out->dat0 + size_t(y) * t->out->pitch0);
    for (int32_t c = 0; c < w; ++c) {
      int32_t s = 16384;
      for (int32_t j = -N; j <= N; ++j) s += k[3 + j] * rows[j + N][c];
      const int32_t blur = s >> 15;
      o[c] = uint16_t(clampi(x[c] + ((obs[c] - blur + 1) >> 1), 0, t->ceiling));
    }
  }
}

ErrorCode release(Image* im) {
  return Image_init(im, 0, 0, nullptr, IMAGE_FORMAT_NONE);
}

}  // namespace

ErrorCode construct_SuperResolutionDeconvolution(SuperResolutionDeconvolution* d, Environment* env) {
  std::memset(d, 0, sizeof *d);
  d->env = env;
  return VNR_OK;
}

ErrorCode destruct_SuperResolutionDeconvolution(SuperResolutionDeconvolution*) {
  return VNR_OK;
}

ErrorCode SuperResolutionDeconvolution_init(SuperResolutionDeconvolution*) {
  return VNR_OK;
}

ErrorCode SuperResolutionDeconvolution_setImageProc(SuperResolutionDeconvolution* d, ImageProc* proc) {
  d->imageProc = proc;
  return VNR_OK;
}

void SuperResolutionDeconvolution_gaussianKernel(SuperResolutionDeconvolutionKernel* k, int32_t half,
                                                 double sigma) {
  double g[7] = {0, 0, 0, 0, 0, 0, 0};
  for (int32_t i = 0; i <= half; ++i)
    g[3 + i] = g[3 - i] = RawDouble_exp(-double(i * i) / (2.0 * sigma * sigma));
  double sum = 0.0;
  for (int i = 0; i < 7; ++i) sum += g[i];
  int32_t total = 0;
  for (int i = 0; i < 7; ++i) {
    const double q = g[i] * 32768.0 / sum + 0.5;
    k->tap[i] = q >= 0.0 && q < 65536.0 ? int32_t(q) : 0;
    total += k->tap[i];
  }
  k->tap[3] += 32768 - total;
}

int32_t SuperResolutionDeconvolution_solveBlur_worker1(void* task) {
  pass_rows<3>(static_cast<const SuperResolutionDeconvolutionTask*>(task));
  return VNR_OK;
}

int32_t SuperResolutionDeconvolution_solveBlur_worker2(void* task) {
  pass_rows<2>(static_cast<const SuperResolutionDeconvolutionTask*>(task));
  return VNR_OK;
}

ErrorCode SuperResolutionDeconvolution_blurPass(SuperResolutionDeconvolution* d, Image* out,
                                                const Image* estimate, const Image* observation, double s) {
  const int32_t w = out->width, h = out->height;
  ParallelExecutor* ex = d->imageProc != nullptr ? d->imageProc->executor : nullptr;
  int32_t n = ex != nullptr ? ex->threadsStarted : 1;
  // No started worker: one task on the calling thread (the second pass reads what the first wrote).
  if (n <= 0 || ex == nullptr) n = 1;
  int32_t* scratch = static_cast<int32_t*>(env_alloc(d->env, int32_t(size_t(n) * w * 8 * sizeof(int32_t))));
  if (scratch == nullptr) return VNR_ERROR_MALLOC;
  SuperResolutionDeconvolutionKernel k7, k5;
  SuperResolutionDeconvolution_gaussianKernel(&k7, 3, s);
  ParallelExecutorTaskFunction fn = SuperResolutionDeconvolution_solveBlur_worker1;
  const SuperResolutionDeconvolutionKernel* kernel = &k7;
  const Image* blurSource = estimate;
  Image small, wide;
  construct_Image(&small, d->env);
  construct_Image(&wide, d->env);
  ErrorCode status = VNR_OK;
  const double t = s > 1.5 ? RawDouble_sqrt(s * s / 0.64 - 1.0) : 0.0;
  if (s > 1.5 && t > 2.0) {
    SuperResolutionDeconvolution_gaussianKernel(&k5, 2, 0.8);
    const int32_t sw = int32_t(double(w) / t), sh = int32_t(double(h) / t);
    if (Image_init(&small, sw, sh, nullptr, IMAGE_FORMAT_UINT16) != VNR_OK ||
        Image_init(&wide, w, h, nullptr, IMAGE_FORMAT_UINT16) != VNR_OK) {
      status = VNR_ERROR_MALLOC;
    } else {
      // The toolbox steps take working memory of their own: a failed one leaves the blurred estimate
      // unwritten, so the pass does not run and reports it.
      status = ImageProc_resizeImage(d->imageProc, &small, estimate);
      if (status == VNR_OK)
        status = ImageProc_filterGaussianBlur3x3_uint16(d->imageProc, &small, &small, 0.8);
      if (status == VNR_OK) status = ImageProc_resizeImage(d->imageProc, &wide, &small);
      fn = SuperResolutionDeconvolution_solveBlur_worker2;
      kernel = &k5;
      blurSource = &wide;
    }
  }
  if (status == VNR_OK) {
    SuperResolutionDeconvolutionTask task{out,        estimate, observation, blurSource, kernel,
                                          d->ceiling, 0,        h,           scratch};
    if (n == 1) {
      fn(&task);
    } else {
      for (int32_t i = 0; i < n; ++i) {
        task.first = clampi(int32_t((int64_t(h) * i + n - 1) / n), 0, h);
        task.end = clampi(int32_t((int64_t(h) * (i + 1) + n - 1) / n), 0, h);
        task.scratch = scratch + size_t(i) * w * 8;
        if (ParallelExecutor_fork(ex, fn, &task, int32_t(sizeof task)) != VNR_OK) fn(&task);
      }
      ParallelExecutor_join(ex);
    }
  }
  release(&small);
  release(&wide);
  env_release(d->env, scratch);
  return status;
}

ErrorCode SuperResolutionDeconvolution_solveBlur(SuperResolutionDeconvolution* d, Image* accumulator,
                                                 double s) {
  Image v, wt;
  construct_Image(&v, d->env);
  construct_Image(&wt, d->env);
  ImagePackedPlanes p{accumulator->dat0, 2 * accumulator->pitch0};
  ErrorCode status =
      Image_initWithPitch(&v, accumulator->width, accumulator->height / 2, &p, IMAGE_FORMAT_UINT16);
  if (status == VNR_OK && Image_init(&wt, v.width, v.height, nullptr, IMAGE_FORMAT_UINT16) != VNR_OK)
    status = VNR_ERROR_MALLOC;
  if (status == VNR_OK) status = SuperResolutionDeconvolution_blurPass(d, &wt, &v, &v, s);
  // A failed first pass leaves the sums as they were: the second does not run.
  if (status == VNR_OK) status = SuperResolutionDeconvolution_blurPass(d, &v, &wt, &v, s);
  release(&wt);
  release(&v);
  return status;
}

}  // namespace vnr::VNR_INSTANCE
