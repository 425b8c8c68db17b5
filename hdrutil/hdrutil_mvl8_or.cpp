// Fuzzy OR of masks.
#include "hdrutil/hdrutil_mvl8_or.h"

#include "hdrutil/strips.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

namespace {

// Multiplying by 257 and shifting by 16 with a rounding half stands in for the division by 255.
// For a = b = 128, t is 127 * 127 = 16129, the shift gives 63 and the result is 192. A 255 in
// either mask makes t zero and yields 255; two zeros yield 0.
inline uint8_t fuzzy_or(uint32_t a, uint32_t b) {
  const uint32_t t = (255u - a) * (255u - b);
  return uint8_t(255u - ((t * 257u + 32768u) >> 16));
}

// The same bytes as fuzzy_or() in eight lanes. The product with 257 needs 32-bit lanes, as t
// reaches 65025, and the rounding narrow by 16 adds the 32768 itself.
inline uint8x8_t vfuzzy_or(uint8x8_t a, uint8x8_t b) {
  const uint16x8_t t = vmull_u8(vmvn_u8(a), vmvn_u8(b));
  const uint32x4_t lo = vmull_n_u16(vget_low_u16(t), 257);
  const uint32x4_t hi = vmull_n_u16(vget_high_u16(t), 257);
  return vmvn_u8(vmovn_u16(vcombine_u16(vrshrn_n_u32(lo, 16), vrshrn_n_u32(hi, 16))));
}

}  // namespace

// Handles the rows of strip k of n and does nothing for a k outside that range. The images must
// already have passed the checks of HDRUtil_mvl8_or.
ErrorCode HDRUtil_mvl8_or_worker(Image* dst, const Image* a, const Image* b, int32_t k, int32_t n) {
  const int32_t w = dst->width, h = dst->height;
  if (n < 1 || k < 0 || k >= n) return VNR_OK;
  const int32_t y0 = hdrpix::strip_begin(k, n, h), y1 = hdrpix::strip_begin(k + 1, n, h);
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* d = dst->dat0 + int64_t(y) * dst->pitch0;
    const uint8_t* pa = a->dat0 + int64_t(y) * a->pitch0;
    const uint8_t* pb = b->dat0 + int64_t(y) * b->pitch0;
    int32_t x = 0;
    // The strict comparison leaves at least one pixel to the scalar loop: a width of 64 takes one
    // block and then 32 single pixels.
    for (; w - x > 32; x += 32) {
      __builtin_prefetch(pa + x + 128);
      __builtin_prefetch(pb + x + 128);
      __builtin_prefetch(d + x + 128);
      // Both masks are loaded for all 32 pixels before the first store.
      const uint8x16_t va0 = vld1q_u8(pa + x), va1 = vld1q_u8(pa + x + 16);
      const uint8x16_t vb0 = vld1q_u8(pb + x), vb1 = vld1q_u8(pb + x + 16);
      vst1q_u8(d + x, vcombine_u8(vfuzzy_or(vget_low_u8(va0), vget_low_u8(vb0)),
                                  vfuzzy_or(vget_high_u8(va0), vget_high_u8(vb0))));
      vst1q_u8(d + x + 16, vcombine_u8(vfuzzy_or(vget_low_u8(va1), vget_low_u8(vb1)),
                                       vfuzzy_or(vget_high_u8(va1), vget_high_u8(vb1))));
    }
    for (; x < w; ++x) d[x] = fuzzy_or(pa[x], pb[x]);
  }
  return VNR_OK;
}

int32_t HDRUtil_mvl8_or_task(void* data) {
  const HDRUtilMvl8OrTask* t = static_cast<const HDRUtilMvl8OrTask*>(data);
  return int32_t(t->worker(t->dst, t->a, t->b, t->k, t->n));
}

ErrorCode HDRUtil_mvl8_or(ParallelExecutor* executor, Image* dst, const Image* a, const Image* b) {
  if (dst == nullptr || a == nullptr || b == nullptr) return VNR_ERROR_PARAM;
  if (dst->width < 1 || dst->height < 1) return VNR_ERROR_PARAM;
  if (a->width != dst->width || a->height != dst->height || b->width != dst->width ||
      b->height != dst->height)
    return VNR_ERROR_PARAM;
  // Differing formats are a parameter error; three equal formats other than UINT8 are reported as
  // unsupported by the next check.
  if (a->format != dst->format || b->format != dst->format) return VNR_ERROR_PARAM;
  if (dst->format != IMAGE_FORMAT_UINT8) return VNR_ERROR_UNSUPPORTED;
  if (dst->dat0 == nullptr || a->dat0 == nullptr || b->dat0 == nullptr) return VNR_ERROR_PARAM;
  if (executor == nullptr || dst->height < 100) return HDRUtil_mvl8_or_worker(dst, a, b, 0, 1);
  return hdrpix::fork_strips(executor, HDRUtil_mvl8_or_task,
                             HDRUtilMvl8OrTask{HDRUtil_mvl8_or_worker, dst, a, b, 0, 1});
}

#endif

}  // namespace vnr::VNR_INSTANCE
