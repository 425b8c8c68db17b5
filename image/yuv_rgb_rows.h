// The vector form of the YUV 4:2:0 to RGB row loops of the image classes and of the toolbox: sixteen
// pixels of one or two luma rows that share one chroma row, with the chroma terms computed once per pixel
// pair for both rows. Each caller's matrix is written as three terms of the form
// (cu * U + cv * V + offset) >> 15 (arithmetic shift, as the scalar loops compute them), and a channel is
// clamp(Y + term); the terms are formed in 32 bits, the sums in 16-bit lanes (|term| < 256, so
// Y + term never leaves them) and the clamp is the saturating narrowing, so every byte equals the
// scalar loop's. The groups use only lane-wise operations, zips and (on ARM) the interleaving stores.
#pragma once

#include <cstdint>
#include <cstring>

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

// The terms of `pairs` pairs into tr, tg and tb: a plain loop over 32-bit values, which the compilers
// turn into widening vector multiplies on both targets.
template <int kStep>
void pair_terms(int16_t* tr, int16_t* tg, int16_t* tb, const uint8_t* u, const uint8_t* v, int32_t pairs,
                const Matrix& m) {
  for (int32_t k = 0; k < pairs; ++k) {
    const int32_t U = u[kStep * k], V = v[kStep * k];
    tr[k] = int16_t((m.r.cu * U + m.r.cv * V + m.r.offset) >> 15);
    tg[k] = int16_t((m.g.cu * U + m.g.cv * V + m.g.offset) >> 15);
    tb[k] = int16_t((m.b.cu * U + m.b.cv * V + m.b.offset) >> 15);
  }
}

// Eight pairs' terms, each duplicated for the two pixels of its pair.
inline int16x8x2_t spread(const int16_t* t) {
  const int16x8_t pairs = vld1q_s16(t);
  return vzipq_s16(pairs, pairs);
}

// clamp(Y + term) of sixteen pixels.
inline uint8x16_t channel16(uint8x16_t y, int16x8x2_t t) {
  const int16x8_t lo = vaddq_s16(vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(y))), t.val[0]);
  const int16x8_t hi = vaddq_s16(vreinterpretq_s16_u16(vmovl_u8(vget_high_u8(y))), t.val[1]);
  return vcombine_u8(vqmovun_s16(lo), vqmovun_s16(hi));
}

#if VNR_NEON_NATIVE
// The processor's interleaving stores.
inline void store16_3(uint8_t* out, uint8x16_t c0, uint8x16_t c1, uint8x16_t c2) {
  uint8x16x3_t px;
  px.val[0] = c0;
  px.val[1] = c1;
  px.val[2] = c2;
  vst3q_u8(out, px);
}
inline void store16_4(uint8_t* out, uint8x16_t c0, uint8x16_t c1, uint8x16_t c2, uint8x16_t c3) {
  uint8x16x4_t px;
  px.val[0] = c0;
  px.val[1] = c1;
  px.val[2] = c2;
  px.val[3] = c3;
  vst4q_u8(out, px);
}
#else
// Without the processor's interleaving stores (whose portable forms move single bytes), the same bytes
// from lane-wise operations: three-byte pixels as the three 32-bit words of every four pixels (the bytes
// of slot vectors c0, c1, c2 moved into place by shifts and masks, then the words interleaved), four-byte
// pixels by two rounds of zips.
inline void store16_3(uint8_t* out, uint8x16_t c0, uint8x16_t c1, uint8x16_t c2) {
  const uint32x4_t a = vreinterpretq_u32_u8(c0), b = vreinterpretq_u32_u8(c1), c = vreinterpretq_u32_u8(c2);
  const uint32x4_t m0 = vdupq_n_u32(0xFFu), m1 = vdupq_n_u32(0xFF00u), m2 = vdupq_n_u32(0xFF0000u),
                   m3 = vdupq_n_u32(0xFF000000u);
  uint32x4x3_t w;
  w.val[0] = vorrq_u32(vorrq_u32(vandq_u32(a, m0), vshlq_n_u32(vandq_u32(b, m0), 8)),
                       vorrq_u32(vshlq_n_u32(vandq_u32(c, m0), 16), vshlq_n_u32(vandq_u32(a, m1), 16)));
  w.val[1] = vorrq_u32(vorrq_u32(vandq_u32(vshrq_n_u32(b, 8), m0), vandq_u32(c, m1)),
                       vorrq_u32(vandq_u32(a, m2), vshlq_n_u32(vandq_u32(b, m2), 8)));
  w.val[2] = vorrq_u32(vorrq_u32(vandq_u32(vshrq_n_u32(c, 16), m0), vandq_u32(vshrq_n_u32(a, 16), m1)),
                       vorrq_u32(vandq_u32(vshrq_n_u32(b, 8), m2), vandq_u32(c, m3)));
  uint32_t words[12];
  vst3q_u32(words, w);
  std::memcpy(out, words, sizeof words);
}
inline void store16_4(uint8_t* out, uint8x16_t c0, uint8x16_t c1, uint8x16_t c2, uint8x16_t c3) {
  const uint8x16x2_t p01 = vzipq_u8(c0, c1), p23 = vzipq_u8(c2, c3);
  const uint16x8x2_t lo = vzipq_u16(vreinterpretq_u16_u8(p01.val[0]), vreinterpretq_u16_u8(p23.val[0]));
  const uint16x8x2_t hi = vzipq_u16(vreinterpretq_u16_u8(p01.val[1]), vreinterpretq_u16_u8(p23.val[1]));
  vst1q_u8(out, vreinterpretq_u8_u16(lo.val[0]));
  vst1q_u8(out + 16, vreinterpretq_u8_u16(lo.val[1]));
  vst1q_u8(out + 32, vreinterpretq_u8_u16(hi.val[0]));
  vst1q_u8(out + 48, vreinterpretq_u8_u16(hi.val[1]));
}
#endif

// Sixteen pixels in the layout's byte order: the channel vectors go to the slots of their positions.
inline void store16(uint8_t* out, const Layout& l, uint8x16_t r, uint8x16_t g, uint8x16_t b) {
  uint8x16_t slot[4];
  slot[l.r] = r;
  slot[l.g] = g;
  slot[l.b] = b;
  if (l.bpp == 3) {
    store16_3(out, slot[0], slot[1], slot[2]);
  } else {
    slot[l.a] = vdupq_n_u8(255);
    store16_4(out, slot[0], slot[1], slot[2], slot[3]);
  }
}

}  // namespace detail

// Converts the pixels [0, n) of luma row y0 into out0 and, when y1 is not null, of row y1 into out1, in
// groups of sixteen while a whole group remains; returns the pixels converted (a multiple of 16), the
// rest being the caller's. n must be even or the row's width: a group reads the chroma of its own eight
// pairs only. The layout's positions must be distinct (a permutation of the pixel's bytes).
inline int64_t convert_rows16(uint8_t* out0, uint8_t* out1, const uint8_t* y0, const uint8_t* y1,
                              const ChromaRow& c, int64_t n, const Matrix& m, const Layout& l) {
  // Blocks of up to eight groups: their pairs' terms first, then the pixels.
  constexpr int32_t kBlockPairs = 64;
  int16_t tr[kBlockPairs], tg[kBlockPairs], tb[kBlockPairs];
  int64_t x = 0;
  while (n - x >= 16) {
    const int64_t groups = (n - x) / 16 < kBlockPairs / 8 ? (n - x) / 16 : kBlockPairs / 8;
    const int32_t pairs = int32_t(8 * groups);
    const int64_t k = x / 2;
    if (c.step == 2)
      detail::pair_terms<2>(tr, tg, tb, c.u + 2 * k, c.v + 2 * k, pairs, m);
    else
      detail::pair_terms<1>(tr, tg, tb, c.u + k, c.v + k, pairs, m);
    for (int32_t g = 0; g < int32_t(groups); ++g, x += 16) {
      const int16x8x2_t r = detail::spread(tr + 8 * g);
      const int16x8x2_t gr = detail::spread(tg + 8 * g);
      const int16x8x2_t b = detail::spread(tb + 8 * g);
      const uint8x16_t l0 = vld1q_u8(y0 + x);
      detail::store16(out0 + l.bpp * x, l, detail::channel16(l0, r), detail::channel16(l0, gr),
                      detail::channel16(l0, b));
      if (y1 != nullptr) {
        const uint8x16_t l1 = vld1q_u8(y1 + x);
        detail::store16(out1 + l.bpp * x, l, detail::channel16(l1, r), detail::channel16(l1, gr),
                        detail::channel16(l1, b));
      }
    }
  }
  return x;
}

}  // namespace vnr::VNR_INSTANCE::yuvrgb
