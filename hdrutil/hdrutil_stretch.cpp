// Integer stretch.
#include "hdrutil/hdrutil_stretch.h"

#include "hdrutil/strips.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

namespace {

struct Geometry {
  const Image* dst;
  const Image* src;
  int32_t f, hf, w, h, W, H;
  int32_t cw, ch, cx, cy;
  uint64_t d, r;  // 4 f^2 and 2^48 / d rounded up

  Geometry(const Image* dst_, const Image* src_, int32_t f_) : dst(dst_), src(src_), f(f_) {
    hf = f / 2;
    w = src->width, h = src->height, W = dst->width, H = dst->height;
    cw = (W - hf) / f < w - 1 ? (W - hf) / f : w - 1;
    ch = (H - hf) / f < h - 1 ? (H - hf) / f : h - 1;
    if (cw < 0) cw = 0;
    if (ch < 0) ch = 0;
    cx = (W - hf + f - 1) / f;
    cy = (H - hf + f - 1) / f;
    d = 4 * uint64_t(f) * uint64_t(f);
    r = (d + (uint64_t(1) << 48) - 1) / d;
  }
  uint32_t s(int32_t x, int32_t y) const {
    x = x < 0 ? 0 : x >= w ? w - 1 : x;
    y = y < 0 ? 0 : y >= h ? h - 1 : y;
    return src->dat0[int64_t(y) * src->pitch0 + x];
  }
  uint8_t* out(int32_t x, int32_t y) const { return dst->dat0 + int64_t(y) * dst->pitch0 + x; }
  uint8_t round(uint64_t sum) const { return uint8_t((sum * r + (uint64_t(1) << 47)) >> 48); }
};

// Weights along one axis of pixel j of a cell: a and 2f - a.
inline int64_t weight(int32_t f, int32_t j) {
  return (f & 1) ? 2 * j : 2 * j + 1;
}

// One cell (i, r), every pixel inside the destination, by the clamped formula.
void border_cell(const Geometry& g, int32_t i, int32_t r) {
  const int64_t p00 = g.s(i, r), p10 = g.s(i + 1, r), p01 = g.s(i, r + 1), p11 = g.s(i + 1, r + 1);
  const int64_t two_f = 2 * int64_t(g.f);
  for (int32_t m = 0; m < g.f; ++m) {
    const int32_t Y = r * g.f + g.hf + m;
    if (Y < 0 || Y >= g.H) continue;
    const int64_t b = weight(g.f, m);
    for (int32_t j = 0; j < g.f; ++j) {
      const int32_t X = i * g.f + g.hf + j;
      if (X < 0 || X >= g.W) continue;
      const int64_t a = weight(g.f, j);
      const int64_t sum =
          (two_f - a) * (two_f - b) * p00 + a * (two_f - b) * p10 + (two_f - a) * b * p01 + a * b * p11;
      *g.out(X, Y) = g.round(uint64_t(sum));
    }
  }
}

// An interior cell: no clamping, no bounds tests. Each cell row is S(a) = A + a B, a stepping by 2.
void interior_cell(const Geometry& g, int32_t i, int32_t r) {
  const uint8_t* s0 = g.src->dat0 + int64_t(r) * g.src->pitch0 + i;
  const uint8_t* s1 = s0 + g.src->pitch0;
  const int64_t p00 = s0[0], p10 = s0[1], p01 = s1[0], p11 = s1[1];
  const int32_t f = g.f;
  const int64_t two_f = 2 * int64_t(f);
  if (f == 2) {
    uint8_t* o0 = g.out(2 * i + 1, 2 * r + 1);
    uint8_t* o1 = o0 + g.dst->pitch0;
    o0[0] = uint8_t((9 * p00 + 3 * p10 + 3 * p01 + p11 + 8) >> 4);
    o0[1] = uint8_t((3 * p00 + 9 * p10 + p01 + 3 * p11 + 8) >> 4);
    o1[0] = uint8_t((3 * p00 + p10 + 9 * p01 + 3 * p11 + 8) >> 4);
    o1[1] = uint8_t((p00 + 3 * p10 + 3 * p01 + 9 * p11 + 8) >> 4);
    return;
  }
  for (int32_t m = 0; m < f; ++m) {
    const int64_t b = weight(f, m);
    // S(a) = a0 + a * slope, with a0 = 2f ((2f - b) p00 + b p01) and slope = (2f - b)(p10 - p00) + b (p11 -
    // p01).
    const int64_t base = two_f * ((two_f - b) * p00 + b * p01);
    const int64_t slope = (two_f - b) * (p10 - p00) + b * (p11 - p01);
    uint8_t* o = g.out(i * f + g.hf, r * f + g.hf + m);
    int32_t j = 0;
    if (f >= 16 && f <= 2047) {
      // Eight pixels a step: S in 32-bit lanes (exact: at most 255 d < 2^32 up to factor 2047), then
      // (S R + 2^47) >> 48 from two 32 x 32 to 64-bit products.
      const uint32x2_t r_lo = vdup_n_u32(uint32_t(g.r)), r_hi = vdup_n_u32(uint32_t(g.r >> 32));
      const uint64x2_t half = vdupq_n_u64(uint64_t(1) << 47);
      for (; j + 8 <= f; j += 8) {
        uint32_t sums[8];
        for (int t = 0; t < 8; ++t) sums[t] = uint32_t(base + weight(f, j + t) * slope);
        uint32_t out32[8];
        for (int q = 0; q < 4; ++q) {
          const uint32x2_t v = vld1_u32(sums + 2 * q);
          uint64x2_t p = vaddq_u64(vmull_u32(v, r_lo), vshlq_n_u64(vmull_u32(v, r_hi), 32));
          p = vshrq_n_u64(vaddq_u64(p, half), 48);
          vst1_u32(out32 + 2 * q, vmovn_u64(p));
        }
        const uint16x8_t n16 = vcombine_u16(vmovn_u32(vld1q_u32(out32)), vmovn_u32(vld1q_u32(out32 + 4)));
        vst1_u8(o + j, vmovn_u16(n16));
      }
    }
    for (; j < f; ++j) o[j] = g.round(uint64_t(base + weight(f, j) * slope));
  }
}

// Factors 2 and 4, interior cell row r, cells [0, end) in groups of eight: each destination row m of the
// cells from the vertical mixes A(i) = (2F - b) p(i, r) + b p(i, r + 1) of the source columns, then pixel
// j of cell i = ((2F - a) A(i) + a A(i + 1) + 2F^2) >> log2(4F^2) with a = 2j + 1, b = 2m + 1 (the exact
// rounding of S / 4F^2, S at most 4F^2 x 255 in 16-bit lanes); the F pixels of each cell stored side by
// side. Returns the first cell it did not do.
template <int32_t F>
int32_t interior_row(const Geometry& g, int32_t r, int32_t end) {
  static_assert(F == 2 || F == 4);
  constexpr int kShift = F == 2 ? 4 : 6;
  const uint8_t* s0 = g.src->dat0 + int64_t(r) * g.src->pitch0;
  const uint8_t* s1 = s0 + g.src->pitch0;
  int32_t i = 0;
  // A group reads source columns i .. i + 8, all at most cw <= w - 1.
  for (; i + 8 <= end; i += 8) {
    const uint8x8_t t0 = vld1_u8(s0 + i), t1 = vld1_u8(s0 + i + 1);
    const uint8x8_t u0 = vld1_u8(s1 + i), u1 = vld1_u8(s1 + i + 1);
    for (int32_t m = 0; m < F; ++m) {
      const uint8x8_t b = vdup_n_u8(uint8_t(2 * m + 1)), nb = vdup_n_u8(uint8_t(2 * F - 1 - 2 * m));
      const uint16x8_t A0 = vmlal_u8(vmull_u8(t0, nb), u0, b), A1 = vmlal_u8(vmull_u8(t1, nb), u1, b);
      uint8x8_t o[F];
      for (int j = 0; j < F; ++j) {
        const uint16_t a = uint16_t(2 * j + 1);
        o[j] = vrshrn_n_u16(vmlaq_n_u16(vmulq_n_u16(A0, uint16_t(2 * F - a)), A1, a), kShift);
      }
      uint8_t* out = g.out(F * i + F / 2, F * r + F / 2 + m);
      const uint8x8x2_t z01 = vzip_u8(o[0], o[1]);
      if constexpr (F == 2) {
        vst1q_u8(out, vcombine_u8(z01.val[0], z01.val[1]));
      } else {
        // Interleaved by two zips: pixels 0, 1 and 2, 3 of each cell, then the pairs.
        const uint8x8x2_t z23 = vzip_u8(o[2], o[3]);
        const uint16x4x2_t lo = vzip_u16(vreinterpret_u16_u8(z01.val[0]), vreinterpret_u16_u8(z23.val[0]));
        const uint16x4x2_t hi = vzip_u16(vreinterpret_u16_u8(z01.val[1]), vreinterpret_u16_u8(z23.val[1]));
        vst1q_u8(out, vreinterpretq_u8_u16(vcombine_u16(lo.val[0], lo.val[1])));
        vst1q_u8(out + 16, vreinterpretq_u8_u16(vcombine_u16(hi.val[0], hi.val[1])));
      }
    }
  }
  return i;
}

}  // namespace

ErrorCode HDRUtil_stretch_worker(Image* dst, const Image* src, int32_t f, int32_t k, int32_t n) {
  if (n < 1 || k < 0 || k >= n) return VNR_OK;
  if (f == 1) {
    const int32_t y0 = hdrpix::strip_begin(k, n, dst->height),
                  y1 = hdrpix::strip_begin(k + 1, n, dst->height);
    for (int32_t y = y0; y < y1; ++y) {
      const uint8_t* s = src->dat0 + int64_t(y) * src->pitch0;
      uint8_t* d = dst->dat0 + int64_t(y) * dst->pitch0;
      for (int32_t x = 0; x < dst->width; ++x) d[x] = s[x];
    }
    return VNR_OK;
  }
  const Geometry g(dst, src, f);
  const int32_t r0 = hdrpix::strip_begin(k, n, g.ch), r1 = hdrpix::strip_begin(k + 1, n, g.ch);
  for (int32_t r = r0; r < r1; ++r)
    for (int32_t i = f == 2   ? interior_row<2>(g, r, g.cw)
                     : f == 4 ? interior_row<4>(g, r, g.cw)
                              : 0;
         i < g.cw; ++i)
      interior_cell(g, i, r);
  if (k == 0) {
    // Border cells: the top row, the rows from ch on, the left column and the columns from cw on. Cells
    // beyond the two last border columns or rows (destinations larger than the source's reach) follow the
    // same clamped formula.
    for (int32_t i = -1; i < g.cx; ++i) border_cell(g, i, -1);
    for (int32_t r = g.ch; r < g.cy; ++r)
      for (int32_t i = -1; i < g.cx; ++i) border_cell(g, i, r);
    for (int32_t r = 0; r < g.ch; ++r) {
      border_cell(g, -1, r);
      for (int32_t i = g.cw; i < g.cx; ++i) border_cell(g, i, r);
    }
  }
  return VNR_OK;
}

int32_t HDRUtil_stretch_task(void* data) {
  const HDRUtilStretchTask* t = static_cast<const HDRUtilStretchTask*>(data);
  return int32_t(t->worker(t->dst, t->src, t->f, t->k, t->n));
}

namespace {

ErrorCode check(const Image* dst, const Image* src, int32_t f) {
  const bool uint8 = dst != nullptr && dst->format == IMAGE_FORMAT_UINT8;
  if (src == nullptr || f < 1 || (dst != nullptr && src->format != dst->format)) return VNR_ERROR_PARAM;
  if (dst == nullptr) return VNR_ERROR_PARAM;
  if (!uint8) return VNR_ERROR_UNSUPPORTED;
  // Complete images of their own planes. The sums are 64-bit; the reciprocal 2^48 / d needs d = 4 f^2
  // below 2^48.
  if (dst->dat0 == nullptr || src->dat0 == nullptr || dst->width < 1 || dst->height < 1 || src->width < 1 ||
      src->height < 1 || dst->dat0 == src->dat0 || f >= (1 << 23))
    return VNR_ERROR_PARAM;
  if (f == 1 && (dst->width > src->width || dst->height > src->height)) return VNR_ERROR_PARAM;
  return VNR_OK;
}

}  // namespace

ErrorCode HDRUtil_stretch(ParallelExecutor* executor, Image* dst, const Image* src, int32_t f) {
  const ErrorCode status = check(dst, src, f);
  if (status != VNR_OK) return status;
  if (executor != nullptr && dst->height > 99) {
    return hdrpix::fork_strips(executor, HDRUtil_stretch_task,
                               HDRUtilStretchTask{HDRUtil_stretch_worker, dst, src, f, 0, 1});
  }
  return HDRUtil_stretch_worker(dst, src, f, 0, 1);
}

ErrorCode HDRUtil_stretch_partial(Image* dst, const Image* src, int32_t f, int32_t k, int32_t n) {
  if (n < 1 || k < 0 || k >= n) return VNR_ERROR_PARAM;  // a bad argument, before the format
  const ErrorCode status = check(dst, src, f);
  if (status != VNR_OK) return status;
  return HDRUtil_stretch_worker(dst, src, f, k, n);
}

#endif

}  // namespace vnr::VNR_INSTANCE
