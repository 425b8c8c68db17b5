// Row kernels of the RGB-family classes in a scalar and a NEON form that give the same bytes: RGB565
// to RGB888, RGB888 to RGB565, RGB888 to 16-bit channels and a 16-bit fill. Rows are taken as bytes, so
// 16-bit samples need no alignment. The builds whose profile asks for the SIMD forms (16 pixels a step for
// the RGB565 conversions, 8 samples a step for the 16-bit ones) use the NEON form. Internal.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/instance.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE::rgbk {

inline uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void store16(uint8_t* p, uint16_t v) {
  std::memcpy(p, &v, 2);
}

// n pixels of RGB565 words to bytes R, G, B, each field shifted to the top of its byte.
inline void rgb565_to_rgb888_scalar(const uint8_t* s, uint8_t* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i, s += 2, d += 3) {
    const uint16_t w = load16(s);
    d[0] = static_cast<uint8_t>((w >> 11) << 3);
    d[1] = static_cast<uint8_t>(((w >> 5) & 63) << 2);
    d[2] = static_cast<uint8_t>((w & 31) << 3);
  }
}

inline void rgb565_to_rgb888_neon(const uint8_t* s, uint8_t* d, int32_t n) {
  int32_t i = 0;
  for (; i + 16 <= n; i += 16, s += 32, d += 48) {
    const uint16x8_t a = vreinterpretq_u16_u8(vld1q_u8(s));
    const uint16x8_t b = vreinterpretq_u16_u8(vld1q_u8(s + 16));
    uint8x16x3_t o;
    o.val[0] =
        vcombine_u8(vshl_n_u8(vmovn_u16(vshrq_n_u16(a, 11)), 3), vshl_n_u8(vmovn_u16(vshrq_n_u16(b, 11)), 3));
    o.val[1] =
        vcombine_u8(vshl_n_u8(vmovn_u16(vshrq_n_u16(a, 5)), 2), vshl_n_u8(vmovn_u16(vshrq_n_u16(b, 5)), 2));
    o.val[2] = vcombine_u8(vshl_n_u8(vmovn_u16(a), 3), vshl_n_u8(vmovn_u16(b), 3));
    vst3q_u8(d, o);
  }
  rgb565_to_rgb888_scalar(s, d, n - i);
}

// n pixels of bytes R, G, B to RGB565 words.
inline void rgb888_to_rgb565_scalar(const uint8_t* s, uint8_t* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i, s += 3, d += 2) {
    store16(d, static_cast<uint16_t>(((s[0] >> 3) << 11) | ((s[1] >> 2) << 5) | (s[2] >> 3)));
  }
}

inline void rgb888_to_rgb565_neon(const uint8_t* s, uint8_t* d, int32_t n) {
  int32_t i = 0;
  for (; i + 16 <= n; i += 16, s += 48, d += 32) {
    const uint8x16x3_t c = vld3q_u8(s);
    const uint8x16_t r = vshrq_n_u8(c.val[0], 3), g = vshrq_n_u8(c.val[1], 2), b = vshrq_n_u8(c.val[2], 3);
    const uint16x8_t lo = vorrq_u16(
        vorrq_u16(vshlq_n_u16(vmovl_u8(vget_low_u8(r)), 11), vshlq_n_u16(vmovl_u8(vget_low_u8(g)), 5)),
        vmovl_u8(vget_low_u8(b)));
    const uint16x8_t hi = vorrq_u16(
        vorrq_u16(vshlq_n_u16(vmovl_u8(vget_high_u8(r)), 11), vshlq_n_u16(vmovl_u8(vget_high_u8(g)), 5)),
        vmovl_u8(vget_high_u8(b)));
    vst1q_u8(d, vreinterpretq_u8_u16(lo));
    vst1q_u8(d + 16, vreinterpretq_u8_u16(hi));
  }
  rgb888_to_rgb565_scalar(s, d, n - i);
}

// n channel bytes to 16-bit samples byte << 8.
inline void bytes_to_high16_scalar(const uint8_t* s, uint8_t* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) store16(d + 2 * i, static_cast<uint16_t>(s[i] << 8));
}

inline void bytes_to_high16_neon(const uint8_t* s, uint8_t* d, int32_t n) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8)
    vst1q_u8(d + 2 * i, vreinterpretq_u8_u16(vshlq_n_u16(vmovl_u8(vld1_u8(s + i)), 8)));
  bytes_to_high16_scalar(s + i, d + 2 * i, n - i);
}

// n 16-bit samples of value v.
inline void fill16_scalar(uint8_t* d, uint16_t v, int32_t n) {
  for (int32_t i = 0; i < n; ++i) store16(d + 2 * i, v);
}

inline void fill16_neon(uint8_t* d, uint16_t v, int32_t n) {
  int32_t i = 0;
  const uint8x16_t q = vreinterpretq_u8_u16(vdupq_n_u16(v));
  for (; i + 8 <= n; i += 8) vst1q_u8(d + 2 * i, q);
  fill16_scalar(d + 2 * i, v, n - i);
}

// The form of the instance.
inline void rgb565_to_rgb888(const uint8_t* s, uint8_t* d, int32_t n) {
  kProfile.pixel_simd_kernels ? rgb565_to_rgb888_neon(s, d, n) : rgb565_to_rgb888_scalar(s, d, n);
}
inline void rgb888_to_rgb565(const uint8_t* s, uint8_t* d, int32_t n) {
  kProfile.pixel_simd_kernels ? rgb888_to_rgb565_neon(s, d, n) : rgb888_to_rgb565_scalar(s, d, n);
}
inline void bytes_to_high16(const uint8_t* s, uint8_t* d, int32_t n) {
  kProfile.pixel_simd_kernels ? bytes_to_high16_neon(s, d, n) : bytes_to_high16_scalar(s, d, n);
}
inline void fill16(uint8_t* d, uint16_t v, int32_t n) {
  kProfile.pixel_simd_kernels ? fill16_neon(d, v, n) : fill16_scalar(d, v, n);
}

}  // namespace vnr::VNR_INSTANCE::rgbk
