// Simple-type images: fills, bit-depth conversions and the shrink of an 8-bit image to 8-bit luma.
#include "image/image_simple.h"

#include <cstring>

#include "image/shrink.h"
#include "runtime/memory.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

namespace detail {

void uint8_shrink_row_scalar(uint8_t* d, const uint8_t* s, int32_t pitch, int32_t w, int32_t k) {
  // A row copy, unless the rows share bytes (a source viewing the destination's block): then the
  // forward loop of the sampling rule.
  const uintptr_t da = reinterpret_cast<uintptr_t>(d), sa = reinterpret_cast<uintptr_t>(s);
  if (k == 1 && (da + uintptr_t(w) <= sa || sa + uintptr_t(w) <= da)) {
    mem_copy(d, s, uint32_t(w));
    return;
  }
  shrink_sample_row(d, StridedLuma{s, pitch, 1}, 0, 0, w, k);
}

// Sixteen outputs per step. The sums of two or four bytes are formed in 16-bit lanes and shifted back
// to bytes, which gives the truncated means of the scalar form exactly. The loads cover 16 whole blocks
// of k columns, all inside the rectangle's k x W columns. Factors of 5 and more take one sample per
// block and stay scalar.
int32_t uint8_shrink_row_neon(uint8_t* d, const uint8_t* s, int32_t pitch, int32_t w, int32_t k) {
  int32_t x = 0;
  switch (k) {
    case 1:
      for (; x + 16 <= w; x += 16) vst1q_u8(d + x, vld1q_u8(s + x));
      break;
    case 2: {
      const uint8_t* s1 = s + pitch;
      for (; x + 16 <= w; x += 16) {
        const uint8x16x2_t a = vld2q_u8(s + 2 * x);
        const uint8x16x2_t b = vld2q_u8(s1 + 2 * x);
        vst1q_u8(d + x, vhaddq_u8(a.val[0], b.val[1]));
      }
      break;
    }
    case 3:
    case 4: {
      const uint8_t* s2 = s + 2 * int64_t(pitch);
      for (; x + 16 <= w; x += 16) {
        uint8x16_t a0, a2, b0, b2;
        if (k == 3) {
          const uint8x16x3_t a = vld3q_u8(s + 3 * x);
          const uint8x16x3_t b = vld3q_u8(s2 + 3 * x);
          a0 = a.val[0], a2 = a.val[2], b0 = b.val[0], b2 = b.val[2];
        } else {
          const uint8x16x4_t a = vld4q_u8(s + 4 * x);
          const uint8x16x4_t b = vld4q_u8(s2 + 4 * x);
          a0 = a.val[0], a2 = a.val[2], b0 = b.val[0], b2 = b.val[2];
        }
        const uint16x8_t lo =
            vaddq_u16(vaddl_u8(vget_low_u8(a0), vget_low_u8(a2)), vaddl_u8(vget_low_u8(b0), vget_low_u8(b2)));
        const uint16x8_t hi = vaddq_u16(vaddl_u8(vget_high_u8(a0), vget_high_u8(a2)),
                                        vaddl_u8(vget_high_u8(b0), vget_high_u8(b2)));
        vst1q_u8(d + x, vcombine_u8(vshrn_n_u16(lo, 2), vshrn_n_u16(hi, 2)));
      }
      break;
    }
    default:
      break;
  }
  return x;
}

}  // namespace detail

namespace {

// True when the w output bytes at d share a byte with the source rows that one output row reads.
[[maybe_unused]] bool rows_overlap(const uint8_t* d, int32_t w, const uint8_t* s, int32_t pitch, int32_t k) {
  const int32_t rows = k == 2 ? 2 : (k == 3 || k == 4) ? 3 : 1;
  const uintptr_t s_begin = reinterpret_cast<uintptr_t>(s);
  const uintptr_t s_end = s_begin + uintptr_t(int64_t(rows - 1) * pitch) + uintptr_t(int64_t(k) * w);
  const uintptr_t d_begin = reinterpret_cast<uintptr_t>(d);
  return d_begin < s_end && s_begin < d_begin + uintptr_t(w);
}

// Row y of plane 0 of an image of elements of `size` bytes.
uint8_t* row_of(const Image* im, int32_t y, int32_t size) {
#if VNR_IMAGE_HAS_PITCHES
  (void)size;
  return im->dat0 + int64_t(y) * im->pitch0;
#else
  return im->dat0 + int64_t(y) * im->width * size;  // packed rows, whatever the format
#endif
}

bool has_pixels(const Image* im) {
  return im->width > 0 && im->height > 0;
}

// Element by element through memcpy: rows at odd pitches leave wider elements unaligned.
template <class T>
ErrorCode fill(Image* im, T value) {
  if (im == nullptr) return VNR_ERROR_PARAM;
  if (!has_pixels(im)) return VNR_OK;
  if (im->dat0 == nullptr) return VNR_ERROR_PARAM;
  for (int32_t y = 0; y < im->height; ++y) {
    uint8_t* r = row_of(im, y, int32_t(sizeof(T)));
    for (int32_t x = 0; x < im->width; ++x) std::memcpy(r + size_t(x) * sizeof(T), &value, sizeof(T));
  }
  return VNR_OK;
}

// The shared checks of the conversions: the source covers the destination's size.
template <class To, class From, class Convert>
ErrorCode convert(Image* dst, const Image* src, Convert f) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  if (!has_pixels(dst)) return VNR_OK;
  if (src->width < dst->width || src->height < dst->height || dst->dat0 == nullptr || src->dat0 == nullptr)
    return VNR_ERROR_PARAM;
  for (int32_t y = 0; y < dst->height; ++y) {
    uint8_t* d = row_of(dst, y, int32_t(sizeof(To)));
    const uint8_t* s = row_of(src, y, int32_t(sizeof(From)));
    for (int32_t x = 0; x < dst->width; ++x) {
      From v;
      std::memcpy(&v, s + size_t(x) * sizeof(From), sizeof(From));
      const To out = f(v);
      std::memcpy(d + size_t(x) * sizeof(To), &out, sizeof(To));
    }
  }
  return VNR_OK;
}

}  // namespace

ErrorCode ImageUint8_clear(Image* image, uint8_t value) {
  return fill(image, value);
}

ErrorCode ImageInt32_clear(Image* image, int32_t value) {
  return fill(image, value);
}

#if VNR_HAS_IMAGE_WIDE_CLEARS
ErrorCode ImageUint16_clear(Image* image, uint16_t value) {
  return fill(image, value);
}

ErrorCode ImageFloat_clear(Image* image, float value) {
  return fill(image, value);
}
#endif

#if VNR_HAS_IMAGE_UINT8_TO_UINT16
ErrorCode ImageUint8_toUint16(Image* dst, const Image* src) {
  return convert<uint16_t, uint8_t>(dst, src, [](uint8_t v) { return uint16_t(v << 8); });
}
#endif

#if VNR_HAS_IMAGE_UINT16_TO_UINT8
ErrorCode ImageUint16_toUint8(Image* dst, const Image* src) {
  return convert<uint8_t, uint16_t>(dst, src, [](uint16_t v) { return uint8_t(v >> 8); });
}
#endif

ErrorCode ImageUint8_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k) {
  ShrinkGrid g;
  const ErrorCode st = shrink_begin(dst, src, rect, k, &g);
  if (st != VNR_OK) return st;
  const int32_t pitch = image_pitch(src, 0);
  const uint8_t* base = src->dat0 + g.left;
  for (int32_t y = 0; y < g.height; ++y) {
    uint8_t* d = shrink_dst_row(dst, y);
    const uint8_t* s = base + int64_t(g.top + k * y) * pitch;
    int32_t done = 0;
    if constexpr (kProfile.uint8_shrink_neon) {
      if (!rows_overlap(d, g.width, s, pitch, k))
        done = detail::uint8_shrink_row_neon(d, s, pitch, g.width, k);
    }
    if (done == 0) {
      detail::uint8_shrink_row_scalar(d, s, pitch, g.width, k);
    } else {
      shrink_sample_row(d, StridedLuma{s, pitch, 1}, 0, 0, g.width, k, done);
    }
  }
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE
