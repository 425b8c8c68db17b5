#include "engines/nightportrait/night_portrait_stretch.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Reciprocal of 4f^2 with 40 fraction bits, rounded up so that a uniform image stays uniform.
uint64_t stretch_reciprocal(int64_t f) {
  const uint64_t q = 4u * uint64_t(f) * uint64_t(f);
  return ((uint64_t(1) << 40) - 1) / q + 1;
}

int32_t log2_of(int64_t f) {
  int32_t s = 0;
  while ((int64_t(1) << s) < f) ++s;
  return s;
}

inline int64_t clamp64(int64_t v, int64_t lo, int64_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

inline int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Fills destination pixels [x0, x1) x [y0, y1) by the bilinear rule; shift >= 0 selects the rounded
// power-of-two form (N + 2f^2) >> shift, else ((N + f) R) >> 40. Arithmetic is unsigned 64-bit, exact for
// every factor below 2^27.
void fill_rect(Image* dst, const Image* src, int64_t f, int64_t x0, int64_t x1, int64_t y0, int64_t y1,
               int32_t shift, uint64_t R) {
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > dst->width) x1 = dst->width;
  if (y1 > dst->height) y1 = dst->height;
  if (x0 >= x1 || y0 >= y1) return;
  const int64_t f2 = 2 * f;
  const int64_t ws = src->width, hs = src->height;
  const uint64_t half = 2u * uint64_t(f) * uint64_t(f);
  for (int64_t y = y0; y < y1; ++y) {
    const int64_t V = 2 * y + 1 - f;
    const int64_t j0 = floor_div(V, f2);
    const uint64_t wy = uint64_t(V - f2 * j0);
    const uint8_t* r0 = src->dat0 + clamp64(j0, 0, hs - 1) * src->pitch0;
    const uint8_t* r1 = src->dat0 + clamp64(j0 + 1, 0, hs - 1) * src->pitch0;
    uint8_t* d = dst->dat0 + y * dst->pitch0;
    int64_t U = 2 * x0 + 1 - f;
    int64_t i0 = floor_div(U, f2);
    uint64_t wx = uint64_t(U - f2 * i0);
    for (int64_t x = x0; x < x1; ++x) {
      const int64_t c0 = clamp64(i0, 0, ws - 1), c1 = clamp64(i0 + 1, 0, ws - 1);
      // Vertical pass per sample column, then horizontal.
      const uint64_t v0 = (uint64_t(f2) - wy) * r0[c0] + wy * r1[c0];
      const uint64_t v1 = (uint64_t(f2) - wy) * r0[c1] + wy * r1[c1];
      const uint64_t N = (uint64_t(f2) - wx) * v0 + wx * v1;
      const uint64_t value = shift >= 0 ? (N + half) >> shift : ((N + uint64_t(f)) * R) >> 40;
      d[x] = uint8_t(value);
      wx += 2;
      if (wx >= uint64_t(f2)) {
        wx -= uint64_t(f2);
        ++i0;
      }
    }
  }
}

// The interior of factor 2 in its direct form: each cell between four samples gives four pixels with the
// weights 9, 3, 3, 1 and their mirror images, rounded: (9 p00 + 3 p10 + 3 p01 + p11 + 8) >> 4 and so on.
void interior_factor2(Image* dst, const Image* src, int64_t nx, int64_t c0, int64_t c1) {
  for (int64_t r = c0; r < c1; ++r) {
    const uint8_t* s0 = src->dat0 + r * src->pitch0;
    const uint8_t* s1 = s0 + src->pitch0;
    uint8_t* d0 = dst->dat0 + (1 + 2 * r) * dst->pitch0 + 1;
    uint8_t* d1 = d0 + dst->pitch0;
    for (int64_t c = 0; c < nx; ++c) {
      const int32_t p00 = s0[c], p10 = s0[c + 1], p01 = s1[c], p11 = s1[c + 1];
      d0[2 * c] = uint8_t((9 * p00 + 3 * p10 + 3 * p01 + p11 + 8) >> 4);
      d0[2 * c + 1] = uint8_t((3 * p00 + 9 * p10 + p01 + 3 * p11 + 8) >> 4);
      d1[2 * c] = uint8_t((3 * p00 + p10 + 9 * p01 + 3 * p11 + 8) >> 4);
      d1[2 * c + 1] = uint8_t((p00 + 3 * p10 + 3 * p01 + 9 * p11 + 8) >> 4);
    }
  }
}

bool stretch_args(const Image* dst, const Image* src, int32_t factor, ErrorCode* st) {
  *st = VNR_ERROR_PARAM;
  if (src == nullptr || dst == nullptr || factor < 1) return false;
  if (dst->format != src->format) return false;
  if (src->format != IMAGE_FORMAT_UINT8) {
    *st = VNR_ERROR_UNSUPPORTED;
    return false;
  }
  if (dst->width < 0 || dst->height < 0) return false;
  if (dst->width == 0 || dst->height == 0) {
    *st = VNR_OK;  // nothing to write
    return false;
  }
  // Every destination pixel reads the source: it must have pixels.
  if (dst->dat0 == nullptr || src->dat0 == nullptr || src->width < 1 || src->height < 1) return false;
  *st = VNR_OK;
  return true;
}

}  // namespace

int32_t NightPortrait_stretch_worker(Image* dst, const Image* src, int32_t factor, int32_t index,
                                     int32_t count) {
  const int64_t f = factor;
  const int64_t wd = dst->width, hd = dst->height, ws = src->width, hs = src->height;
  if (f == 1) {
    const int64_t y0 = (index * hd + count / 2) / count, y1 = ((index + 1) * hd + count / 2) / count;
    for (int64_t y = y0; y < y1; ++y) {
      const uint8_t* s = src->dat0 + clamp64(y, 0, hs - 1) * src->pitch0;
      uint8_t* d = dst->dat0 + y * dst->pitch0;
      const int64_t n = wd < ws ? wd : ws;
      for (int64_t x = 0; x < n; ++x) d[x] = s[x];
      for (int64_t x = n; x < wd; ++x) d[x] = s[ws - 1];
    }
    return 0;
  }
  const int64_t h = f >> 1;
  const int64_t nx = clamp64(wd - h < 0 ? 0 : (wd - h) / f, 0, ws - 1);
  const int64_t ny = clamp64(hd - h < 0 ? 0 : (hd - h) / f, 0, hs - 1);
  const uint64_t R = stretch_reciprocal(f);
  const bool pow2 = (f & (f - 1)) == 0 && f <= 1024;
  const int32_t interiorShift = pow2 ? 2 + 2 * log2_of(f) : -1;
  // This share's rows of interior cells.
  const int64_t c0 = (index * ny + count / 2) / count, c1 = ((index + 1) * ny + count / 2) / count;
  if (f == 2) {
    interior_factor2(dst, src, nx, c0, c1);
  } else {
    fill_rect(dst, src, f, h, h + nx * f, h + c0 * f, h + c1 * f, interiorShift, R);
  }
  if (index == 0) {
    const int64_t ix1 = h + nx * f, iy1 = h + ny * f;
    fill_rect(dst, src, f, 0, wd, 0, h, -1, R);      // top strip
    fill_rect(dst, src, f, 0, wd, iy1, hd, -1, R);   // bottom strip
    fill_rect(dst, src, f, 0, h, h, iy1, -1, R);     // left strip
    fill_rect(dst, src, f, ix1, wd, h, iy1, -1, R);  // right strip
  }
  return 0;
}

int32_t NightPortrait_stretch_task(void* record) {
  const NightPortraitStretchTask* t = static_cast<const NightPortraitStretchTask*>(record);
  if (t == nullptr || t->worker == nullptr) return int32_t(VNR_ERROR_PARAM);
  return t->worker(t->dst, t->src, t->factor, t->index, t->count);
}

ErrorCode NightPortrait_stretch_partial(Image* dst, const Image* src, int32_t factor, int32_t index,
                                        int32_t count) {
  if (count < 1 || index < 0 || index >= count) return VNR_ERROR_PARAM;
  ErrorCode st;
  if (!stretch_args(dst, src, factor, &st)) return st;
  return ErrorCode(NightPortrait_stretch_worker(dst, src, factor, index, count));
}

ErrorCode NightPortrait_stretch(ParallelExecutor* executor, Image* dst, const Image* src, int32_t factor) {
  ErrorCode st;
  if (!stretch_args(dst, src, factor, &st)) return st;
  if (executor != nullptr && dst->height > 99) {
    const int32_t n = ParallelExecutor_getNumberOfWorkers(executor);
    NightPortraitStretchTask task{NightPortrait_stretch_worker, dst, src, factor, 0, n};
    ErrorCode forked = VNR_OK;
    for (int32_t i = 0; i < n && forked == VNR_OK; ++i) {
      task.index = i;
      forked = ParallelExecutor_fork(executor, NightPortrait_stretch_task, &task, int32_t(sizeof(task)));
    }
    // Tasks already queued read the images: they finish before the call returns, also after a failed fork.
    const ErrorCode joined = ParallelExecutor_join(executor);
    return forked != VNR_OK ? forked : joined;
  }
  return ErrorCode(NightPortrait_stretch_worker(dst, src, factor, 0, 1));
}

}  // namespace vnr::VNR_INSTANCE
