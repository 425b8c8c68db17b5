// Working images of the software gyro (shrink ratio, level count, level 0, contrast treatments, 2:1
// reduction, the pyramid step) and its motion conversions.
#include "motion/softgyro/softgyro_util.h"

#if VNR_HAS_MILSM

#include "image/image_copy.h"
#include "image/image_shrink_dispatcher.h"
#include "image/image_uint8_mvec.h"
#include "image/image_yuv422_interleaved.h"
#include "motion/softgyro/softgyro.h"
#include "runtime/memory.h"
#include "runtime/numconv.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace {

constexpr double kPi = 3.141592653589793;

// True for formats whose dat0 is read as one luma byte per pixel. The range test relies on the
// order of the format enumerators.
bool is_y_plane(int32_t f) {
  return (f >= IMAGE_FORMAT_YUV422_PLANAR && f <= IMAGE_FORMAT_YVU420_SEMIPLANAR) ||
         f == IMAGE_FORMAT_YUV444_PLANAR || f == IMAGE_FORMAT_UINT8;
}

inline const uint8_t* src_row(const Image* im, int64_t y) {
  return im->dat0 + y * image_pitch(im, 0);
}
inline uint8_t* dst_row(Image* im, int64_t y) {
  return im->dat0 + y * image_pitch(im, 0);
}

struct StripTask {
  Image* dst;
  const Image* src;
  int32_t left;
  int32_t top;
  int32_t y0;
  int32_t y1;
};

// The sampling rules of the 2:1, 3:1 and 4:1 level-0 reductions; k the factor.
template <int K>
int32_t shrink_worker(void* data) {
  const auto* t = static_cast<const StripTask*>(data);
  const int32_t w = t->dst->width;
  for (int32_t y = t->y0; y < t->y1; ++y) {
    uint8_t* d = dst_row(t->dst, y);
    const uint8_t* r0 = src_row(t->src, int64_t(t->top) + int64_t(K) * y) + t->left;
    // The 2:1 rule averages two diagonal pixels of each 2 x 2 cell and rounds down: 10 and 13 give
    // 11.
    if (K == 2) {
      const uint8_t* r1 = r0 + image_pitch(t->src, 0);
      for (int32_t x = 0; x < w; ++x) d[x] = uint8_t((r0[2 * x] + r1[2 * x + 1]) >> 1);
    } else {
      const uint8_t* r2 = r0 + 2 * int64_t(image_pitch(t->src, 0));
      for (int32_t x = 0; x < w; ++x) {
        // For 3:1 and 4:1 the four samples sit at offsets 0 and 2 in both directions; the other
        // pixels of the cell are skipped.
        const int64_t a = int64_t(K) * x;
        d[x] = uint8_t((r0[a] + r0[a + 2] + r2[a] + r2[a + 2]) >> 2);
      }
    }
  }
  return 0;
}

// Splits H rows into four strips; t is taken by value so its row range can be changed here. H = 10
// gives the bounds 0, 2, 5, 7, 10, and a height below 4 leaves some strips empty.
ErrorCode run_strips(ParallelExecutor* executor, ParallelExecutorTaskFunction fn, StripTask t, int32_t H) {
  ErrorCode st = VNR_OK;
  for (int32_t i = 0; i < 4; ++i) {
    t.y0 = int32_t(int64_t(i) * H / 4);
    t.y1 = int32_t(int64_t(i + 1) * H / 4);
    st |= ParallelExecutor_fork(executor, fn, &t, int32_t(sizeof(t)));
  }
  return st | ParallelExecutor_join(executor);
}

struct Shrink2Task {
  Image* dst;
  const Image* src;
  int32_t y0;
  int32_t y1;
};

void shrink2_rows(Image* dst, const Image* src, int32_t y0, int32_t y1) {
  const int32_t sp = image_pitch(src, 0);
  for (int32_t y = y0; y < y1; ++y) {
    detail::mvec_shrink2_row(dst_row(dst, y), src_row(src, 2 * int64_t(y)), sp, dst->width,
                             kProfile.mvec_shrink2_neon);
  }
}

int32_t shrink2_worker(void* data) {
  const auto* t = static_cast<const Shrink2Task*>(data);
  shrink2_rows(t->dst, t->src, t->y0, t->y1);
  return 0;
}

// Focal length in pixels from a diagonal field of view in degrees: half the diagonal over the
// tangent of half the angle. 4000 x 3000 at 90 degrees gives 2500. The angle must lie between 0
// and 180, both excluded.
double focal_length(int32_t w, int32_t h, double fov) {
  const double dw = w, dh = h;
  return 0.5 * RawDouble_sqrt(dw * dw + dh * dh) / RawDouble_tan(fov * kPi / 180.0 * 0.5);
}

// f * K * R * K^-1 into the nine entries of m.
void rotation_homography(Mvec8Real* m, const double* r, double f, double cx, double cy) {
  // The factor f removes the divisions of K^-1; the overall scale of a homography does not change
  // where points land. d[8] must be set before d[2] and d[5], which reuse it. An identity r gives
  // f on the diagonal and zeros elsewhere.
  double* d = m->m;
  d[6] = r[6];
  d[7] = r[7];
  d[8] = f * r[8] - cx * r[6] - cy * r[7];
  d[0] = f * r[0] + cx * r[6];
  d[1] = f * r[1] + cx * r[7];
  d[2] = cx * d[8] + f * (f * r[2] - cx * r[0] - cy * r[1]);
  d[3] = f * r[3] + cy * r[6];
  d[4] = f * r[4] + cy * r[7];
  d[5] = cy * d[8] + f * (f * r[5] - cx * r[3] - cy * r[4]);
}

// Byte-safe sample of the last plane-luma row reads: false when a read would leave the source.
bool inside(int64_t max_x, int64_t max_y, const Image* src) {
  return max_x < src->width && max_y < src->height;
}

}  // namespace

namespace detail {

void softgyro_luma_stats(const Image* im, int32_t* mean, int32_t* dev) {
  const int32_t w = im->width, h = im->height;
  int64_t m = 0, sq = 0;
  if (w > 0 && h > 0 && im->dat0 != nullptr) {
    const int64_t n = int64_t(w) * h;
    // From 32768 pixels on, for example 256 x 128, rows are averaged first and then their means.
    // Both divisions round down, so the mean can fall almost 2 below the exact one.
    if (n >= 32768) {
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* r = src_row(im, y);
        int64_t s = 0, s2 = 0;
        for (int32_t x = 0; x < w; ++x) s += r[x], s2 += int64_t(r[x]) * r[x];
        m += s / w;
        sq += s2 / w;
      }
      m /= h;
      sq /= h;
    } else {
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* r = src_row(im, y);
        for (int32_t x = 0; x < w; ++x) m += r[x], sq += int64_t(r[x]) * r[x];
      }
      m /= n;
      sq /= n;
    }
  }
  const int64_t var = sq - m * m;
  int32_t d = isqrt(int32_t(var < 0 ? 0 : var > INT32_MAX ? INT32_MAX : var));
  *mean = int32_t(m);
  *dev = d < 1 ? 1 : d;
}

// Maps mean to 128 and two deviations either way to the ends of the byte range. With mean 100 and
// dev 16 the gain is 1024: 116 gives 64 + 128 = 192, 132 reaches 128 and is clipped to 255, and 68
// gives 0.
void softgyro_contrast_table(int32_t* table, int32_t mean, int32_t dev) {
  const int64_t gain = 32768 / (2 * int64_t(dev < 1 ? 1 : dev));
  for (int32_t i = 0; i < 256; ++i) {
    const int64_t t = (gain * 128 * (int64_t(i) - mean)) >> 15;
    table[i] = t < -128 ? 0 : t > 127 ? 255 : int32_t(t + 128);
  }
}

}  // namespace detail

// Finds the largest whole factor whose reduced image still has target pixels. For 1920 x 1080 and
// a target of 100000, factor 4 leaves 480 * 270 = 129600 and factor 5 only 82944, so ratio becomes
// 4.
ErrorCode SoftGyroUtil_calcShrinkRatio(int32_t* ratio, int32_t target, int32_t w, int32_t h) {
  if (ratio == nullptr) return VNR_ERROR_PARAM;
  // Every factor qualifies for a target of 0, so that search would not end: refused like a negative one.
  if (target <= 0) {
    *ratio = 1;
    return VNR_ERROR_PARAM;
  }
  if (int64_t(target) > int64_t(w / 2) * (h / 2)) {
    *ratio = 1;
    return VNR_OK;
  }
  int32_t k = 3;
  while (int64_t(w / k) * (h / k) >= target) ++k;
  *ratio = k - 1;
  return VNR_OK;
}

// Counts halvings until a level has fewer than minPixels. 640 x 480 with 5000 runs through 307200,
// 76800, 19200 and 4800, so num is 3.
ErrorCode SoftGyroUtil_calcResoNum(int32_t* num, int32_t minPixels, int32_t w, int32_t h) {
  if (num == nullptr) return VNR_ERROR_PARAM;
  for (int32_t n = 0; n < 100; ++n) {
    // Shifting an int32 by 32 or more is undefined, so the value a long shift settles at, 0 or -1,
    // is used.
    const int64_t a = n >= 32 ? (w < 0 ? -1 : 0) : (w >> n);
    const int64_t b = n >= 32 ? (h < 0 ? -1 : 0) : (h >> n);
    if (a * b < minPixels) {
      *num = n;
      return VNR_OK;
    }
  }
  return VNR_ERROR_PARAM;
}

// Checks no bounds itself: the area of 4 times the dst size at left, top must lie inside src, as
// SoftGyroUtil_shrinkImage verifies before calling.
ErrorCode SoftGyroUtil_shrinkImageParallel(Image* dst, const Image* src, int32_t left, int32_t top,
                                           ParallelExecutor* executor) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  return run_strips(executor, shrink_worker<4>, StripTask{dst, src, left, top, 0, 0}, dst->height);
}

// Fills dst, whose size must already be set, with luma from src. ratio is Q15: one with fraction
// bits picks single samples, a whole one goes to Image_toYUint8Shrink or to the averaging code
// further down.
ErrorCode SoftGyroUtil_shrinkImage(Image* dst, const Image* src, const int32_t* rect, int32_t ratio,
                                   ParallelExecutor* executor) {
  if (dst == nullptr || src == nullptr || rect == nullptr || ratio < 1) return VNR_ERROR_PARAM;
  const int32_t left = rect[0], top = rect[1];
  if (left < 0 || top < 0) return VNR_ERROR_PARAM;
  const int32_t f = src->format;
  const int32_t dw = dst->width, dh = dst->height;
  const bool y_plane = is_y_plane(f);

  if ((ratio & 0x7FFF) != 0) {
    if (dw <= 0 || dh <= 0) return VNR_OK;
    if (dst->dat0 == nullptr) return VNR_ERROR_MALLOC;
    // Sample positions grow with x and y, so checking the last one covers all. For ratio 81920,
    // which is 2.5, column 3 reads offset 245760 >> 15 = 7.
    const int64_t max_sy = top + ((int64_t(dh - 1) * ratio) >> 15);
    const int64_t max_sx = left + ((int64_t(dw - 1) * ratio) >> 15);
    if (y_plane || f == IMAGE_FORMAT_YUV444_YUV) {
      if (!inside(max_sx, max_sy, src) || src->dat0 == nullptr) return VNR_ERROR_PARAM;
      const int64_t bytes = f == IMAGE_FORMAT_YUV444_YUV ? 3 : 1;
      for (int32_t y = 0; y < dh; ++y) {
        const uint8_t* s = src_row(src, top + ((int64_t(y) * ratio) >> 15));
        uint8_t* d = dst_row(dst, y);
        for (int32_t x = 0; x < dw; ++x) d[x] = s[bytes * (left + ((int64_t(x) * ratio) >> 15))];
      }
      return VNR_OK;
    }
    if (f >= IMAGE_FORMAT_YUV422_YUYV && f <= IMAGE_FORMAT_YUV422_UVYY) {
      int32_t i0 = 0, i1 = 0, iu = 0, iv = 0;
      if (ImageYuv422Interleaved_getYuvIndex(&i0, &i1, &iu, &iv, f) != VNR_OK) return VNR_ERROR_UNSUPPORTED;
      // A macropixel is 4 bytes for 2 pixels, hence shifts by 16 instead of 15, and an odd left is
      // rounded down. At ratio 81920, x = 4 picks macropixel 5 past first_m.
      const int64_t first_m = left >> 1;
      const int64_t max_m = first_m + ((int64_t(dw - 1) * ratio) >> 16);
      if (2 * max_m + 1 >= src->width || max_sy >= src->height || src->dat0 == nullptr)
        return VNR_ERROR_PARAM;
      for (int32_t y = 0; y < dh; ++y) {
        const uint8_t* s = src_row(src, top + ((int64_t(y) * ratio) >> 15)) + 4 * first_m;
        uint8_t* d = dst_row(dst, y);
        int32_t x = 0;
        // Pairs take both lumas of one macropixel. The last 3 or 4 columns take the first luma
        // only: dw = 10 leaves columns 6 to 9 to the second loop.
        for (; dw - x > 4; x += 2) {
          const uint8_t* mp = s + 4 * ((int64_t(x) * ratio) >> 16);
          d[x] = mp[i0];
          d[x + 1] = mp[i1];
        }
        for (; x < dw; ++x) d[x] = s[4 * ((int64_t(x) * ratio) >> 16) + i0];
      }
      return VNR_OK;
    }
    return VNR_ERROR_UNSUPPORTED;
  }

  const int32_t k = ratio >> 15;
  // Only this path reads rect[2] and rect[3], as right and bottom edges; the strips below take
  // their extent from the dst size.
  if (executor == nullptr || !y_plane || k == 1) {
    if (rect[2] > src->width || rect[3] > src->height) return VNR_ERROR_PARAM;
    const Rect r{rect[0], rect[1], rect[2], rect[3]};
    return Image_toYUint8Shrink(dst, src, &r, k);
  }
  if (dw <= 0 || dh <= 0) return VNR_OK;
  if (dst->dat0 == nullptr) return VNR_ERROR_MALLOC;
  if (!inside(left + int64_t(k) * dw - 1, top + int64_t(k) * dh - 1, src) || src->dat0 == nullptr) {
    return VNR_ERROR_PARAM;
  }
  const StripTask t{dst, src, left, top, 0, 0};
  if (k == 2) return run_strips(executor, shrink_worker<2>, t, dh);
  if (k == 3) return run_strips(executor, shrink_worker<3>, t, dh);
  if (k == 4) return SoftGyroUtil_shrinkImageParallel(dst, src, left, top, executor);
  const int64_t k2 = int64_t(k) * k;
  // Division by k * k becomes a multiply with a 22-bit reciprocal that is rounded down. For k = 5
  // it is 167772, so a white cell with sum 6375 comes out as 254.
  const uint32_t recip = uint32_t(4194304 / k2);
  for (int32_t y = 0; y < dh; ++y) {
    uint8_t* d = dst_row(dst, y);
    for (int32_t x = 0; x < dw; ++x) {
      uint32_t s = 0;
      for (int32_t r = 0; r < k; ++r) {
        const uint8_t* p = src_row(src, top + int64_t(k) * y + r) + left + int64_t(k) * x;
        for (int32_t c = 0; c < k; ++c) s += p[c];
      }
      d[x] = uint8_t((uint64_t(s) * recip) >> 22);
    }
  }
  return VNR_OK;
}

ErrorCode SoftGyroUtil_normalizeImage(Image* dst, const Image* src, int32_t* mean, int32_t* dev,
                                      int32_t minDev, ParallelExecutor*) {
  if (dst == nullptr || src == nullptr || src->format != IMAGE_FORMAT_UINT8) return VNR_ERROR_PARAM;
  if (dst != src) {
    const ErrorCode st = Image_init(dst, src->width, src->height, nullptr, IMAGE_FORMAT_UINT8);
    if (st != VNR_OK) return st;
  }
  auto* table = static_cast<int32_t*>(env_alloc(src->env, 256 * 4));
  if (table == nullptr) return VNR_ERROR_MALLOC;
  int32_t m = 0, d = 1;
  detail::softgyro_luma_stats(src, &m, &d);
  // The floor limits how far a flat image is stretched: 16 caps the gain at 1024, or 4 output
  // steps per input step. The caller gets the floored value back.
  if (d < minDev) d = minDev;
  detail::softgyro_contrast_table(table, m, d);
  if (src->dat0 != nullptr && dst->dat0 != nullptr) {
    for (int32_t y = 0; y < src->height; ++y) {
      const uint8_t* s = src_row(src, y);
      uint8_t* o = dst_row(dst, y);
      for (int32_t x = 0; x < src->width; ++x) o[x] = uint8_t(table[s[x]]);
    }
  }
  env_release(src->env, table);
  if (mean != nullptr) *mean = m;
  if (dev != nullptr) *dev = d;
  return VNR_OK;
}

ErrorCode SoftGyroUtil_shrink2ForMvecDetect(Image* dst, const Image* src, ParallelExecutor* executor) {
  if (dst == nullptr || src == nullptr || dst == src || src->format != IMAGE_FORMAT_UINT8)
    return VNR_ERROR_PARAM;
  // Read before Image_init replaces it: the split further down goes by the height dst had on
  // entry. Both ways run shrink2_rows, so only the threading differs.
  const int32_t before = dst->height;
  // One less than half the size, so source pixels remain past the last pair: 100 gives 49, whose
  // last output starts at 96. Sizes below 4 give an empty level, which still returns VNR_OK.
  const int32_t w = src->width >= 2 ? (src->width - 2) >> 1 : 0;
  const int32_t h = src->height >= 2 ? (src->height - 2) >> 1 : 0;
  const ErrorCode st = Image_init(dst, w, h, nullptr, IMAGE_FORMAT_UINT8);
  if (st != VNR_OK) return st;
  if (w == 0 || h == 0) return VNR_OK;
  if (dst->dat0 == nullptr || src->dat0 == nullptr) return VNR_ERROR_PARAM;
  if (executor != nullptr && before >= 31) {
    ErrorCode s = VNR_OK;
    for (int32_t i = 0; i < 4; ++i) {
      Shrink2Task t{dst, src, int32_t(int64_t(i) * h / 4), int32_t(int64_t(i + 1) * h / 4)};
      s |= ParallelExecutor_fork(executor, shrink2_worker, &t, int32_t(sizeof(t)));
    }
    return s | ParallelExecutor_join(executor);
  }
  shrink2_rows(dst, src, 0, h);
  return VNR_OK;
}

// ---- The pyramid step

namespace {

// Gaussian taps e^(-k^2 * c) for k = -r..r, normalised to a sum of 1 with the remainder at the centre.
void gaussian_taps(double* g, int32_t r, double c) {
  double sum = 0.0;
  for (int32_t k = -r; k <= r; ++k) {
    g[k + r] = RawDouble_exp(-double(k) * double(k) * c);
    sum += g[k + r];
  }
  double total = 0.0;
  for (int32_t k = 0; k <= 2 * r; ++k) {
    g[k] /= sum;
    total += g[k];
  }
  g[r] += 1.0 - total;
}

int32_t truncate_to_int32(double v) {
  // The comparisons are negated so that NaN fails the first one and gives INT32_MIN instead of
  // reaching the cast, where it would be undefined.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return int32_t(v);
}

}  // namespace

namespace detail {

// Rebuilds top as int32 from the finer level with a 9 x 9 Gaussian around each sample position,
// repeating border pixels past the edges. The old size is read first because Image_init then sets
// top up anew.
ErrorCode softgyro_band_pass_smooth(Environment* heap, Image* top, const Image* fine) {
  const int32_t w = top->width, h = top->height;
  if (w <= 0 || h <= 0) return VNR_OK;
  if (fine->width <= 0 || fine->height <= 0 || fine->dat0 == nullptr || fine->format != IMAGE_FORMAT_UINT8) {
    return VNR_ERROR_PARAM;
  }
  const int32_t r = fine->width / w;
  const ErrorCode st = Image_init(top, w, h, nullptr, IMAGE_FORMAT_INT32);
  if (st != VNR_OK || top->dat0 == nullptr) return st | VNR_ERROR_MALLOC;
  double* g9 = static_cast<double*>(env_alloc(heap, 9 * int32_t(sizeof(double))));
  if (g9 == nullptr) return VNR_ERROR_MALLOC;
  gaussian_taps(g9, 4, 0.125);
  const int32_t fp = image_pitch(fine, 0), tp = image_pitch(top, 0);
  for (int32_t y = 0; y < h; ++y) {
    auto* out = reinterpret_cast<int32_t*>(top->dat0 + int64_t(y) * tp);
    for (int32_t x = 0; x < w; ++x) {
      double acc = 0.0;
      for (int32_t dy = -4; dy <= 4; ++dy) {
        int64_t sy = int64_t(y) * r + dy;
        sy = sy < 0 ? 0 : sy >= fine->height ? fine->height - 1 : sy;
        const uint8_t* row = fine->dat0 + sy * fp;
        for (int32_t dx = -4; dx <= 4; ++dx) {
          int64_t sx = int64_t(x) * r + dx;
          sx = sx < 0 ? 0 : sx >= fine->width ? fine->width - 1 : sx;
          acc += (double(row[sx]) * g9[dx + 4]) * g9[dy + 4];
        }
      }
      // The factor 81 keeps fraction detail in the integer: a flat area of 100 becomes 8100.
      // Adding 0.5 rounds to nearest because acc is never negative.
      out[x] = truncate_to_int32((acc * 9.0) * 9.0 + 0.5);
    }
  }
  env_release(heap, g9);
  return VNR_OK;
}

}  // namespace detail

namespace {

// The coarsest level as a signed 32-bit band-pass image of the level above it: the smoothed level less
// its local weighted mean.
ErrorCode band_pass(SoftGyro* gyro, Image* levels, int32_t L) {
  if (L < 2) return VNR_ERROR_PARAM;
  Image* top = &levels[L - 1];
  const int32_t w = top->width, h = top->height;
  ErrorCode st = detail::softgyro_band_pass_smooth(gyro->heap, top, &levels[L - 2]);
  if (st != VNR_OK || w <= 0 || h <= 0) return st;
  double* g7 = static_cast<double*>(env_alloc(gyro->heap, 7 * int32_t(sizeof(double))));
  if (g7 == nullptr) return VNR_ERROR_MALLOC;
  gaussian_taps(g7, 3, 1.0 / 4.5);
  Image copy;
  construct_Image(&copy, gyro->heap);
  const int32_t tp = image_pitch(top, 0);
  // The loop overwrites top while later pixels still need the old neighbours, so it reads from a
  // copy.
  st = Image_copy(&copy, top);
  if (st == VNR_OK && copy.dat0 != nullptr) {
    const int32_t cp = image_pitch(&copy, 0);
    for (int32_t y = 0; y < h; ++y) {
      auto* out = reinterpret_cast<int32_t*>(top->dat0 + int64_t(y) * tp);
      for (int32_t x = 0; x < w; ++x) {
        double s = 0.0, wsum = 0.0;
        for (int32_t dy = -3; dy <= 3; ++dy) {
          const int32_t yy = y + dy;
          // Neighbours outside the image are left out, and dividing by the weight actually used
          // makes up for them. wsum cannot be 0, since the centre always counts. A flat area of
          // 8100 gives 0.
          if (yy < 0 || yy >= h) continue;
          const auto* crow = reinterpret_cast<const int32_t*>(copy.dat0 + int64_t(yy) * cp);
          for (int32_t dx = -3; dx <= 3; ++dx) {
            const int32_t xx = x + dx;
            if (xx < 0 || xx >= w) continue;
            const double wt = g7[dy + 3] * g7[dx + 3];
            s += wt * crow[xx];
            wsum += wt;
          }
        }
        out[x] = int32_t(int64_t(out[x]) - truncate_to_int32(s / wsum));
      }
    }
  } else {
    st |= VNR_ERROR_MALLOC;
  }
  Image_init(&copy, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  env_release(gyro->heap, g7);
  return st;
}

}  // namespace

// P[0] must already hold the base level; each further level is derived from the one before.
// Without lutFlag, normalising changes P[0] first and so reaches all levels. With lutFlag, the
// reductions work on untreated pixels and the table is left in gyro.
ErrorCode SoftGyro_createMultiResoImages(SoftGyro* gyro, Image* P, int32_t L) {
  if (gyro == nullptr || P == nullptr || L < 1) return VNR_ERROR_PARAM;
  ErrorCode st = VNR_OK;
  if (gyro->lutFlag == 0) {
    if (gyro->normalizeFlag != 0)
      st = SoftGyroUtil_normalizeImage(&P[0], &P[0], nullptr, nullptr, 16, gyro->executor);
  } else {
    int32_t m = 0, d = 1;
    detail::softgyro_luma_stats(&P[0], &m, &d);
    gyro->lutMean = m;
    gyro->lutStd = d;
    detail::softgyro_contrast_table(gyro->lut, m, d);
  }
  for (int32_t l = 1; l < L; ++l) st |= SoftGyroUtil_shrink2ForMvecDetect(&P[l], &P[l - 1], gyro->executor);
  Image* top = &P[L - 1];
  if (gyro->lutFlag != 0 && top->format == IMAGE_FORMAT_UINT8 && top->dat0 != nullptr) {
    for (int32_t y = 0; y < top->height; ++y) {
      uint8_t* r = dst_row(top, y);
      for (int32_t x = 0; x < top->width; ++x) r[x] = uint8_t(gyro->lut[r[x]]);
    }
  }
  // The band pass turns top into int32, so ImageUint8_calcLocalY is an alternative to it and does
  // not follow it.
  if (gyro->bandPassFlag != 0) {
    st |= band_pass(gyro, P, L);
  } else if (gyro->coarseMode != 0) {
    st |= ImageUint8_calcLocalY(top, top);
  }
  return st;
}

// ---- Motion conversions

ErrorCode SoftGyroUtil_calcRotationMatrix(double* out, double a, double b, double c) {
  // Builds Rz(c) * Rx(b) * Ry(a) in radians: a point turns about y first, then x, then z.
  // SoftGyroUtil_scaleMvec solves its angles in that same order.
  double ry[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, rx[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1},
         rz[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double ca = RawDouble_cos(a), sa = RawDouble_sin(a);
  const double cb = RawDouble_cos(b), sb = RawDouble_sin(b);
  const double cc = RawDouble_cos(c), sc = RawDouble_sin(c);
  ry[0] = ca, ry[2] = sa, ry[6] = -sa, ry[8] = ca;
  rx[4] = cb, rx[5] = -sb, rx[7] = sb, rx[8] = cb;
  rz[0] = cc, rz[1] = -sc, rz[3] = sc, rz[4] = cc;
  double temp[9];
  SoftGyroUtil_multMat3(temp, rx, ry);
  return SoftGyroUtil_multMat3(out, rz, temp);
}

// Row-major product l * r. out is written while l and r are still being read, so it must be
// neither of them.
ErrorCode SoftGyroUtil_multMat3(double* out, const double* l, const double* r) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      s += l[3 * i + 0] * r[0 + j];
      s += l[3 * i + 1] * r[3 + j];
      s += l[3 * i + 2] * r[6 + j];
      out[3 * i + j] = s;
    }
  }
  return VNR_OK;
}

ErrorCode SoftGyroUtil_scaleMvec(Mvec8Real* dst, const Mvec8Real* src, int32_t w1, int32_t h1, int32_t l1,
                                 int32_t w2, int32_t h2, int32_t l2, double fov, int32_t kind) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const Mvec8Real s = *src;
  *dst = s;
  if (kind == 4) {
    // Kind 4 replaces the motion by a pure rotation for the second image size, found from where
    // the inverse motion sends the centre and the point one pixel to its right. l1 and l2 play no
    // part.
    const double f = focal_length(w2, h2, fov), cx = 0.5 * w2, cy = 0.5 * h2;
    Mvec8Real inv;
    ErrorCode st = Mvec8Real_inv(&inv, &s);
    const double c1x = double(w1 / 2), c1y = double(h1 / 2);
    double px = 0, py = 0, qx = 0, qy = 0;
    st |= Mvec8Real_trans2DReal(&inv, &px, &py, c1x, c1y);
    st |= Mvec8Real_trans2DReal(&inv, &qx, &qy, c1x + 1.0, c1y);
    const double ppx = w1 != 0 ? double(w2) * (px - c1x) / double(w1) : 0.0;
    const double ppy = h1 != 0 ? double(h2) * (py - c1y) / double(h1) : 0.0;
    const double qpx = w1 != 0 ? double(w2) * (qx - c1x) / double(w1) : 0.0;
    const double qpy = h1 != 0 ? double(h2) * (qy - c1y) / double(h1) : 0.0;
    // a and b turn the ray (ppx, ppy, f) onto the optical axis: a brings its x to 0, and the
    // second argument for b is its depth after that turn. Without displacement both are 0.
    const double a = RawDouble_atan2(-ppx, f);
    const double b = RawDouble_atan2(ppy, RawDouble_cos(a) * f - RawDouble_sin(a) * ppx);
    double r1[9];
    SoftGyroUtil_calcRotationMatrix(r1, a, b, 0.0);
    // The second point, turned the same way, shows the remaining roll; c brings its y component u1
    // to 0.
    const double u0 = r1[0] * qpx + r1[1] * qpy + r1[2] * f;
    const double u1 = r1[3] * qpx + r1[4] * qpy + r1[5] * f;
    const double c = RawDouble_atan2(-u1, u0);
    double r[9];
    SoftGyroUtil_calcRotationMatrix(r, a, b, c);
    rotation_homography(dst, r, f, cx, cy);
    return st;
  }
  double* m = dst->m;
  if (l1 < 0 || l2 < 0) {
    // A negative level selects scaling by the width ratio. From 640 to 320, t = 0.5 turns a shift
    // of 10 into 5. The perspective terms m[6] and m[7] go the other way because they multiply
    // pixel coordinates.
    const double t = w1 != 0 ? double(w2) / double(w1) : 1.0;
    m[2] *= t;
    m[5] *= t;
    m[6] /= t;
    m[7] /= t;
    return VNR_OK;
  }
  const int32_t diff = l1 <= l2 ? l2 - l1 : l1 - l2;
  if (diff >= 32) return VNR_ERROR_PARAM;
  const double p = double(uint32_t(1) << diff);
  // Each level step halves the image: from level 0 to 2, p is 4 and a shift of 8 pixels becomes 2.
  if (l1 <= l2) {
    m[2] /= p;
    m[5] /= p;
    m[6] *= p;
    m[7] *= p;
  } else {
    m[2] *= p;
    m[5] *= p;
    m[6] /= p;
    m[7] /= p;
  }
  return VNR_OK;
}

ErrorCode SoftGyroUtil_similarTransform(Mvec8Real* dst, const Mvec8Real* src, const int32_t* offset, double s,
                                        int32_t direction) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const double ox = offset != nullptr ? offset[0] : 0, oy = offset != nullptr ? offset[1] : 0;
  Mvec8Real T, S, tmp;
  ErrorCode st = Mvec8Real_setIdentity(&T) | Mvec8Real_setIdentity(&S);
  // T maps x to s * x + ox and S is its inverse: with s = 4 and ox = 8, 10 goes to 48 and back to
  // 10. Enclosing the motion between them moves it to the other pixel grid; direction swaps the
  // two, so one direction undoes the other. s must not be 0.
  T.m[0] = s, T.m[2] = ox, T.m[4] = s, T.m[5] = oy;
  S.m[0] = 1.0 / s, S.m[2] = (-ox) / s, S.m[4] = 1.0 / s, S.m[5] = (-oy) / s;
  const Mvec8Real m = *src;
  if (direction == 0) {
    st |= Mvec8Real_mult(&tmp, &m, &S);
    st |= Mvec8Real_mult(dst, &T, &tmp);
  } else {
    st |= Mvec8Real_mult(&tmp, &m, &T);
    st |= Mvec8Real_mult(dst, &S, &tmp);
  }
  Mvec8Real_normalize(dst, dst);
  return st;
}

ErrorCode SoftGyroUtil_shift8R(Mvec8Real* dst, const Mvec8Real* src, double dx, double dy, int32_t w,
                               int32_t h, double fov) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const double f = focal_length(w, h, fov), cx = 0.5 * w, cy = 0.5 * h;
  double a = 0, b = 0, c = 0;
  const ErrorCode st = Mvec8Real_estimateRotationAngle(&a, &b, &c, src, w, h, fov);
  // The shift is added as small angles: 25 pixels at f = 2500 are 0.01 rad. dy is subtracted
  // because a positive b moves points towards smaller y. Whatever in src is not rotation is absent
  // from the rebuilt matrix.
  a += dx / f;
  b -= dy / f;
  double r[9];
  SoftGyroUtil_calcRotationMatrix(r, a, b, c);
  rotation_homography(dst, r, f, cx, cy);
  dst->yaw = dst->pitch = dst->roll = 0.0;
  return st;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
