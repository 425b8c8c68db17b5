// The rules that every shrink to 8-bit luma keeps, whatever the source layout: the checks made before the
// destination is touched, the destination's set-up as an owned UINT8 image, and the sampling pattern per
// factor. A class supplies only where the luma of a source pixel lies.
#pragma once

#include <cstdint>

#include "image/plane_geometry.h"

namespace vnr::VNR_INSTANCE::luma_shrink {

inline constexpr int32_t kUint8Format = IMAGE_FORMAT_UINT8;

// Where the shrink reads and writes: the source pixel of output (0, 0), the output size and the factor.
struct Plan {
  int64_t x0, y0;
  int32_t width, height, k;
};

// Refusals made before anything is touched: missing records, a destination that is the source (its
// re-initialisation would release the pixels about to be read), a factor below 1, a rectangle that is not
// inside the source (0 <= left <= right <= width, 0 <= top <= bottom <= height).
inline ErrorCode check(const Image* dst, const Image* src, const Rect* rect, int32_t k) {
  if (dst == nullptr || src == nullptr || rect == nullptr || dst == src || k < 1) return VNR_ERROR_PARAM;
  if (rect->left < 0 || rect->top < 0 || rect->left > rect->right || rect->top > rect->bottom ||
      rect->right > src->width || rect->bottom > src->height)
    return VNR_ERROR_PARAM;
  return VNR_OK;
}

// After check(): the destination becomes an owned UINT8 image of the output size; VNR_ERROR_MALLOC when it
// has no storage afterwards, which is also the result of an empty output. Then the source plane must hold
// the rectangle's rows with src_row_bytes bytes each (from a row's start through the rectangle's last
// pixel): a source whose planes do not (another layout, or no plane) gives VNR_ERROR_PARAM with nothing
// written.
inline ErrorCode begin(Image* dst, const Image* src, const Rect& rect, int32_t k, int64_t src_row_bytes,
                       Plan* plan) {
  const int64_t w = (int64_t(rect.right) - rect.left) / k;
  const int64_t h = (int64_t(rect.bottom) - rect.top) / k;
  Image_init(dst, int32_t(w), int32_t(h), nullptr, kUint8Format);
  if (dst->dat0 == nullptr) return VNR_ERROR_MALLOC;
  if (!planes::fits(*src, 0, rect.bottom, src_row_bytes)) return VNR_ERROR_PARAM;
  *plan = Plan{rect.left, rect.top, int32_t(w), int32_t(h), k};
  return VNR_OK;
}

// The sampling pattern of every luma shrink, with L(x, y) the luma of source pixel (x, y) and (x, y) the
// top-left pixel of an output's k x k block: k = 1 copies L(x, y); k = 2 averages L(x, y) and
// L(x + 1, y + 1); k = 3 and 4 average the four samples at offsets 0 and 2; larger k take L(x, y).
// Averages round down. Luma gives row(y), the start of source row y, and at(row, x), the luma of pixel x.
template <class Luma>
void sample_rows(const Image& dst, const Plan& p, const Luma& luma, int32_t first_row, int32_t end_row) {
  const int64_t k = p.k;
  for (int32_t j = first_row; j < end_row; ++j) {
    uint8_t* out = planes::row(dst, 0, j);
    const int64_t y = p.y0 + k * j;
    const uint8_t* r0 = luma.row(y);
    switch (k) {
      case 1:
        for (int32_t i = 0; i < p.width; ++i) out[i] = uint8_t(luma.at(r0, p.x0 + i));
        break;
      case 2: {
        const uint8_t* r1 = luma.row(y + 1);
        for (int32_t i = 0; i < p.width; ++i) {
          const int64_t x = p.x0 + 2 * int64_t(i);
          out[i] = uint8_t((luma.at(r0, x) + luma.at(r1, x + 1)) >> 1);
        }
        break;
      }
      case 3:
      case 4: {
        const uint8_t* r2 = luma.row(y + 2);
        for (int32_t i = 0; i < p.width; ++i) {
          const int64_t x = p.x0 + k * i;
          out[i] = uint8_t((luma.at(r0, x) + luma.at(r0, x + 2) + luma.at(r2, x) + luma.at(r2, x + 2)) >> 2);
        }
        break;
      }
      default:
        for (int32_t i = 0; i < p.width; ++i) out[i] = uint8_t(luma.at(r0, p.x0 + k * i));
    }
  }
}

template <class Luma>
void sample(const Image& dst, const Plan& p, const Luma& luma) {
  sample_rows(dst, p, luma, 0, p.height);
}

// True when the bytes [a, a + na) and [b, b + nb) share an address.
inline bool overlap(const void* a, int64_t na, const void* b, int64_t nb) {
  const auto pa = reinterpret_cast<uintptr_t>(a);
  const auto pb = reinterpret_cast<uintptr_t>(b);
  return pa < pb + uint64_t(nb) && pb < pa + uint64_t(na);
}

}  // namespace vnr::VNR_INSTANCE::luma_shrink
