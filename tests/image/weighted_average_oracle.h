// The weighted average computed directly from its definition: window sums pixel by pixel instead of
// running sums, the same range weights and the same order of floating-point additions.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace vnr::testing_wavg {

struct Gray {
  int w, h;
  std::vector<uint8_t> px;
  int at(int x, int y) const { return px[size_t(y * w + x)]; }
};

// Conf may be null, which gives each pixel weight 1; sigma must be positive, since it is a
// divisor.
inline std::vector<uint8_t> reference(const Gray& src, const Gray& guide, const Gray* conf, int sigma,
                                      int radius) {
  const int w = src.w, h = src.h;
  const int64_t fd = int64_t(radius) * int64_t(std::sqrt(double(w * w + h * h)));
  const int R = int(fd >> 10), r = int(fd >> 11);
  int64_t gauss[513], weight[513];
  for (int d = -256; d <= 256; ++d) {
    const double t = d * 32768.0 / sigma;
    // Truncation cuts the tail: with sigma 32768, distances 0, 1, 2 and 3 give 256, 94, 4 and 0.
    gauss[d + 256] = int64_t(256.0 * std::exp(-(t * t)));
  }
  for (int d = -256; d <= 256; ++d) {
    int64_t sum = 0;
    for (int j = d - 16; j <= d + 16; ++j) sum += gauss[std::min(256, std::max(-256, j)) + 256];
    weight[d + 256] = sum;
  }
  std::vector<uint8_t> out(size_t(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int64_t C[17] = {}, S[17] = {};
      auto add_window = [&](int rad) {
        for (int yy = y - rad; yy <= y + rad; ++yy) {
          if (yy < 0) continue;
          // The borders differ: rows above the top are dropped, rows below the bottom repeat the
          // last one. With h 5, y 4 and rad 2 the rows are 2, 3, 4, 4, 4.
          const int row = yy < h ? yy : h - 1;
          for (int xx = x - rad; xx <= x + rad; ++xx) {
            if (xx < 0 || xx >= w) continue;
            const int g = guide.at(xx, row), v = src.at(xx, row);
            const int p = conf ? conf->at(xx, row) >> 3 : 1;
            // Each pixel is split between two neighbouring guide bins: 200 gives 8 to bin 12 and 8
            // to bin 13. Guides from 240 up reach bin 16, hence 17 bins.
            C[g >> 4] += (16 - (g & 15)) * p;
            C[(g >> 4) + 1] += (g & 15) * p;
            S[g >> 4] += v * (16 - (g & 15)) * p;
            S[(g >> 4) + 1] += v * (g & 15) * p;
          }
        }
      };
      add_window(R);
      // The inner window is added on top, so pixels near the centre count twice.
      add_window(r);
      const int g = guide.at(x, y);
      // The tiny start value keeps sw above zero and yields the source pixel when every weight is
      // zero.
      double sw = 0.001, sv = 0.001 * src.at(x, y);
      for (int k = 0; k < 17; ++k) {
        // Bin k stands for level (255 * k) >> 4, so the index stays within 1 to 511.
        const int64_t wk = weight[((255 * k) >> 4) - g + 256];
        sw += double(wk * C[k]);
        sv += double(wk * S[k]);
      }
      const double q = (sv + 0.5 * sw) / sw;
      out[size_t(y * w + x)] = uint8_t(q < 0 ? 0 : q > 255 ? 255 : int(q));
    }
  return out;
}

}  // namespace vnr::testing_wavg
