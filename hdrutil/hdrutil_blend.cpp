// Masked blend and level-range blend: one row-pair walk per layout, shared by both operations. The
// masked blend is the level-range blend with both ranges full, computed with its cheaper constant.
#include "hdrutil/hdrutil_blend.h"

#include "hdrutil/strips.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

namespace {

// One level range as the samples use it: 255*low and R = ceil(2^31 / (high - low)).
struct Range {
  // Kept already multiplied by 255, because sample() subtracts it from a sum of products that is
  // itself 255 times the blended level.
  uint32_t low255;
  // Half of the 32-bit reciprocal, so that the vector code can hold it in a signed lane. The
  // scalar code doubles it again in 64 bits.
  uint32_t r;
};

// Needs low < high, since equal bounds would divide by zero. The sum in the ceiling division is at
// most 255 + 2^31 - 1, so it stays within 32 bits. For 16..235, d = 219 and r = 9805862; for
// 0..255 the result is the same as kFull.
Range make_range(uint8_t low, uint8_t high) {
  const uint32_t d = uint32_t(high) - uint32_t(low);  // callers ensure low < high
  return Range{255u * low, (d + 0x7FFFFFFFu) / d};
}

constexpr Range kFull{0, 8421505u};  // R of the range 0..255; 2R = 16843010

// The sample rule: S = a(255 - m) + bm, less 255*low (not below 0), times 2R / 2^32 rounded, at most 255.
// With the full range this is the rounded division of S by 255.
inline uint8_t sample(uint32_t a, uint32_t b, uint32_t m, Range q) {
  // At most 255 * 255 = 65025, because the two weights add up to 255; the vector code relies on
  // this to keep the sum in 16-bit lanes.
  const uint32_t s = a * (255u - m) + b * m;
  // Levels under the low bound end at 0 here; without the test the unsigned subtraction would wrap
  // to a huge value.
  const uint32_t x = s > q.low255 ? s - q.low255 : 0u;
  // Needs 64 bits, as x times 2R can pass 2^32 many times over. With range 16..235 and a = b =
  // 126, s = 32130, x = 32130 - 4080 = 28050, and 28050 / 219 = 128.08 gives 128.
  const uint64_t v = (uint64_t(x) * (uint64_t(q.r) * 2u) + (uint64_t(1) << 31)) >> 32;
  // Levels above the high bound land over 255 and are capped: a = b = 255 with range 16..235 gives
  // 60945 / 219, about 278, stored as 255.
  return v > 255u ? uint8_t(255) : uint8_t(v);
}

// Sixteen samples at once, the same bytes as sample().
template <bool Plain>
inline uint8x16_t vsample(uint8x16_t a, uint8x16_t b, uint8x16_t m, Range q) {
  // Inverting the bits of a byte gives 255 - m, the weight of a.
  const uint8x16_t inv = vmvnq_u8(m);
  const uint16x8_t s0 = vmlal_u8(vmull_u8(vget_low_u8(a), vget_low_u8(inv)), vget_low_u8(b), vget_low_u8(m));
  const uint16x8_t s1 =
      vmlal_u8(vmull_u8(vget_high_u8(a), vget_high_u8(inv)), vget_high_u8(b), vget_high_u8(m));
  // The Plain path does not look at q: the full-range constant is built in and there is no low
  // bound to subtract. It may therefore only be chosen when the range is kFull, or its bytes would
  // differ from those of sample() in the remaining columns.
  if constexpr (Plain) {
    auto div = [](uint16x8_t s) {
      // The rounding doubling multiply-high computes (2 * s * R + 2^31) >> 32, which is the scalar
      // formula. Since s is at most 65025 the result is at most 255, so the narrowing below can
      // drop the upper bits without saturating.
      const int32x4_t lo = vqrdmulhq_n_s32(vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(s))), 8421505);
      const int32x4_t hi = vqrdmulhq_n_s32(vreinterpretq_s32_u32(vmovl_u16(vget_high_u16(s))), 8421505);
      return vmovn_u16(
          vcombine_u16(vmovn_u32(vreinterpretq_u32_s32(lo)), vmovn_u32(vreinterpretq_u32_s32(hi))));
    };
    return vcombine_u8(div(s0), div(s1));
  } else {
    // Fits 16 bits because low is at most 254 when low < high, and 255 * 254 = 64770.
    const uint16x8_t low = vdupq_n_u16(uint16_t(q.low255));
    // (x * 2R + 2^31) >> 32 == (x * R + 2^30) >> 31: the rounding doubling multiply-high of x and R, exact
    // for R up to 2^30 (x stays below 2^16). A range one level wide has R = 2^31, which no signed lane
    // holds; there the product is x itself.
    const bool unit = q.r > 0x40000000u;
    // For a range one level wide the mask turns 2^31 into 0. That value is never multiplied, as
    // scale() returns early when unit is set. A range two levels wide has R = 2^30, which still
    // takes the ordinary path.
    const int32x4_t r = vdupq_n_s32(int32_t(q.r & 0x7FFFFFFFu));
    auto scale = [&](uint16x8_t s) {
      // The saturating subtraction stops at 0, matching the test against low255 in sample().
      const uint16x8_t x = vqsubq_u16(s, low);
      if (unit) return vqmovn_u16(x);
      const int32x4_t x0 = vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(x)));
      const int32x4_t x1 = vreinterpretq_s32_u32(vmovl_u16(vget_high_u16(x)));
      const uint32x4_t y0 = vreinterpretq_u32_s32(vqrdmulhq_s32(x0, r));
      const uint32x4_t y1 = vreinterpretq_u32_s32(vqrdmulhq_s32(x1, r));
      // The cap at 255 happens in the last narrowing, from 16 to 8 bits. The first one has nothing
      // to clip, since even a range two levels wide gives at most 32513.
      return vqmovn_u16(vcombine_u16(vqmovn_u32(y0), vqmovn_u32(y1)));
    };
    return vcombine_u8(scale(s0), scale(s1));
  }
}

// The order is part of the contract: HDRUtil_blend and HDRUtil_blend_cc use the value as an index
// into their worker tables. A new or moved entry has to be matched in both tables and in
// dispatch().
enum class Layout { Uint8, Bayer8, Yuv420Planar, Yuv420Semiplanar, Yuv422Semiplanar, Yuyv, Uyvy };

// One plane of the destination and the same plane of both inputs, each with its own pitch, as the
// three images may be laid out with different row strides. The pointers are borrowed from the
// images.
struct Planes {
  uint8_t* d;
  const uint8_t* a;
  const uint8_t* b;
  int32_t dp, ap, bp;
};

// Only copies pointers and pitches, so it may be asked for planes a format does not have.
// blend_strip gathers all three for every layout, and each layout then reads only those that
// sizes_fit has checked for it.
inline Planes plane(Image* dst, const Image* a, const Image* b, int i) {
  switch (i) {
    case 0:
      return Planes{dst->dat0, a->dat0, b->dat0, dst->pitch0, a->pitch0, b->pitch0};
    case 1:
      return Planes{dst->dat1, a->dat1, b->dat1, dst->pitch1, a->pitch1, b->pitch1};
    default:
      return Planes{dst->dat2, a->dat2, b->dat2, dst->pitch2, a->pitch2, b->pitch2};
  }
}

// The same row in the destination and in both inputs, so that one index addresses all three.
struct Row {
  uint8_t* d;
  const uint8_t* a;
  const uint8_t* b;
};

inline Row row(const Planes& p, int32_t y) {
  // The row number is widened first, so that row times pitch is computed in 64 bits.
  return Row{p.d + int64_t(y) * p.dp, p.a + int64_t(y) * p.ap, p.b + int64_t(y) * p.bp};
}

// Both inputs are read before the byte is written, so d may be the same row as a or b.
inline void sample_at(const Row& r, int32_t i, uint32_t m, Range q) {
  r.d[i] = sample(r.a[i], r.b[i], m, q);
}

template <bool Plain>
inline void vblend16(const Row& r, int32_t i, uint8x16_t m, Range q) {
  // Here too both loads come before the store, which keeps blending in place possible.
  vst1q_u8(r.d + i, vsample<Plain>(vld1q_u8(r.a + i), vld1q_u8(r.b + i), m, q));
}

// Rows 2j, 2j+1 of one pixel-pair layout over the width w; yq on luma samples, cq on chroma samples. The
// last column of an odd width is blended alone, its chroma under its own weight (the second luma byte of
// a packed group, no pixel of the image, takes that weight too, so the group is written whole).
template <Layout L, bool Plain>
void blend_pair(const Planes& p0, const Planes& p1, const Planes& p2, const uint8_t* m0, const uint8_t* m1,
                int32_t j, int32_t w, Range yq, Range cq) {
  const int32_t y0 = 2 * j, y1 = 2 * j + 1;
  int32_t x = 0;
  // In the packed layouts a group of four bytes holds two luma samples and one chroma pair for two
  // pixels. Each luma byte takes the weight of its own column, while both chroma bytes take that
  // of the even column.
  if constexpr (L == Layout::Yuyv || L == Layout::Uyvy) {
    const Row r[2] = {row(p0, y0), row(p0, y1)};
    const uint8_t* mr[2] = {m0, m1};
    constexpr bool yfirst = L == Layout::Yuyv;
    // The strict bound leaves the last 1 to 32 columns to the scalar loop: w = 64 does one vector
    // step and then 32 scalar columns. x stays even, so a chroma pair is never split between the
    // loops.
    for (; w - x > 32; x += 32) {
      for (int t = 0; t < 2; ++t) {
        // A step covers 64 packed bytes but only 32 mask bytes, hence two prefetches per picture
        // row and one for the mask. They are hints and do not fault beyond the end of a row.
        __builtin_prefetch(r[t].a + 2 * x + 128);
        __builtin_prefetch(r[t].a + 2 * x + 160);
        __builtin_prefetch(r[t].b + 2 * x + 128);
        __builtin_prefetch(r[t].b + 2 * x + 160);
        __builtin_prefetch(r[t].d + 2 * x + 128);
        __builtin_prefetch(r[t].d + 2 * x + 160);
        __builtin_prefetch(mr[t] + x + 128);
        // Splits the mask into even columns (val[0]) and odd columns (val[1]), in step with the
        // four-way split of the pixels: for Yuyv, val[0] and val[2] of the pixels are the even and
        // odd luma, val[1] and val[3] the chroma.
        const uint8x16x2_t m = vld2q_u8(mr[t] + x);
        const uint8x16x4_t a = vld4q_u8(r[t].a + 2 * x);
        const uint8x16x4_t b = vld4q_u8(r[t].b + 2 * x);
        uint8x16x4_t o;
        if constexpr (yfirst) {
          o.val[0] = vsample<Plain>(a.val[0], b.val[0], m.val[0], yq);
          o.val[1] = vsample<Plain>(a.val[1], b.val[1], m.val[0], cq);
          o.val[2] = vsample<Plain>(a.val[2], b.val[2], m.val[1], yq);
          o.val[3] = vsample<Plain>(a.val[3], b.val[3], m.val[0], cq);
        } else {
          o.val[0] = vsample<Plain>(a.val[0], b.val[0], m.val[0], cq);
          o.val[1] = vsample<Plain>(a.val[1], b.val[1], m.val[0], yq);
          o.val[2] = vsample<Plain>(a.val[2], b.val[2], m.val[0], cq);
          o.val[3] = vsample<Plain>(a.val[3], b.val[3], m.val[1], yq);
        }
        vst4q_u8(r[t].d + 2 * x, o);
      }
    }
    for (; x < w; x += 2) {
      for (int t = 0; t < 2; ++t) {
        const uint32_t me = mr[t][x], mo = x + 1 < w ? mr[t][x + 1] : me;
        // Two bytes per pixel. With an odd width the last group reaches beyond 2w bytes, so rows
        // must have room for it: w = 5 ends with x = 4, which writes bytes 8 to 11.
        const int32_t i = 2 * x;
        if constexpr (yfirst) {
          sample_at(r[t], i, me, yq);
          sample_at(r[t], i + 1, me, cq);
          sample_at(r[t], i + 2, mo, yq);
          sample_at(r[t], i + 3, me, cq);
        } else {
          sample_at(r[t], i, me, cq);
          sample_at(r[t], i + 1, me, yq);
          sample_at(r[t], i + 2, me, cq);
          sample_at(r[t], i + 3, mo, yq);
        }
      }
    }
    return;
  } else {
    const Row l0 = row(p0, y0), l1 = row(p0, y1);
    Row c0{}, c1{}, u{}, v{};
    // In 4:2:0 one chroma row serves both luma rows and is weighted by the upper mask row alone;
    // m1 touches only luma there.
    if constexpr (L == Layout::Yuv420Semiplanar) c0 = row(p1, j);
    // 4:2:2 has a chroma row for each luma row, so each one follows its own mask row.
    if constexpr (L == Layout::Yuv422Semiplanar) {
      c0 = row(p1, y0);
      c1 = row(p1, y1);
    }
    if constexpr (L == Layout::Yuv420Planar) {
      u = row(p1, j);
      v = row(p2, j);
    }
    for (; w - x > 32; x += 32) {
      __builtin_prefetch(l0.a + x + 128);
      __builtin_prefetch(l0.b + x + 128);
      __builtin_prefetch(l1.a + x + 128);
      __builtin_prefetch(l1.b + x + 128);
      __builtin_prefetch(m0 + x + 128);
      __builtin_prefetch(m1 + x + 128);
      vblend16<Plain>(l0, x, vld1q_u8(m0 + x), yq);
      vblend16<Plain>(l0, x + 16, vld1q_u8(m0 + x + 16), yq);
      vblend16<Plain>(l1, x, vld1q_u8(m1 + x), yq);
      vblend16<Plain>(l1, x + 16, vld1q_u8(m1 + x + 16), yq);
      if constexpr (L == Layout::Yuv420Planar) {
        // The even mask columns of 32 pixels give exactly the 16 weights needed for 16 samples of
        // each chroma plane.
        const uint8x16_t me = vld2q_u8(m0 + x).val[0];
        vblend16<Plain>(u, x / 2, me, cq);
        vblend16<Plain>(v, x / 2, me, cq);
      }
      if constexpr (L == Layout::Yuv420Semiplanar || L == Layout::Yuv422Semiplanar) {
        // Zipping the even weights with themselves repeats each one, so that both bytes of an
        // interleaved chroma pair share a weight: mask columns 10, 20, 30, 40 become 10, 10, 30,
        // 30.
        const uint8x16x2_t e = vzipq_u8(vld2q_u8(m0 + x).val[0], vld2q_u8(m0 + x).val[0]);
        vblend16<Plain>(c0, x, e.val[0], cq);
        vblend16<Plain>(c0, x + 16, e.val[1], cq);
      }
      if constexpr (L == Layout::Yuv422Semiplanar) {
        const uint8x16x2_t e = vzipq_u8(vld2q_u8(m1 + x).val[0], vld2q_u8(m1 + x).val[0]);
        vblend16<Plain>(c1, x, e.val[0], cq);
        vblend16<Plain>(c1, x + 16, e.val[1], cq);
      }
    }
    for (; x < w; x += 2) {
      sample_at(l0, x, m0[x], yq);
      sample_at(l1, x, m1[x], yq);
      // On the last column of an odd width there is no second luma sample, so the byte after it is
      // left alone. Interleaved chroma is still written as a pair: with w = 5, x = 4 writes luma
      // byte 4 but chroma bytes 4 and 5.
      if (x + 1 < w) {
        sample_at(l0, x + 1, m0[x + 1], yq);
        sample_at(l1, x + 1, m1[x + 1], yq);
      }
      if constexpr (L == Layout::Yuv420Planar) {
        sample_at(u, x / 2, m0[x], cq);
        sample_at(v, x / 2, m0[x], cq);
      }
      if constexpr (L == Layout::Yuv420Semiplanar || L == Layout::Yuv422Semiplanar) {
        sample_at(c0, x, m0[x], cq);
        sample_at(c0, x + 1, m0[x], cq);
      }
      if constexpr (L == Layout::Yuv422Semiplanar) {
        sample_at(c1, x, m1[x], cq);
        sample_at(c1, x + 1, m1[x], cq);
      }
    }
  }
}

// The rows of strip k of n in row pairs.
template <Layout L, bool Plain>
ErrorCode blend_strip(Image* dst, const Image* a, const Image* b, const Image* mask, Range yq, Range cq,
                      int32_t k, int32_t n) {
  const int32_t w = dst->width, h = dst->height;
  // An empty strip or image is a success with nothing written. This also covers the destinations
  // without area that sizes_fit lets through unchecked.
  if (w < 1 || h < 2 || n < 1 || k < 0 || k >= n) return VNR_OK;
  // Work is counted in whole row pairs, so a row without a partner is not visited: h = 5 gives 2
  // pairs, rows 0 to 3.
  const int32_t pairs = h / 2;
  // The end of strip k is computed as the beginning of strip k + 1, so neighbouring strips meet
  // exactly. Because strips are cut between row pairs, no two of them write the same 4:2:0 chroma
  // row.
  const int32_t j0 = hdrpix::strip_begin(k, n, pairs), j1 = hdrpix::strip_begin(k + 1, n, pairs);
  const Planes p0 = plane(dst, a, b, 0), p1 = plane(dst, a, b, 1), p2 = plane(dst, a, b, 2);
  for (int32_t j = j0; j < j1; ++j) {
    const uint8_t* m0 = mask->dat0 + int64_t(2 * j) * mask->pitch0;
    const uint8_t* m1 = m0 + mask->pitch0;
    // Single-channel images have no column pairs and go through the scalar rule sample by sample.
    // Bayer images take blend_pair instead, where only its luma part applies.
    if constexpr (L == Layout::Uint8) {
      for (int32_t t = 0; t < 2; ++t) {
        const Row r = row(p0, 2 * j + t);
        const uint8_t* m = t == 0 ? m0 : m1;
        for (int32_t x = 0; x < w; ++x) sample_at(r, x, m[x], yq);
      }
    } else {
      blend_pair<L, Plain>(p0, p1, p2, m0, m1, j, w, yq, cq);
    }
  }
  return VNR_OK;
}

// Formats of both operations: their layout, and whether the layout works in pixel pairs.
bool layout_of(int32_t format, Layout* out) {
  switch (format) {
    case IMAGE_FORMAT_UINT8:
      *out = Layout::Uint8;
      return true;
    // The four mosaic orders can share a layout because each sample is blended with the samples at
    // the same place in a and b, whatever its colour.
    case IMAGE_FORMAT_BAYER8_RGGB:
    case IMAGE_FORMAT_BAYER8_GRBG:
    case IMAGE_FORMAT_BAYER8_GBRG:
    case IMAGE_FORMAT_BAYER8_BGGR:
      *out = Layout::Bayer8;
      return true;
    case IMAGE_FORMAT_YUV420_PLANAR:
      *out = Layout::Yuv420Planar;
      return true;
    // The order of the two chroma bytes does not matter to the blend, as both get the same weight
    // and the same range. The same holds for the paired formats below.
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      *out = Layout::Yuv420Semiplanar;
      return true;
    case IMAGE_FORMAT_YUV422_SEMIPLANAR:
    case IMAGE_FORMAT_YVU422_SEMIPLANAR:
      *out = Layout::Yuv422Semiplanar;
      return true;
    case IMAGE_FORMAT_YUV422_YUYV:
    case IMAGE_FORMAT_YUV422_YVYU:
      *out = Layout::Yuyv;
      return true;
    case IMAGE_FORMAT_YUV422_VYUY:
    case IMAGE_FORMAT_YUV422_UYVY:
      *out = Layout::Uyvy;
      return true;
    default:
      // Leaves *out unset, so callers must give up before reading it.
      return false;
  }
}

// Sizes and planes of the inputs and the mask against the destination: every image read must hold the
// destination's region.
bool sizes_fit(const Image* dst, const Image* a, const Image* b, const Image* mask, Layout l) {
  const int32_t w = dst->width, h = dst->height;
  // A destination without area needs no planes at all; blend_strip returns at once for it.
  if (w < 1 || h < 1) return true;
  const Image* images[4] = {dst, a, b, mask};
  for (const Image* im : images) {
    // Inputs and mask may be larger than the destination; the part used is their top left corner.
    if (im->width < w || im->height < h || im->dat0 == nullptr) return false;
  }
  // The mask is left out here because it has a single plane, already checked above.
  const Image* pictures[3] = {dst, a, b};
  for (const Image* im : pictures) {
    if (l == Layout::Yuv420Planar && (im->dat1 == nullptr || im->dat2 == nullptr)) return false;
    if ((l == Layout::Yuv420Semiplanar || l == Layout::Yuv422Semiplanar) && im->dat1 == nullptr) return false;
  }
  return true;
}

// Turns the layout known at run time into a template argument, so that the row loops carry no test
// of the format.
template <bool Plain>
ErrorCode dispatch(Layout l, Image* dst, const Image* a, const Image* b, const Image* mask, Range yq,
                   Range cq, int32_t k, int32_t n) {
  switch (l) {
    case Layout::Uint8:
      return blend_strip<Layout::Uint8, Plain>(dst, a, b, mask, yq, cq, k, n);
    case Layout::Bayer8:
      return blend_strip<Layout::Bayer8, Plain>(dst, a, b, mask, yq, cq, k, n);
    case Layout::Yuv420Planar:
      return blend_strip<Layout::Yuv420Planar, Plain>(dst, a, b, mask, yq, cq, k, n);
    case Layout::Yuv420Semiplanar:
      return blend_strip<Layout::Yuv420Semiplanar, Plain>(dst, a, b, mask, yq, cq, k, n);
    case Layout::Yuv422Semiplanar:
      return blend_strip<Layout::Yuv422Semiplanar, Plain>(dst, a, b, mask, yq, cq, k, n);
    case Layout::Yuyv:
      return blend_strip<Layout::Yuyv, Plain>(dst, a, b, mask, yq, cq, k, n);
    case Layout::Uyvy:
      return blend_strip<Layout::Uyvy, Plain>(dst, a, b, mask, yq, cq, k, n);
  }
  return VNR_OK;
}

ErrorCode cc_worker(Layout l, Image* dst, const Image* a, const Image* b, const Image* mask, uint8_t yLow,
                    uint8_t yHigh, uint8_t cLow, uint8_t cHigh, int32_t k, int32_t n) {
  // A caller's range with low >= high has no width to divide by; it is taken as full.
  const Range yq = yLow < yHigh ? make_range(yLow, yHigh) : kFull;
  // The fallback only matters when a worker is called directly, since HDRUtil_blend_cc refuses
  // such bounds before it gets here. A range given as 0..255 needs no special case: make_range
  // yields the values of kFull.
  const Range cq = cLow < cHigh ? make_range(cLow, cHigh) : kFull;
  return dispatch<false>(l, dst, a, b, mask, yq, cq, k, n);
}

}  // namespace

// These workers check neither pointers nor formats nor sizes; that is done once in HDRUtil_blend
// before any strip runs. Passing kFull along with Plain keeps the scalar columns equal to the
// vector ones.
#define VNR_BLEND_WORKER(name, layout)                                                                  \
  ErrorCode name(Image* dst, const Image* a, const Image* b, const Image* mask, int32_t k, int32_t n) { \
    return blend_strip<layout, true>(dst, a, b, mask, kFull, kFull, k, n);                              \
  }
VNR_BLEND_WORKER(HDRUtil_blend_Uint8, Layout::Uint8)
VNR_BLEND_WORKER(HDRUtil_blend_Bayer8, Layout::Bayer8)
VNR_BLEND_WORKER(HDRUtil_blend_Yuv420Planar, Layout::Yuv420Planar)
VNR_BLEND_WORKER(HDRUtil_blend_Yuv420Semiplanar, Layout::Yuv420Semiplanar)
VNR_BLEND_WORKER(HDRUtil_blend_Yuv422Semiplanar, Layout::Yuv422Semiplanar)
VNR_BLEND_WORKER(HDRUtil_blend_Yuyv, Layout::Yuyv)
VNR_BLEND_WORKER(HDRUtil_blend_Uyvy, Layout::Uyvy)
#undef VNR_BLEND_WORKER

#define VNR_BLEND_CC_WORKER(name, layout)                                                                    \
  ErrorCode name(Image* dst, const Image* a, const Image* b, const Image* mask, uint8_t yLow, uint8_t yHigh, \
                 uint8_t cLow, uint8_t cHigh, int32_t k, int32_t n) {                                        \
    return cc_worker(layout, dst, a, b, mask, yLow, yHigh, cLow, cHigh, k, n);                               \
  }
VNR_BLEND_CC_WORKER(HDRUtil_blend_cc_Uint8, Layout::Uint8)
VNR_BLEND_CC_WORKER(HDRUtil_blend_cc_Yuv420Planar, Layout::Yuv420Planar)
VNR_BLEND_CC_WORKER(HDRUtil_blend_cc_Yuv420Semiplanar, Layout::Yuv420Semiplanar)
VNR_BLEND_CC_WORKER(HDRUtil_blend_cc_Yuv422Semiplanar, Layout::Yuv422Semiplanar)
VNR_BLEND_CC_WORKER(HDRUtil_blend_cc_Yuyv, Layout::Yuyv)
VNR_BLEND_CC_WORKER(HDRUtil_blend_cc_Uyvy, Layout::Uyvy)
#undef VNR_BLEND_CC_WORKER

int32_t HDRUtil_blend_task(void* data) {
  // The executor hands over an untyped pointer, so this function must only be paired with an
  // HDRUtilBlendTask, as HDRUtil_blend does.
  const HDRUtilBlendTask* t = static_cast<const HDRUtilBlendTask*>(data);
  return int32_t(t->worker(t->dst, t->a, t->b, t->mask, t->k, t->n));
}

int32_t HDRUtil_blend_cc_task(void* data) {
  const HDRUtilBlendCcTask* t = static_cast<const HDRUtilBlendCcTask*>(data);
  // Carries the raw bounds rather than finished ranges; each strip derives its own in cc_worker.
  return int32_t(t->worker(t->dst, t->a, t->b, t->mask, t->yLow, t->yHigh, t->cLow, t->cHigh, t->k, t->n));
}

ErrorCode HDRUtil_blend(ParallelExecutor* executor, Image* dst, const Image* a, const Image* b,
                        const Image* mask) {
  if (dst == nullptr || a == nullptr || b == nullptr || mask == nullptr) return VNR_ERROR_PARAM;
  // Formats must be equal, not merely of the same layout: mixing YUV420_SEMIPLANAR with
  // YVU420_SEMIPLANAR would blend one chroma component into the other.
  if (a->format != dst->format || b->format != a->format) return VNR_ERROR_PARAM;
  if (mask->format != IMAGE_FORMAT_UINT8) return VNR_ERROR_PARAM;
  Layout l;
  if (!layout_of(dst->format, &l)) return VNR_ERROR_UNSUPPORTED;
  // Comes after layout_of because the planes required depend on the layout.
  if (!sizes_fit(dst, a, b, mask, l)) return VNR_ERROR_PARAM;
  // Indexed by Layout, so the entries must stay in the order of its enumerators.
  static constexpr HDRUtilBlendWorker kWorkers[] = {HDRUtil_blend_Uint8,
                                                    HDRUtil_blend_Bayer8,
                                                    HDRUtil_blend_Yuv420Planar,
                                                    HDRUtil_blend_Yuv420Semiplanar,
                                                    HDRUtil_blend_Yuv422Semiplanar,
                                                    HDRUtil_blend_Yuyv,
                                                    HDRUtil_blend_Uyvy};
  const HDRUtilBlendWorker worker = kWorkers[int(l)];
  // Without an executor, or below 100 rows, the calling thread does the whole image as strip 0 of
  // 1.
  if (executor == nullptr || dst->height < 100) return worker(dst, a, b, mask, 0, 1);
  return hdrpix::fork_strips(executor, HDRUtil_blend_task, HDRUtilBlendTask{worker, dst, a, b, mask, 0, 1});
}

ErrorCode HDRUtil_blend_cc(ParallelExecutor* executor, Image* dst, const Image* a, const Image* b,
                           const Image* mask, uint8_t yLow, uint8_t yHigh, uint8_t cLow, uint8_t cHigh) {
  // Full ranges take the cheaper path, which makes its own checks for null and size. It also
  // accepts Bayer images, which are refused below for any other range.
  if (yLow == 0 && yHigh == 255 && cLow == 0 && cHigh == 255) return HDRUtil_blend(executor, dst, a, b, mask);
  if (dst == nullptr || a == nullptr || b == nullptr || mask == nullptr) return VNR_ERROR_PARAM;
  if (a->format != dst->format || b->format != a->format) return VNR_ERROR_PARAM;
  if (mask->format != IMAGE_FORMAT_UINT8) return VNR_ERROR_PARAM;
  Layout l;
  if (!layout_of(dst->format, &l) || l == Layout::Bayer8) return VNR_ERROR_UNSUPPORTED;
  const bool yFull = yLow == 0 && yHigh == 255, cFull = cLow == 0 && cHigh == 255;
  // Equal bounds such as 16..16 are refused as well, since make_range would divide by zero. The
  // chroma bounds are checked even for Uint8, which uses only the luma range.
  if ((!yFull && yLow >= yHigh) || (!cFull && cLow >= cHigh)) return VNR_ERROR_PARAM;
  if (!sizes_fit(dst, a, b, mask, l)) return VNR_ERROR_PARAM;
  // Also in the order of Layout. The null entry holds the place of Bayer8, which has been turned
  // away above, so it is never called.
  static constexpr HDRUtilBlendCcWorker kWorkers[] = {HDRUtil_blend_cc_Uint8,
                                                      nullptr,
                                                      HDRUtil_blend_cc_Yuv420Planar,
                                                      HDRUtil_blend_cc_Yuv420Semiplanar,
                                                      HDRUtil_blend_cc_Yuv422Semiplanar,
                                                      HDRUtil_blend_cc_Yuyv,
                                                      HDRUtil_blend_cc_Uyvy};
  const HDRUtilBlendCcWorker worker = kWorkers[int(l)];
  // Same threshold as in HDRUtil_blend; the strips give the same bytes as a single pass, because
  // each row pair is computed on its own.
  if (executor == nullptr || dst->height < 100)
    return worker(dst, a, b, mask, yLow, yHigh, cLow, cHigh, 0, 1);
  return hdrpix::fork_strips(executor, HDRUtil_blend_cc_task,
                             HDRUtilBlendCcTask{worker, dst, a, b, mask, yLow, yHigh, cLow, cHigh, 0, 1});
}

#endif

}  // namespace vnr::VNR_INSTANCE
