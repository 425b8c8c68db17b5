// Vector forms of the 4:2:0 interior runs of the denoise kernels.
#include "denoise/denoise_neon.h"

#include "denoise/profile.h"

#if VNR_HAS_DENOISE

#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE::detail {

namespace {

// Eight luma samples dx, dy away: consecutive bytes, or every second byte (interleaved 4:2:2 orders
// whose luma and chroma bytes alternate).
template <int Stride = 1>
inline uint8x8_t load(const uint8_t* p, ptrdiff_t pitch, int32_t dx, int32_t dy) {
  if constexpr (Stride == 2) {
    // The de-interleaving load takes 16 bytes, so with Stride 2 it also reads the byte after the
    // eighth luma byte.
    return vld2_u8(p + ptrdiff_t(dy) * pitch + 2 * dx).val[0];
  } else {
    return vld1_u8(p + ptrdiff_t(dy) * pitch + dx);
  }
}

// 1/N for N in 0 to 31 rebuilt as 128 hi7[N] + lo7[N].
inline int16x8_t reciprocal31(uint8x8_t n, const uint8_t* hi7, const uint8_t* lo7) {
  uint8x8x4_t hi, lo;
  hi.val[0] = vld1_u8(hi7);
  hi.val[1] = vld1_u8(hi7 + 8);
  hi.val[2] = vld1_u8(hi7 + 16);
  hi.val[3] = vld1_u8(hi7 + 24);
  lo.val[0] = vld1_u8(lo7);
  lo.val[1] = vld1_u8(lo7 + 8);
  lo.val[2] = vld1_u8(lo7 + 16);
  lo.val[3] = vld1_u8(lo7 + 24);
  // Each reciprocal is wider than a byte, so it comes from two byte lookups: 10923, for example,
  // splits into 85 and 43, since 85 * 128 + 43 = 10923. An index above 31 would make both lookups
  // return 0.
  const uint16x8_t r = vaddq_u16(vshlq_n_u16(vmovl_u8(vtbl4_u8(hi, n)), 7), vmovl_u8(vtbl4_u8(lo, n)));
  return vreinterpretq_s16_u16(r);
}

// (R x A + 16384) >> 15 saturated to a byte.
inline uint8x8_t normalise(uint16x8_t a, int16x8_t r) {
  // The instruction doubles the product, rounds and keeps the high half, which equals the scalar
  // rounding: a sum of 300 with reciprocal 10923 gives (3276900 + 16384) >> 15 = 100. Reading the
  // sum as signed needs it below 32768; the largest here is 27 * 255 = 6885.
  return vqmovun_s16(vqrdmulhq_s16(vreinterpretq_s16_u16(a), r));
}

// Adds one tap to the running weight count and weighted sum, lane by lane; the counterpart of
// luma_weight and the loop body of range_sample.
inline void weigh(uint8x8_t t, uint8x8_t ref, uint8x8_t thr, int8x8_t shift, uint8x8_t* n, uint16x8_t* a) {
  // Saturating subtraction turns a difference above the threshold into 0, which replaces the lower
  // clamp of the scalar form. The shift counts are negative, so vshl_u8 shifts right. With
  // threshold 20 and S 2, a difference of 5 gives 15 >> 2 = 3, 9 gives 11 >> 2 = 2, and 17 gives
  // 0.
  const uint8x8_t w = vmin_u8(vshl_u8(vqsub_u8(thr, vabd_u8(t, ref)), shift), vdup_n_u8(3));
  *n = vadd_u8(*n, w);
  *a = vmlal_u8(*a, w, t);
}

// Filters eight neighbouring samples at once and writes only to out, so no lane sees another's
// result. The pixels around p must be readable: K3 reaches 3 rows up, 2 down and columns -3 to 10;
// K5 reaches 5 rows up, 4 down and columns -5 to 11.
template <int K, int Stride = 1>
void range_run8(const uint8_t* p, ptrdiff_t pitch, const uint8_t* thr8, int32_t S, const uint8_t* hi7,
                const uint8_t* lo7, uint8_t* out) {
  // These lists repeat kK3Taps and kK5Taps of the scalar kernels, as the guide loads below repeat
  // kK5Guide. Change them together, or vector and scalar runs give different bytes.
  static constexpr int8_t kK3[8][2] = {{-3, -3}, {0, -3}, {3, -3}, {-3, 0}, {3, 0}, {-3, 2}, {0, 2}, {3, 2}};
  static constexpr int8_t kK5[8][2] = {{-5, -5}, {0, -5}, {5, -5}, {-2, 0}, {3, 0}, {-3, 4}, {1, 4}, {4, 4}};
  const uint8x8_t c = load<Stride>(p, pitch, 0, 0);
  uint8x8_t ref = c;
  if constexpr (K == 5) {
    // The K5 reference is a smoothed centre: the centre counts twice and six neighbours once,
    // eight in all, hence the shift by 3. The sum is at most 2044, so the shifted value fits a
    // byte and the narrowing loses nothing.
    uint16x8_t g = vshlq_n_u16(vmovl_u8(c), 1);
    g = vaddw_u8(g, load<Stride>(p, pitch, -2, 0));
    g = vaddw_u8(g, load<Stride>(p, pitch, 2, 0));
    g = vaddw_u8(g, load<Stride>(p, pitch, -1, -1));
    g = vaddw_u8(g, load<Stride>(p, pitch, 1, -1));
    g = vaddw_u8(g, load<Stride>(p, pitch, -1, 1));
    g = vaddw_u8(g, load<Stride>(p, pitch, 1, 1));
    ref = vmovn_u16(vshrq_n_u16(vaddq_u16(g, vdupq_n_u16(4)), 3));
  }
  const uint8x8_t thr = vld1_u8(thr8);
  const int8x8_t shift = vdup_n_s8(int8_t(-S));
  // The centre enters with the fixed weight 3, so the count is never 0. Eight taps of weight up to
  // 3 bring it to 27 at most, inside the 32-entry reciprocal table.
  uint8x8_t n = vdup_n_u8(3);
  uint16x8_t a = vmull_u8(c, vdup_n_u8(3));
  const auto& taps = K == 3 ? kK3 : kK5;
  for (const auto& d : taps) weigh(load<Stride>(p, pitch, d[0], d[1]), ref, thr, shift, &n, &a);
  vst1_u8(out, normalise(a, reciprocal31(n, hi7, lo7)));
}

// 1/N for N = n + 5, n in 0 to 7, rebuilt as 256 hi8[n] + lo8[n].
inline int16x8_t reciprocal12(uint8x8_t n, const uint8_t* hi8, const uint8_t* lo8) {
  // The table index is the number of accepted neighbours; the offset of 5 stands for the centre
  // and the four cross neighbours, which are summed without a test.
  const uint16x8_t r =
      vaddq_u16(vshlq_n_u16(vmovl_u8(vtbl1_u8(vld1_u8(hi8), n)), 8), vmovl_u8(vtbl1_u8(vld1_u8(lo8), n)));
  return vreinterpretq_s16_u16(r);
}

// The even bytes of 16 luma bytes: the guides of eight chroma samples.
inline uint8x8_t guides(const ChromaRunPlanes& pl, int32_t x, int32_t y) {
  return vld2_u8(pl.luma + ptrdiff_t(y) * pl.lumaPitch + x).val[0];
}

struct Pair8 {
  uint8x8_t u, v;
};

// Loads eight U and eight V samples from chroma column c of chroma row r. In the semi-planar
// layout a column is two bytes wide, and the load separates the pairs; p1 is then not used.
template <bool Semi>
Pair8 chroma_at(const ChromaRunPlanes& pl, int32_t c, int32_t r) {
  if constexpr (Semi) {
    const uint8x8x2_t q = vld2_u8(pl.p0 + ptrdiff_t(r) * pl.pitch0 + 2 * ptrdiff_t(c));
    return {q.val[0], q.val[1]};
  } else {
    return {vld1_u8(pl.p0 + ptrdiff_t(r) * pl.pitch0 + c), vld1_u8(pl.p1 + ptrdiff_t(r) * pl.pitch1 + c)};
  }
}

// The accepted count n and the sums of eight chroma samples: centre, accepted table neighbours and the
// cross neighbours (the left one only with `left`).
// Inlined into both callers, so that the runs of eight keep their sums in registers.
template <bool Semi>
[[gnu::always_inline]] inline void chroma_sums8(const ChromaRunPlanes& pl, int32_t c0, int32_t cy, int32_t y,
                                                const int32_t* table, const uint8_t* thr8, bool left,
                                                uint8x8_t* count, uint16x8_t* sumU, uint16x8_t* sumV) {
  const Pair8 centre = chroma_at<Semi>(pl, c0, cy);
  const uint8x8_t g0 = guides(pl, 2 * c0, y);
  const uint8x8_t thr = vld1_u8(thr8);
  uint8x8_t n = vdup_n_u8(0);
  // The centre goes into the sums but not into the count, which holds accepted table neighbours
  // only.
  uint16x8_t su = vmovl_u8(centre.u), sv = vmovl_u8(centre.v);
  // Entry 0 of the offset table is skipped; the centre has already been added.
  for (int32_t k = 1; k < 8; ++k) {
    const int32_t dx = table[2 * k], dy = table[2 * k + 1];
    // Table offsets are in luma samples. The row is halved after adding dy, so the parity of y
    // matters: dy = -1 leads from y = 5 to chroma row 2, but from y = 4 to row 1.
    const Pair8 f = chroma_at<Semi>(pl, c0 + (dx >> 1), (y + dy) >> 1);
    const uint8x8_t g = guides(pl, 2 * c0 + dx, y + dy);
    // Taking the largest of the U, V and luma differences means that all three must lie below the
    // threshold. The comparison is strict, so threshold 0 accepts no neighbour.
    const uint8x8_t far = vmax_u8(vmax_u8(vabd_u8(f.u, centre.u), vabd_u8(f.v, centre.v)), vabd_u8(g, g0));
    const uint8x8_t accepted = vclt_u8(far, thr);
    // An accepted lane holds 255, and subtracting 255 from a byte adds 1 modulo 256. The same mask
    // keeps or clears the sample in the sums.
    n = vsub_u8(n, accepted);
    su = vaddw_u8(su, vand_u8(f.u, accepted));
    sv = vaddw_u8(sv, vand_u8(f.v, accepted));
  }
  if (left) {
    const Pair8 l = chroma_at<Semi>(pl, c0 - 1, cy);
    su = vaddw_u8(su, l.u);
    sv = vaddw_u8(sv, l.v);
  }
  const Pair8 r = chroma_at<Semi>(pl, c0 + 1, cy);
  const Pair8 up = chroma_at<Semi>(pl, c0, cy - 1), dn = chroma_at<Semi>(pl, c0, cy + 1);
  *count = n;
  *sumU = vaddw_u8(vaddw_u8(vaddw_u8(su, r.u), up.u), dn.u);
  *sumV = vaddw_u8(vaddw_u8(vaddw_u8(sv, r.v), up.v), dn.v);
}

template <bool Semi>
void chroma_run8(const ChromaRunPlanes& pl, int32_t c0, int32_t cy, int32_t y, const int32_t* table,
                 const uint8_t* thr8, const uint8_t* hi8, const uint8_t* lo8, uint8x8_t* outU,
                 uint8x8_t* outV) {
  uint8x8_t n;
  uint16x8_t su, sv;
  // With the left neighbour included, each sum holds n + 5 samples, which is what reciprocal12
  // divides by.
  chroma_sums8<Semi>(pl, c0, cy, y, table, thr8, true, &n, &su, &sv);
  const int16x8_t R = reciprocal12(n, hi8, lo8);
  *outU = normalise(su, R);
  *outV = normalise(sv, R);
}

// One byte position of four consecutive groups (lanes 4 to 7 read as 0).
struct Group4 {
  uint8x8_t y, u, v;
};

inline uint8x8_t group_lanes(uint8x8x2_t q, int32_t pos) {
  // The index 255 lies outside the 16 table bytes, so those lanes become 0. For pos = 1 the used
  // lanes take bytes 1, 5, 9 and 13.
  const uint8_t idx[8] = {uint8_t(pos), uint8_t(pos + 4), uint8_t(pos + 8), uint8_t(pos + 12), 255, 255, 255,
                          255};
  return vtbl2_u8(q, vld1_u8(idx));
}

inline Group4 groups_at(const InterleavedRunPlane& pl, int32_t c, int32_t r) {
  const uint8_t* p = pl.base + ptrdiff_t(r) * pl.pitch + 4 * ptrdiff_t(c);
  uint8x8x2_t q;
  q.val[0] = vld1_u8(p);
  q.val[1] = vld1_u8(p + 8);
  return {group_lanes(q, pl.y0), group_lanes(q, pl.u), group_lanes(q, pl.v)};
}

// Drops one minimum and one maximum of the five-point cross and averages the rest, as spike_sample
// does. For 10, 20, 30, 40 and 200 the sum 300 becomes 90, and (90 * 10922 + 16384) >> 15 = 30.
// When the extreme value occurs twice, only one copy is dropped.
template <int Stride>
void spike_run8(const uint8_t* p, ptrdiff_t pitch, uint8_t* out) {
  const uint8x8_t a = load<Stride>(p, pitch, 0, -1), b = load<Stride>(p, pitch, -1, 0);
  const uint8x8_t c = load<Stride>(p, pitch, 0, 0);
  const uint8x8_t d = load<Stride>(p, pitch, 1, 0), e = load<Stride>(p, pitch, 0, 1);
  const uint8x8_t lo = vmin_u8(vmin_u8(vmin_u8(a, b), vmin_u8(c, d)), e);
  const uint8x8_t hi = vmax_u8(vmax_u8(vmax_u8(a, b), vmax_u8(c, d)), e);
  uint16x8_t s = vaddl_u8(a, b);
  s = vaddw_u8(vaddw_u8(vaddw_u8(s, c), d), e);
  s = vsubq_u16(vsubq_u16(s, vmovl_u8(lo)), vmovl_u8(hi));
  vst1_u8(out, normalise(s, vdupq_n_s16(10922)));
}

}  // namespace

void spike_run8_neon(const uint8_t* p, ptrdiff_t pitch, uint8_t* out) {
  spike_run8<1>(p, pitch, out);
}

void luma_run8_interleaved_neon(int32_t kind, const uint8_t* p, ptrdiff_t pitch, const uint8_t* thr,
                                int32_t S, const uint8_t* hi7, const uint8_t* lo7, uint8_t* out) {
  // Spike removal ignores the thresholds and reciprocal tables. A kind other than 1 or 3 runs K5.
  if (kind == 1) {
    spike_run8<2>(p, pitch, out);
  } else if (kind == 3) {
    range_run8<3, 2>(p, pitch, thr, S, hi7, lo7, out);
  } else {
    range_run8<5, 2>(p, pitch, thr, S, hi7, lo7, out);
  }
}

void k3_run8_neon(const uint8_t* p, ptrdiff_t pitch, const uint8_t* thr, int32_t S, const uint8_t* hi7,
                  const uint8_t* lo7, uint8_t* out) {
  range_run8<3>(p, pitch, thr, S, hi7, lo7, out);
}

void k5_run8_neon(const uint8_t* p, ptrdiff_t pitch, const uint8_t* thr, int32_t S, const uint8_t* hi7,
                  const uint8_t* lo7, uint8_t* out) {
  range_run8<5>(p, pitch, thr, S, hi7, lo7, out);
}

void chroma_run8_planar_neon(const ChromaRunPlanes& pl, int32_t c0, int32_t cy, int32_t y,
                             const int32_t* table, const uint8_t* thr, const uint8_t* hi8, const uint8_t* lo8,
                             uint8_t* outU, uint8_t* outV) {
  uint8x8_t u, v;
  chroma_run8<false>(pl, c0, cy, y, table, thr, hi8, lo8, &u, &v);
  vst1_u8(outU, u);
  vst1_u8(outV, v);
}

void chroma_run8_semiplanar_neon(const ChromaRunPlanes& pl, int32_t c0, int32_t cy, int32_t y,
                                 const int32_t* table, const uint8_t* thr, const uint8_t* hi8,
                                 const uint8_t* lo8, uint8_t* outPairs) {
  uint8x8x2_t q;
  chroma_run8<true>(pl, c0, cy, y, table, thr, hi8, lo8, &q.val[0], &q.val[1]);
  vst2_u8(outPairs, q);
}

void chroma_sums8_neon(bool semiplanar, const ChromaRunPlanes& pl, int32_t c0, int32_t cy, int32_t y,
                       const int32_t* table, const uint8_t* thr, uint8_t* count, uint16_t* sumU,
                       uint16_t* sumV) {
  uint8x8_t n;
  uint16x8_t su, sv;
  if (semiplanar) {
    // Without the left neighbour the sums hold count + 4 samples, so the caller has to add it
    // before normalising by count + 5.
    chroma_sums8<true>(pl, c0, cy, y, table, thr, false, &n, &su, &sv);
  } else {
    chroma_sums8<false>(pl, c0, cy, y, table, thr, false, &n, &su, &sv);
  }
  vst1_u8(count, n);
  vst1q_u16(sumU, su);
  vst1q_u16(sumV, sv);
}

void detail_run8_neon(const uint8_t* const* rows, int32_t x, int32_t* blur, int32_t* detail) {
  // Together the offsets cover columns x - 2 to x + 9 of all five rows, which must be readable.
  auto at = [rows, x](int32_t dx, int32_t dy) { return vld1_u8(rows[dy + 2] + x + dx); };
  auto pair = [&](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    return vaddl_u8(at(ax, ay), at(bx, by));
  };
  const uint8x8_t c = at(0, 0);
  const uint16x8_t n4 = vaddq_u16(pair(-1, 0, 1, 0), pair(0, -1, 0, 1));
  const uint16x8_t d4 = vaddq_u16(pair(-1, -1, 1, -1), pair(-1, 1, 1, 1));
  const uint16x8_t a4 = vaddq_u16(pair(-2, 0, 2, 0), pair(0, -2, 0, 2));
  const uint16x8_t k8 = vaddq_u16(vaddq_u16(pair(-1, -2, 1, -2), pair(-1, 2, 1, 2)),
                                  vaddq_u16(pair(-2, -1, 2, -1), pair(-2, 1, 2, 1)));
  const uint16x8_t corners = vaddq_u16(pair(-2, -2, 2, -2), pair(-2, 2, 2, 2));
  // Sharpened value: (12 c + 4 N4 + D4 - ring + 8) >> 4, from -4080 to 8160.
  const uint16x8_t inner = vaddq_u16(vmull_u8(c, vdup_n_u8(12)), vaddq_u16(vshlq_n_u16(n4, 2), d4));
  // The 16 outer samples weigh -1 each against 12 + 16 + 4 = 32 inside, a net 16, so a flat area
  // keeps its value after the shift by 4. The difference can be negative, hence the signed lanes.
  const uint16x8_t ring = vaddq_u16(vaddq_u16(a4, k8), corners);
  const int16x8_t sharp = vshrq_n_s16(
      vaddq_s16(vsubq_s16(vreinterpretq_s16_u16(inner), vreinterpretq_s16_u16(ring)), vdupq_n_s16(8)), 4);
  const uint16x8_t k30 = vmulq_n_u16(k8, 30);
  const uint16x8_t cw = vmovl_u8(c);
  // Weighted 5 x 5 average without the corners; k arrives already multiplied by 30. The weights
  // add up to 1078948, and multiplying by 1019059 and shifting right by 40 in two steps (32, then
  // 8) divides by that sum, so a flat area of 100 gives 100.
  auto smooth = [](uint16x4_t cc, uint16x4_t n, uint16x4_t d, uint16x4_t a, uint16x4_t k) {
    uint32x4_t g = vmovl_u16(k);
    g = vmlaq_n_u32(g, vmovl_u16(cc), 667544u);
    g = vmlaq_n_u32(g, vmovl_u16(n), 90342u);
    g = vmlal_n_u16(g, d, 12226);
    g = vmlal_n_u16(g, a, 223);
    const uint32x4_t b = vcombine_u32(vshrn_n_u64(vmull_n_u32(vget_low_u32(g), 1019059u), 32),
                                      vshrn_n_u64(vmull_n_u32(vget_high_u32(g), 1019059u), 32));
    return vreinterpretq_s32_u32(vshrq_n_u32(b, 8));
  };
  const int32x4_t b0 =
      smooth(vget_low_u16(cw), vget_low_u16(n4), vget_low_u16(d4), vget_low_u16(a4), vget_low_u16(k30));
  const int32x4_t b1 =
      smooth(vget_high_u16(cw), vget_high_u16(n4), vget_high_u16(d4), vget_high_u16(a4), vget_high_u16(k30));
  vst1q_s32(blur, b0);
  vst1q_s32(blur + 4, b1);
  vst1q_s32(detail, vsubq_s32(vmovl_s16(vget_low_s16(sharp)), b0));
  vst1q_s32(detail + 4, vsubq_s32(vmovl_s16(vget_high_s16(sharp)), b1));
}

void chroma_run4_interleaved_neon(const InterleavedRunPlane& pl, int32_t c0, int32_t y, const int32_t* table,
                                  const uint8_t* thr8, const uint8_t* hi8, const uint8_t* lo8, uint8_t* outU,
                                  uint8_t* outV) {
  const Group4 centre = groups_at(pl, c0, y);
  const uint8x8_t thr = vld1_u8(thr8);
  uint8x8_t n = vdup_n_u8(0);
  uint16x8_t su = vmovl_u8(centre.u), sv = vmovl_u8(centre.v);
  for (int32_t k = 1; k < 8; ++k) {
    const int32_t dx = table[2 * k], dy = table[2 * k + 1];
    // Rows are not halved here, because 4:2:2 chroma has a row for each luma row. The guide is the
    // first luma sample of the group, even for an odd dx: dx = 3 compares with group c0 + 1.
    const Group4 f = groups_at(pl, c0 + (dx >> 1), y + dy);
    const uint8x8_t far =
        vmax_u8(vmax_u8(vabd_u8(f.u, centre.u), vabd_u8(f.v, centre.v)), vabd_u8(f.y, centre.y));
    const uint8x8_t accepted = vclt_u8(far, thr);
    // Lanes 4 to 7 hold zeros and may count as accepted, but their results are discarded below.
    n = vsub_u8(n, accepted);
    su = vaddw_u8(su, vand_u8(f.u, accepted));
    sv = vaddw_u8(sv, vand_u8(f.v, accepted));
  }
  const Group4 l = groups_at(pl, c0 - 1, y), r = groups_at(pl, c0 + 1, y);
  const Group4 up = groups_at(pl, c0, y - 1), dn = groups_at(pl, c0, y + 1);
  su = vaddw_u8(vaddw_u8(vaddw_u8(vaddw_u8(su, l.u), r.u), up.u), dn.u);
  sv = vaddw_u8(vaddw_u8(vaddw_u8(vaddw_u8(sv, l.v), r.v), up.v), dn.v);
  const int16x8_t R = reciprocal12(n, hi8, lo8);
  // The vector store writes eight bytes, so it goes to a local buffer and only the four valid
  // results reach outU and outV.
  uint8_t u[8], v[8];
  vst1_u8(u, normalise(su, R));
  vst1_u8(v, normalise(sv, R));
  for (int32_t i = 0; i < 4; ++i) {
    outU[i] = u[i];
    outV[i] = v[i];
  }
}

}  // namespace vnr::VNR_INSTANCE::detail

#endif
