// The 4:2:0 grid-cell warp kernels: the per-pixel step shared by every path, the eight-pixel vector
// groups of the vectorised build and the per-pixel routine of the other build.
#include "engines/imagestab/render/imagestab3_warp420.h"

#include <algorithm>
#include <cstring>

#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {
namespace {

using warp::CellWalk;

enum class Layout { semiplanar, planar };
enum class Kind { general, parallel, norot };

// The planes of one call: rows are addressed through each plane's row length.
struct Planes {
  const uint8_t* sy;
  int64_t sp;
  uintptr_t syBegin, syEnd;  // the source luma plane, for the vector fetches
  const uint8_t* sc[2];      // U and V planes, or the pairs plane
  int64_t scp[2];
  uint8_t* dy;
  int64_t dp;
  uint8_t* dc[2];
  int64_t dcp[2];
  int32_t dstW, dstH;
};

Planes planes_of(Image* dst, const Image* src, Layout L) {
  Planes P{};
  P.sy = src->dat0;
  P.sp = image_pitch(src, 0);
  P.syBegin = uintptr_t(src->dat0);
  P.syEnd = P.syBegin + uintptr_t(P.sp) * uintptr_t(src->height > 0 ? src->height : 0);
  P.dy = dst->dat0;
  P.dp = image_pitch(dst, 0);
  P.sc[0] = src->dat1;
  P.scp[0] = image_pitch(src, 1);
  P.dc[0] = dst->dat1;
  P.dcp[0] = image_pitch(dst, 1);
  if (L == Layout::planar) {
    P.sc[1] = src->dat2;
    P.scp[1] = image_pitch(src, 2);
    P.dc[1] = dst->dat2;
    P.dcp[1] = image_pitch(dst, 2);
  }
  P.dstW = dst->width;
  P.dstH = dst->height;
  return P;
}

// Chroma sample (cc, cr) of the source to destination sample (x >> 1) of chroma row y >> 1.
template <Layout L>
inline void copy_chroma(const Planes& P, int32_t cc, int32_t cr, int32_t x, int32_t y) {
  if constexpr (L == Layout::semiplanar) {
    const uint8_t* s = P.sc[0] + int64_t(cr) * P.scp[0] + 2 * int64_t(cc);
    uint8_t* d = P.dc[0] + int64_t(y >> 1) * P.dcp[0] + x;
    d[0] = s[0];
    d[1] = s[1];
  } else {
    for (int p = 0; p < 2; ++p)
      P.dc[p][int64_t(y >> 1) * P.dcp[p] + (x >> 1)] = P.sc[p][int64_t(cr) * P.scp[p] + cc];
  }
}

// One destination column x of the row pair (y, y + 1) from source position (Xp, Yp), truncated; on an
// even column the chroma sample ((Xp + co) >> 16, (Yp + co) >> 16).
template <Layout L>
inline void scalar_pixel(const Planes& P, int32_t Xp, int32_t Yp, int32_t x, int32_t y, int32_t co) {
  const int32_t xs = Xp >> 15, ys = Yp >> 15;
  const uint32_t fx = uint32_t(Xp >> 11) & 15, fy = uint32_t(Yp >> 11) & 15;
  const uint8_t* r0 = P.sy + int64_t(ys) * P.sp + xs;
  const uint8_t* r1 = r0 + P.sp;
  const uint8_t* r2 = r1 + P.sp;
  P.dy[int64_t(y) * P.dp + x] = warp::bilinear16(r0[0], r0[1], r1[0], r1[1], fx, fy, 0);
  P.dy[int64_t(y + 1) * P.dp + x] = warp::bilinear16(r1[0], r1[1], r2[0], r2[1], fx, fy, 0);
  if ((x & 1) == 0) copy_chroma<L>(P, wrap32::add(Xp, co) >> 16, wrap32::add(Yp, co) >> 16, x, y);
}

// The per-pixel routine: every cell drawn as a general one, chroma with half a step plus half a pixel
// added on both axes.
template <Layout L>
ErrorCode draw_per_pixel(Image* dst, const Image* src, const double* corners, const int32_t* cell) {
  CellWalk w;
  if (!warp::cell_walk(corners, cell, w)) return VNR_OK;
  const Planes P = planes_of(dst, src, L);
  for (int32_t y = w.y0; y < w.y1; y += 2) {
    const int32_t co = (w.dXc >> 1) + 16384;
    int32_t Xp = w.X, Yp = w.Y;
    for (int32_t x = w.x0; x < w.x1; ++x) {
      scalar_pixel<L>(P, Xp, Yp, x, y, co);
      Xp = wrap32::add(Xp, w.dXc);
      Yp = wrap32::add(Yp, w.dYc);
    }
    warp::next_row_pair(w, true);
  }
  return VNR_OK;
}

// Offsets of the eight lanes of a group from its first pixel, in sixteenths of a pixel; f and g hold them
// in 16-bit lanes, saturated (a group whose lane 7 lies beyond the handled cases is not drawn, and within
// them every offset fits).
// Bit fx of `direct` is set when at phase fx every lane l reads columns l and l + 1 of the window, so that
// its two neighbours are the window's first eight bytes and the eight after the first.
struct Lanes {
  int32_t F[8];
  int32_t G[8];
  int16x8_t f, g;
  uint32_t direct;
};

[[maybe_unused]] inline void derive_lanes(Lanes& l, int32_t dXc, int32_t dYc) {
  for (int32_t i = 0; i < 8; ++i) {
    l.F[i] = (i * (dXc >> 3)) >> 8;
    l.G[i] = (i * (dYc >> 3)) >> 8;
  }
  l.f = vcombine_s16(vqmovn_s32(vld1q_s32(l.F)), vqmovn_s32(vld1q_s32(l.F + 4)));
  l.g = vcombine_s16(vqmovn_s32(vld1q_s32(l.G)), vqmovn_s32(vld1q_s32(l.G + 4)));
  // Lane i reads columns i and i + 1 at the phases fx with 16 i <= fx + F[i] <= 16 i + 15; the phases
  // that suit every lane are the intersection of those ranges, lane 0's being 0 .. 15.
  int32_t lo = 0, hi = 15;
  for (int32_t i = 1; i < 8; ++i) {
    lo = std::max(lo, 16 * i - l.F[i]);
    hi = std::min(hi, 16 * i + 15 - l.F[i]);
  }
  l.direct = lo <= hi ? (2u << hi) - (1u << lo) : 0;
}

// Up to 16 source bytes from p, of which the lanes use the first `need`: read whole when the 16 bytes
// lie in the plane, else only the bytes used (the rest zero).
[[maybe_unused]] inline uint8x16_t fetch_window(const Planes& P, const uint8_t* p, int32_t need) {
  const uintptr_t a = uintptr_t(p);
  if (a >= P.syBegin && a <= P.syEnd && P.syEnd - a >= 16) return vld1q_u8(p);
  uint8_t buf[16] = {};
  std::memcpy(buf, p, size_t(need));
  return vld1q_u8(buf);
}

[[maybe_unused]] inline uint8x8_t pick_lanes(uint8x16_t w, uint8x8_t idx) {
  uint8x8x2_t t;
  t.val[0] = vget_low_u8(w);
  t.val[1] = vget_high_u8(w);
  return vtbl2_u8(t, idx);
}

// One group of eight pixels x .. x + 7 of the row pair (y, y + 1), first pixel at (Xp, Yp); false when
// the group lies outside the handled cases (lane 7 more than 11 columns on, or not within one row of
// lane 0), so that the caller draws it per pixel.
template <Layout L, Kind K>
bool draw_group(const Planes& P, const Lanes& ln, int32_t Xp, int32_t Yp, int32_t x, int32_t y, int32_t CX,
                int32_t CY) {
  const int32_t xs = Xp >> 15, ys = Yp >> 15;
  const int32_t fx = (Xp >> 11) & 15, fy = (Yp >> 11) & 15;
  const int32_t off7 = (fx + ln.F[7]) >> 4;
  if (off7 < 0 || off7 > 11) return false;
  int32_t d7 = 0;
  if constexpr (K != Kind::norot) {
    d7 = (fy + ln.G[7]) >> 4;
    if (d7 < -1 || d7 > 1) return false;
  }
  // Per lane: u = fx + F, column offset u >> 4 and horizontal weight u & 15; v = fy + G, row difference
  // v >> 4 (arithmetic: negative is a row above), its masks and the vertical weight v & 15.
  const int16x8_t u = vaddq_s16(vdupq_n_s16(int16_t(fx)), ln.f);
  const uint8x8_t ia = vmovn_u16(vreinterpretq_u16_s16(vshrq_n_s16(u, 4)));
  const uint8x8_t vwx = vmovn_u16(vandq_u16(vreinterpretq_u16_s16(u), vdupq_n_u16(15)));
  uint16x8_t vwy;
  uint8x8_t mNeg, mPos;
  if constexpr (K == Kind::norot) {
    vwy = vdupq_n_u16(uint16_t(fy));
    mNeg = mPos = vdup_n_u8(0);
  } else {
    const int16x8_t v = vaddq_s16(vdupq_n_s16(int16_t(fy)), ln.g);
    const int16x8_t d = vshrq_n_s16(v, 4);
    vwy = vandq_u16(vreinterpretq_u16_s16(v), vdupq_n_u16(15));
    mNeg = vmovn_u16(vcltq_s16(d, vdupq_n_s16(0)));
    mPos = vmovn_u16(vcgtq_s16(d, vdupq_n_s16(0)));
  }
  // Windows of the source rows ys - 1 .. ys + 3 that the lanes use (relative row k at index k + 1).
  const int32_t kLo = d7 < 0 ? -1 : 0, kHi = d7 > 0 ? 3 : 2;
  // Lanes reading consecutive columns (lane 7 then reads columns 7 and 8: the window's first nine bytes,
  // all of them inside the rows) take their neighbours by two loads; the others by byte-table lookups.
  uint8x8_t A[5], B[5];
  for (int32_t k = -1; k <= 3; ++k) A[k + 1] = B[k + 1] = vdup_n_u8(0);
  const uint8_t* row0 = P.sy + int64_t(ys) * P.sp + xs;
  if (((ln.direct >> fx) & 1) != 0) {
    for (int32_t k = kLo; k <= kHi; ++k) {
      A[k + 1] = vld1_u8(row0 + int64_t(k) * P.sp);
      B[k + 1] = vld1_u8(row0 + int64_t(k) * P.sp + 1);
    }
  } else {
    const uint8x8_t ib = vadd_u8(ia, vdup_n_u8(1));
    for (int32_t k = kLo; k <= kHi; ++k) {
      const uint8x16_t win = fetch_window(P, row0 + int64_t(k) * P.sp, off7 + 2);
      A[k + 1] = pick_lanes(win, ia);
      B[k + 1] = pick_lanes(win, ib);
    }
  }
  // The lane's row k + d: relative row k of lane 0, one above or below as the lane's row difference says;
  // with lane 7 on lane 0's row every lane is.
  auto rowA = [&](int k) {
    return d7 == 0 ? A[k + 1] : vbsl_u8(mNeg, A[k], vbsl_u8(mPos, A[k + 2], A[k + 1]));
  };
  auto rowB = [&](int k) {
    return d7 == 0 ? B[k + 1] : vbsl_u8(mNeg, B[k], vbsl_u8(mPos, B[k + 2], B[k + 1]));
  };
  const uint8x8_t vwx1 = vsub_u8(vdup_n_u8(16), vwx);
  const uint16x8_t vwy1 = vsubq_u16(vdupq_n_u16(16), vwy);
  uint16x8_t h[3];
  for (int k = 0; k < 3; ++k) h[k] = vmlal_u8(vmull_u8(rowA(k), vwx1), rowB(k), vwx);
  const uint8x8_t out0 = vrshrn_n_u16(vmlaq_u16(vmulq_u16(h[0], vwy1), h[1], vwy), 8);
  const uint8x8_t out1 = vrshrn_n_u16(vmlaq_u16(vmulq_u16(h[1], vwy1), h[2], vwy), 8);
  vst1_u8(P.dy + int64_t(y) * P.dp + x, out0);
  vst1_u8(P.dy + int64_t(y + 1) * P.dp + x, out1);
  if constexpr (L == Layout::semiplanar) {
    const int32_t cr = wrap32::add(Yp, CY) >> 16;
    const int32_t base = wrap32::add(Xp, CX) >> 11;
    const uint8_t* s = P.sc[0] + int64_t(cr) * P.scp[0];
    uint8_t* d = P.dc[0] + int64_t(y >> 1) * P.dcp[0] + x;
    for (int k = 0; k < 4; ++k) {
      const int64_t cc = (base + ln.F[2 * k] + 8) >> 5;
      d[2 * k] = s[2 * cc];
      d[2 * k + 1] = s[2 * cc + 1];
    }
  } else {
    const int64_t cr = Yp >> 16, cc0 = Xp >> 16;
    for (int p = 0; p < 2; ++p) {
      const uint8_t* s = P.sc[p] + cr * P.scp[p] + cc0;
      uint8_t* d = P.dc[p] + int64_t(y >> 1) * P.dcp[p] + (x >> 1);
      for (int k = 0; k < 4; ++k) d[k] = s[((fx + ln.F[2 * k]) >> 4) >> 1];
    }
  }
  return true;
}

// The kernels of the vectorised build: groups of eight up to the vector end, then per pixel.
template <Layout L, Kind K>
ErrorCode draw_vector(Image* dst, const Image* src, const double* corners, const int32_t* cell) {
  CellWalk w;
  if (!warp::cell_walk(corners, cell, w)) return VNR_OK;
  const Planes P = planes_of(dst, src, L);
  // The last group start keeps the fixed-width fetches of a cell at the frame's right edge (and, for
  // semi-planar frames, its bottom-right corner) inside the planes.
  int32_t E;
  if constexpr (L == Layout::semiplanar) {
    E = (w.y1 >= P.dstH && w.x1 >= P.dstW) ? w.x1 - 16 : w.x1 - 8;
  } else {
    E = (int64_t(w.x1) >= int64_t(P.dstW) - 15) ? w.x1 - 16 : w.x1 - 8;
  }
  // The lanes follow the per-pixel step: once per cell, or once per row pair where the step changes.
  Lanes ln;
  if constexpr (K != Kind::general) derive_lanes(ln, w.dXc, w.dYc);
  for (int32_t y = w.y0; y < w.y1; y += 2) {
    if constexpr (K == Kind::general) derive_lanes(ln, w.dXc, w.dYc);
    const int32_t CX = (w.dXc >> 1) + 16384, CY = (w.dYc >> 1) + 16384;
    const bool vectorSteps = ((int64_t(8) * w.dXc) >> 15) <= 14;
    int32_t Xp = w.X, Yp = w.Y;
    int32_t x = w.x0;
    while (vectorSteps && x <= E) {
      if (!draw_group<L, K>(P, ln, Xp, Yp, x, y, CX, CY)) break;
      x += 8;
      Xp = wrap32::add(Xp, wrap32::mul(8, w.dXc));
      if constexpr (K != Kind::norot) Yp = wrap32::add(Yp, wrap32::mul(8, w.dYc));
    }
    for (; x < w.x1; ++x) {
      scalar_pixel<L>(P, Xp, Yp, x, y, 0);
      Xp = wrap32::add(Xp, w.dXc);
      if constexpr (K != Kind::norot) Yp = wrap32::add(Yp, w.dYc);
    }
    warp::next_row_pair(w, K == Kind::general);
  }
  return VNR_OK;
}

template <Layout L, Kind K>
ErrorCode draw(Image* dst, const Image* src, const double* corners, const int32_t* cell) {
  if constexpr (kImageStabProfile.warp420_vector_path) {
    return draw_vector<L, K>(dst, src, corners, cell);
  } else {
    return draw_per_pixel<L>(dst, src, corners, cell);
  }
}

}  // namespace

ErrorCode ImageStab3Accum_Yuv420Semiplanar_drawRect(Image* dst, const Image* src, const double* corners,
                                                    const int32_t* cell) {
  return draw<Layout::semiplanar, Kind::general>(dst, src, corners, cell);
}
ErrorCode ImageStab3Accum_Yuv420Semiplanar_drawRectParallel(Image* dst, const Image* src,
                                                            const double* corners, const int32_t* cell) {
  return draw<Layout::semiplanar, Kind::parallel>(dst, src, corners, cell);
}
ErrorCode ImageStab3Accum_Yuv420Semiplanar_drawRectNoRot(Image* dst, const Image* src, const double* corners,
                                                         const int32_t* cell) {
  return draw<Layout::semiplanar, Kind::norot>(dst, src, corners, cell);
}
ErrorCode ImageStab3Accum_Yuv420Planar_drawRect(Image* dst, const Image* src, const double* corners,
                                                const int32_t* cell) {
  return draw<Layout::planar, Kind::general>(dst, src, corners, cell);
}
ErrorCode ImageStab3Accum_Yuv420Planar_drawRectParallel(Image* dst, const Image* src, const double* corners,
                                                        const int32_t* cell) {
  return draw<Layout::planar, Kind::parallel>(dst, src, corners, cell);
}
ErrorCode ImageStab3Accum_Yuv420Planar_drawRectNoRot(Image* dst, const Image* src, const double* corners,
                                                     const int32_t* cell) {
  return draw<Layout::planar, Kind::norot>(dst, src, corners, cell);
}

}  // namespace vnr::VNR_INSTANCE
