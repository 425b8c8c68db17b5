// The NEON row form of the 8-bit Bayer luma shrink, with the results of the scalar rule in bayer::shrink.
// The green phase is the same for every block of a row at the factors 1, 2 and 4 (blocks start an even
// number of columns apart), so de-interleaving loads pick the greens directly: k = 1 takes the green of
// every source pair for both of its outputs, k = 2 the green of the top row's pair with the other column
// of the row below, k = 4 the four greens two apart. At k = 3 the phase alternates from block to block and
// both sums are made and chosen lane by lane. 32 outputs a step at k = 1, 16 at k = 2 to 4; the rest of
// the row and the other factors take the scalar rule. A step reads only its outputs' blocks. Internal.
#pragma once

#include <cstdint>

#include "image/rgb_shrink_kernels.h"
#include "runtime/instance.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE::bayer {

// Output row `out` of an 8-bit mosaic (rows `pitch` bytes apart from `base`) whose blocks start at column
// `left` of source row `by`; f is the green phase of the id. Returns the first output left undone.
struct Bayer8RowNeon {
  const uint8_t* base;
  intptr_t pitch;
  int32_t left;

  int32_t operator()(uint8_t* out, int32_t by, int32_t w, int32_t k, int32_t f) const {
    if (k > 4) return 0;
    const uint8_t* r0 = base + by * pitch + left;
    const int32_t p = (f ^ left ^ by) & 1;  // 0 where the first site of every block is green
    int32_t x = 0;
    if (k == 1) {
      for (; x + 32 <= w; x += 32) {
        const uint8x16x2_t v = vld2q_u8(r0 + x);
        const uint8x16_t g = p == 0 ? v.val[0] : v.val[1];
        uint8x16x2_t both;
        both.val[0] = g;
        both.val[1] = g;
        vst2q_u8(out + x, both);
      }
      return x;
    }
    const uint8_t* r1 = r0 + pitch;
    const uint8_t* r2 = k > 2 ? r1 + pitch : r1;
    for (; x + 16 <= w; x += 16) {
      const int32_t sx = k * x;
      uint8x16_t o;
      if (k == 2) {
        const uint8x16x2_t a = vld2q_u8(r0 + sx), b = vld2q_u8(r1 + sx);
        o = p == 0 ? vhaddq_u8(a.val[0], b.val[1]) : vhaddq_u8(a.val[1], b.val[0]);
      } else if (k == 4) {
        const uint8x16x4_t a = vld4q_u8(r0 + sx), c = vld4q_u8(r2 + sx);
        o = p == 0 ? rgbk::mean4(a.val[0], a.val[2], c.val[0], c.val[2])
                   : rgbk::mean4(a.val[1], a.val[3], c.val[1], c.val[3]);
      } else {
        // Blocks of phase 0 take their corners, blocks of phase 1 the four edge midpoints.
        const uint8x16x3_t a = vld3q_u8(r0 + sx), b = vld3q_u8(r1 + sx), c = vld3q_u8(r2 + sx);
        const uint8x16_t corners = rgbk::mean4(a.val[0], a.val[2], c.val[0], c.val[2]);
        const uint8x16_t edges = rgbk::mean4(a.val[1], b.val[0], b.val[2], c.val[1]);
        // Block j of the step has phase p ^ (j & 1).
        static constexpr uint8_t kOdd[16] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
        const uint8x16_t odd = vld1q_u8(kOdd);
        const uint8x16_t phase1 = p == 0 ? odd : vmvnq_u8(odd);
        o = vbslq_u8(phase1, edges, corners);
      }
      vst1q_u8(out + x, o);
    }
    return x;
  }
};

// The same for a mosaic of 16-bit samples (unpacked Bayer), each mean shifted right by `shift` and kept to
// its low byte, at the factors 1, 2 and 4, 8 blocks a step (16 outputs at k = 1). Samples are loaded as
// bytes, so rows need no alignment.
struct Bayer16RowNeon {
  const uint8_t* base;
  intptr_t pitch;
  int32_t left;
  int32_t shift;

  static uint16x8_t words(const uint8_t* p) { return vreinterpretq_u16_u8(vld1q_u8(p)); }
  // Words p, p + 2, ... (phase 0) or p + 1, p + 3, ... (phase 1) of the 16 words from p.
  static uint16x8_t phase(const uint8_t* p, int32_t ph) {
    const uint16x8x2_t v = vuzpq_u16(words(p), words(p + 16));
    return ph == 0 ? v.val[0] : v.val[1];
  }

  int32_t operator()(uint8_t* out, int32_t by, int32_t w, int32_t k, int32_t f) const {
    if (k != 1 && k != 2 && k != 4) return 0;
    const uint8_t* r0 = base + by * pitch + 2 * intptr_t{left};
    const int32_t p = (f ^ left ^ by) & 1;
    const int16x8_t down = vdupq_n_s16(static_cast<int16_t>(-shift));
    int32_t x = 0;
    if (k == 1) {
      for (; x + 16 <= w; x += 16) {
        const uint8x8_t g = vmovn_u16(vshlq_u16(phase(r0 + 2 * x, p), down));
        const uint8x8x2_t both = vzip_u8(g, g);
        vst1q_u8(out + x, vcombine_u8(both.val[0], both.val[1]));
      }
      return x;
    }
    const uint8_t* rn = r0 + pitch * (k == 2 ? 1 : 2);
    for (; x + 8 <= w; x += 8) {
      const uint8_t* a = r0 + 2 * intptr_t{k} * x;
      const uint8_t* c = rn + 2 * intptr_t{k} * x;
      uint16x8_t v;
      if (k == 2) {
        v = vshlq_u16(vhaddq_u16(phase(a, p), phase(c, p ^ 1)), down);
      } else {
        // Greens of blocks j at words 4 j + p and 4 j + p + 2 of the top and the third row.
        const uint16x8x2_t t = vuzpq_u16(phase(a, p), phase(a + 32, p));
        const uint16x8x2_t b = vuzpq_u16(phase(c, p), phase(c + 32, p));
        const int32x4_t down4 = vdupq_n_s32(-(2 + shift));
        const uint32x4_t lo = vaddq_u32(vaddl_u16(vget_low_u16(t.val[0]), vget_low_u16(t.val[1])),
                                        vaddl_u16(vget_low_u16(b.val[0]), vget_low_u16(b.val[1])));
        const uint32x4_t hi = vaddq_u32(vaddl_u16(vget_high_u16(t.val[0]), vget_high_u16(t.val[1])),
                                        vaddl_u16(vget_high_u16(b.val[0]), vget_high_u16(b.val[1])));
        v = vcombine_u16(vmovn_u32(vshlq_u32(lo, down4)), vmovn_u32(vshlq_u32(hi, down4)));
      }
      vst1_u8(out + x, vmovn_u16(v));
    }
    return x;
  }
};

}  // namespace vnr::VNR_INSTANCE::bayer
