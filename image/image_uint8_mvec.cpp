// Luma preparation for motion detection.
#include "image/image_uint8_mvec.h"

#if VNR_HAS_MVEC_LUMA

#include "image/shrink.h"
#include "runtime/environment.h"
#include "image/image_copy.h"
#include "runtime/neon.h"
#include "runtime/numconv.h"

namespace vnr::VNR_INSTANCE {

namespace {

constexpr int32_t kUint8 = 56;

// Reciprocal of the full 5 x 5 window: (2621 * S) >> 16 stands for S / 25 (one below it for most sums).
constexpr uint32_t kInv25 = 2621;

uint8_t clamp_offset(int32_t d) {
  return d < -128 ? 0 : d > 127 ? 255 : uint8_t(d + 128);
}

// Horizontal sum of the 16-bit lanes of a 32-bit accumulator.
uint64_t lanes_sum(uint32x4_t acc) {
  const uint64x2_t pairs = vpaddlq_u32(acc);
  return vgetq_lane_u64(pairs, 0) + vgetq_lane_u64(pairs, 1);
}

}  // namespace

namespace detail {

uint64_t mvec_row_sum(const uint8_t* r, int32_t w, bool neon) {
  uint64_t sum = 0;
  int32_t x = 0;
  if (neon) {
    // Each 32-bit lane gains at most 4 x 255 per step; flush well before it could wrap.
    while (x + 16 <= w) {
      uint32x4_t acc = vdupq_n_u32(0);
      for (int32_t n = 0; n < 4096 && x + 16 <= w; ++n, x += 16)
        acc = vpadalq_u16(acc, vpaddlq_u8(vld1q_u8(r + x)));
      sum += lanes_sum(acc);
    }
  }
  for (; x < w; ++x) sum += r[x];
  return sum;
}

uint64_t mvec_row_square_deviation(const uint8_t* r, int32_t w, int32_t m, const int32_t* table, bool neon) {
  uint64_t sum = 0;
  int32_t x = 0;
  if (neon) {
    // |v - m| fits a byte and its square 16 bits; each 32-bit lane gains at most 4 x 65025 per step.
    const uint8x16_t mean = vdupq_n_u8(uint8_t(m));
    while (x + 16 <= w) {
      uint32x4_t acc = vdupq_n_u32(0);
      for (int32_t n = 0; n < 4096 && x + 16 <= w; ++n, x += 16) {
        const uint8x16_t dev = vabdq_u8(vld1q_u8(r + x), mean);
        acc = vpadalq_u16(acc, vmull_u8(vget_low_u8(dev), vget_low_u8(dev)));
        acc = vpadalq_u16(acc, vmull_u8(vget_high_u8(dev), vget_high_u8(dev)));
      }
      sum += lanes_sum(acc);
    }
  }
  for (; x < w; ++x) sum += uint32_t(table[r[x]]);
  return sum;
}

void mvec_shrink2_row(uint8_t* d, const uint8_t* s, int32_t pitch, int32_t w, bool neon) {
  const uint8_t* r0 = s;
  const uint8_t* r1 = r0 + pitch;
  const uint8_t* r2 = r1 + pitch;
  const uint8_t* r3 = r2 + pitch;
  int32_t x = 0;
  if (neon) {
    // Eight outputs per step from the even (E) and odd (O) source columns: output x reads E[x], E[x+1],
    // O[x], O[x+1] of the four rows. Both patterns are formed for every lane and the lane's parity
    // picks one; x stays a multiple of 8, so lane parity is output parity.
    const uint8x8_t even_lanes = vreinterpret_u8_u16(vdup_n_u16(0x00FF));
    for (; x + 8 <= w; x += 8) {
      const uint8x8x2_t a0 = vld2_u8(r0 + 2 * x), b0 = vld2_u8(r0 + 2 * x + 2);
      const uint8x8x2_t a1 = vld2_u8(r1 + 2 * x), b1 = vld2_u8(r1 + 2 * x + 2);
      const uint8x8x2_t a2 = vld2_u8(r2 + 2 * x), b2 = vld2_u8(r2 + 2 * x + 2);
      const uint8x8x2_t a3 = vld2_u8(r3 + 2 * x), b3 = vld2_u8(r3 + 2 * x + 2);
      // val[0]: E[x..x+7] (a) or E[x+1..x+8] (b); val[1]: the O columns likewise.
      uint16x8_t ev = vaddl_u8(b0.val[0], a1.val[1]);
      ev = vaddq_u16(ev, vaddl_u8(a1.val[1], b1.val[1]));
      ev = vaddq_u16(ev, vaddl_u8(a2.val[0], b2.val[0]));
      ev = vaddq_u16(ev, vaddl_u8(b2.val[0], a3.val[1]));
      uint16x8_t od = vaddl_u8(a0.val[1], a1.val[0]);
      od = vaddq_u16(od, vaddl_u8(b1.val[0], b1.val[0]));
      od = vaddq_u16(od, vaddl_u8(a2.val[1], a2.val[1]));
      od = vaddq_u16(od, vaddl_u8(b2.val[1], b3.val[0]));
      vst1_u8(d + x, vbsl_u8(even_lanes, vshrn_n_u16(ev, 3), vshrn_n_u16(od, 3)));
    }
  }
  for (; x < w; ++x) {
    const int32_t c = 2 * x;
    int32_t sum;
    if ((x & 1) == 0) {
      sum = r0[c + 2] + r1[c + 3] + r2[c] + r3[c + 1] + 2 * (r1[c + 1] + r2[c + 2]);
    } else {
      sum = r0[c + 1] + r1[c] + r2[c + 3] + r3[c + 2] + 2 * (r1[c + 2] + r2[c + 1]);
    }
    d[x] = uint8_t(sum >> 3);
  }
}

void mvec_local_y_row(uint8_t* d, const uint8_t* s, int32_t pitch, int32_t w, int32_t h, int32_t y,
                      bool neon) {
  const int32_t y0 = y - 2 < 0 ? 0 : y - 2;
  const int32_t y1 = y + 3 > h ? h : y + 3;
  const uint8_t* row = s + int64_t(y) * pitch;
  const auto pixel = [&](int32_t x) {
    const int32_t x0 = x - 2 < 0 ? 0 : x - 2;
    const int32_t x1 = x + 3 > w ? w : x + 3;
    int32_t sum = 0;
    for (int32_t yy = y0; yy < y1; ++yy) {
      const uint8_t* r = s + int64_t(yy) * pitch;
      for (int32_t xx = x0; xx < x1; ++xx) sum += r[xx];
    }
    const int32_t n = (y1 - y0) * (x1 - x0);
    const int32_t mean = n == 25 ? int32_t((kInv25 * uint32_t(sum)) >> 16) : sum / n;
    d[x] = clamp_offset(row[x] - mean);
  };
  int32_t x = 0;
  if (neon && y1 - y0 == 5) {
    // Full windows, eight outputs per step: the five rows' columns x - 2 .. x + 9 are summed in 16-bit
    // lanes, then five shifted copies give the window sums. The loads reach column x + 13.
    for (; x < 2 && x < w; ++x) pixel(x);
    for (; x + 8 <= w - 2 && x + 14 <= w; x += 8) {
      uint16x8_t lo = vdupq_n_u16(0), hi = vdupq_n_u16(0);
      for (int32_t yy = y0; yy < y1; ++yy) {
        const uint8x16_t v = vld1q_u8(s + int64_t(yy) * pitch + x - 2);
        lo = vaddw_u8(lo, vget_low_u8(v));
        hi = vaddw_u8(hi, vget_high_u8(v));
      }
      uint16x8_t sum = vaddq_u16(lo, vextq_u16(lo, hi, 1));
      sum = vaddq_u16(sum, vextq_u16(lo, hi, 2));
      sum = vaddq_u16(sum, vextq_u16(lo, hi, 3));
      sum = vaddq_u16(sum, vextq_u16(lo, hi, 4));
      const uint16x8_t mean = vcombine_u16(vshrn_n_u32(vmull_n_u16(vget_low_u16(sum), kInv25), 16),
                                           vshrn_n_u32(vmull_n_u16(vget_high_u16(sum), kInv25), 16));
      const int16x8_t p = vreinterpretq_s16_u16(vmovl_u8(vld1_u8(row + x)));
      const int16x8_t diff = vaddq_s16(vsubq_s16(p, vreinterpretq_s16_u16(mean)), vdupq_n_s16(128));
      vst1_u8(d + x, vqmovun_s16(diff));
    }
  }
  for (; x < w; ++x) pixel(x);
}

}  // namespace detail

ErrorCode ImageUint8_normForMvecDetect(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr || src->format != kUint8) return VNR_ERROR_PARAM;
  const int32_t w = src->width, h = src->height;
  // The statistics divide by the width and the height: an empty image has none.
  if (w < 1 || h < 1 || src->dat0 == nullptr) return VNR_ERROR_PARAM;
  if (dst != src) {
    if (reinit_releases(dst, src->dat0, int64_t(w) * h)) return VNR_ERROR_PARAM;
    const ErrorCode st = Image_init(dst, w, h, nullptr, kUint8);
    if (st != VNR_OK) return st;
  }
  int32_t* table = static_cast<int32_t*>(env_alloc(src->env, 256 * int32_t(sizeof(int32_t))));
  if (table == nullptr) return VNR_ERROR_MALLOC;

  const uint8_t* s = src->dat0;
  const int32_t sp = image_pitch(src, 0);
  constexpr bool neon = kProfile.mvec_sums_neon;
  int64_t total = 0;
  for (int32_t y = 0; y < h; ++y)
    total += int64_t(detail::mvec_row_sum(s + int64_t(y) * sp, w, neon) / uint64_t(w));
  const int32_t m = int32_t(total / h);

  for (int32_t v = 0; v < 256; ++v) table[v] = (v - m) * (v - m);
  total = 0;
  for (int32_t y = 0; y < h; ++y)
    total += int64_t(detail::mvec_row_square_deviation(s + int64_t(y) * sp, w, m, table, neon) / uint64_t(w));
  const int32_t var = int32_t(total / h);

  const int32_t sd = isqrt(var);
  const int32_t k = sd > 0 ? 32768 / (2 * sd) : 16384;
  // |k * 128 * (i - m)| <= 16384 * 128 * 255 < 2^31.
  for (int32_t i = 0; i < 256; ++i) {
    const int32_t t = (k * 128 * (i - m)) >> 15;
    table[i] = t < -128 ? 0 : t > 127 ? 255 : t + 128;
  }

  uint8_t* d = dst->dat0;
  const int32_t dp = image_pitch(dst, 0);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* sr = s + int64_t(y) * sp;
    uint8_t* dr = d + int64_t(y) * dp;
    for (int32_t x = 0; x < w; ++x) dr[x] = uint8_t(table[sr[x]]);
  }
  env_release(src->env, table);
  return VNR_OK;
}

ErrorCode ImageUint8_shrink2ForMvecDetect(Image* dst, const Image* src) {
  // The destination must not be the source: its re-initialisation would release the pixels to read.
  if (dst == nullptr || src == nullptr || dst == src || src->format != kUint8) return VNR_ERROR_PARAM;
  const int32_t w = (src->width - 2) >> 1;
  const int32_t h = (src->height - 2) >> 1;
  if (w > 0 && h > 0 && src->dat0 == nullptr) return VNR_ERROR_PARAM;
  if (w >= 0 && h >= 0 && reinit_releases(dst, src->dat0, int64_t(w) * h)) return VNR_ERROR_PARAM;
  // Sources narrower or lower than 2 give negative sizes, which Image_init refuses.
  const ErrorCode st = Image_init(dst, w, h, nullptr, kUint8);
  if (st != VNR_OK) return st;
  if (h < 1 || w < 1) return VNR_OK;
  const uint8_t* s = src->dat0;
  const int32_t sp = image_pitch(src, 0);
  uint8_t* d = dst->dat0;
  const int32_t dp = image_pitch(dst, 0);
  for (int32_t y = 0; y < h; ++y)
    detail::mvec_shrink2_row(d + int64_t(y) * dp, s + int64_t(2 * y) * sp, sp, w, kProfile.mvec_shrink2_neon);
  return VNR_OK;
}

ErrorCode ImageUint8_calcLocalY(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr || src->format != kUint8 || dst->format != kUint8)
    return VNR_ERROR_PARAM;
  const int32_t w = src->width, h = src->height;
  if (dst->width < w || dst->height < h) return VNR_ERROR_PARAM;
  if (w > 0 && h > 0 && (src->dat0 == nullptr || dst->dat0 == nullptr)) return VNR_ERROR_PARAM;

  Image copy;
  construct_Image(&copy, src->env);
  const Image* read = src;
  if (dst == src) {
    // In place: read from a copy of the source, so every window sees the original samples.
    const ErrorCode st = Image_copy(&copy, src);
    if (st != VNR_OK) {
      Image_init(&copy, 0, 0, nullptr, 255);
      return st;
    }
    read = &copy;
  }
  if (w > 0 && h > 0) {
    const uint8_t* s = read->dat0;
    const int32_t sp = image_pitch(read, 0);
    uint8_t* d = dst->dat0;
    const int32_t dp = image_pitch(dst, 0);
    for (int32_t y = 0; y < h; ++y)
      detail::mvec_local_y_row(d + int64_t(y) * dp, s, sp, w, h, y, kProfile.mvec_sums_neon);
  }
  Image_init(&copy, 0, 0, nullptr, 255);
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#endif
