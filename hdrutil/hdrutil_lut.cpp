// Luma table mapping.
#include "hdrutil/hdrutil_lut.h"

#include "hdrutil/strips.h"

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

namespace {

// Maps w bytes in blocks of 32, with one prefetch per block, and the rest one at a time: w = 70
// gives two blocks and 6 single pixels. d may equal s, because each byte is read before its own
// position is written.
inline void map_row(uint8_t* d, const uint8_t* s, const uint8_t* table, int32_t w) {
  int32_t x = 0;
  for (; x + 32 <= w; x += 32) {
    __builtin_prefetch(s + x + 64);
    for (int32_t i = 0; i < 32; ++i) d[x + i] = table[s[x + i]];
  }
  for (; x < w; ++x) d[x] = table[s[x]];
}

}  // namespace

// Maps strip k of n. It checks no pointers, sizes or formats, so a direct caller must have done
// what HDRUtil_applyLutY does first. A k outside 0..n-1 does nothing and still returns VNR_OK.
ErrorCode HDRUtil_applyLutY_worker(Image* dst, const Image* src, const uint8_t* table, int32_t k, int32_t n) {
  const int32_t h = dst->height, w = dst->width;
  if (n < 1 || k < 0 || k >= n) return VNR_OK;
  const int32_t y0 = hdrpix::strip_begin(k, n, h), y1 = hdrpix::strip_begin(k + 1, n, h);
  // Images that share a base pointer count as in place: rows are then read through the
  // destination's pitch and src->pitch0 is not used.
  const bool separate = dst != src && dst->dat0 != src->dat0;
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* d = dst->dat0 + int64_t(y) * dst->pitch0;
    const uint8_t* s = separate ? src->dat0 + int64_t(y) * src->pitch0 : d;
    map_row(d, s, table, w);
  }
  return VNR_OK;
}

int32_t HDRUtil_applyLutY_task(void* data) {
  const HDRUtilApplyLutYTask* t = static_cast<const HDRUtilApplyLutYTask*>(data);
  return int32_t(HDRUtil_applyLutY_worker(t->dst, t->src, t->table, t->k, t->n));
}

ErrorCode HDRUtil_applyLutY(ParallelExecutor* executor, Image* dst, const Image* src, const uint8_t* table) {
  if (dst == nullptr || src == nullptr || table == nullptr) return VNR_ERROR_PARAM;
  if (dst->width < 1 || dst->height < 1) return VNR_ERROR_PARAM;
  if (dst->format != IMAGE_FORMAT_UINT8 || dst->dat0 == nullptr) return VNR_ERROR_PARAM;
  if (src->width != dst->width || src->height != dst->height) return VNR_ERROR_PARAM;
  if (src->format != IMAGE_FORMAT_UINT8 || src->dat0 == nullptr) return VNR_ERROR_PARAM;
  // The whole image is strip 0 of 1 here, run on the calling thread.
  if (executor == nullptr || dst->height < 100) return HDRUtil_applyLutY_worker(dst, src, table, 0, 1);
  return hdrpix::fork_strips(executor, HDRUtil_applyLutY_task, HDRUtilApplyLutYTask{dst, src, table, 0, 1});
}

#endif

}  // namespace vnr::VNR_INSTANCE
