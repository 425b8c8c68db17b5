// The 4:2:2 warp kernels: grid-cell kernels of the interleaved Yuyv and Uyvy families, and the direct
// kernels of the interleaved, planar and semi-planar layouts.
#include "engines/imagestab/render/imagestab3_warp422.h"

#include "image/image_yuv422_interleaved.h"

namespace vnr::VNR_INSTANCE {
namespace {

using warp::CellWalk;

// Grid-cell kernel of an interleaved family whose luma bytes are l0 and l1 of every group.
template <int l0, int l1>
ErrorCode draw_cell_422(Image* dst, const Image* src, const double* corners, const int32_t* cell) {
  CellWalk w;
  // An empty cell counts as success and leaves the destination untouched.
  if (!warp::cell_walk(corners, cell, w)) return VNR_OK;
  const uint8_t* s = src->dat0;
  const int64_t sp = image_pitch(src, 0);
  uint8_t* d = dst->dat0;
  const int64_t dp = image_pitch(dst, 0);
  // Luma byte of pixel i of source row j.
  auto L = [&](int64_t i, int64_t j) -> uint32_t { return s[j * sp + (i >> 1) * 4 + ((i & 1) ? l1 : l0)]; };
  // Each pass writes rows y and y + 1, so a cell with y0 = 0 and y1 = 5 also writes row 5; the
  // destination needs room for that row.
  for (int32_t y = w.y0; y < w.y1; y += 2) {
    int32_t Xp = w.X, Yp = w.Y;
    for (int32_t x = w.x0; x < w.x1; ++x) {
      // Splits the Q15 position into whole pixel and sixteenths, dropping the lower 11 bits: Xp =
      // 87040 (2.65625 pixels) gives xs = 2 and fx = 42 & 15 = 10.
      const int32_t xs = Xp >> 15, ys = Yp >> 15;
      const uint32_t fx = uint32_t(Xp >> 11) & 15, fy = uint32_t(Yp >> 11) & 15;
      uint8_t* g0 = d + int64_t(y) * dp + int64_t(x >> 1) * 4;
      uint8_t* g1 = g0 + dp;
      // The whole group is copied before the luma is written, so the interpolated bytes replace
      // the copied ones; copying later would undo them. Only even columns copy, so a cell that
      // starts on an odd x leaves the chroma of its first group as it was.
      if ((x & 1) == 0) {
        int64_t group, row;
        if constexpr (kImageStabProfile.warp422_nearest_group) {
          // The group nearest to the pair's centre.
          const int32_t centre = wrap32::add(w.dXc / 2, 16384);
          // The shift by 16 turns Q15 pixels into groups of two. With a step of 32768 and Xp =
          // 98304 (pixel 3), the sum is 131072 and the group is 2, where the other branch would
          // take 3 >> 1 = 1.
          group = wrap32::add(Xp, centre) >> 16;
          row = wrap32::add(Yp, centre) >> 15;
        } else {
          group = xs >> 1;
          row = ys;
        }
        const uint8_t* q0 = s + row * sp + group * 4;
        const uint8_t* q1 = q0 + sp;
        for (int b = 0; b < 4; ++b) g0[b] = q0[b], g1[b] = q1[b];
      }
      const int bytePos = (x & 1) ? l1 : l0;
      // Both output rows share one phase and the source row ys + 1 between them. The reads reach
      // column xs + 1 and row ys + 2 with no bounds test here, so the caller's corners must leave
      // that margin.
      g0[bytePos] = warp::bilinear16(L(xs, ys), L(xs + 1, ys), L(xs, ys + 1), L(xs + 1, ys + 1), fx, fy, 0);
      g1[bytePos] =
          warp::bilinear16(L(xs, ys + 1), L(xs + 1, ys + 1), L(xs, ys + 2), L(xs + 1, ys + 2), fx, fy, 0);
      Xp = wrap32::add(Xp, w.dXc);
      Yp = wrap32::add(Yp, w.dYc);
    }
    // The per-pixel step moves too, which is why this one kernel can also serve the parallelogram
    // and level-row entries.
    warp::next_row_pair(w, true);
  }
  return VNR_OK;
}

// Quarter-pixel bilinear luma of a 2x2 block's pixel.
inline uint8_t quarter(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t px, uint32_t py) {
  // The weights sum to 16, so the result stays within 0 to 255 and is truncated. With a = c = 100,
  // b = d = 200, px = 1 and py = 2 it is (2 * 500 + 2 * 500) >> 4 = 125.
  return uint8_t(((4 - py) * ((4 - px) * a + px * b) + py * ((4 - px) * c + px * d)) >> 4);
}

enum class Direct { interleaved, planar, semiplanar };

bool layout_is(int32_t f, Direct k) {
  switch (k) {
    case Direct::interleaved:
      return image_is_yuv422_interleaved(f);
    case Direct::planar:
      return f == IMAGE_FORMAT_YUV422_PLANAR;
    case Direct::semiplanar:
      return f == IMAGE_FORMAT_YUV422_SEMIPLANAR || f == IMAGE_FORMAT_YVU422_SEMIPLANAR;
  }
  return false;
}

// The walk shared by the direct kernels: `block` draws the 2x2 block at destination (x, y) from source
// position (xs, ys) with phase (px, py).
template <Direct K>
ErrorCode draw_direct(Image* dst, const Image* src, const Mvec6F32* m, const int32_t* rect, int32_t x0,
                      int32_t y0) {
  if (dst == nullptr || src == nullptr || m == nullptr || rect == nullptr) return VNR_ERROR_PARAM;
  if (!layout_is(src->format, K) || !layout_is(dst->format, K)) return VNR_ERROR_UNSUPPORTED;
  const int32_t left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
  if (top >= bottom) return VNR_OK;
  // Row 0 holds the byte positions of the source format and row 1 those of the destination:
  // entries 0 and 1 for the luma of even and odd pixels, 2 and 3 for chroma. Separate rows let the
  // two images differ in byte order.
  int32_t pos[2][4] = {};
  if constexpr (K == Direct::interleaved) {
    ImageYuv422Interleaved_getYuvIndex(&pos[0][0], &pos[0][1], &pos[0][2], &pos[0][3], src->format);
    ImageYuv422Interleaved_getYuvIndex(&pos[1][0], &pos[1][1], &pos[1][2], &pos[1][3], dst->format);
  }
  const int64_t sp0 = image_pitch(src, 0), dp0 = image_pitch(dst, 0);
  const int64_t sp1 = image_pitch(src, 1), dp1 = image_pitch(dst, 1);
  const int64_t sp2 = image_pitch(src, 2), dp2 = image_pitch(dst, 2);
  const int32_t sw = src->width, sh = src->height;
  // Luma of source pixel i of row j.
  auto L = [&](int64_t i, int64_t j) -> uint32_t {
    if constexpr (K == Direct::interleaved) {
      return src->dat0[j * sp0 + (i >> 1) * 4 + pos[0][i & 1]];
    } else {
      return src->dat0[j * sp0 + i];
    }
  };
  auto putL = [&](int64_t i, int64_t j, uint8_t v) {
    if constexpr (K == Direct::interleaved) {
      dst->dat0[j * dp0 + (i >> 1) * 4 + pos[1][i & 1]] = v;
    } else {
      dst->dat0[j * dp0 + i] = v;
    }
  };
  // The start depends on (x0, y0) alone, while the rectangle only says where blocks land. With a =
  // 32768, b = 0, tx = 16384 and x0 = 10, X is 344064, which is pixel 10 at phase 2.
  int32_t X = wrap32::add(wrap32::add(wrap32::mul(m->a, x0), wrap32::mul(m->b, y0)), m->tx);
  int32_t Y = wrap32::add(wrap32::add(wrap32::mul(m->c, x0), wrap32::mul(m->d, y0)), m->ty);
  // Steps are doubled because both loops advance by two destination pixels.
  const int32_t sxc = wrap32::mul(2, m->a), syc = wrap32::mul(2, m->c);
  const int32_t sxr = wrap32::mul(2, m->b), syr = wrap32::mul(2, m->d);
  for (int32_t y = top; y < bottom; y += 2) {
    int32_t Xp = X, Yp = Y;
    for (int32_t x = left; x < right; x += 2) {
      const int32_t xs = Xp >> 15, ys = Yp >> 15;
      const int32_t px = (Xp >> 13) & 3, py = (Yp >> 13) & 3;
      // The position advances before the skip tests below, so a skipped block does not shift the
      // ones after it.
      Xp = wrap32::add(Xp, sxc);
      Yp = wrap32::add(Yp, syc);
      // Interpolating a 2x2 block reads 3x3 source pixels. At width 640, xs = 637 is the last
      // column drawn. The 64-bit sums keep the test valid for very large positions.
      if (xs < 0 || ys < 0 || int64_t(xs) + 2 >= sw || int64_t(ys) + 2 >= sh) continue;
      // The destination block must lie in the destination.
      if (x < 0 || y < 0 || int64_t(x) + 1 >= dst->width || int64_t(y) + 1 >= dst->height) continue;
      // Inside a block the source moves exactly one pixel per destination pixel; rotation and
      // scale act only from block to block.
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
          putL(x + i, y + j,
               quarter(L(xs + i, ys + j), L(xs + i + 1, ys + j), L(xs + i, ys + j + 1),
                       L(xs + i + 1, ys + j + 1), uint32_t(px), uint32_t(py)));
      // Chroma has full vertical resolution in 4:2:2, so each of the two rows copies its own
      // sample, without interpolation.
      for (int j = 0; j < 2; ++j) {
        if constexpr (K == Direct::interleaved) {
          const uint8_t* g = src->dat0 + (ys + j) * sp0 + int64_t(xs >> 1) * 4;
          uint8_t* o = dst->dat0 + int64_t(y + j) * dp0 + int64_t(x >> 1) * 4;
          o[pos[1][2]] = g[pos[0][2]];
          o[pos[1][3]] = g[pos[0][3]];
        } else if constexpr (K == Direct::semiplanar) {
          // Clearing the low bit lands on the first byte of a chroma pair: xs = 7 reads bytes 6
          // and 7.
          const uint8_t* g = src->dat1 + (ys + j) * sp1 + (xs & ~1);
          uint8_t* o = dst->dat1 + int64_t(y + j) * dp1 + (x & ~1);
          o[0] = g[0];
          o[1] = g[1];
        } else {
          dst->dat1[int64_t(y + j) * dp1 + (x >> 1)] = src->dat1[(ys + j) * sp1 + (xs >> 1)];
          dst->dat2[int64_t(y + j) * dp2 + (x >> 1)] = src->dat2[(ys + j) * sp2 + (xs >> 1)];
        }
      }
    }
    X = wrap32::add(X, sxr);
    Y = wrap32::add(Y, syr);
  }
  return VNR_OK;
}

}  // namespace

ErrorCode ImageStab3_Yuv422Yuyv_drawRect(Image* dst, const Image* src, const double* corners,
                                         const int32_t* cell) {
  return draw_cell_422<0, 2>(dst, src, corners, cell);
}
ErrorCode ImageStab3_Yuv422Yuyv_drawRectParallel(Image* dst, const Image* src, const double* corners,
                                                 const int32_t* cell) {
  return ImageStab3_Yuv422Yuyv_drawRect(dst, src, corners, cell);
}
ErrorCode ImageStab3_Yuv422Yuyv_drawRectNoRot(Image* dst, const Image* src, const double* corners,
                                              const int32_t* cell) {
  return ImageStab3_Yuv422Yuyv_drawRect(dst, src, corners, cell);
}
ErrorCode ImageStab3_Yuv422Uyvy_drawRect(Image* dst, const Image* src, const double* corners,
                                         const int32_t* cell) {
  return draw_cell_422<1, 3>(dst, src, corners, cell);
}
ErrorCode ImageStab3_Yuv422Uyvy_drawRectParallel(Image* dst, const Image* src, const double* corners,
                                                 const int32_t* cell) {
  return ImageStab3_Yuv422Uyvy_drawRect(dst, src, corners, cell);
}
ErrorCode ImageStab3_Yuv422Uyvy_drawRectNoRot(Image* dst, const Image* src, const double* corners,
                                              const int32_t* cell) {
  return ImageStab3_Yuv422Uyvy_drawRect(dst, src, corners, cell);
}

ErrorCode ImageStab3Accum_draw_Yuv422I(Image* dst, const Image* src, const Mvec6F32* model,
                                       const int32_t* rect, int32_t x0, int32_t y0) {
  return draw_direct<Direct::interleaved>(dst, src, model, rect, x0, y0);
}
ErrorCode ImageStab3Accum_draw_Yuv422P(Image* dst, const Image* src, const Mvec6F32* model,
                                       const int32_t* rect, int32_t x0, int32_t y0) {
  return draw_direct<Direct::planar>(dst, src, model, rect, x0, y0);
}
ErrorCode ImageStab3Accum_draw_Ycc422SP(Image* dst, const Image* src, const Mvec6F32* model,
                                        const int32_t* rect, int32_t x0, int32_t y0) {
  return draw_direct<Direct::semiplanar>(dst, src, model, rect, x0, y0);
}

}  // namespace vnr::VNR_INSTANCE
