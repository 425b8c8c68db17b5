// The vector form of the YUV 4:2:0 to RGB row loops of the image classes and of the toolbox: sixteen
// pixels of one or two luma rows that share one chroma row, with the chroma terms computed once per pixel
// pair for both rows. Each caller's matrix is written as three terms of the form
// (cu * U + cv * V + offset) >> 15 (arithmetic shift, as the scalar loops compute them), and a channel is
// clamp(Y + term); the terms are formed in 32-bit lanes, the sums in 16-bit lanes (|term| < 256, so
// Y + term never leaves them) and the clamp is the saturating narrowing, so every byte equals the
// scalar loop's.
#pragma once

#include <cstdint>

#include "runtime/instance.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE::yuvrgb {

struct Term {
  int32_t cu, cv, offset;
};

struct Matrix {
  Term r, g, b;
};

// Bytes per pixel (3 or 4) and the byte positions of R, G, B and alpha (255; -1 without alpha).
struct Layout {
  int32_t bpp, r, g, b, a;
};

// Where the chroma of pair k lies: U at u[step * k], V at v[step * k]; step 1 (planar) or 2 (the two
// bytes of one interleaved pair, in either order).
struct ChromaRow {
  const uint8_t* u;
  const uint8_t* v;
  int32_t step;
};

namespace detail {

inline int16x8_t terms8(const Term& t, uint8x8_t u, uint8x8_t v) {
  const uint16x8_t u16 = vmovl_u8(u), v16 = vmovl_u8(v);
  int32x4_t lo = vdupq_n_s32(t.offset), hi = lo;
  lo = vmlaq_n_s32(lo, vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(u16))), t.cu);
  hi = vmlaq_n_s32(hi, vreinterpretq_s32_u32(vmovl_u16(vget_high_u16(u16))), t.cu);
  lo = vmlaq_n_s32(lo, vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(v16))), t.cv);
  hi = vmlaq_n_s32(hi, vreinterpretq_s32_u32(vmovl_u16(vget_high_u16(v16))), t.cv);
  return vcombine_s16(vmovn_s32(vshrq_n_s32(lo, 15)), vmovn_s32(vshrq_n_s32(hi, 15)));
}

// clamp(Y + term) of sixteen pixels whose terms are those of their pairs.
inline uint8x16_t channel16(uint8x16_t y, int16x8x2_t t) {
  const int16x8_t lo = vaddq_s16(vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(y))), t.val[0]);
  const int16x8_t hi = vaddq_s16(vreinterpretq_s16_u16(vmovl_u8(vget_high_u8(y))), t.val[1]);
  return vcombine_u8(vqmovun_s16(lo), vqmovun_s16(hi));
}

inline void store16(uint8_t* out, const Layout& l, uint8x16_t r, uint8x16_t g, uint8x16_t b) {
  if (l.bpp == 3) {
    uint8x16x3_t px;
    px.val[l.r] = r;
    px.val[l.g] = g;
    px.val[l.b] = b;
    vst3q_u8(out, px);
  } else {
    uint8x16x4_t px;
    px.val[l.r] = r;
    px.val[l.g] = g;
    px.val[l.b] = b;
    px.val[l.a] = vdupq_n_u8(255);
    vst4q_u8(out, px);
  }
}

}  // namespace detail

// Converts the pixels [0, n) of luma row y0 into out0 and, when y1 is not null, of row y1 into out1, in
// groups of sixteen while a whole group remains; returns the pixels converted (a multiple of 16), the
// rest being the caller's. n must be even or the row's width: a group reads the chroma of its own eight
// pairs only. The layout's positions must be distinct (a permutation of the pixel's bytes).
inline int64_t convert_rows16(uint8_t* out0, uint8_t* out1, const uint8_t* y0, const uint8_t* y1,
                              const ChromaRow& c, int64_t n, const Matrix& m, const Layout& l) {
  int64_t x = 0;
  for (; x + 16 <= n; x += 16) {
    uint8x8_t u, v;
    if (c.step == 2) {
      const bool u_first = c.u < c.v;
      const uint8x8x2_t pairs = vld2_u8((u_first ? c.u : c.v) + x);
      u = pairs.val[u_first ? 0 : 1];
      v = pairs.val[u_first ? 1 : 0];
    } else {
      u = vld1_u8(c.u + x / 2);
      v = vld1_u8(c.v + x / 2);
    }
    const int16x8_t tr = detail::terms8(m.r, u, v);
    const int16x8_t tg = detail::terms8(m.g, u, v);
    const int16x8_t tb = detail::terms8(m.b, u, v);
    const int16x8x2_t r = vzipq_s16(tr, tr), g = vzipq_s16(tg, tg), b = vzipq_s16(tb, tb);
    const uint8x16_t l0 = vld1q_u8(y0 + x);
    detail::store16(out0 + l.bpp * x, l, detail::channel16(l0, r), detail::channel16(l0, g),
                    detail::channel16(l0, b));
    if (y1 != nullptr) {
      const uint8x16_t l1 = vld1q_u8(y1 + x);
      detail::store16(out1 + l.bpp * x, l, detail::channel16(l1, r), detail::channel16(l1, g),
                      detail::channel16(l1, b));
    }
  }
  return x;
}

}  // namespace vnr::VNR_INSTANCE::yuvrgb
