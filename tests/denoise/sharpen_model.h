// The thresholded sharpening rule recomputed sample by sample over a whole source luma, the oracle of
// the sharpening tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "denoise_model.h"

namespace vnr::VNR_INSTANCE {

// The rule recomputed over the whole source luma.
inline std::vector<int> model_sharpen(const denoise_model::Img& s, int t, int64_t g) {
  static const int64_t blur[5][5] = {{0, 30, 223, 30, 0},
                                     {30, 12226, 90342, 12226, 30},
                                     {223, 90342, 667544, 90342, 223},
                                     {30, 12226, 90342, 12226, 30},
                                     {0, 30, 223, 30, 0}};
  std::vector<int> out = s.Y;
  for (int y = 2; y < s.h - 2; ++y) {
    for (int x = 2; x < s.w - 2; ++x) {
      int64_t G = 0, S = 0;
      for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
          const int v = s.Y[size_t(y + j) * s.w + x + i];
          G += blur[j + 2][i + 2] * v;
          const bool ring = std::abs(i) == 2 || std::abs(j) == 2;
          S += v * (ring ? -1 : (i == 0 && j == 0) ? 12 : (i == 0 || j == 0) ? 4 : 1);
        }
      }
      const int64_t base = ((G * 1019059) >> 32) >> 8;
      const int64_t d = ((S + 8) >> 4) - base;
      if (d < -t || d > t) {
        out[size_t(y) * s.w + x] = int(std::clamp<int64_t>((g * d + 256 * base + 128) >> 8, 0, 255));
      }
    }
  }
  return out;
}

}  // namespace vnr::VNR_INSTANCE
