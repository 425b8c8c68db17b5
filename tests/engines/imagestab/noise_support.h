// The merged-image noise filter recomputed independently: weights and reciprocals from the FPU with
// ties-to-even rounding, each half filtered in raster order in place against the other half's rows as
// they were before the call.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "core_test_support.h"

namespace vnr::VNR_INSTANCE::noise_test {

inline uint32_t recip_of(uint32_t k) {
  return k == 0 ? 0 : uint32_t(std::nearbyint(16777216.0 / k));
}
inline uint32_t weight_of(int32_t S, int32_t m, int32_t d) {
  const int32_t q = int32_t(std::nearbyint(double(S) / m));
  if (d < 0) d = -d;
  if (d >= q) return 0;
  return uint32_t(std::nearbyint(255.0 * (double(q) * q - double(d) * d) / (double(q) * q)));
}

// One plane of samples: sample j of row r at byte r * pitch + off(j).
struct PlaneRef {
  std::vector<uint8_t>* bytes;
  int32_t rows, samples, pitch, step;
  std::vector<int32_t> off;  // byte offset of each sample within a row
};

// Filters plane p (luma when !chroma) as the step defines it, with the seam at row `seam` of the plane.
inline void filter(PlaneRef pl, int kind /*0 normal, 1 fine, 2 light*/, bool chroma,
                   const std::vector<uint8_t>& map, int32_t mapW, int32_t mapH, uint32_t colShift,
                   uint32_t rowShift, int32_t S, int32_t n, int32_t seam) {
  static const int normal[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  static const int light[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  static const int fine[12][2] = {{-2, 0}, {-1, 0}, {1, 0},   {2, 0},  {0, -2}, {0, -1},
                                  {0, 1},  {0, 2},  {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  const int(*hood)[2] = kind == 0 ? normal : kind == 1 ? fine : light;
  const int cnt = kind == 0 ? 8 : kind == 1 ? 12 : 4, radius = kind == 1 ? 2 : 1;
  std::vector<uint8_t>& img = *pl.bytes;
  const std::vector<uint8_t> before = img;
  auto at = [&](const std::vector<uint8_t>& v, int32_t r, int32_t j) {
    return int32_t(v[size_t(r) * pl.pitch + pl.off[j]]);
  };
  for (int half = 0; half < 2; ++half) {
    const int32_t r0 = half == 0 ? 0 : seam, r1 = half == 0 ? seam : pl.rows;
    for (int32_t r = r0; r < r1; ++r) {
      if (r < radius || r >= pl.rows - radius) continue;
      for (int32_t j = radius * pl.step; j < pl.samples - radius * pl.step; ++j) {
        int32_t v = map[size_t(std::min<int32_t>(r >> rowShift, mapH - 1)) * mapW +
                        std::min<int32_t>(j >> colShift, mapW - 1)];
        if (v > n - 1) v = n - 1;
        const int32_t c = at(img, r, j);
        int64_t acc = chroma ? 256 * (c - 128) : 256 * c;
        uint32_t sw = 0;
        for (int k = 0; k < cnt; ++k) {
          const int32_t rr = r + hood[k][1], jj = j + hood[k][0] * pl.step;
          const bool other = half == 0 ? rr >= seam : rr < seam;
          const int32_t p = at(other ? before : img, rr, jj);
          const uint32_t w = weight_of(S, v + 1, p - c);
          sw += w;
          acc += int64_t(w) * (chroma ? p - 128 : p);
        }
        const int64_t R = recip_of(256 + sw);
        int64_t out;
        if (!chroma) {
          out = (R * acc + (int64_t(1) << 23)) >> 24;
          if (out > 255) out = 255;
        } else {
          const double q = double(R * acc) / 16777216.0;
          out = int64_t(q < 0 ? -std::floor(-q + 0.5) : std::floor(q + 0.5)) + 128;
          out = out < 0 ? 0 : out > 255 ? 255 : out;
        }
        img[size_t(r) * pl.pitch + pl.off[j]] = uint8_t(out);
      }
    }
  }
}

}  // namespace vnr::VNR_INSTANCE::noise_test
