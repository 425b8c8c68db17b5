// Bounds of the planes as the per-format classes see them: a row's start, and the check that keeps every
// access of a conversion, fill or shrink inside the planes that a caller or the heap supplied. The bytes
// a row really holds are those of the instance's layout (image_row_bytes), not what an algorithm would
// like to touch.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace vnr::VNR_INSTANCE::planes {

inline int64_t row_bytes(const Image& im, int plane) {
  return image_row_bytes(im.width, im.format, plane);
}
inline int64_t rows(const Image& im, int plane) {
  return image_plane_rows(im.height, im.format, plane);
}
inline uint8_t* row(const Image& im, int plane, int64_t y) {
  return image_plane(&im, plane) + y * image_pitch(&im, plane);
}

// True when rows 0 .. n_rows - 1 of plane p each hold at least n_bytes bytes from their start, without
// one row running into the next. An access of nothing always fits.
inline bool fits(const Image& im, int plane, int64_t n_rows, int64_t n_bytes) {
  if (n_rows <= 0 || n_bytes <= 0) return true;
  if (image_plane(&im, plane) == nullptr || n_rows > rows(im, plane) || n_bytes > row_bytes(im, plane))
    return false;
  return n_rows == 1 || image_pitch(&im, plane) >= n_bytes;
}

}  // namespace vnr::VNR_INSTANCE::planes
