// Sobel edge map.
#include "hdrutil/hdrutil_edgemap.h"

#include "hdrutil/strips.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

namespace {

// Computes an edge strength for each pixel from the 3x3 Sobel differences of a byte image and
// stores the caller's table entry for it. Two entry points check arguments and sizes: one covers
// the whole image, on the calling thread or as forked strips, the other a single strip k of n.
// Both end in the worker, which reads the source and writes just its own rows, so strips need no
// order among themselves. The scalar helpers serve borders and row remainders and give the same
// values as the eight-lane loop.
inline uint8_t magnitude(const uint8_t* table, int32_t gx_full, int32_t gy_full) {
  const int32_t gx = ((gx_full < 0 ? -gx_full : gx_full) + 2) >> 2;
  const int32_t gy = ((gy_full < 0 ? -gy_full : gy_full) + 2) >> 2;
  // A reduced gradient of 255 on one axis alone gives (30616 * 255 + 16384) >> 15 = 238; 255 on
  // both gives 347, the highest index the table must hold.
  const int32_t m = (13990 * (gx + gy) + 16626 * (gx > gy ? gx : gy) + 16384) >> 15;
  return table[m];
}

// Pixel x of a row from the rows above (a), at (b) and below (c), columns l, x, r already clamped.
inline uint8_t pixel(const uint8_t* a, const uint8_t* b, const uint8_t* c, int32_t l, int32_t x, int32_t r,
                     const uint8_t* table) {
  const int32_t gx = (a[r] + 2 * b[r] + c[r]) - (a[l] + 2 * b[l] + c[l]);
  const int32_t gy = (c[l] + 2 * c[x] + c[r]) - (a[l] + 2 * a[x] + a[r]);
  return magnitude(table, gx, gy);
}

// A source smaller than the destination, or without a plane, cannot be read at every destination pixel.
bool images_fit(const Image* dst, const Image* src) {
  // An empty destination passes even without planes, because the worker returns before it touches
  // them.
  if (dst->width < 1 || dst->height < 1) return true;
  return dst->dat0 != nullptr && src->dat0 != nullptr && src->width >= dst->width &&
         src->height >= dst->height;
}

}  // namespace

ErrorCode HDRUtil_edgemap_sobel_worker(Image* dst, const Image* src, const uint8_t* table, int32_t k,
                                       int32_t n) {
  if (n < 1) n = 1;
  const int32_t w = dst->width, h = dst->height;
  if (w < 1 || h < 1 || k < 0 || k >= n) return VNR_OK;
  const int32_t y0 = hdrpix::strip_begin(k, n, h), y1 = hdrpix::strip_begin(k + 1, n, h);
  for (int32_t y = y0; y < y1; ++y) {
    // Rows are clamped by the destination's height, so the extra rows of a taller source are not
    // read. Row y - 1 is read after its output was stored, so the two planes must not overlap.
    const uint8_t* a = src->dat0 + int64_t(y > 0 ? y - 1 : 0) * src->pitch0;
    const uint8_t* b = src->dat0 + int64_t(y) * src->pitch0;
    const uint8_t* c = src->dat0 + int64_t(y + 1 < h ? y + 1 : h - 1) * src->pitch0;
    uint8_t* d = dst->dat0 + int64_t(y) * dst->pitch0;
    if (w == 1) {
      d[0] = pixel(a, b, c, 0, 0, 0, table);
      continue;
    }
    d[0] = pixel(a, b, c, 0, 0, 1, table);
    int32_t x = 1;
    // Eight interior pixels a step: gradients and magnitudes in lanes, the table looked up per pixel.
    for (; x + 8 <= w - 1; x += 8) {
      auto row_sum = [](const uint8_t* p) {  // p[x-1] + 2 p[x] + p[x+1]
        return vaddq_u16(vaddl_u8(vld1_u8(p - 1), vld1_u8(p + 1)), vshlq_n_u16(vmovl_u8(vld1_u8(p)), 1));
      };
      auto col_sum = [&](int32_t o) {  // a[o] + 2 b[o] + c[o]
        return vaddq_u16(vaddl_u8(vld1_u8(a + o), vld1_u8(c + o)), vshlq_n_u16(vmovl_u8(vld1_u8(b + o)), 1));
      };
      // Each sum is at most 4 * 255 = 1020, so the unsigned lanes can be reread as signed and
      // subtracted without overflow.
      const int16x8_t gx_full =
          vsubq_s16(vreinterpretq_s16_u16(col_sum(x + 1)), vreinterpretq_s16_u16(col_sum(x - 1)));
      const int16x8_t gy_full =
          vsubq_s16(vreinterpretq_s16_u16(row_sum(c + x)), vreinterpretq_s16_u16(row_sum(a + x)));
      const uint16x8_t gx = vrshrq_n_u16(vreinterpretq_u16_s16(vabsq_s16(gx_full)), 2);
      const uint16x8_t gy = vrshrq_n_u16(vreinterpretq_u16_s16(vabsq_s16(gy_full)), 2);
      const uint16x8_t sum = vaddq_u16(gx, gy), mx = vmaxq_u16(gx, gy);
      // The products need 32 bits (510 * 13990 is already 7134900). The rounding narrow by 15
      // below adds the 16384 of the scalar form.
      const uint32x4_t lo = vmlal_n_u16(vmull_n_u16(vget_low_u16(sum), 13990), vget_low_u16(mx), 16626);
      const uint32x4_t hi = vmlal_n_u16(vmull_n_u16(vget_high_u16(sum), 13990), vget_high_u16(mx), 16626);
      uint16_t m[8];
      vst1q_u16(m, vcombine_u16(vrshrn_n_u32(lo, 15), vrshrn_n_u32(hi, 15)));
      for (int t = 0; t < 8; ++t) d[x + t] = table[m[t]];
    }
    for (; x < w - 1; ++x) d[x] = pixel(a, b, c, x - 1, x, x + 1, table);
    d[w - 1] = pixel(a, b, c, w - 2, w - 1, w - 1, table);
  }
  return VNR_OK;
}

int32_t HDRUtil_edgemap_sobel_task(void* data) {
  const HDRUtilEdgemapTask* t = static_cast<const HDRUtilEdgemapTask*>(data);
  return int32_t(t->worker(t->dst, t->src, t->table, t->k, t->n));
}

ErrorCode HDRUtil_edgemap_sobel(ParallelExecutor* executor, Image* dst, const Image* src,
                                const uint8_t* table) {
  if (dst == nullptr || src == nullptr || table == nullptr || dst->format != IMAGE_FORMAT_UINT8)
    return VNR_ERROR_PARAM;
  if (!images_fit(dst, src)) return VNR_ERROR_PARAM;
  // Images under 100 rows stay on the calling thread as one strip. The source's format is not
  // checked here, so the caller must pass one byte a sample.
  if (executor == nullptr || dst->height < 100) return HDRUtil_edgemap_sobel_worker(dst, src, table, 0, 1);
  return hdrpix::fork_strips(executor, HDRUtil_edgemap_sobel_task,
                             HDRUtilEdgemapTask{HDRUtil_edgemap_sobel_worker, dst, src, table, 0, 1});
}

ErrorCode HDRUtil_edgemap_sobel_partial(Image* dst, const Image* src, const uint8_t* table, int32_t k,
                                        int32_t n) {
  // The worker corrects n and ignores a strip outside the range; this entry refuses both.
  if (dst == nullptr || src == nullptr || table == nullptr || n < 1 || k < 0 || k >= n ||
      dst->format != IMAGE_FORMAT_UINT8)
    return VNR_ERROR_PARAM;
  if (!images_fit(dst, src)) return VNR_ERROR_PARAM;
  return HDRUtil_edgemap_sobel_worker(dst, src, table, k, n);
}

#endif

}  // namespace vnr::VNR_INSTANCE
