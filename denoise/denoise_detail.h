// The 5 x 5 smoothing and sharpening sums shared by the enhancement passes.
#pragma once

#include <cstdint>

#include "denoise/denoise_neon.h"
#include "denoise/denoise_planes.h"

namespace vnr::VNR_INSTANCE {

// Smoothing weights 667544 e^(-2 (i^2 + j^2)) truncated (a Gaussian of sigma 0.5); 1019059 / 2^32 scales
// their sum to 256. The sharpening weights sum to 16.
inline constexpr int32_t kDetailBlur[5][5] = {{0, 30, 223, 30, 0},
                                              {30, 12226, 90342, 12226, 30},
                                              {223, 90342, 667544, 90342, 223},
                                              {30, 12226, 90342, 12226, 30},
                                              {0, 30, 223, 30, 0}};
inline constexpr int32_t kDetailSharp[5][5] = {
    {-1, -1, -1, -1, -1}, {-1, 1, 4, 1, -1}, {-1, 4, 12, 4, -1}, {-1, 1, 4, 1, -1}, {-1, -1, -1, -1, -1}};

// The smoothed value and the detail (sharpened minus smoothed) of the sample (x, y).
inline void detail_sample(const DenoisePlane& y, int32_t x, int32_t r, int32_t* blur, int32_t* detail) {
  int32_t g = 0, s = 0;
  for (int32_t j = -2; j <= 2; ++j) {
    const uint8_t* row = y.at(x, r + j);
    for (int32_t i = -2; i <= 2; ++i) {
      g += kDetailBlur[j + 2][i + 2] * row[i];
      s += kDetailSharp[j + 2][i + 2] * row[i];
    }
  }
  *blur = int32_t(((uint64_t(uint32_t(g)) * 1019059u) >> 32) >> 8);
  *detail = ((s + 8) >> 4) - *blur;
}

// The smoothed value and detail of the samples x = 2 to w - 3 of row r, handed to out(x, blur, detail)
// from left to right: runs of eight in the vector form while a whole run fits (rows of 15 samples or
// more), the rest one at a time. Both forms give the same values.
template <class Out>
void detail_row(const DenoisePlane& y, int32_t r, int32_t w, bool neon, Out out) {
  int32_t x = 2;
  if (neon && w >= 15) {
    for (; x + 8 <= w - 2; x += 8) {
      int32_t blur[8], d[8];
      detail::detail_run8_neon(y.at(x, r), y.pitch, blur, d);
      for (int32_t l = 0; l < 8; ++l) out(x + l, blur[l], d[l]);
    }
  }
  for (; x < w - 2; ++x) {
    int32_t blur = 0, d = 0;
    detail_sample(y, x, r, &blur, &d);
    out(x, blur, d);
  }
}

}  // namespace vnr::VNR_INSTANCE
