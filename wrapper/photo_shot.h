// Sizes and descriptors of one photo shot, shared by the adapters that read the frame store.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velnor_image.h"

namespace vnr::wrapper {

// The pixel count of a shot of width x height, or 0 when the size cannot describe a semi-planar 4:2:0
// frame of whole chroma rows whose three planes' bytes fit an int: sizes not positive, odd, or too large.
inline size_t shot_pixels(int width, int height) {
  if (width <= 0 || height <= 0 || (width & 1) != 0 || (height & 1) != 0) return 0;
  const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (3 * n > static_cast<uint64_t>(INT32_MAX)) return 0;
  return static_cast<size_t>(n);
}

// Descriptor of a frame whose chroma follows its n luma bytes; a missing frame gets null planes.
inline velnor_ImageData frame_data(int width, int height, uint8_t* frame, size_t n) {
  velnor_ImageData d{};
  d.width = width;
  d.height = height;
  d.planes.semiplanar.y = frame;
  d.planes.semiplanar.uv = frame == nullptr ? nullptr : frame + n;
  return d;
}

// Descriptor of two separate planes.
inline velnor_ImageData planes_data(int width, int height, uint8_t* y, uint8_t* uv) {
  velnor_ImageData d{};
  d.width = width;
  d.height = height;
  d.planes.semiplanar.y = y;
  d.planes.semiplanar.uv = uv;
  return d;
}

}  // namespace vnr::wrapper
