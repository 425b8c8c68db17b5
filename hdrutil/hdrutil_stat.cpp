// Sampled luma statistics and pre-blend histograms.
#include "hdrutil/hdrutil_stat.h"

#include "hdrutil/vdcseq.h"
#include "runtime/numconv.h"

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

namespace {

// The Halton pair of sequences: base 3 along the longer side (x when width >= height).
struct Halton {
  VdcSeq sx, sy;
  // Kept in 64 bits so that the products with a draw below cannot overflow. A draw u in 0..range -
  // 1 maps to w * u / range, which stays below w: with w = 1920 and u at half the range, x is 960.
  uint64_t w, h;
  Halton(int32_t width, int32_t height, bool x_base3) : w(uint64_t(width)), h(uint64_t(height)) {
    VdcSeq_init(&sx, x_base3 ? 3 : 2, 65536);
    VdcSeq_init(&sy, x_base3 ? 2 : 3, 65536);
  }
  // x is drawn before y.
  void next(int32_t* x, int32_t* y) {
    const uint64_t u = VdcSeq_nextUint32(&sx);
    *x = int32_t(w * u / sx.range);
    const uint64_t v = VdcSeq_nextUint32(&sy);
    *y = int32_t(h * v / sy.range);
  }
};

// Gives the rounded mean and the sample standard deviation from n values, their sum s and their
// sum of squares q. For 10 and 20, s = 30 and q = 500: the mean is (30 + 1) / 2 = 15, the variance
// (2 * 500 - 900 + 1) / 2 = 50 and the deviation 7.
void finish(int32_t* avg, int32_t* stdev, uint64_t s, uint64_t q, int32_t n) {
  const uint64_t un = uint64_t(n);
  *avg = int32_t((s + (un >> 1)) / un);
  // The n - 1 form of the variance needs n >= 2; with n = 1 this divisor is zero.
  // HDRUtil_getAvgStdevY turns smaller counts away before any sampling.
  const uint64_t d = un * (un - 1);
  // n * q is never below s * s, so the difference cannot go negative. The largest variance, from
  // samples 0 and 255 with n = 2, is 32513 after rounding and fits the int32_t cast.
  const uint64_t v = (un * q - s * s + (d >> 1)) / d;
  *stdev = isqrt(int32_t(v));
}

}  // namespace

ErrorCode HDRUtil_getAvgStdevY_yuv(int32_t* avg, int32_t* stdev, const Image* image, int32_t step,
                                   int32_t offset, int32_t n) {
  Halton halton(image->width, image->height, image->width >= image->height);
  uint64_t s = 0, q = 0;
  for (int32_t k = 0; k < n; ++k) {
    int32_t x, y;
    halton.next(&x, &y);
    // step and offset place luma inside the row: pixel 3 is byte 3 in a luma plane, byte 6 in YUYV
    // and byte 7 in UYVY. The row product is taken in 64 bits so that large images do not overflow
    // it.
    const uint32_t v = image->dat0[int64_t(y) * image->pitch0 + int64_t(x) * step + offset];
    s += v;
    q += v * v;
  }
  finish(avg, stdev, s, q, n);
  return VNR_OK;
}

ErrorCode HDRUtil_getAvgStdevY_bayer(int32_t* avg, int32_t* stdev, const Image* image, int32_t greenOddSum,
                                     int32_t n) {
  const int32_t w = image->width;
  Halton halton(w, image->height, w >= image->height);
  uint64_t s = 0, q = 0;
  for (int32_t k = 0; k < n; ++k) {
    int32_t x, y;
    halton.next(&x, &y);
    // greenOddSum is 1 when green lies where x + y is odd, 0 where it is even. A draw on red or
    // blue is moved to a neighbour rather than dropped, so the number of samples stays n.
    if (((x + y) & 1) != (greenOddSum & 1)) {
      // The green neighbour in the same row: right on even rows of the odd-sum mosaics and on odd rows of
      // the even-sum ones; past the last column (odd widths) the left neighbour stands in.
      const bool right = ((y & 1) == 0) == (greenOddSum != 0);
      // An off-green draw moves right from an even column and left from an odd one, which keeps it
      // in its own 2x2 tile. With RGGB, (2, 0) becomes (3, 0) and (1, 1) becomes (0, 1); in a row
      // five wide, (4, 0) has no right neighbour and becomes (3, 0).
      x = right ? (x + 1 < w ? x + 1 : x - 1) : (x > 0 ? x - 1 : x + 1);
      if (x < 0 || x >= w) x = 0;  // a one-pixel row has no neighbour
    }
    const uint32_t v = image->dat0[int64_t(y) * image->pitch0 + x];
    s += v;
    q += v * v;
  }
  finish(avg, stdev, s, q, n);
  return VNR_OK;
}

ErrorCode HDRUtil_getAvgStdevY(int32_t* avg, int32_t* stdev, const Image* image, int32_t n) {
  if (avg == nullptr || stdev == nullptr || image == nullptr || n < 2) return VNR_ERROR_PARAM;
  if (image->width < 1 || image->height < 1 || image->format == IMAGE_FORMAT_NONE) return VNR_ERROR_PARAM;
  // green doubles as a flag: -1 means the format is not a mosaic, 0 or 1 is the parity passed on
  // as greenOddSum.
  int32_t step = 1, offset = 0, green = -1;
  switch (image->format) {
    case IMAGE_FORMAT_YUV422_YUYV:
    case IMAGE_FORMAT_YUV422_YVYU:
      step = 2;
      break;
    case IMAGE_FORMAT_YUV422_VYUY:
    case IMAGE_FORMAT_YUV422_UYVY:
      step = 2;
      offset = 1;
      break;
    case IMAGE_FORMAT_YUV422_SEMIPLANAR:
    case IMAGE_FORMAT_YUV420_PLANAR:
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU422_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
    case IMAGE_FORMAT_UINT8:
      break;
    case IMAGE_FORMAT_BAYER8_RGGB:
    case IMAGE_FORMAT_BAYER8_BGGR:
      green = 1;
      break;
    case IMAGE_FORMAT_BAYER8_GRBG:
    case IMAGE_FORMAT_BAYER8_GBRG:
      green = 0;
      break;
    default:
      *avg = -1;
      *stdev = -1;
      return VNR_ERROR_UNSUPPORTED;
  }
  // Checked after the format, so an unsupported format is reported as such even when the image has
  // no pixel data.
  if (image->dat0 == nullptr) return VNR_ERROR_PARAM;
  if (green >= 0) return HDRUtil_getAvgStdevY_bayer(avg, stdev, image, green, n);
  return HDRUtil_getAvgStdevY_yuv(avg, stdev, image, step, offset, n);
}

int32_t HDRUtil_getAvgStdevY_task(void* data) {
  const HDRUtilAvgStdevTask* t = static_cast<const HDRUtilAvgStdevTask*>(data);
  return int32_t(HDRUtil_getAvgStdevY(t->avg, t->stdev, t->image, t->n));
}

ErrorCode HDRUtil_getAvgStdevYs(ParallelExecutor* executor, int32_t* avgs, int32_t* stdevs,
                                const Image* const* images, int32_t count, int32_t n) {
  if (avgs == nullptr || stdevs == nullptr || images == nullptr || count < 0 || n < 2) return VNR_ERROR_PARAM;
  if (executor == nullptr || ParallelExecutor_getNumberOfWorkers(executor) < 1) {
    for (int32_t i = 0; i < count; ++i) {
      const ErrorCode status = HDRUtil_getAvgStdevY(&avgs[i], &stdevs[i], images[i], n);
      if (status != VNR_OK) return status;
    }
    return VNR_OK;
  }
  for (int32_t i = 0; i < count; ++i) {
    // task ceases to exist at the end of the iteration, before the join, so nothing may use its
    // address after the fork call; its size goes along with the pointer. Each job has its own
    // elements of avgs and stdevs to write.
    HDRUtilAvgStdevTask task{&avgs[i], &stdevs[i], images[i], n};
    const ErrorCode status =
        ParallelExecutor_fork(executor, HDRUtil_getAvgStdevY_task, &task, int32_t(sizeof(task)));
    if (status != VNR_OK) {
      // Jobs already started write into the caller's arrays, so they are joined before returning.
      // The caller gets the fork's error, not the join's result.
      ParallelExecutor_join(executor);
      return status;
    }
  }
  return ParallelExecutor_join(executor);
}

namespace {

// Blends a and b with weight m out of 255. m = 0 gives exactly a and m = 255 exactly b, but the
// large added term pushes small fractions up: a = 0, b = 10, m = 1 gives (2570 + 65407) >> 16 = 1.
// The result is at most 255, which keeps every histogram index inside its own 256 bins.
inline uint32_t bin(uint32_t a, uint32_t b, uint32_t m) {
  const uint32_t v = b * m + (255u - m) * a;
  return (v * 257u + 65407u) >> 16;
}

struct At {
  const Image* first;
  const Image* second;
  const Image* mask;
  uint32_t sample(int plane, int32_t x, int32_t y, uint32_t m) const {
    const uint8_t* p1 = plane == 0 ? first->dat0 : plane == 1 ? first->dat1 : first->dat2;
    const uint8_t* p2 = plane == 0 ? second->dat0 : plane == 1 ? second->dat1 : second->dat2;
    const int32_t q1 = plane == 0 ? first->pitch0 : plane == 1 ? first->pitch1 : first->pitch2;
    const int32_t q2 = plane == 0 ? second->pitch0 : plane == 1 ? second->pitch1 : second->pitch2;
    return bin(p1[int64_t(y) * q1 + x], p2[int64_t(y) * q2 + x], m);
  }
  uint32_t weight(int32_t x, int32_t y) const { return mask->dat0[int64_t(y) * mask->pitch0 + x]; }
};

// Word 0 of stat holds the count, so Y values land in words 1..256, U in 257..512 and V in
// 513..768.
constexpr int kY = 1, kU = 257, kV = 513;

// Packed 4:2:2: luma bytes l0, l0 + 2, chroma bytes u, v of the group at byte 2x of rows y and y + 1.
ErrorCode packed(uint32_t* stat, const At& at, int32_t x, int32_t y, int l0, int u, int v) {
  for (int32_t r = y; r < y + 2; ++r) {
    // The mask has one weight per pixel, but a chroma pair serves two pixels; here it takes the
    // left pixel's weight, separately for each row.
    const uint32_t m0 = at.weight(x, r), m1 = at.weight(x + 1, r);
    ++stat[kY + at.sample(0, 2 * x + l0, r, m0)];
    ++stat[kY + at.sample(0, 2 * x + l0 + 2, r, m1)];
    ++stat[kU + at.sample(0, 2 * x + u, r, m0)];
    ++stat[kV + at.sample(0, 2 * x + v, r, m0)];
  }
  return VNR_OK;
}

void luma_block(uint32_t* stat, const At& at, int32_t x, int32_t y) {
  for (int32_t r = y; r < y + 2; ++r)
    for (int32_t c = x; c < x + 2; ++c) ++stat[kY + at.sample(0, c, r, at.weight(c, r))];
}

// Semi-planar: chroma rows y and y + 1 (4:2:2) or y / 2 (4:2:0), U at byte x + u.
ErrorCode semiplanar(uint32_t* stat, const At& at, int32_t x, int32_t y, bool is420, int u) {
  luma_block(stat, at, x, y);
  // The top-left pixel's weight serves all chroma of the block, even both rows of 4:2:2, unlike
  // packed, which reads a weight for each row.
  const uint32_t m = at.weight(x, y);
  const int32_t rows = is420 ? 1 : 2, first_row = is420 ? y / 2 : y;
  for (int32_t r = first_row; r < first_row + rows; ++r) {
    // x is even, so the chroma pair is bytes x and x + 1. u = 0 means U comes first; u = 1 swaps
    // the two.
    ++stat[kU + at.sample(1, x + u, r, m)];
    ++stat[kV + at.sample(1, x + 1 - u, r, m)];
  }
  return VNR_OK;
}

}  // namespace

#define VNR_STAT_KERNEL(name, body)                                                                     \
  ErrorCode name(uint32_t* stat, const Image* first, const Image* second, const Image* mask, int32_t x, \
                 int32_t y) {                                                                           \
    const At at{first, second, mask};                                                                   \
    body;                                                                                               \
  }
// The last three arguments are byte positions in the four-byte group: first luma, U, V. The
// semi-planar kernels pass the 4:2:0 flag and the position of U in its pair instead.
VNR_STAT_KERNEL(HDRUtil_getStatBeforeBlend_Yuyv, return packed(stat, at, x, y, 0, 1, 3))
VNR_STAT_KERNEL(HDRUtil_getStatBeforeBlend_Yvyu, return packed(stat, at, x, y, 0, 3, 1))
VNR_STAT_KERNEL(HDRUtil_getStatBeforeBlend_Vyuy, return packed(stat, at, x, y, 1, 2, 0))
VNR_STAT_KERNEL(HDRUtil_getStatBeforeBlend_Uyvy, return packed(stat, at, x, y, 1, 0, 2))
VNR_STAT_KERNEL(HDRUtil_getStatBeforeBlend_Yuv422Semiplanar, return semiplanar(stat, at, x, y, false, 0))
VNR_STAT_KERNEL(HDRUtil_getStatBeforeBlend_Yvu422Semiplanar, return semiplanar(stat, at, x, y, false, 1))
VNR_STAT_KERNEL(HDRUtil_getStatBeforeBlend_Yuv420Semiplanar, return semiplanar(stat, at, x, y, true, 0))
VNR_STAT_KERNEL(HDRUtil_getStatBeforeBlend_Yvu420Semiplanar, return semiplanar(stat, at, x, y, true, 1))
VNR_STAT_KERNEL(HDRUtil_getStatBeforeBlend_Yuv420Planar, {
  luma_block(stat, at, x, y);
  const uint32_t m = at.weight(x, y);
  ++stat[kU + at.sample(1, x / 2, y / 2, m)];
  ++stat[kV + at.sample(2, x / 2, y / 2, m)];
  return VNR_OK;
})
#undef VNR_STAT_KERNEL

ErrorCode HDRUtil_getStatBeforeBlend(uint32_t* stat, const Image* first, const Image* second,
                                     const Image* mask, int32_t n) {
  if (stat == nullptr || first == nullptr || second == nullptr || mask == nullptr) return VNR_ERROR_PARAM;
  if (second->format != first->format || mask->format != IMAGE_FORMAT_UINT8) return VNR_ERROR_PARAM;
  typedef ErrorCode (*Kernel)(uint32_t*, const Image*, const Image*, const Image*, int32_t, int32_t);
  Kernel kernel = nullptr;
  int planes = 2;
  switch (first->format) {
    case IMAGE_FORMAT_YUV422_YUYV:
      kernel = HDRUtil_getStatBeforeBlend_Yuyv, planes = 1;
      break;
    case IMAGE_FORMAT_YUV422_YVYU:
      kernel = HDRUtil_getStatBeforeBlend_Yvyu, planes = 1;
      break;
    case IMAGE_FORMAT_YUV422_VYUY:
      kernel = HDRUtil_getStatBeforeBlend_Vyuy, planes = 1;
      break;
    case IMAGE_FORMAT_YUV422_UYVY:
      kernel = HDRUtil_getStatBeforeBlend_Uyvy, planes = 1;
      break;
    case IMAGE_FORMAT_YUV422_SEMIPLANAR:
      kernel = HDRUtil_getStatBeforeBlend_Yuv422Semiplanar;
      break;
    case IMAGE_FORMAT_YVU422_SEMIPLANAR:
      kernel = HDRUtil_getStatBeforeBlend_Yvu422Semiplanar;
      break;
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
      kernel = HDRUtil_getStatBeforeBlend_Yuv420Semiplanar;
      break;
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      kernel = HDRUtil_getStatBeforeBlend_Yvu420Semiplanar;
      break;
    case IMAGE_FORMAT_YUV420_PLANAR:
      kernel = HDRUtil_getStatBeforeBlend_Yuv420Planar, planes = 3;
      break;
    default:
      return VNR_ERROR_UNSUPPORTED;
  }
  // Every image read must hold the first image's region, with the planes of its layout; a block needs two
  // columns and two rows.
  const int32_t w = first->width, h = first->height;
  if (w < 2 || h < 2) return VNR_ERROR_PARAM;
  const Image* images[3] = {first, second, mask};
  for (const Image* im : images)
    if (im->width < w || im->height < h || im->dat0 == nullptr) return VNR_ERROR_PARAM;
  if (planes >= 2 && (first->dat1 == nullptr || second->dat1 == nullptr)) return VNR_ERROR_PARAM;
  if (planes == 3 && (first->dat2 == nullptr || second->dat2 == nullptr)) return VNR_ERROR_PARAM;

  // Clearing comes after every check, so a refused call leaves stat as it was. The kernels only
  // increment, so it has to be done before the first of them runs.
  for (int i = 0; i < 1025; ++i) stat[i] = 0;
  stat[0] = n < 0 ? 0u : uint32_t(n);
  // Draws pick blocks on a half-size grid and are doubled to even coordinates, so a chroma group
  // is never split. With w = 7, bx is 0..2 and x at most 4, so the odd last column is not sampled.
  Halton halton(w >> 1, h >> 1, !(h > w));
  for (int32_t k = 0; k < n; ++k) {
    int32_t bx, by;
    halton.next(&bx, &by);
    kernel(stat, first, second, mask, 2 * bx, 2 * by);
  }
  return VNR_OK;
}

#endif

}  // namespace vnr::VNR_INSTANCE
