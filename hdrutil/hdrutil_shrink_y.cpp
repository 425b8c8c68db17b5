// Luma shrink: dispatcher, reference workers and the factor-specific scalar and NEON members.
#include "hdrutil/hdrutil_shrink_y.h"

#include "hdrutil/strips.h"

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

namespace {

// These formats keep one luma byte per sample in plane 0, so a step of 1 reads them and their
// chroma planes are not touched.
bool is_planar_class(int32_t f) {
  switch (f) {
    case IMAGE_FORMAT_YUV422_PLANAR:
    case IMAGE_FORMAT_YUV422_SEMIPLANAR:
    case IMAGE_FORMAT_YUV420_PLANAR:
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU422_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
    case IMAGE_FORMAT_YUV444_PLANAR:
    case IMAGE_FORMAT_UINT8:
      return true;
    default:
      return false;
  }
}

// Luma byte offset within a pixel pair of the interleaved class, or -1.
int32_t interleaved_offset(int32_t f) {
  // The order of the two chroma bytes does not matter here; the only question is whether luma sits
  // on the even or the odd bytes of the pair.
  if (f == IMAGE_FORMAT_YUV422_YUYV || f == IMAGE_FORMAT_YUV422_YVYU) return 0;
  if (f == IMAGE_FORMAT_YUV422_VYUY || f == IMAGE_FORMAT_YUV422_UYVY) return 1;
  return -1;
}

// Reciprocal 2^bits / n rounded as the members need it.
uint32_t reciprocal(uint32_t n, int bits) {
  const uint64_t one = uint64_t(1) << bits;
  // An even n can produce exact halves, and a reciprocal cut short would push those just below the
  // half and round them down, so it is rounded up. For n = 100 and 31 bits it is 21474837: a sum
  // of 50 gives 1073741850 + 2^30, which shifts to 1, while 21474836 would give 0. An odd n has no
  // exact halves, so the nearest value serves.
  return uint32_t((n & 1) ? (one + n / 2) / n : (one + n - 1) / n);
}

// The parameters of one strip, built once by run_member and handed as const to the members, which
// take geometry, layout and table from here.
struct Job {
  Image* dst;
  const Image* src;
  // The window in source pixels; right and bottom are exclusive.
  int32_t left, top, right, bottom;
  int32_t f;
  const uint8_t* table;
  int32_t step;    // bytes between luma samples: 1 planar, 2 interleaved
  int32_t offset;  // first luma byte of a pixel pair
  // Reciprocals of f * f scaled by 2^31 and 2^24. Members written for a single small factor carry
  // their own constants instead.
  uint32_t r31, r24;

  // The step applies per pixel, so odd x needs no special case: x = 3 reads byte 6 of a YUYV row
  // and byte 7 of a UYVY row. The products are taken in 64 bits so that large images do not
  // overflow the offset.
  const uint8_t* luma(int32_t x, int32_t y) const {
    return src->dat0 + int64_t(y) * src->pitch0 + int64_t(x) * step + offset;
  }
  // The mask keeps the index inside the 256 table entries.
  uint8_t out(uint32_t v) const { return table != nullptr ? table[v & 255] : uint8_t(v); }
  // The reference: mean of the samples of block (c, r) that exist, rounded half up.
  uint8_t reference(int32_t c, int32_t r) const {
    // The block is cut at the window's right and bottom edges, and the divisor follows the cut.
    // With a window 10 wide and f = 4, column 2 starts at 8 and has 2 columns. At least one sample
    // remains as long as the destination is no larger than the window divided by f, rounded up.
    const int32_t y0 = top + f * r, x0 = left + f * c;
    const int32_t rows = f < bottom - y0 ? f : bottom - y0, cols = f < right - x0 ? f : right - x0;
    uint64_t s = 0;  // 64 bits: blocks of more than 16,843,009 samples would wrap 32
    for (int32_t y = y0; y < y0 + rows; ++y) {
      const uint8_t* p = luma(x0, y);
      for (int32_t x = 0; x < cols; ++x) s += p[int64_t(x) * step];
    }
    // Adding n / 2 first rounds to nearest: for n = 9 a sum of 13 gives 17 / 9 = 1 and a sum of 14
    // gives 18 / 9 = 2.
    const uint64_t n = uint64_t(rows) * uint64_t(cols);
    return out(uint32_t((s + n / 2) / n));
  }
  // Sums a full f x f block without clipping, so the caller must know that the block lies inside
  // the window.
  uint64_t block_sum(int32_t x0, int32_t y0) const {
    uint64_t s = 0;
    for (int32_t y = y0; y < y0 + f; ++y) {
      const uint8_t* p = luma(x0, y);
      for (int32_t x = 0; x < f; ++x) s += p[int64_t(x) * step];
    }
    return s;
  }
};

Job make_job(Image* dst, const Image* src, const Rect* rect, int32_t f, const uint8_t* table) {
  Job j{};
  j.dst = dst;
  j.src = src;
  if (rect != nullptr) {
    j.left = rect->left, j.top = rect->top, j.right = rect->right, j.bottom = rect->bottom;
  } else {
    j.left = 0, j.top = 0, j.right = src->width, j.bottom = src->height;
  }
  j.f = f;
  j.table = table;
  // A result of -1 selects the planar addressing, step 1 and offset 0.
  const int32_t off = interleaved_offset(src->format);
  j.step = off >= 0 ? 2 : 1;
  j.offset = off >= 0 ? off : 0;
  const uint32_t n = uint32_t(f) * uint32_t(f);
  j.r31 = reciprocal(n, 31);
  j.r24 = reciprocal(n, 24);
  return j;
}

// The row walk shared by every member: the fast path on full rows of blocks, the reference elsewhere.
template <class M>
ErrorCode run_member(Image* dst, const Image* src, const Rect* rect, int32_t f, const uint8_t* table,
                     int32_t k, int32_t n) {
  // A strip number outside 0..n-1 is an empty strip, not an error.
  if (n < 1 || k < 0 || k >= n) return VNR_OK;
  const Job j = make_job(dst, src, rect, f, table);
  const int32_t W = dst->width, H = dst->height;
  // A strip ends where the next one begins, both computed by the same call, so neighbouring strips
  // neither overlap nor leave a gap.
  const int32_t r0 = hdrpix::strip_begin(k, n, H), r1 = hdrpix::strip_begin(k + 1, n, H);
  for (int32_t r = r0; r < r1; ++r) {
    const int32_t y0 = j.top + f * r;
    uint8_t* d = dst->dat0 + int64_t(r) * dst->pitch0;
    int32_t c = 0;
    // The members read f source rows without checking. A last row of blocks cut by the window's
    // bottom therefore goes to the reference in full.
    if (j.bottom - y0 >= f) {
      // The number of steps depends on the destination width alone, and fast returns how many
      // pixels it wrote, which moves both the output and the source position.
      const int64_t steps = M::steps(W);
      for (int64_t s = 0; s < steps; ++s) c += M::fast(j, d + c, j.left + f * c, y0);
    }
    // Finishes the columns the steps left over, including the last one, whose block may be clipped
    // on the right.
    for (; c < W; ++c) d[c] = j.reference(c, r);
  }
  return VNR_OK;
}

// Zero steps send every pixel to the reference; fast exists so that the template compiles.
struct NoFast {
  static int64_t steps(int32_t) { return 0; }
  static int32_t fast(const Job&, uint8_t*, int32_t, int32_t) { return 0; }
};

// Holds back one group of g columns, because the last block may be cut by the window's right edge
// and the members read full blocks. For w = 20 and g = 8 one step covers 8 columns and the
// reference does the other 12. A width below g gives -1, raised to 0.
inline int64_t steps_less_one(int32_t w, int32_t g) {
  const int64_t s = w / g - 1;
  return s > 0 ? s : 0;
}

// Averages of full blocks.
struct AvgSample {
  // For f = 1, where the block sum is the sample itself.
  static uint32_t of(uint64_t s, const Job&) { return uint32_t(s); }
};
struct Avg9 {
  // 3641 / 2^15 stands in for 1 / 9. A sum of 13 gives 63717 >> 15 = 1, a sum of 14 gives 67358 >>
  // 15 = 2, and the largest sum, 2295, still gives 255.
  static uint32_t of(uint64_t s, const Job&) { return uint32_t((s * 3641 + (1u << 14)) >> 15); }
};
struct AvgShift4 {
  static uint32_t of(uint64_t s, const Job&) { return uint32_t((s + 8) >> 4); }
};
struct Avg25 {
  // 5243 / 2^17 stands in for 1 / 25: a sum of 12 gives 128452 >> 17 = 0 and 13 gives 133695 >> 17
  // = 1.
  static uint32_t of(uint64_t s, const Job&) { return uint32_t((s * 5243 + (1u << 16)) >> 17); }
};
struct Avg36 {
  // The multiplier lies slightly above 2^17 / 36, which keeps exact halves rounding up: a sum of
  // 18 gives 65538 + 65536 = 131074, which shifts to 1. With 3640 it would shift to 0.
  static uint32_t of(uint64_t s, const Job&) { return uint32_t((s * 3641 + (1u << 16)) >> 17); }
};
struct Avg49 {
  // 2675 / 2^17 stands in for 1 / 49: a sum of 24 gives 129736 >> 17 = 0 and 25 gives 132411 >> 17
  // = 1.
  static uint32_t of(uint64_t s, const Job&) { return uint32_t((s * 2675 + (1u << 16)) >> 17); }
};
struct AvgShift6 {
  static uint32_t of(uint64_t s, const Job&) { return uint32_t((s + 32) >> 6); }
};
// One 32 x 32 to 64-bit product; the low 8 bits are kept.
struct AvgR31 {
  // 2^30 is half of the divisor 2^31 and makes the shift round to nearest. The reciprocal comes
  // from the job, so this average serves whatever factor the job was built for.
  static uint32_t of(uint64_t s, const Job& j) { return uint32_t(((s * j.r31 + (1u << 30)) >> 31) & 255); }
};

// Scalar member: g blocks a step; Full: G = W / g, else G = W / g - 1 (at least 0).
template <int G, bool Full, class Avg>
struct Scalar {
  // Full is for f = 1, where a block is one sample and cannot be clipped, so no group has to be
  // held back.
  static int64_t steps(int32_t w) { return Full ? w / G : steps_less_one(w, G); }
  static int32_t fast(const Job& j, uint8_t* d, int32_t x0, int32_t y0) {
    for (int32_t b = 0; b < G; ++b) d[b] = j.out(Avg::of(j.block_sum(x0 + j.f * b, y0), j));
    return G;
  }
};

struct Generic {
  // One block a step, with the last column left to the reference. A width of 1 gives no steps.
  static int64_t steps(int32_t w) { return w - 1; }
  static int32_t fast(const Job& j, uint8_t* d, int32_t x0, int32_t y0) {
    d[0] = j.out(AvgR31::of(j.block_sum(x0, y0), j));
    return 1;
  }
};

// One step writes the whole row and returns its width, so the tail loop has nothing left. The
// table is not consulted, so this member may be chosen only when there is none.
struct PlanarCopy {
  static int64_t steps(int32_t) { return 1; }
  static int32_t fast(const Job& j, uint8_t* d, int32_t x0, int32_t y0) {
    const uint8_t* p = j.luma(x0, y0);
    const int32_t w = j.dst->width;
    for (int32_t x = 0; x < w; ++x) d[x] = p[x];
    return w;
  }
};

// ---- vector members ----

struct IlNeonF1 {
  static int64_t steps(int32_t w) { return w / 16; }
  static int32_t fast(const Job& j, uint8_t* d, int32_t x0, int32_t y0) {
    // Starts at the pixel pair and not at the first luma byte as luma() does: the load separates
    // even and odd bytes itself, and starting one byte later would read past the last pixel.
    const uint8_t* p = j.src->dat0 + int64_t(y0) * j.src->pitch0 + 2 * int64_t(x0);
    const uint8x16x2_t v = vld2q_u8(p);
    vst1q_u8(d, j.offset != 0 ? v.val[1] : v.val[0]);
    return 16;
  }
};

struct IlNeonF2 {
  static int64_t steps(int32_t w) { return steps_less_one(w, 8); }
  static int32_t fast(const Job& j, uint8_t* d, int32_t x0, int32_t y0) {
    const uint8_t* p = j.src->dat0 + int64_t(y0) * j.src->pitch0 + 2 * int64_t(x0);
    __builtin_prefetch(p + 64);
    // Each load splits 32 bytes, 16 pixels, into four vectors by position within the pixel pair.
    // Vectors o and o + 2 are then the left and right luma samples of eight blocks.
    const uint8x8x4_t a = vld4_u8(p), b = vld4_u8(p + j.src->pitch0);
    const int o = j.offset;
    const uint16x8_t s = vaddq_u16(vaddl_u8(a.val[o], a.val[o + 2]), vaddl_u8(b.val[o], b.val[o + 2]));
    // The rounding shift is (s + 2) >> 2, so a sum of 10 becomes 3.
    vst1_u8(d, vrshrn_n_u16(s, 2));
    return 8;
  }
};

struct PlNeonF2 {
  static int64_t steps(int32_t w) { return steps_less_one(w, 16); }
  static int32_t fast(const Job& j, uint8_t* d, int32_t x0, int32_t y0) {
    const uint8_t* p = j.luma(x0, y0);
    __builtin_prefetch(p + 64);
    // Each half turns 16 source columns into 8 averages, hence the second one at p + 16.
    vst1_u8(d, vrshrn_n_u16(HDRUtil_shrinkY_neonSum2x2(p, j.src->pitch0), 2));
    vst1_u8(d + 8, vrshrn_n_u16(HDRUtil_shrinkY_neonSum2x2(p + 16, j.src->pitch0), 2));
    return 16;
  }
};

struct PlNeonF3 {
  static int64_t steps(int32_t w) { return steps_less_one(w, 8); }
  static int32_t fast(const Job& j, uint8_t* d, int32_t x0, int32_t y0) {
    const uint16x8_t s = HDRUtil_shrinkY_neonSum3x3(j.luma(x0, y0), j.src->pitch0);
    // The rounding doubling multiply yields (2 * s * 3641 + 2^15) >> 16, which equals the (s *
    // 3641 + 2^14) >> 15 of Avg9. Reading the sums as signed is harmless because they stay at or
    // below 2295.
    vst1_u8(d, vqmovun_s16(vqrdmulhq_n_s16(vreinterpretq_s16_u16(s), 3641)));
    return 8;
  }
};

struct PlNeonF4 {
  static int64_t steps(int32_t w) { return steps_less_one(w, 8); }
  static int32_t fast(const Job& j, uint8_t* d, int32_t x0, int32_t y0) {
    const uint8_t* p = j.luma(x0, y0);
    uint16x8_t s = vdupq_n_u16(0);
    for (int r = 0; r < 4; ++r) {
      // The four-way load puts byte i of each group of four into vector i, so adding the four
      // vectors lane by lane gives one row of eight blocks. After four rows a lane holds at most
      // 4080.
      const uint8x8x4_t v = vld4_u8(p + int64_t(r) * j.src->pitch0);
      s = vaddq_u16(s, vaddq_u16(vaddl_u8(v.val[0], v.val[1]), vaddl_u8(v.val[2], v.val[3])));
    }
    vst1_u8(d, vrshrn_n_u16(s, 4));
    return 8;
  }
};

// A table member from a vector member of the same blocks per step: the step's averages, then each one
// mapped through the table (the averages are the scalar member's, so the bytes are too).
template <class M>
struct Tabled {
  static int64_t steps(int32_t w) { return M::steps(w); }
  static int32_t fast(const Job& j, uint8_t* d, int32_t x0, int32_t y0) {
    // Must hold the largest group of the wrapped members, which is the 16 of PlNeonF2. A member
    // writing more per step needs a larger buffer.
    uint8_t avg[16];
    const int32_t g = M::fast(j, avg, x0, y0);
    for (int32_t b = 0; b < g; ++b) d[b] = j.table[avg[b]];
    return g;
  }
};

// Runs of f column sums of 8f columns added into eight block sums.
template <int F>
uint16x8_t runs_of_columns(const uint16_t* cs) {
  uint16_t s[8];
  for (int b = 0; b < 8; ++b) {
    uint32_t t = 0;
    for (int i = 0; i < F; ++i) t += cs[F * b + i];
    // Fits 16 bits for the factors in use: 7 x 7 samples add up to at most 12495.
    s[b] = uint16_t(t);
  }
  return vld1q_u16(s);
}

// (((s * m) >> 16) + 1) >> 1 in lanes.
inline uint8x8_t mul_shift17(uint16x8_t s, uint16_t m) {
  // Equal to (s * m + 2^16) >> 17, the rounding of the scalar averages, but split over two shifts.
  // With m = 5243, s = 13 gives 68159 >> 16 = 1, then (1 + 1) >> 1 = 1; s = 12 gives 0, then 0.
  const uint32x4_t lo = vshrq_n_u32(vmull_n_u16(vget_low_u16(s), m), 16);
  const uint32x4_t hi = vshrq_n_u32(vmull_n_u16(vget_high_u16(s), m), 16);
  return vmovn_u16(vcombine_u16(vrshrn_n_u32(lo, 1), vrshrn_n_u32(hi, 1)));
}

// Eight blocks of F columns take F loads of eight column sums, which are then regrouped by block.
// Any F other than 5 uses the seven-row sums, so the template suits just 5 and 7; M must be 2^17 /
// (F * F), rounded.
template <int F, uint16_t M>
struct PlNeonColumns {
  static int64_t steps(int32_t w) { return steps_less_one(w, 8); }
  static int32_t fast(const Job& j, uint8_t* d, int32_t x0, int32_t y0) {
    const uint8_t* p = j.luma(x0, y0);
    uint16_t cs[8 * F];
    for (int c = 0; c < F; ++c) {
      const uint16x8_t v = F == 5 ? HDRUtil_shrinkY_neonColSum5(p + 8 * c, j.src->pitch0)
                                  : HDRUtil_shrinkY_neonColSum7(p + 8 * c, j.src->pitch0);
      vst1q_u16(cs + 8 * c, v);
    }
    vst1_u8(d, mul_shift17(runs_of_columns<F>(cs), M));
    return 8;
  }
};

struct PlNeonF6 {
  static int64_t steps(int32_t w) { return steps_less_one(w, 8); }
  static int32_t fast(const Job& j, uint8_t* d, int32_t x0, int32_t y0) {
    const uint8_t* p = j.luma(x0, y0);
    const int32_t pitch = j.src->pitch0;
    // Two 3 x 3 sums, one above the other, make eight sums 3 wide and 6 high over 24 columns.
    const uint16x8_t t0 =
        vaddq_u16(HDRUtil_shrinkY_neonSum3x3(p, pitch), HDRUtil_shrinkY_neonSum3x3(p + 3 * pitch, pitch));
    const uint16x8_t t1 = vaddq_u16(HDRUtil_shrinkY_neonSum3x3(p + 24, pitch),
                                    HDRUtil_shrinkY_neonSum3x3(p + 24 + 3 * pitch, pitch));
    // Adding neighbouring lanes joins two 3-wide halves into one 6 x 6 sum. t0 supplies blocks 0
    // to 3 and t1 blocks 4 to 7, so the order of the halves matters.
    const uint16x8_t s = vcombine_u16(vpadd_u16(vget_low_u16(t0), vget_high_u16(t0)),
                                      vpadd_u16(vget_low_u16(t1), vget_high_u16(t1)));
    vst1_u8(d, mul_shift17(s, 3641));
    return 8;
  }
};

struct PlNeonF8to16 {
  static int64_t steps(int32_t w) { return steps_less_one(w, 8); }
  static int32_t fast(const Job& j, uint8_t* d, int32_t x0, int32_t y0) {
    const uint16x8_t s = HDRUtil_shrinkY_neonBlockSum16(j.luma(x0, y0), j.src->pitch0, j.f);
    // (s * R24) mod 2^32: the low halves of the 64-bit products (no signed lane arithmetic).
    const uint32x2_t r = vdup_n_u32(j.r24);
    // Keeping the low half loses nothing: a block sum is at most 255 * f * f, so the product stays
    // near 255 * 2^24, below 2^32.
    auto low_product = [&](uint16x4_t v) {
      const uint32x4_t w = vmovl_u16(v);
      return vcombine_u32(vmovn_u64(vmull_u32(vget_low_u32(w), r)),
                          vmovn_u64(vmull_u32(vget_high_u32(w), r)));
    };
    // Together with the rounding shift by 8 this is (s * r24 + 2^23) >> 24. For f = 8, r24 is
    // 262144: a sum of 32 gives 128 after the first shift, then (128 + 128) >> 8 = 1, while 31
    // gives 124, then 0.
    const uint32x4_t lo = vshrq_n_u32(low_product(vget_low_u16(s)), 16);
    const uint32x4_t hi = vshrq_n_u32(low_product(vget_high_u16(s)), 16);
    vst1_u8(d, vmovn_u16(vcombine_u16(vrshrn_n_u32(lo, 8), vrshrn_n_u32(hi, 8))));
    return 8;
  }
};

struct PlNeonF17to45 {
  static int64_t steps(int32_t w) { return steps_less_one(w, 8); }
  static int32_t fast(const Job& j, uint8_t* d, int32_t x0, int32_t y0) {
    vst1_u8(d, HDRUtil_shrinkY_neonBlockAvg32(j.luma(x0, y0), j.src->pitch0, j.f, j.r31));
    return 8;
  }
};

}  // namespace

// ---- building blocks ----

uint16x8_t HDRUtil_shrinkY_neonSum2x2(const uint8_t* p, int32_t pitch) {
  // Adds neighbouring bytes within each of the two rows, then the rows, giving eight 2 x 2 sums
  // from 16 columns.
  return vaddq_u16(vpaddlq_u8(vld1q_u8(p)), vpaddlq_u8(vld1q_u8(p + pitch)));
}

uint16x8_t HDRUtil_shrinkY_neonSum3x3(const uint8_t* p, int32_t pitch) {
  // The three bytes of each lane picked out of the row's 24 bytes by table look-ups.
  static const uint8_t kPick[3][8] = {
      {0, 3, 6, 9, 12, 15, 18, 21}, {1, 4, 7, 10, 13, 16, 19, 22}, {2, 5, 8, 11, 14, 17, 20, 23}};
  // Lane b collects bytes 3b, 3b + 1 and 3b + 2 of the row, so lane 1 adds bytes 3, 4 and 5.
  // Exactly 24 bytes are read from each row.
  const uint8x8_t i0 = vld1_u8(kPick[0]), i1 = vld1_u8(kPick[1]), i2 = vld1_u8(kPick[2]);
  uint16x8_t s = vdupq_n_u16(0);
  for (int r = 0; r < 3; ++r) {
    const uint8_t* q = p + int64_t(r) * pitch;
    uint8x8x3_t row;
    row.val[0] = vld1_u8(q);
    row.val[1] = vld1_u8(q + 8);
    row.val[2] = vld1_u8(q + 16);
    s = vaddq_u16(s, vaddw_u8(vaddl_u8(vtbl3_u8(row, i0), vtbl3_u8(row, i1)), vtbl3_u8(row, i2)));
  }
  return s;
}

uint16x8_t HDRUtil_shrinkY_neonColSumN(const uint8_t* p, int32_t pitch, int32_t rows) {
  // The first two rows are added unconditionally, so rows must be at least 2. A 16-bit lane holds
  // up to 257 rows of 255.
  uint16x8_t s = vaddl_u8(vld1_u8(p), vld1_u8(p + pitch));
  for (int32_t r = 2; r < rows; ++r) s = vaddw_u8(s, vld1_u8(p + int64_t(r) * pitch));
  return s;
}

uint16x8_t HDRUtil_shrinkY_neonColSum5(const uint8_t* p, int32_t pitch) {
  return HDRUtil_shrinkY_neonColSumN(p, pitch, 5);
}

uint16x8_t HDRUtil_shrinkY_neonColSum7(const uint8_t* p, int32_t pitch) {
  return HDRUtil_shrinkY_neonColSumN(p, pitch, 7);
}

uint16x8_t HDRUtil_shrinkY_neonShiftLanes(int32_t k, uint16x8_t a, uint16x8_t b) {
  // Returns the eight lanes starting at lane k of a followed by b: k = 3 gives lanes 3 to 7 of a,
  // then 0 to 2 of b. The switch is needed because the intrinsic takes its lane count as a
  // compile-time constant.
  switch (k) {
    case 0:
      return a;
    case 1:
      return vextq_u16(a, b, 1);
    case 2:
      return vextq_u16(a, b, 2);
    case 3:
      return vextq_u16(a, b, 3);
    case 4:
      return vextq_u16(a, b, 4);
    case 5:
      return vextq_u16(a, b, 5);
    case 6:
      return vextq_u16(a, b, 6);
    case 7:
      return vextq_u16(a, b, 7);
    default:
      return b;
  }
}

namespace {

inline HDRUtilShrinkLanes widen(uint16x8_t v) {
  return HDRUtilShrinkLanes{vmovl_u16(vget_low_u16(v)), vmovl_u16(vget_high_u16(v))};
}

inline void add_into(HDRUtilShrinkLanes* to, uint16x8_t v) {
  to->lo = vaddw_u16(to->lo, vget_low_u16(v));
  to->hi = vaddw_u16(to->hi, vget_high_u16(v));
}

// Adds all eight lanes, so it does not matter in which lane a column of the block was collected.
inline uint32_t lanes_total(const HDRUtilShrinkLanes& l) {
  const uint32x4_t t = vaddq_u32(l.lo, l.hi);
  const uint32x2_t u = vpadd_u32(vget_low_u32(t), vget_high_u32(t));
  return vget_lane_u32(vpadd_u32(u, u), 0);
}

}  // namespace

// Distributes the column sums of 8 * f columns over eight blocks, one buffer entry for each.
// Requires f >= 8, so that a vector of eight columns touches at most two blocks. Entries are
// assigned before they are added to, so the buffer need not be cleared.
void HDRUtil_shrinkY_neonBlockLanes(HDRUtilShrinkLanes* buffer, const uint8_t* p, int32_t pitch, int32_t f) {
  const uint16x8_t zero = vdupq_n_u16(0);
  // v is the current block and m the number of columns it still lacks. For f = 10, m runs 2, 4, 6,
  // 8, 0 and then repeats, so blocks 0 to 3 take the first five vectors and blocks 4 to 7 the
  // other five.
  int32_t v = 0, m = f - 8;
  buffer[0] = widen(HDRUtil_shrinkY_neonColSumN(p, pitch, f));
  for (int32_t c = 1; c < f; ++c) {
    __builtin_prefetch(p + 8 * c + 64);
    const uint16x8_t cs = HDRUtil_shrinkY_neonColSumN(p + 8 * c, pitch, f);
    if (m == 0) {
      buffer[++v] = widen(cs);
      m = f - 8;
    } else if (m < 8) {
      // The first m columns complete block v; zeros fill the remaining lanes.
      add_into(&buffer[v], HDRUtil_shrinkY_neonShiftLanes(m, zero, cs));
      // The other 8 - m columns open the next block, which then lacks f - (8 - m) = m + f - 8.
      buffer[++v] = widen(HDRUtil_shrinkY_neonShiftLanes(m, cs, zero));
      m += f - 8;
    } else {
      add_into(&buffer[v], cs);
      m -= 8;
    }
  }
}

uint16x8_t HDRUtil_shrinkY_neonBlockSum16(const uint8_t* p, int32_t pitch, int32_t f) {
  HDRUtilShrinkLanes lanes[8];
  HDRUtil_shrinkY_neonBlockLanes(lanes, p, pitch, f);
  uint16_t s[8];
  // The narrowing limits f to 16: 16 x 16 samples reach 65280, while 17 x 17 could reach 73695 and
  // wrap.
  for (int b = 0; b < 8; ++b) s[b] = uint16_t(lanes_total(lanes[b]));
  return vld1q_u16(s);
}

uint8x8_t HDRUtil_shrinkY_neonBlockAvg32(const uint8_t* p, int32_t pitch, int32_t f, uint32_t r31) {
  HDRUtilShrinkLanes lanes[8];
  HDRUtil_shrinkY_neonBlockLanes(lanes, p, pitch, f);
  uint32_t s[8];
  for (int b = 0; b < 8; ++b) s[b] = lanes_total(lanes[b]);
  const uint32x2_t r = vdup_n_u32(r31);
  uint32x4_t q[2];
  for (int h = 0; h < 2; ++h) {
    const uint32x4_t v = vld1q_u32(s + 4 * h);
    // The rounding shift by 31 adds 2^30 first, the same rounding as AvgR31, on full 64-bit
    // products.
    q[h] = vcombine_u32(vrshrn_n_u64(vmull_u32(vget_low_u32(v), r), 31),
                        vrshrn_n_u64(vmull_u32(vget_high_u32(v), r), 31));
  }
  return vmovn_u16(vcombine_u16(vmovn_u32(q[0]), vmovn_u32(q[1])));
}

// ---- members ----

#define VNR_SHRINK_DEFINE(name, ...)                                                          \
  ErrorCode HDRUtil_shrinkY_##name(Image* dst, const Image* src, const Rect* rect, int32_t f, \
                                   const uint8_t* table, int32_t k, int32_t n) {              \
    return run_member<__VA_ARGS__>(dst, src, rect, f, table, k, n);                           \
  }
// Each entry binds a worker name to its fast path. The workers check nothing but the strip number,
// and a factor-specific one is correct for its own f only. Scalar paths apply the table through
// Job::out, so a plain and an Ex name can share one; the bare vector paths and PlanarCopy ignore
// the table.
VNR_SHRINK_DEFINE(PlanarY_Naive, NoFast)
VNR_SHRINK_DEFINE(Yuv422i_Naive, NoFast)
VNR_SHRINK_DEFINE(Yuv422i_NeonF1, IlNeonF1)
VNR_SHRINK_DEFINE(Yuv422i_F1Ex, Scalar<16, true, AvgSample>)
VNR_SHRINK_DEFINE(Yuv422i_NeonF2, IlNeonF2)
VNR_SHRINK_DEFINE(Yuv422i_F2Ex, Tabled<IlNeonF2>)
VNR_SHRINK_DEFINE(Yuv422i_F3, Scalar<5, false, Avg9>)
VNR_SHRINK_DEFINE(Yuv422i_F3Ex, Scalar<5, false, Avg9>)
VNR_SHRINK_DEFINE(Yuv422i_F4, Scalar<4, false, AvgShift4>)
VNR_SHRINK_DEFINE(Yuv422i_F4Ex, Scalar<4, false, AvgShift4>)
VNR_SHRINK_DEFINE(Yuv422i_Generic, Generic)
VNR_SHRINK_DEFINE(Yuv422i_GenericEx, Generic)
VNR_SHRINK_DEFINE(PlanarY_F1, PlanarCopy)
VNR_SHRINK_DEFINE(PlanarY_F1Ex, Scalar<32, true, AvgSample>)
VNR_SHRINK_DEFINE(PlanarY_NeonF2, PlNeonF2)
VNR_SHRINK_DEFINE(PlanarY_F2Ex, Tabled<PlNeonF2>)
VNR_SHRINK_DEFINE(PlanarY_NeonF3, PlNeonF3)
VNR_SHRINK_DEFINE(PlanarY_F3Ex, Scalar<10, false, Avg9>)
VNR_SHRINK_DEFINE(PlanarY_NeonF4, PlNeonF4)
VNR_SHRINK_DEFINE(PlanarY_F4Ex, Tabled<PlNeonF4>)
VNR_SHRINK_DEFINE(PlanarY_NeonF5, PlNeonColumns<5, 5243>)
VNR_SHRINK_DEFINE(PlanarY_F5Ex, Scalar<6, false, Avg25>)
VNR_SHRINK_DEFINE(PlanarY_NeonF6, PlNeonF6)
VNR_SHRINK_DEFINE(PlanarY_F6Ex, Scalar<5, false, Avg36>)
VNR_SHRINK_DEFINE(PlanarY_NeonF7, PlNeonColumns<7, 2675>)
VNR_SHRINK_DEFINE(PlanarY_F7Ex, Scalar<4, false, Avg49>)
VNR_SHRINK_DEFINE(PlanarY_NeonF8to16, PlNeonF8to16)
VNR_SHRINK_DEFINE(PlanarY_F8Ex, Scalar<4, false, AvgShift6>)
VNR_SHRINK_DEFINE(PlanarY_NeonF17to45, PlNeonF17to45)
VNR_SHRINK_DEFINE(PlanarY_Generic, Generic)
VNR_SHRINK_DEFINE(PlanarY_GenericEx, Generic)
#undef VNR_SHRINK_DEFINE

int32_t HDRUtil_shrinkY_task(void* data) {
  // Unpacks the record for the worker and returns its error code as the task's status.
  const HDRUtilShrinkYTask* t = static_cast<const HDRUtilShrinkYTask*>(data);
  return int32_t(t->worker(t->dst, t->src, t->rect, t->f, t->table, t->k, t->n));
}

namespace {

// Mode 0 takes the reference for any factor; other modes go by layout, factor and table. A worker
// that ignores the table must not be returned when one is given, which is why each factor has two
// choices.
HDRUtilShrinkYWorker select(int32_t mode, bool interleaved, int32_t f, bool table) {
  if (mode == 0) return interleaved ? HDRUtil_shrinkY_Yuv422i_Naive : HDRUtil_shrinkY_PlanarY_Naive;
  if (interleaved) {
    switch (f) {
      case 1:
        return table ? HDRUtil_shrinkY_Yuv422i_F1Ex : HDRUtil_shrinkY_Yuv422i_NeonF1;
      case 2:
        return table ? HDRUtil_shrinkY_Yuv422i_F2Ex : HDRUtil_shrinkY_Yuv422i_NeonF2;
      case 3:
        return table ? HDRUtil_shrinkY_Yuv422i_F3Ex : HDRUtil_shrinkY_Yuv422i_F3;
      case 4:
        return table ? HDRUtil_shrinkY_Yuv422i_F4Ex : HDRUtil_shrinkY_Yuv422i_F4;
      default:
        return table ? HDRUtil_shrinkY_Yuv422i_GenericEx : HDRUtil_shrinkY_Yuv422i_Generic;
    }
  }
  switch (f) {
    case 1:
      return table ? HDRUtil_shrinkY_PlanarY_F1Ex : HDRUtil_shrinkY_PlanarY_F1;
    case 2:
      return table ? HDRUtil_shrinkY_PlanarY_F2Ex : HDRUtil_shrinkY_PlanarY_NeonF2;
    case 3:
      return table ? HDRUtil_shrinkY_PlanarY_F3Ex : HDRUtil_shrinkY_PlanarY_NeonF3;
    case 4:
      return table ? HDRUtil_shrinkY_PlanarY_F4Ex : HDRUtil_shrinkY_PlanarY_NeonF4;
    case 5:
      return table ? HDRUtil_shrinkY_PlanarY_F5Ex : HDRUtil_shrinkY_PlanarY_NeonF5;
    case 6:
      return table ? HDRUtil_shrinkY_PlanarY_F6Ex : HDRUtil_shrinkY_PlanarY_NeonF6;
    case 7:
      return table ? HDRUtil_shrinkY_PlanarY_F7Ex : HDRUtil_shrinkY_PlanarY_NeonF7;
    case 8:
      return table ? HDRUtil_shrinkY_PlanarY_F8Ex : HDRUtil_shrinkY_PlanarY_NeonF8to16;
    default:
      if (table) return HDRUtil_shrinkY_PlanarY_GenericEx;
      // 16 is the largest factor whose block sums fit the 16-bit lanes of this member.
      if (f <= 16) return HDRUtil_shrinkY_PlanarY_NeonF8to16;
      if (f <= 45) return HDRUtil_shrinkY_PlanarY_NeonF17to45;
      return HDRUtil_shrinkY_PlanarY_Generic;
  }
}

}  // namespace

// Does the argument checks for the workers, so a worker called directly relies on its caller for
// them.
ErrorCode HDRUtil_shrinkY_run(int32_t mode, ParallelExecutor* executor, Image* dst, const Image* src,
                              const Rect* rect, int32_t f, const uint8_t* table) {
  // Modes 1 and 2 select the same workers.
  if (mode == 1) mode = 2;
  if (dst == nullptr || src == nullptr || f < 1) return VNR_ERROR_PARAM;
  if (dst->width < 1 || dst->height < 1 || dst->format != IMAGE_FORMAT_UINT8 || dst->dat0 == nullptr)
    return VNR_ERROR_PARAM;
  if (src->width < 1 || src->height < 1) return VNR_ERROR_PARAM;
  // Subtracted in 64 bits, so extreme rect edges cannot overflow.
  const int64_t w = rect != nullptr ? int64_t(rect->right) - rect->left : src->width;
  // The destination may be smaller than the window divided by f, rounded up, but not larger, since
  // a further pixel would have no samples to average. For w = 10 and f = 4 the limit is 13 / 4 =
  // 3. An empty or inverted window is refused here too.
  if (dst->width > (w + f - 1) / f || w < 1) return VNR_ERROR_PARAM;
  const int64_t h = rect != nullptr ? int64_t(rect->bottom) - rect->top : src->height;
  if (dst->height > (h + f - 1) / f || h < 1) return VNR_ERROR_PARAM;
  const bool interleaved = interleaved_offset(src->format) >= 0;
  if (!interleaved && !is_planar_class(src->format)) return VNR_ERROR_UNSUPPORTED;
  if (mode < 0 || mode > 2) return VNR_ERROR_UNSUPPORTED;
  // Every sample read must lie inside the source.
  if (src->dat0 == nullptr) return VNR_ERROR_PARAM;
  if (rect != nullptr &&
      (rect->left < 0 || rect->top < 0 || rect->right > src->width || rect->bottom > src->height))
    return VNR_ERROR_PARAM;
  const HDRUtilShrinkYWorker worker = select(mode, interleaved, f, table != nullptr);
  // Small images, or calls without an executor, run on the calling thread as the single strip 0 of
  // 1.
  if (executor == nullptr || dst->height < 100) return worker(dst, src, rect, f, table, 0, 1);
  // The record carries pointers, so dst, src, rect and table must stay valid until the strips have
  // run.
  return hdrpix::fork_strips(executor, HDRUtil_shrinkY_task,
                             HDRUtilShrinkYTask{worker, dst, src, rect, f, table, 0, 1});
}

// Covers the whole source without a table, through the same workers as HDRUtil_shrinkY_neon.
ErrorCode HDRUtil_shrinkY(ParallelExecutor* executor, Image* dst, const Image* src, int32_t f) {
  return HDRUtil_shrinkY_run(1, executor, dst, src, nullptr, f, nullptr);
}
// Mode 0 computes every pixel with the clipped reference mean, whatever the factor.
ErrorCode HDRUtil_shrinkY_naive(ParallelExecutor* executor, Image* dst, const Image* src, int32_t f) {
  return HDRUtil_shrinkY_run(0, executor, dst, src, nullptr, f, nullptr);
}
ErrorCode HDRUtil_shrinkY_neon(ParallelExecutor* executor, Image* dst, const Image* src, int32_t f) {
  return HDRUtil_shrinkY_run(2, executor, dst, src, nullptr, f, nullptr);
}
// A null rect means the whole source and a null table leaves the averages as they are.
ErrorCode HDRUtil_shrinkYEx(ParallelExecutor* executor, Image* dst, const Image* src, const Rect* rect,
                            int32_t f, const uint8_t* table) {
  return HDRUtil_shrinkY_run(1, executor, dst, src, rect, f, table);
}
ErrorCode HDRUtil_shrinkYEx_naive(ParallelExecutor* executor, Image* dst, const Image* src, const Rect* rect,
                                  int32_t f, const uint8_t* table) {
  return HDRUtil_shrinkY_run(0, executor, dst, src, rect, f, table);
}
ErrorCode HDRUtil_shrinkYEx_neon(ParallelExecutor* executor, Image* dst, const Image* src, const Rect* rect,
                                 int32_t f, const uint8_t* table) {
  return HDRUtil_shrinkY_run(1, executor, dst, src, rect, f, table);
}

#endif

}  // namespace vnr::VNR_INSTANCE
