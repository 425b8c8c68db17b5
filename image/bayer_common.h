// What the Bayer image classes share: the cell orders, the green-sample luma shrink, the demosaic
// neighbourhood and the RGB888 mosaic. Internal to the image classes.
#pragma once

#include <cstdint>
#include <cstring>

#include "image/image.h"
#include "image/shrink.h"
#include "image/rgb_yuv.h"
#include "runtime/instance.h"

namespace vnr::VNR_INSTANCE::bayer {

// Channel (0 red, 1 green, 2 blue) of the sites top-left, top-right, bottom-left, bottom-right of a cell,
// for the orders RGGB, GRBG, GBRG, BGGR (the position of an id within its group of four).
inline constexpr int8_t kCell[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};

// The cell order of a Bayer id: every group of four ids starts at a multiple of four.
inline int32_t order_of(int32_t id) {
  return id & 3;
}
// Green phase: 1 for RGGB and BGGR, whose top-left site is not green.
inline int32_t phase_of(int32_t id) {
  return order_of(id) == 0 || order_of(id) == 3 ? 1 : 0;
}
// 0 where pixel (x, y) is green.
inline int32_t p_of(int32_t f, int32_t x, int32_t y) {
  return (f ^ x ^ y) & 1;
}

enum class Depth { eight, unpacked, packed };

// The 16-bit samples of an unpacked mosaic, read as bytes (rows need not be aligned).
struct Words {
  const uint8_t* base;
  intptr_t pitch;
  int32_t operator()(int32_t x, int32_t y) const {
    uint16_t v;
    std::memcpy(&v, base + y * pitch + 2 * x, 2);
    return v;
  }
};

// A green column for row y near column c, which lies past the image's last column: the green two columns
// to the left, or the same column in the next row (the previous one at the bottom) of a one-column image.
template <class Sample>
int32_t green_past_row_end(const Sample& G, int32_t c, int32_t y, int32_t height) {
  if (c - 2 >= 0) return G(c - 2, y);
  const int32_t ny = y + 1 < height ? y + 1 : (y > 0 ? y - 1 : y);
  return G(c - 1, ny);
}

// The luma shrink of a Bayer rectangle from green samples only. `G(x, y)` is the raw sample (the byte,
// the high byte of a packed sample, or the 16-bit word); unpacked results are shifted right by `shift`
// after the mean. The destination becomes a UINT8 image of the shrunk rectangle; a source whose id is not
// of the class (`id_ok` false) is refused after that initialisation and before anything is read.
// `row(out, by, w, k, f)` may make a leading part of output row `out` (source row by, green phase f) by a
// faster form with the same results and returns the first output it left; the default leaves them all.
struct NoRowForm {
  int32_t operator()(uint8_t*, int32_t, int32_t, int32_t, int32_t) const { return 0; }
};

template <class Sample, class RowForm = NoRowForm>
ErrorCode shrink(Image* dst, const Image* src, const Rect* rect, int32_t k, Depth depth, int32_t shift,
                 bool id_ok, const Sample& G, const RowForm& row = RowForm{}) {
  ShrinkGrid grid;
  const ErrorCode st = shrink_begin(dst, src, rect, k, &grid);
  if (!id_ok) return VNR_ERROR_PARAM;
  if (st != VNR_OK) return st;
  const Rect r = *rect;
  const int32_t w = grid.width, h = grid.height;
  const int32_t f = phase_of(src->format);
  const int32_t sw = src->width, sh = src->height;
  const int32_t s = depth == Depth::unpacked ? shift : 0;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = shrink_dst_row(dst, y);
    const int32_t by = r.top + k * y;
    for (int32_t x = row(out, by, w, k, f); x < w; ++x) {
      const int32_t bx = r.left + k * x;
      const int32_t p = p_of(f, bx, by);
      int64_t v;
      if (k == 1) {
        // 8-bit and unpacked: both outputs of a pair take the green of their source pair; packed: the
        // pixel itself when green, else its right neighbour. Past the image's last column the nearest
        // green inside the row stands in.
        int32_t c;
        if (depth == Depth::packed) {
          c = p == 0 ? bx : bx + 1;
        } else {
          const int32_t pair = r.left + 2 * (x >> 1);
          c = pair + p_of(f, pair, by);
        }
        v = c < sw ? G(c, by) : green_past_row_end(G, c, by, sh);
        v >>= s;
      } else if (k == 2) {
        v = ((G(bx + p, by) + G(bx + 1 - p, by + 1)) >> 1) >> s;
      } else if (k == 3) {
        v = p == 0 ? G(bx, by) + G(bx + 2, by) + G(bx, by + 2) + G(bx + 2, by + 2)
                   : G(bx + 1, by) + G(bx, by + 1) + G(bx + 2, by + 1) + G(bx + 1, by + 2);
        v = (v >> 2) >> s;
      } else if (k == 4) {
        v = ((G(bx + p, by) + G(bx + p + 2, by) + G(bx + p, by + 2) + G(bx + p + 2, by + 2)) >> 2) >> s;
      } else if (k == 5 && depth == Depth::eight) {
        v = p_of(f, bx, by + 1) == 0
                ? G(bx, by + 1) + G(bx + 2, by + 1) + G(bx + 2, by + 3) + G(bx + 4, by + 3)
                : G(bx + 1, by + 1) + G(bx + 3, by + 1) + G(bx + 1, by + 3) + G(bx + 3, by + 3);
        v >>= 2;
      } else {
        int64_t sum = 0;
        int32_t n = 0;
        for (int32_t j = 0; j < k; ++j)
          for (int32_t i = p_of(f, bx, by + j); i < k; i += 2, ++n) sum += G(bx + i, by + j);
        v = (sum >> s) / n;
      }
      out[x] = static_cast<uint8_t>(v);
    }
  }
  return VNR_OK;
}

// Mirrored neighbours without repeating the edge; a one-pixel extent has only itself.
inline int32_t before(int32_t i, int32_t n) {
  return i > 0 ? i - 1 : (n > 1 ? 1 : 0);
}
inline int32_t after(int32_t i, int32_t n) {
  return i + 1 < n ? i + 1 : (i > 0 ? i - 1 : 0);
}

// Raw estimates of red, green and blue at every pixel of a mosaic of cell order `order`, handed to
// `emit(x, y, r, g, b)`. Means round half up. `smooth_green`: green at a green site is
// (4 x centre + the four diagonals + 4) >> 3 rather than the sample itself.
template <class Sample, class Emit>
void demosaic(const Sample& S, int32_t width, int32_t height, int32_t order, bool smooth_green,
              const Emit& emit) {
  const int8_t* cell = kCell[order];
  for (int32_t y = 0; y < height; ++y) {
    const int32_t u = before(y, height), d = after(y, height);
    for (int32_t x = 0; x < width; ++x) {
      const int32_t l = before(x, width), r = after(x, width);
      const int32_t c = cell[2 * (y & 1) + (x & 1)];
      const int32_t s = S(x, y);
      const int32_t diag = S(l, u) + S(r, u) + S(l, d) + S(r, d);
      int32_t rgb[3];
      if (c != 1) {
        rgb[c] = s;
        rgb[1] = (S(x, u) + S(l, y) + S(r, y) + S(x, d) + 2) >> 2;
        rgb[2 - c] = (diag + 2) >> 2;
      } else {
        rgb[1] = smooth_green ? (4 * s + diag + 4) >> 3 : s;
        const int32_t row_colour = cell[2 * (y & 1) + ((x & 1) ^ 1)];
        rgb[row_colour] = (S(l, y) + S(r, y) + 1) >> 1;
        rgb[2 - row_colour] = (S(x, u) + S(x, d) + 1) >> 1;
      }
      emit(x, y, rgb[0], rgb[1], rgb[2]);
    }
  }
}

// Samples an RGB888 picture into the mosaic of the destination's id (first_id .. first_id + 3): each
// site takes its colour from the co-sited source pixel, at byte positions `pos` (red, green, blue),
// shifted left by `shift`. The destination is re-initialised to the source's size rounded down to even.
template <class Out>
ErrorCode mosaic(Image* dst, const Image* src, int32_t first_id, const int32_t pos[3], int32_t shift) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const int32_t id = dst->format;
  if (id < first_id || id > first_id + 3) return VNR_ERROR_PARAM;
  const int32_t w = src->width & ~1, h = src->height & ~1;
  if (src->dat0 == nullptr && w > 0 && h > 0) return VNR_ERROR_PARAM;
  const ErrorCode st = Image_init(dst, w, h, nullptr, id);
  if (st != VNR_OK) return st;
  if (dst->dat0 == nullptr) return VNR_ERROR_MALLOC;
  const int8_t* cell = kCell[order_of(id)];
  const uint8_t* s = static_cast<const uint8_t*>(src->dat0);
  const intptr_t sp = rgbyuv::pitch_of(*src, 0, 3 * src->width);
  const intptr_t dp = rgbyuv::pitch_of(*dst, 0, static_cast<intptr_t>(sizeof(Out)) * w);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* srow = s + y * sp;
    uint8_t* drow = dst->dat0 + y * dp;
    for (int32_t x = 0; x < w; ++x) {
      const Out v = static_cast<Out>(srow[3 * x + pos[cell[2 * (y & 1) + (x & 1)]]] << shift);
      std::memcpy(drow + sizeof(Out) * x, &v, sizeof(Out));
    }
  }
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE::bayer
