// The luma shrink of the RGB-family layouts (RGB565, 3-byte and 4-byte pixels) in a scalar and a NEON row
// form that give the same bytes. The luma is the green sample: the green byte of a 3- or 4-byte pixel, or
// the 6-bit green field of an RGB565 word shifted to the top of its byte. The NEON form makes 16 outputs a
// step for the factors 1 to 4 by gathering the greens of the step's source pixels into one vector per 16
// pixels and picking the samples of the rule with de-interleaving loads; larger factors and the rest of a
// row take the scalar loop. A step reads only pixels of its outputs' blocks. Internal.
#pragma once

#include <cstdint>

#include "image/rgb_kernels.h"
#include "image/shrink.h"
#include "runtime/instance.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE::rgbk {

// Pixels of Bpp (3 or 4) bytes with the green byte at `green`, rows `pitch` bytes apart.
template <int Bpp>
struct GreenBytes {
  const uint8_t* base;
  intptr_t pitch;
  int32_t green;
  const uint8_t* row(int32_t y) const { return base + y * pitch; }
  uint8_t at(const uint8_t* r, int32_t x) const { return r[intptr_t{Bpp} * x + green]; }
  // The greens of pixels px .. px + 15 of row r.
  uint8x16_t greens16(const uint8_t* r, int32_t px) const {
    const uint8_t* p = r + intptr_t{Bpp} * px;
    if constexpr (Bpp == 3) {
      const uint8x16x3_t v = vld3q_u8(p);
      return green == 0 ? v.val[0] : green == 1 ? v.val[1] : v.val[2];
    } else {
      const uint8x16x4_t v = vld4q_u8(p);
      return green == 0 ? v.val[0] : green == 1 ? v.val[1] : green == 2 ? v.val[2] : v.val[3];
    }
  }
};

// RGB565 words, rows `pitch` bytes apart: the green field widened to 8 bits.
struct Green565 {
  const uint8_t* base;
  intptr_t pitch;
  const uint8_t* row(int32_t y) const { return base + y * pitch; }
  uint8_t at(const uint8_t* r, int32_t x) const {
    return static_cast<uint8_t>(((load16(r + 2 * intptr_t{x}) >> 5) & 63) << 2);
  }
  uint8x16_t greens16(const uint8_t* r, int32_t px) const {
    const uint8_t* p = r + 2 * intptr_t{px};
    // (w >> 3) keeps bits 3..10 in a byte; the mask leaves the green field at bits 2..7.
    const uint8x8_t lo = vshrn_n_u16(vreinterpretq_u16_u8(vld1q_u8(p)), 3);
    const uint8x8_t hi = vshrn_n_u16(vreinterpretq_u16_u8(vld1q_u8(p + 16)), 3);
    return vandq_u8(vcombine_u8(lo, hi), vdupq_n_u8(0xFC));
  }
};

// The mean (a + b + c + d) >> 2 of four byte vectors, summed in 16 bits.
inline uint8x16_t mean4(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) {
  const uint16x8_t lo =
      vaddq_u16(vaddl_u8(vget_low_u8(a), vget_low_u8(b)), vaddl_u8(vget_low_u8(c), vget_low_u8(d)));
  const uint16x8_t hi =
      vaddq_u16(vaddl_u8(vget_high_u8(a), vget_high_u8(b)), vaddl_u8(vget_high_u8(c), vget_high_u8(d)));
  return vcombine_u8(vshrn_n_u16(lo, 2), vshrn_n_u16(hi, 2));
}

// The greens of the 16 k pixels from px of row r de-interleaved by k (3 or 4): lanes j of val[0] and val[2]
// are the greens of pixels px + k j and px + k j + 2.
template <class Px>
void greens_by(const Px& px, const uint8_t* r, int32_t at, int32_t k, uint8x16_t* s0, uint8x16_t* s2) {
  uint8_t g[64];
  for (int32_t i = 0; i < k; ++i) vst1q_u8(g + 16 * i, px.greens16(r, at + 16 * i));
  if (k == 3) {
    const uint8x16x3_t v = vld3q_u8(g);
    *s0 = v.val[0];
    *s2 = v.val[2];
  } else {
    const uint8x16x4_t v = vld4q_u8(g);
    *s0 = v.val[0];
    *s2 = v.val[2];
  }
}

// Outputs 0, 16, 32, ... of the row whose blocks start at source row sy, 16 a step while a whole step fits
// in the w outputs; returns the first output left for the scalar loop.
template <class Px>
int32_t shrink_green_row_neon(uint8_t* d, const Px& px, int32_t sx0, int32_t sy, int32_t w, int32_t k) {
  if (k > 4) return 0;
  const uint8_t* r0 = px.row(sy);
  const uint8_t* rn = k == 1 ? r0 : px.row(sy + (k == 2 ? 1 : 2));
  int32_t x = 0;
  for (; x + 16 <= w; x += 16) {
    const int32_t sx = sx0 + k * x;
    uint8x16_t out;
    if (k == 1) {
      out = px.greens16(r0, sx);
    } else if (k == 2) {
      // Even pixels of the top row with odd pixels of the row below.
      const uint8x16_t top = vuzpq_u8(px.greens16(r0, sx), px.greens16(r0, sx + 16)).val[0];
      const uint8x16_t bottom = vuzpq_u8(px.greens16(rn, sx), px.greens16(rn, sx + 16)).val[1];
      out = vhaddq_u8(top, bottom);
    } else {
      uint8x16_t a, b, c, e;
      greens_by(px, r0, sx, k, &a, &b);
      greens_by(px, rn, sx, k, &c, &e);
      out = mean4(a, b, c, e);
    }
    vst1q_u8(d + x, out);
  }
  return x;
}

// The whole shrink grid, in the NEON form where `neon` asks for it, else by the scalar loop.
template <class Px>
void shrink_green(Image* dst, const ShrinkGrid& g, const Px& px, bool neon) {
  for (int32_t y = 0; y < g.height; ++y) {
    uint8_t* d = shrink_dst_row(dst, y);
    const int32_t sy = g.top + g.k * y;
    const int32_t x0 = neon ? shrink_green_row_neon(d, px, g.left, sy, g.width, g.k) : 0;
    shrink_sample_row(d, px, g.left, sy, g.width, g.k, x0);
  }
}

}  // namespace vnr::VNR_INSTANCE::rgbk
