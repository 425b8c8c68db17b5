// The vector form of the YUV 4:2:0 to RGB row loops of the image classes and of the toolbox: sixteen
// pixels of one or two luma rows that share one chroma row, with the chroma terms computed once per pixel
// pair for both rows. Each caller's matrix is written as three terms over U' = U - 128 and V' = V - 128 of
// the form ku U' + kv V' + ((cu U' + cv V' + offset) >> 15) (arithmetic shift), with ku, kv 0 or 1 and
// cu, cv within 16 bits: a factor of 2^15 or more moves out of the shift whole, which leaves the floor as
// it was, and keeps the products 16 x 16-bit ones that both compilers vectorise. |term| < 256, so a
// channel clamp(Y + term) is Y plus the term's positive part, less its negative part, each with unsigned
// 8-bit saturation: every byte equals the scalar loop's. The groups use only lane-wise operations, zips
// and (on ARM) the interleaving stores.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/instance.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE::yuvrgb {

struct Term {
  int32_t ku, kv, cu, cv, offset;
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

// The positive and the negative part of a term, each duplicated for the two pixels of its pair.
struct TermParts {
  uint8_t pos[128], neg[128];
};

inline void put_term(TermParts& t, int32_t k, int32_t term) {
  const uint8_t p = uint8_t(term > 0 ? term : 0), n = uint8_t(term < 0 ? -term : 0);
  t.pos[2 * k] = t.pos[2 * k + 1] = p;
  t.neg[2 * k] = t.neg[2 * k + 1] = n;
}

inline int32_t term_of(const Term& t, int32_t cb, int32_t cr) {
  return t.ku * cb + t.kv * cr + ((t.cu * cb + t.cv * cr + t.offset) >> 15);
}

// The terms of `pairs` (at most 64) pairs: a plain loop over the matrix's constants, which the compilers
// vectorise on both targets.
template <int kStep, Matrix m>
void pair_terms(TermParts* __restrict t, const uint8_t* __restrict u, const uint8_t* __restrict v,
                int32_t pairs) {
  for (int32_t k = 0; k < pairs; ++k) {
    const int32_t cb = int32_t(int16_t(u[kStep * k] - 128)), cr = int32_t(int16_t(v[kStep * k] - 128));
    put_term(t[0], k, term_of(m.r, cb, cr));
    put_term(t[1], k, term_of(m.g, cb, cr));
    put_term(t[2], k, term_of(m.b, cb, cr));
  }
}

// clamp(Y + term) of sixteen pixels whose term parts start at offset i.
inline uint8x16_t channel16(uint8x16_t y, const TermParts& t, int32_t i) {
  return vqsubq_u8(vqaddq_u8(y, vld1q_u8(t.pos + i)), vld1q_u8(t.neg + i));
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

// Converts, by the matrix m, the pixels [0, n) of luma row y0 into out0 and, when y1 is not null, of row y1
// into out1, in groups of sixteen while a whole group remains; returns the pixels converted (a multiple of
// 16), the rest being the caller's. n must be even or the row's width: a group reads the chroma of its own
// eight pairs only. The layout's positions must be distinct (a permutation of the pixel's bytes).
template <Matrix m>
int64_t convert_rows16(uint8_t* out0, uint8_t* out1, const uint8_t* y0, const uint8_t* y1, const ChromaRow& c,
                       int64_t n, const Layout& l) {
  // Blocks of up to eight groups: their pairs' terms first, then the pixels.
  constexpr int32_t kBlockGroups = 8;
  detail::TermParts t[3];
  int64_t x = 0;
  while (n - x >= 16) {
    const int64_t groups = (n - x) / 16 < kBlockGroups ? (n - x) / 16 : kBlockGroups;
    const int64_t k = x / 2;
    if (c.step == 2)
      detail::pair_terms<2, m>(t, c.u + 2 * k, c.v + 2 * k, int32_t(8 * groups));
    else
      detail::pair_terms<1, m>(t, c.u + k, c.v + k, int32_t(8 * groups));
    for (int32_t i = 0; i < int32_t(16 * groups); i += 16, x += 16) {
      const uint8x16_t l0 = vld1q_u8(y0 + x);
      detail::store16(out0 + l.bpp * x, l, detail::channel16(l0, t[0], i), detail::channel16(l0, t[1], i),
                      detail::channel16(l0, t[2], i));
      if (y1 != nullptr) {
        const uint8x16_t l1 = vld1q_u8(y1 + x);
        detail::store16(out1 + l.bpp * x, l, detail::channel16(l1, t[0], i), detail::channel16(l1, t[1], i),
                        detail::channel16(l1, t[2], i));
      }
    }
  }
  return x;
}

}  // namespace vnr::VNR_INSTANCE::yuvrgb
