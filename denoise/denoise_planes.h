// Plane addressing of the denoise kernels: each plane through its own row pitch (the photo
// stabiliser's record has none, so its pitches follow from the width), and the image each kernel filters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "denoise/profile.h"
#include "image/image.h"

namespace vnr::VNR_INSTANCE {

struct DenoisePlane {
  uint8_t* base;
  ptrdiff_t pitch;
  uint8_t* at(int32_t x, int32_t y) const { return base + ptrdiff_t(y) * pitch + x; }
  int32_t get(int32_t x, int32_t y) const { return base[ptrdiff_t(y) * pitch + x]; }
};

inline DenoisePlane denoise_plane(const Image* im, int32_t p) {
  return {image_plane(im, p), image_pitch(im, p)};
}

// The image a kernel filters: the second argument in the photo engines and Denoiser, else the first.
template <class Task>
Image* denoise_target(const Task* t) {
  if constexpr (kDenoiseProfile.filters_second_image) {
    return t->second;
  } else {
    return t->first;
  }
}

inline int32_t denoise_clamp(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

inline int32_t denoise_abs(int32_t v) {
  return v < 0 ? -v : v;
}

}  // namespace vnr::VNR_INSTANCE
