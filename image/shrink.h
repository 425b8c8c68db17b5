// The contract that every shrink to 8-bit luma keeps, whatever the source layout.
//
// A shrink reduces the rectangle {left, top, right, bottom} (right and bottom exclusive) of a source by
// an integer factor k into a new owned UINT8 image of ((right - left) / k) x ((bottom - top) / k) pixels.
// Every member follows the same three steps, and this header holds them so that every layout shares them:
//
//   1. shrink_begin checks the arguments before the destination is touched: no null record, a factor of
//      at least 1, a rectangle inside the source, a source plane 0 to read from, and a destination that
//      is not the source and does not own the block that the source views, where the re-initialisation
//      would release the pixels about to be read. Any of these gives VNR_ERROR_PARAM. It then re-initialises
//      the destination as UINT8 of the output size; the status of that re-initialisation is not passed on: a
//      destination without plane 0 afterwards (heap exhausted, or an empty output) gives VNR_ERROR_MALLOC
//      with nothing written.
//   2. The member reads its luma samples through a row accessor and shrink_sample applies the sampling
//      rule of the factor to them:
//        k = 1       L(0, 0)
//        k = 2       (L(0, 0) + L(1, 1)) >> 1                     top-left and bottom-right of the block
//        k = 3, 4    (L(0, 0) + L(2, 0) + L(0, 2) + L(2, 2)) >> 2  four samples two apart
//        k >= 5      L(0, 0)                                       top-left of the block
//      with L(i, j) the luma of source pixel (left + k x + i, top + k y + j). No rounding term.
//   3. The member returns VNR_OK.
//
// Columns and rows of the rectangle beyond k x W and k x H are never read, and no sample outside the
// block of an output pixel is read.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "runtime/instance.h"

namespace vnr::VNR_INSTANCE {

inline constexpr int32_t kShrinkFormatUint8 = 56;

// Where the output pixels come from: W x H outputs, output (x, y) made from the block of k x k source
// pixels whose top-left corner is (left + k x, top + k y).
struct ShrinkGrid {
  int32_t left;
  int32_t top;
  int32_t width;   // W
  int32_t height;  // H
  int32_t k;
};

// True when re-initialising dst as a UINT8 image of new_bytes would release the block that holds the
// pixels at p: dst owns a block of another size (which is never kept) and p lies in it. A source that
// views its destination's block would otherwise be read after its pixels went back to the heap.
inline bool reinit_releases(const Image* dst, const uint8_t* p, int64_t new_bytes) {
  if (dst->external != 0 || dst->dat0 == nullptr || p == nullptr) return false;
  const int64_t held = image_size(dst->width, dst->height, dst->format, IMAGE_SIZE_BYTES);
  const uintptr_t block = reinterpret_cast<uintptr_t>(dst->dat0);
  const uintptr_t at = reinterpret_cast<uintptr_t>(p);
  return held != new_bytes && at >= block && at - block < uint64_t(held);
}

// Step 1 without touching anything: the argument checks and the output grid.
inline ErrorCode shrink_check(const Image* dst, const Image* src, const Rect* rect, int32_t k,
                              ShrinkGrid* grid) {
  if (dst == nullptr || src == nullptr || rect == nullptr || dst == src) return VNR_ERROR_PARAM;
  if (k < 1) return VNR_ERROR_PARAM;
  // The rectangle must lie in the source: 0 <= left <= right <= width, 0 <= top <= bottom <= height.
  if (rect->left < 0 || rect->top < 0 || rect->left > rect->right || rect->top > rect->bottom ||
      rect->right > src->width || rect->bottom > src->height)
    return VNR_ERROR_PARAM;
  grid->left = rect->left;
  grid->top = rect->top;
  grid->width = (rect->right - rect->left) / k;
  grid->height = (rect->bottom - rect->top) / k;
  grid->k = k;
  if (grid->width > 0 && grid->height > 0 && src->dat0 == nullptr) return VNR_ERROR_PARAM;
  if (reinit_releases(dst, src->dat0, int64_t(grid->width) * grid->height)) return VNR_ERROR_PARAM;
  return VNR_OK;
}

// Step 1 as a whole: the checks, then the destination re-initialised as the owned UINT8 output.
inline ErrorCode shrink_begin(Image* dst, const Image* src, const Rect* rect, int32_t k, ShrinkGrid* grid) {
  const ErrorCode st = shrink_check(dst, src, rect, k, grid);
  if (st != VNR_OK) return st;
  (void)Image_init(dst, grid->width, grid->height, nullptr, kShrinkFormatUint8);
  if (dst->dat0 == nullptr) return VNR_ERROR_MALLOC;
  return VNR_OK;
}

// Row y of the output.
inline uint8_t* shrink_dst_row(Image* dst, int32_t y) {
  return dst->dat0 + int64_t(y) * image_pitch(dst, 0);
}

// A luma source whose pixel x of a row lies at row + offset + step * x: every layout that keeps its luma
// at a fixed byte position of equally sized pixels (8-bit planes, luma planes, 3- and 4-byte pixels).
struct StridedLuma {
  const uint8_t* plane;  // plane 0 plus the byte offset of the luma within a pixel
  int32_t pitch;         // bytes from row to row
  int32_t step;          // bytes from pixel to pixel

  const uint8_t* row(int32_t y) const { return plane + int64_t(y) * pitch; }
  uint8_t at(const uint8_t* r, int32_t x) const { return r[int64_t(x) * step]; }
};

// Step 2 for one output row, for any luma accessor with row(y) (source row y) and at(row, x) (luma of
// source column x): outputs x_begin to w - 1 of the row whose blocks start at source row sy, the block of
// output x at source column sx0 + k x.
template <class Luma>
void shrink_sample_row(uint8_t* d, const Luma& luma, int32_t sx0, int32_t sy, int32_t w, int32_t k,
                       int32_t x_begin = 0) {
  const uint8_t* r0 = luma.row(sy);
  switch (k) {
    case 1:
      for (int32_t x = x_begin; x < w; ++x) d[x] = luma.at(r0, sx0 + x);
      break;
    case 2: {
      const uint8_t* r1 = luma.row(sy + 1);
      for (int32_t x = x_begin; x < w; ++x) {
        const int32_t sx = sx0 + 2 * x;
        d[x] = uint8_t((luma.at(r0, sx) + luma.at(r1, sx + 1)) >> 1);
      }
      break;
    }
    case 3:
    case 4: {
      const uint8_t* r2 = luma.row(sy + 2);
      for (int32_t x = x_begin; x < w; ++x) {
        const int32_t sx = sx0 + k * x;
        d[x] = uint8_t((luma.at(r0, sx) + luma.at(r0, sx + 2) + luma.at(r2, sx) + luma.at(r2, sx + 2)) >> 2);
      }
      break;
    }
    default:
      for (int32_t x = x_begin; x < w; ++x) d[x] = luma.at(r0, sx0 + k * x);
      break;
  }
}

// Step 2 for the whole grid: the W x H outputs by the sampling rule of the factor.
template <class Luma>
void shrink_sample(Image* dst, const ShrinkGrid& g, const Luma& luma) {
  for (int32_t y = 0; y < g.height; ++y)
    shrink_sample_row(shrink_dst_row(dst, y), luma, g.left, g.top + g.k * y, g.width, g.k);
}

}  // namespace vnr::VNR_INSTANCE
