// Block matching of the motion detector: block means, mean-removed block differences and the exhaustive
// block search with its tie rule.
#include "motion/mvec_detect.h"

#if VNR_HAS_MVEC_DETECT

#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

namespace {

// The reciprocal of a block's pixel count as a multiplier with a 16-bit shift; size 4 rounds.
int32_t per_pixel(int32_t s, int32_t size) {
  switch (size) {
    case 4:
      return (s + 8) >> 4;
    case 5:
      return (2621 * s) >> 16;
    case 7:
      return (1337 * s) >> 16;
    case 15:
      return (291 * s) >> 16;
    default:
      return s;
  }
}

bool supported_size(int32_t size) {
  return size == 4 || size == 5 || size == 7 || size == 15;
}

// Whether the block of side size at (x, y) lies inside the image's pixels.
bool block_inside(const Image* im, int32_t x, int32_t y, int32_t size) {
  const int32_t h = size >> 1;
  return im != nullptr && im->dat0 != nullptr && x - h >= 0 && y - h >= 0 &&
         int64_t(x) - h + size <= im->width && int64_t(y) - h + size <= im->height;
}

const uint8_t* block_origin(const Image* im, int32_t x, int32_t y, int32_t size) {
  const int32_t h = size >> 1;
  return im->dat0 + int64_t(y - h) * image_pitch(im, 0) + (x - h);
}

template <int N>
int32_t block_sum(const uint8_t* p, int32_t pitch) {
  int32_t s = 0;
  for (int j = 0; j < N; ++j, p += pitch) {
    for (int i = 0; i < N; ++i) s += p[i];
  }
  return s;
}

// Sum of |a - b - off| over an N x N block; the 15 x 15 block stops after a row whose running sum
// exceeds bound, returning kMvecNoMatch.
template <int N>
int32_t block_sad(const uint8_t* a, int32_t pa, const uint8_t* b, int32_t pb, int32_t off, int32_t bound) {
  int32_t sum = 0;
  for (int j = 0; j < N; ++j, a += pa, b += pb) {
    for (int i = 0; i < N; ++i) {
      const int32_t d = int32_t(a[i]) - int32_t(b[i]) - off;
      sum += d < 0 ? -d : d;
    }
    if constexpr (N == 15) {
      if (sum > bound) return kMvecNoMatch;
    }
  }
  return sum;
}

}  // namespace

int32_t MvecDetect_calcBlockMean(const Image* image, int32_t x, int32_t y, int32_t size) {
  if (!supported_size(size) || !block_inside(image, x, y, size)) return 0;
  const uint8_t* p = block_origin(image, x, y, size);
  const int32_t pitch = image_pitch(image, 0);
  switch (size) {
    case 4:
      return per_pixel(block_sum<4>(p, pitch), 4);
    case 5:
      return per_pixel(block_sum<5>(p, pitch), 5);
    case 7:
      return per_pixel(block_sum<7>(p, pitch), 7);
    default:
      return per_pixel(block_sum<15>(p, pitch), 15);
  }
}

int32_t MvecDetect_calcBlockSad(const Image* imageA, int32_t ax, int32_t ay, int32_t meanA,
                                const Image* imageB, int32_t bx, int32_t by, int32_t bound, int32_t size) {
  if (!supported_size(size)) return 0;
  if (!block_inside(imageA, ax, ay, size) || !block_inside(imageB, bx, by, size)) return kMvecNoMatch;
  const int32_t meanB = MvecDetect_calcBlockMean(imageB, bx, by, size);
  // The caller's mean is outside input: kept to the byte range so the differences stay small.
  const int32_t ma = meanA < -255 ? -255 : meanA > 510 ? 510 : meanA;
  const int32_t off = ma - meanB;
  const uint8_t* a = block_origin(imageA, ax, ay, size);
  const uint8_t* b = block_origin(imageB, bx, by, size);
  const int32_t pa = image_pitch(imageA, 0), pb = image_pitch(imageB, 0);
  switch (size) {
    case 4:
      return block_sad<4>(a, pa, b, pb, off, bound);
    case 5:
      return block_sad<5>(a, pa, b, pb, off, bound);
    case 7:
      return block_sad<7>(a, pa, b, pb, off, bound);
    default:
      return block_sad<15>(a, pa, b, pb, off, bound);
  }
}

int32_t MvecDetect_searchBlock(int32_t* px, int32_t* py, int32_t* match, const Image* imageA,
                               const Image* imageB, int32_t ax, int32_t ay, int32_t meanA, int32_t range,
                               int32_t size) {
  if (px == nullptr || py == nullptr || match == nullptr) return -1;
  *match = kMvecNoMatch;
  if (imageA == nullptr || imageB == nullptr || range < 0) return -1;
  const int64_t x0 = *px, y0 = *py, r = range, h = size >> 1;
  if (x0 - r < h || x0 + r >= int64_t(imageA->width) - h || y0 - r < h ||
      y0 + r >= int64_t(imageA->height) - h) {
    return -1;
  }
  int32_t best = kMvecNoMatch;
  int64_t bestDist = kMvecNoMatch;
  const int64_t ylo = y0 - r > h ? y0 - r : h,
                yhi = y0 + r < imageB->height - h - 1 ? y0 + r : imageB->height - h - 1;
  const int64_t xlo = x0 - r > h ? x0 - r : h,
                xhi = x0 + r < imageB->width - h - 1 ? x0 + r : imageB->width - h - 1;
  for (int64_t y = ylo; y <= yhi; ++y) {
    for (int64_t x = xlo; x <= xhi; ++x) {
      const int32_t sad =
          MvecDetect_calcBlockSad(imageA, ax, ay, meanA, imageB, int32_t(x), int32_t(y), best, size);
      if (sad == kMvecNoMatch) continue;  // stopped early, or no block of A to compare
      const int64_t dist = (x0 > x ? x0 - x : x - x0) + (y0 > y ? y0 - y : y - y0);
      if (sad < best || (sad == best && dist < bestDist)) {
        best = sad;
        bestDist = dist;
        *px = int32_t(x);
        *py = int32_t(y);
        *match = sad;
      }
    }
  }
  if (*match != kMvecNoMatch) *match = per_pixel(*match, size);
  return 0;
}

namespace detail {

uint32_t abs_diff_row_scalar(const uint8_t* a, const uint8_t* b, int32_t n) {
  uint32_t s = 0;
  for (int32_t i = 0; i < n; ++i) s += uint32_t(a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]);
  return s;
}

uint32_t abs_diff_row_neon(const uint8_t* a, const uint8_t* b, int32_t n) {
  uint32x4_t acc32 = vdupq_n_u32(0);
  int32_t i = 0;
  // Sixteen-bit lanes take at most 64 steps of two differences (64 x 510 < 65536) before they are
  // widened into the 32-bit accumulator.
  while (n - i >= 16) {
    uint16x8_t acc16 = vdupq_n_u16(0);
    for (int k = 0; k < 64 && n - i >= 16; ++k, i += 16) {
      acc16 = vpadalq_u8(acc16, vabdq_u8(vld1q_u8(a + i), vld1q_u8(b + i)));
    }
    acc32 = vpadalq_u16(acc32, acc16);
  }
  const uint64x2_t s64 = vpaddlq_u32(acc32);
  uint32_t s = uint32_t(vgetq_lane_u64(s64, 0) + vgetq_lane_u64(s64, 1));
  return s + abs_diff_row_scalar(a + i, b + i, n - i);
}

}  // namespace detail

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MVEC_DETECT
