// Bilinear enlargements: plane 0 (bilexpand) and the interleaved chroma plane of a 4:2:0 semi-planar
// image (expandUV). Each destination row is interpolated vertically once into a line with edge margins.
#include "engines/expander/expander.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

namespace {

inline int32_t clamp_index(int32_t v, int32_t hi) {
  return v < 0 ? 0 : v > hi ? hi : v;
}
inline int32_t row_position(int32_t y, int32_t h, int32_t hd) {
  return int32_t(((int64_t(2 * y + 1) * h - hd) * 32768) / (2 * int64_t(hd)));
}
// Lines carry a few spare margin entries beyond the ones the positions reach, so that no lookup can leave
// the block whatever the sizes.
constexpr int32_t kSpare = 16;

#if VNR_EXPANDER_VECTOR_FORMS
// The lanes' offsets (half + l step) >> fs from a group's first position, l = 0..7 (lanes[l] in place of l),
// which depend only on the step: found once per row, not per group. With 0 <= step <= 2^15 they fit 16
// bits.
inline uint16x8_t lane_offsets(const int32_t* lanes, int32_t step, int32_t half, int32_t fs) {
  uint16_t o[8];
  for (int l = 0; l < 8; ++l) o[l] = uint16_t((half + lanes[l] * step) >> fs);
  return vld1q_u16(o);
}
// The lanes' positions a = (f >> fs) + offset for a group whose first position has the fraction f (f >> fs
// below 2^7, so a stays below 2^10).
inline uint16x8_t lane_positions(uint16x8_t offsets, int32_t f, int32_t fs) {
  return vaddq_u16(vdupq_n_u16(uint16_t(f >> fs)), offsets);
}
// (a (128 - w) + b w + 64) >> 7 in eight lanes; at most 255.
inline uint8x8_t blend7(uint8x8_t a, uint8x8_t b, uint8x8_t w) {
  return vrshrn_n_u16(vmlal_u8(vmull_u8(a, vsub_u8(vdup_n_u8(128), w)), b, w), 7);
}
#endif

}  // namespace

int32_t SuperResolutionExpander_bilexpand_worker1(void* task) {
  return detail::bilexpand_rows(static_cast<const ExpanderSlice*>(task), true);
}

namespace detail {

int32_t bilexpand_rows(const ExpanderSlice* t, bool vec) {
  static_cast<void>(vec);  // no vector form in the scalar build
  const SuperResolutionExpander* e = t->expander;
  const Image* src = t->src;
  Image* dst = t->dst;
  const int32_t w = src->width, h = src->height, wd = dst->width, hd = dst->height;
  uint8_t* line = static_cast<uint8_t*>(env_alloc(e->env, w + 12 + kSpare));
  if (line == nullptr) return VNR_ERROR_MALLOC;
  const int32_t sx = int32_t((int64_t(w) << 15) / wd);
  const int32_t x0 = int32_t((int64_t(w - wd) * 32768) / (2 * int64_t(wd)));
  for (int32_t y = t->first; y < t->end; ++y) {
    const int32_t ypos = row_position(y, h, hd);
    const int32_t iy = ypos >> 15, fy = ypos & 0x7FFF;
    const uint8_t* p0 = src->dat0 + size_t(clamp_index(iy, h - 1)) * src->pitch0;
    const uint8_t* p1 = src->dat0 + size_t(clamp_index(iy + 1, h - 1)) * src->pitch0;
    const int32_t a = (fy + 128) >> 8;
    for (int32_t c = 0; c < w; ++c) line[4 + c] = uint8_t(((128 - a) * p0[c] + a * p1[c] + 64) >> 7);
    for (int k = 0; k < 4; ++k) line[k] = line[4];
    for (int32_t k = w + 4; k < w + 12 + kSpare; ++k) line[k] = line[w + 3];
    uint8_t* out = dst->dat0 + size_t(y) * dst->pitch0;
    int32_t ix = x0 >> 15, f = x0 & 0x7FFF;
    int32_t j = 0;
#if VNR_EXPANDER_VECTOR_FORMS
    // Eight columns from the group's first position, weights quantised to 1/128; enlargements only, where
    // the group's lookups stay within the line's margins.
    if (sx <= 32768) {
      static const int32_t kLanes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
      const uint16x8_t offsets = lane_offsets(kLanes, sx, 128, 8);
      for (; j + 8 <= (wd & ~7); j += 8) {
        if (vec) {
          const uint16x8_t pos = lane_positions(offsets, f, 8);
          const uint8x8_t i = vmovn_u16(vshrq_n_u16(pos, 7));
          const uint8x8_t wt = vand_u8(vmovn_u16(pos), vdup_n_u8(127));
          const uint8_t* q = line + 4 + ix;
          vst1_u8(out + j, blend7(vnr_lookup16_u8(q, i), vnr_lookup16_u8(q, vadd_u8(i, vdup_n_u8(1))), wt));
          f += 8 * sx;
          ix += f >> 15;
          f &= 0x7FFF;
          continue;
        }
        for (int32_t l = 0; l < 8; ++l) {
          const int32_t pos = (f >> 8) + ((128 + l * sx) >> 8);
          const int32_t i = pos >> 7, wt = pos & 127;
          const int32_t v = (line[4 + ix + i] * (128 - wt) + line[4 + ix + i + 1] * wt + 64) >> 7;
          out[j + l] = uint8_t(v > 255 ? 255 : v);
        }
        f += 8 * sx;
        ix += f >> 15;
        f &= 0x7FFF;
      }
    }
#endif
    for (; j < wd; ++j) {
      out[j] = uint8_t((line[4 + ix + 1] * f + line[4 + ix] * (32768 - f) + 16384) >> 15);
      f += sx;
      ix += f >> 15;
      f &= 0x7FFF;
    }
  }
  env_release(e->env, line);
  return VNR_OK;
}

}  // namespace detail

ErrorCode SuperResolutionExpander_bilexpand(SuperResolutionExpander* e, Image* dst, const Image* src) {
  return expander_run_slices(e, SuperResolutionExpander_bilexpand_worker1, dst, src, dst->height);
}

int32_t SuperResolutionExpander_expandUV_worker1(void* task) {
  return detail::expandUV_rows(static_cast<const ExpanderSlice*>(task), true);
}

namespace detail {

int32_t expandUV_rows(const ExpanderSlice* t, bool vec) {
  static_cast<void>(vec);
  const SuperResolutionExpander* e = t->expander;
  const Image* src = t->src;
  Image* dst = t->dst;
  const int32_t w2 = src->width >> 1, h2 = src->height >> 1, wd2 = dst->width >> 1, hd2 = dst->height >> 1;
  if (w2 < 1 || h2 < 1 || wd2 < 1 || hd2 < 1) return VNR_OK;
  const int32_t wc = 2 * w2;  // bytes of a chroma row
  uint8_t* line = static_cast<uint8_t*>(env_alloc(e->env, wc + 6 + kSpare));
  if (line == nullptr) return VNR_ERROR_MALLOC;
  const int32_t sx2 = int32_t((int64_t(w2) << 15) / wd2);
  const int32_t p0 = int32_t((int64_t(w2 - wd2) * 32768) / (2 * int64_t(wd2)));
  // Chroma row y2 belongs to the slice that holds luma row 2 y2.
  const int32_t first = (t->first + 1) >> 1;
  int32_t end = (t->end + 1) >> 1;
  if (end > hd2) end = hd2;
  for (int32_t y2 = first; y2 < end; ++y2) {
    const int32_t ypos = row_position(y2, h2, hd2);
    const int32_t iy = ypos >> 15, fy = ypos & 0x7FFF;
    const uint8_t* r0 = src->dat1 + size_t(clamp_index(iy, h2 - 1)) * src->pitch1;
    const uint8_t* r1 = src->dat1 + size_t(clamp_index(iy + 1, h2 - 1)) * src->pitch1;
    const int32_t a = (fy + 8) >> 8;
    for (int32_t b = 0; b < wc; ++b) line[4 + b] = uint8_t(((128 - a) * r0[b] + a * r1[b] + 64) >> 7);
    line[0] = line[2] = line[4];
    line[1] = line[3] = line[5];
    for (int32_t k = wc + 4; k < wc + 6 + kSpare; k += 2) {
      line[k] = line[wc + 2];
      line[k + 1] = line[wc + 3];
    }
    uint8_t* out = dst->dat1 + size_t(y2) * dst->pitch1;
    int32_t P = p0;
    int32_t k = 0;
#if VNR_EXPANDER_VECTOR_FORMS
    if (((7 * int64_t(sx2) + 65535) >> 15) <= 14 && sx2 <= 32768) {
      // Lanes 2m and 2m + 1 are the two bytes of pair m: the same position, bytes i and i + 1.
      static const int32_t kPairs[8] = {0, 0, 2, 2, 4, 4, 6, 6};
      static const uint8_t kByte[8] = {0, 1, 0, 1, 0, 1, 0, 1};
      const uint16x8_t offsets = lane_offsets(kPairs, sx2, 256, 9);
      const uint8x8_t bytes = vld1_u8(kByte);
      for (; 2 * k + 8 <= ((2 * wd2) & ~7); k += 4) {
        const int32_t bb = (P >> 15) & ~1, g = P & 0xFFFF;
        if (vec) {
          const uint16x8_t pos = lane_positions(offsets, g, 9);
          const uint8x8_t i = vadd_u8(vand_u8(vmovn_u16(vshrq_n_u16(pos, 6)), vdup_n_u8(0xFE)), bytes);
          const uint8_t* q = line + 4 + bb;
          vst1_u8(out + 2 * k, blend7(vnr_lookup16_u8(q, i), vnr_lookup16_u8(q, vadd_u8(i, vdup_n_u8(2))),
                                      vand_u8(vmovn_u16(pos), vdup_n_u8(127))));
          P += 8 * sx2;
          continue;
        }
        for (int32_t m = 0; m < 4; ++m) {
          const int32_t pos = (g >> 9) + ((256 + 2 * m * sx2) >> 9);
          const int32_t i = (pos >> 6) & ~1, wt = pos & 127;
          const uint8_t* q = line + 4 + bb + i;
          const int32_t u = (q[0] * (128 - wt) + q[2] * wt + 64) >> 7;
          const int32_t v = (q[1] * (128 - wt) + q[3] * wt + 64) >> 7;
          out[2 * (k + m)] = uint8_t(u > 255 ? 255 : u);
          out[2 * (k + m) + 1] = uint8_t(v > 255 ? 255 : v);
        }
        P += 8 * sx2;
      }
    }
#endif
    for (; k < wd2; ++k) {
      const int32_t bb = (P >> 15) & ~1, g = P & 0xFFFF;
      const uint8_t* q = line + 4 + bb;
      out[2 * k] = uint8_t((q[2] * g + q[0] * (65536 - g) + 32768) >> 16);
      out[2 * k + 1] = uint8_t((q[3] * g + q[1] * (65536 - g) + 32768) >> 16);
      P += 2 * sx2;
    }
  }
  env_release(e->env, line);
  return VNR_OK;
}

}  // namespace detail

ErrorCode SuperResolutionExpander_expandUV(SuperResolutionExpander* e, Image* dst, const Image* src) {
  return expander_run_slices(e, SuperResolutionExpander_expandUV_worker1, dst, src, dst->height);
}

}  // namespace vnr::VNR_INSTANCE
