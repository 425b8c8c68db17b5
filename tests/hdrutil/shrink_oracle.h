// The aligned luma shrink recomputed from its rules, pixel by pixel, for the tests of every instance.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/image.h"
#include "motion/mvec6f32.h"

namespace vnr::VNR_INSTANCE::shrink_oracle {

// A source plane 0 as the shrink sees it: bytes, row stride in bytes, format.
struct Source {
  const uint8_t* p;
  int64_t stride;
  int32_t format;
  int32_t w, h;
};

// Codes 36 to 39 hold one byte per sample, 52 to 55 two.
inline bool is_bayer(int32_t f) {
  return (f >= 36 && f <= 39) || (f >= 52 && f <= 55);
}
inline bool is_wide(int32_t f) {
  return f == IMAGE_FORMAT_RGB161616 || (f >= 52 && f <= 55);
}
inline int32_t bytes_per_pixel(int32_t f) {
  switch (f) {
    case 15:
    case 16:
    case 19:
    case 20:
      return 2;
    case 1:
    case 29:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
      return 3;
    case 61:
      return 6;
    case 52:
    case 53:
    case 54:
    case 55:
      return 2;
    // Includes the one-byte Bayer codes and the layouts whose plane 0 is luma alone.
    default:
      return 1;
  }
}
inline int32_t u16(const uint8_t* p) {
  return p[0] | (p[1] << 8);  // little-endian targets
}
// An odd stride is rounded down for two-byte samples: 13 bytes count as 12.
inline int64_t stride_of(const Source& s) {
  return is_wide(s.format) ? (s.stride / 2) * 2 : s.stride;
}
// Luma sample of pixel (c, r): the byte rule, R + 2G + B, or the Bayer sample itself.
inline int32_t sample(const Source& s, int32_t c, int32_t r) {
  // The stride is 64-bit, so the row offset does not overflow on large planes.
  const uint8_t* row = s.p + r * stride_of(s);
  switch (s.format) {
    case 15:
    case 16:
      return row[2 * c];
    case 19:
    case 20:
      return row[2 * c + 1];
    case 29:
    case 30:
      return row[3 * c];
    case 31:
    case 32:
      return row[3 * c + 1];
    case 33:
    case 34:
      return row[3 * c + 2];
    case 1:
      // The weights add up to 4, so the range is 0 to 1020; one and four divide the 4 out again.
      // Swapping the outer channels changes nothing.
      return row[3 * c] + 2 * row[3 * c + 1] + row[3 * c + 2];
    case 61:
      return u16(row + 6 * c) + 2 * u16(row + 6 * c + 2) + u16(row + 6 * c + 4);
    case 52:
    case 53:
    case 54:
    case 55:
      return u16(row + 2 * c);
    default:
      return row[c];
  }
}
inline int32_t one(int32_t f, int32_t v) {
  if (f == 1) return (v + 2) >> 2;
  // Removes the weight of 4 and the low 8 bits together. Full white gives (262140 + 512) >> 10 =
  // 256, hence the limit of 255.
  if (f == 61) return std::min((v + 512) >> 10, 255);
  return v;
}
// S is the sum of four samples, rounded half up: 10, 10, 11 and 11 give (42 + 2) >> 2 = 11.
inline int32_t four(int32_t f, int32_t S) {
  if (f == 1) return (S + 8) >> 4;
  if (f == 61) return std::min((S + 2048) >> 12, 255);
  return (S + 2) >> 2;
}
// Sums the two greens of the 2 x 2 cell at (c, r). The diagonal is right for even c and r; at an
// odd column or row alone the greens lie on the other one.
inline int32_t greens(const Source& s, int32_t c, int32_t r) {
  const bool diagonal = s.format == 37 || s.format == 38 || s.format == 53 || s.format == 54;
  return diagonal ? sample(s, c, r) + sample(s, c + 1, r + 1) : sample(s, c + 1, r) + sample(s, c, r + 1);
}

inline std::vector<uint8_t> expected(const Source& s, const Rect& win, int32_t f, const Mvec6F32* m,
                                     const uint8_t* table) {
  // Rounds up, so a partial block at the edge still gets a pixel: 19 columns at f = 2 give 10.
  const int32_t dw = (win.right - win.left + f - 1) / f, dh = (win.bottom - win.top + f - 1) / f;
  std::vector<uint8_t> out(size_t(dw) * dh);
  for (int32_t y = 0; y < dh; ++y) {
    for (int32_t x = 0; x < dw; ++x) {
      const int32_t bx = win.left + f * x, by = win.top + f * y;
      int32_t v;
      if (is_bayer(s.format)) {
        // Corner of the block's last cell, held inside the window: with right = 10 and f = 4, the
        // block at 8 uses cell 8 and not 10. At f = 2 all four cells coincide.
        const int32_t cr = std::min(bx + f - 2, win.right - 2), rb = std::min(by + f - 2, win.bottom - 2);
        const int32_t sum = greens(s, bx, by) + greens(s, cr, by) + greens(s, bx, rb) + greens(s, cr, rb);
        v = is_wide(s.format) ? std::min((sum + 1024) >> 11, 255) : (sum + 4) >> 3;
      } else if (m != nullptr) {
        // Source position in 1/32768 pixel. The sum is formed in 64 bits and then cut to its low
        // 32, so it wraps as 32-bit arithmetic would.
        const int32_t X = int32_t(uint32_t(int64_t(m->a) * bx + int64_t(m->b) * by + m->tx));
        const int32_t Y = int32_t(uint32_t(int64_t(m->c) * bx + int64_t(m->d) * by + m->ty));
        int32_t sx = std::max(X >> 15, 0), sy = std::max(Y >> 15, 0);
        // Leaves room for the neighbour at sx + 1: with right = 10, sx = 9 becomes 8.
        if (sx >= win.right - 1) sx = win.right - 2;
        if (sy >= win.bottom - 1) sy = win.bottom - 2;
        v = four(s.format, sample(s, sx, sy) + sample(s, sx + 1, sy) + sample(s, sx, sy + 1) +
                               sample(s, sx + 1, sy + 1));
      } else if (f == 1) {
        v = one(s.format, sample(s, bx, by));
      } else {
        // Averages the block's four corner samples, not all of its samples; at f = 5 these are
        // columns bx and bx + 4.
        const int32_t cr = std::min(bx + f - 1, win.right - 1), rb = std::min(by + f - 1, win.bottom - 1);
        v = four(s.format, sample(s, bx, by) + sample(s, cr, by) + sample(s, bx, rb) + sample(s, cr, rb));
      }
      out[size_t(y) * dw + x] = table ? table[v] : uint8_t(v);
    }
  }
  return out;
}

}  // namespace vnr::VNR_INSTANCE::shrink_oracle
