// Box blur and the night-portrait 3x3 rank filters.
#include "hdrutil/hdrutil_boxblur.h"

#include "hdrutil/hdrutil_filter3x3.h"
#include "hdrutil/strips.h"
#include "image/image_copy.h"
#include "runtime/heap2.h"
#include "runtime/neon.h"

#include <type_traits>

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_BOXBLUR

namespace {

constexpr BoxBlurProfile P = kBoxBlurProfile;

// Lines first .. end - 1 of n samples each (2r + 1 <= n): sample j of line i at s + i * sline + j * sstep,
// output j at d + i * dline + j * dstep. Sixteen lines run in lockstep, so that where the lines lie side
// by side (the column-wise temporary and the column passes) each step reads and writes neighbouring
// bytes; every line keeps its own running sum, so the results are those of one line at a time.
void blur_lines(uint8_t* d, int64_t dline, int64_t dstep, const uint8_t* s, int64_t sline, int64_t sstep,
                int32_t n, int32_t r, int32_t first, int32_t end) {
  const uint32_t m = (uint32_t(r) + (1u << 24)) / (2u * uint32_t(r) + 1u);
  constexpr int32_t kGroup = 16;
  for (int32_t i0 = first; i0 < end; i0 += kGroup) {
    const int32_t lines = end - i0 < kGroup ? end - i0 : kGroup;
    uint32_t sum[kGroup];
    for (int32_t g = 0; g < lines; ++g) {
      const uint8_t* p = s + int64_t(i0 + g) * sline;
      const uint32_t p0 = p[0];
      uint32_t v = (2u * uint32_t(r) + 1u) * p0;
      for (int32_t k = 0; k <= r; ++k) v += uint32_t(p[int64_t(k < n ? k : n - 1) * sstep]) - p0;
      if constexpr (!P.round_half_up) v += uint32_t(r);
      sum[g] = v;
    }
    for (int32_t i = 0; i < n; ++i) {
      const int64_t in = (i + r + 1 < n ? i + r + 1 : n - 1) * sstep;
      const int64_t out = (i - r > 0 ? i - r : 0) * sstep;
      uint8_t* o = d + int64_t(i0) * dline + int64_t(i) * dstep;
      const uint8_t* p = s + int64_t(i0) * sline;
      for (int32_t g = 0; g < lines; ++g) {
        // 32-bit products, exact: m S stays below 255 (r + 2^24) + 2^23 < 2^32 for every radius that an
        // image of a signed 32-bit pixel count allows (r < 23170).
        uint32_t v;
        if constexpr (P.round_half_up) {
          v = (m * sum[g] + (1u << 23)) >> 24;
        } else {
          v = (m * sum[g]) >> 24;
        }
        o[g * dline] = uint8_t(v > 255 ? 255 : v);
        sum[g] += uint32_t(p[g * sline + in]) - uint32_t(p[g * sline + out]);
      }
    }
  }
}

struct MeanOp {
  static int32_t h(int32_t l, int32_t c, int32_t r) { return l + c + r; }
  static int32_t v(int32_t a, int32_t b, int32_t c) {
    return int32_t(((uint32_t(a + b + c) + 4u) * 1864135u) >> 24);
  }
};

struct MaxOp {
  static int32_t h(int32_t l, int32_t c, int32_t r) { return l > c ? (l > r ? l : r) : (c > r ? c : r); }
  static int32_t v(int32_t a, int32_t b, int32_t c) { return h(a, b, c); }
};

struct MinOp {
  static int32_t h(int32_t l, int32_t c, int32_t r) { return l < c ? (l < r ? l : r) : (c < r ? c : r); }
  static int32_t v(int32_t a, int32_t b, int32_t c) { return h(a, b, c); }
};

// How a sweep forms its values: samples of type Sample, ring entries of type H, the horizontal value h of
// three samples and the output v of three entries; Lanes with kStep > 0 also form kStep of them at once
// (h_step from the samples at p - 1 .. p + kStep, v_step from three rows of entries), on rows of
// consecutive samples.
template <class S, class Op>
struct SampleLanes {  // one sample at a time, 32-bit entries
  using Sample = S;
  using H = int32_t;
  static constexpr int32_t kStep = 0;
  static H h(S l, S c, S r) { return Op::h(l, c, r); }
  static S v(H a, H b, H c) { return S(Op::v(a, b, c)); }
  static void h_step(H*, const S*) {}
  static void v_step(S*, const H*, const H*, const H*) {}
};

template <bool Max>
struct RankLanes {  // UINT8 rank filters: byte entries, 16 columns at a time
  using Sample = uint8_t;
  using H = uint8_t;
  static constexpr int32_t kStep = 16;
  static uint8_t op(uint8_t a, uint8_t b) { return Max ? (a > b ? a : b) : (a < b ? a : b); }
  static uint8x16_t op(uint8x16_t a, uint8x16_t b) { return Max ? vmaxq_u8(a, b) : vminq_u8(a, b); }
  static uint8_t h(uint8_t l, uint8_t c, uint8_t r) { return op(op(l, c), r); }
  static uint8_t v(uint8_t a, uint8_t b, uint8_t c) { return h(a, b, c); }
  static void h_step(uint8_t* o, const uint8_t* p) {
    vst1q_u8(o, op(op(vld1q_u8(p - 1), vld1q_u8(p)), vld1q_u8(p + 1)));
  }
  static void v_step(uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* c) {
    vst1q_u8(d, op(op(vld1q_u8(a), vld1q_u8(b)), vld1q_u8(c)));
  }
};

// UINT8 mean: 16-bit sums (at most 765, and 2295 for the nine samples), 8 columns at a time. The output
// ((V + 4) 1864135) >> 24 equals ((V + 3) 7282) >> 16 for every V from 0 to 2295: a 16 x 16 bit product.
struct MeanLanes {
  using Sample = uint8_t;
  using H = uint16_t;
  static constexpr int32_t kStep = 8;
  static uint16_t h(uint8_t l, uint8_t c, uint8_t r) { return uint16_t(l + c + r); }
  static uint8_t v(uint16_t a, uint16_t b, uint16_t c) { return uint8_t(MeanOp::v(a, b, c)); }
  static void h_step(uint16_t* o, const uint8_t* p) {
    vst1q_u16(o, vaddw_u8(vaddl_u8(vld1_u8(p - 1), vld1_u8(p + 1)), vld1_u8(p)));
  }
  static void v_step(uint8_t* d, const uint16_t* a, const uint16_t* b, const uint16_t* c) {
    const uint16x8_t v3 =
        vaddq_u16(vaddq_u16(vaddq_u16(vld1q_u16(a), vld1q_u16(b)), vld1q_u16(c)), vdupq_n_u16(3));
    const uint16x8_t q = vcombine_u16(vshrn_n_u32(vmull_n_u16(vget_low_u16(v3), 7282), 16),
                                      vshrn_n_u32(vmull_n_u16(vget_high_u16(v3), 7282), 16));
    vst1_u8(d, vmovn_u16(q));
  }
};

// Ring of three rows of horizontal values, slot (y mod 3); destination row y is written only after source
// row y + 1 has entered the ring, so the sweep is exact in place. Pitches count samples; sample x of a row
// is element x stride + offset. The columns between the clamped edges go kStep at a time (stride 1 only),
// the rest one by one; both give the same values.
template <class Lanes>
void sweep3x3(uint8_t* dbase, int64_t dpitch, const uint8_t* sbase, int64_t spitch, int32_t w, int32_t h,
              int32_t stride, int32_t offset, typename Lanes::H* ring) {
  using S = typename Lanes::Sample;
  using H = typename Lanes::H;
  constexpr int32_t N = Lanes::kStep;
  const bool steps = N > 0 && stride == 1 && offset == 0;
  auto slot = [&](int32_t y) { return ring + int64_t(y % 3) * w; };
  auto take = [&](int32_t y) {
    const S* p = reinterpret_cast<const S*>(sbase) + int64_t(y) * spitch;
    H* o = slot(y);
    auto one = [&](int32_t x) {
      const int32_t l = x > 0 ? x - 1 : 0, r = x + 1 < w ? x + 1 : w - 1;
      o[x] = Lanes::h(p[l * stride + offset], p[x * stride + offset], p[r * stride + offset]);
    };
    int32_t x = 0;
    if (steps && w > 1) one(x++);
    for (; steps && x + N + 1 <= w; x += N) Lanes::h_step(o + x, p + x);
    for (; x < w; ++x) one(x);
  };
  take(0);
  if (h > 1) take(1);
  for (int32_t y = 0; y < h; ++y) {
    if (y + 1 < h && y + 1 >= 2) take(y + 1);
    const H* a = slot(y > 0 ? y - 1 : 0);
    const H* b = slot(y);
    const H* c = slot(y + 1 < h ? y + 1 : h - 1);
    S* d = reinterpret_cast<S*>(dbase) + int64_t(y) * dpitch;
    int32_t x = 0;
    for (; steps && x + N <= w; x += N) Lanes::v_step(d + x, a + x, b + x, c + x);
    for (; x < w; ++x) d[x * stride + offset] = Lanes::v(a[x], b[x], c[x]);
  }
}

// Radius 1 where it is the filter family's 3x3 mean.
[[maybe_unused]] ErrorCode family_mean([[maybe_unused]] Environment* env,
                                       [[maybe_unused]] ParallelExecutor* executor,
                                       [[maybe_unused]] Image* dst, [[maybe_unused]] const Image* src) {
#if VNR_HAS_HDR_PIXEL_OPS
  return HDRUtil_filter3x3_avg(env, executor, dst, src);
#else
  return VNR_ERROR_UNSUPPORTED;
#endif
}

[[maybe_unused]] bool usable(const Image* im) {
  return im != nullptr && im->width >= 1 && im->height >= 1 && im->dat0 != nullptr;
}

// The 3x3 mean of a UINT8 or RGB888 image through a ring of 12 w bytes; UINT8 in the narrowed vector sweep
// (vec) or sample by sample.
[[maybe_unused]] void mean3x3(Image* dst, const Image* src, int32_t* ring, bool vec) {
  const int32_t w = dst->width, h = dst->height;
  if (vec && dst->format == IMAGE_FORMAT_UINT8) {
    sweep3x3<MeanLanes>(dst->dat0, dst->pitch0, src->dat0, src->pitch0, w, h, 1, 0,
                        reinterpret_cast<uint16_t*>(ring));
    return;
  }
  const int32_t size = dst->format == IMAGE_FORMAT_RGB888 ? 3 : 1;
  for (int32_t c = 0; c < size; ++c) {
    sweep3x3<SampleLanes<uint8_t, MeanOp>>(dst->dat0, dst->pitch0, src->dat0, src->pitch0, w, h, size, c,
                                           ring);
  }
}

}  // namespace

#if VNR_BOXBLUR_SLICED_PASSES

ErrorCode HDRUtil_boxblur_pass(uint8_t* dst, int32_t dstLineStep, int32_t dstSampleStep, const uint8_t* src,
                               int32_t srcSampleStep, int32_t srcLineStep, int32_t n, int32_t r,
                               int32_t first, int32_t end) {
  blur_lines(dst, dstLineStep, dstSampleStep, src, srcLineStep, srcSampleStep, n, r, first, end);
  return VNR_OK;
}

int32_t HDRUtil_boxblur_task(void* record, int32_t k, int32_t count) {
  const HDRUtilBoxblurPassRecord* p = static_cast<const HDRUtilBoxblurPassRecord*>(record);
  if (count < 1) count = 1;
  const uint32_t l = uint32_t(p->lines), c = uint32_t(count), kk = uint32_t(k);
  const int32_t first = int32_t((uint64_t(kk) * l + c / 2) / c),
                end = int32_t((uint64_t(kk + 1) * l + c / 2) / c);
  return int32_t(HDRUtil_boxblur_pass(p->dst, p->dstLineStep, p->dstSampleStep, p->src, p->srcSampleStep,
                                      p->srcLineStep, p->n, p->r, first, end));
}

namespace {

ErrorCode run_pass(ParallelExecutor* executor, bool parallel, HDRUtilBoxblurPassRecord rec) {
  if (!parallel) {
    return HDRUtil_boxblur_pass(rec.dst, rec.dstLineStep, rec.dstSampleStep, rec.src, rec.srcSampleStep,
                                rec.srcLineStep, rec.n, rec.r, 0, rec.lines);
  }
  ErrorCode result = 0;
  const ErrorCode status = ParallelExecutor_execute(executor, HDRUtil_boxblur_task, &rec, 0, &result);
  return status != VNR_OK ? status : result;
}

ErrorCode blur_passes(ParallelExecutor* executor, Image* dst, const Image* src, Image* tmp, int32_t r,
                      Environment*) {
  const int32_t w = dst->width, h = dst->height;
  const bool parallel = executor != nullptr && h >= 100;
  ErrorCode status = run_pass(executor, parallel,
                              HDRUtilBoxblurPassRecord{tmp->dat0, 1, h, src->dat0, 1, src->pitch0, w, h, r});
  if (status != VNR_OK) return status;
  return run_pass(executor, parallel,
                  HDRUtilBoxblurPassRecord{dst->dat0, 1, dst->pitch0, tmp->dat0, 1, h, h, w, r});
}

}  // namespace

#else

int32_t HDRUtil_boxblur_pass(void* record) {
  const HDRUtilBoxblurPassRecord* p = static_cast<const HDRUtilBoxblurPassRecord*>(record);
  blur_lines(p->dst + p->dstOffset, p->dstSampleSize, int64_t(p->lines) * p->dstSampleSize,
             p->src + p->srcOffset, int64_t(p->n) * p->srcSampleSize, p->srcSampleSize, p->n, p->r, p->first,
             p->end);
  return VNR_OK;
}

ErrorCode HDRUtil_boxblur_runPass(ParallelExecutor* executor, uint8_t* dst, const uint8_t* src, int32_t n,
                                  int32_t lines, int32_t r, int32_t dstSampleSize, int32_t dstOffset,
                                  int32_t srcSampleSize, int32_t srcOffset) {
  HDRUtilBoxblurPassRecord rec{n,   lines,         r,         dst, dstSampleSize, dstOffset,
                               src, srcSampleSize, srcOffset, 0,   lines};
  const int32_t count = ParallelExecutor_getNumberOfWorkers(executor);
  if (count < 1) return ErrorCode(HDRUtil_boxblur_pass(&rec));
  for (int32_t k = 0; k < count; ++k) {
    rec.first = hdrpix::strip_begin(k, count, lines);
    rec.end = hdrpix::strip_begin(k + 1, count, lines);
    const ErrorCode status =
        ParallelExecutor_fork(executor, HDRUtil_boxblur_pass, &rec, int32_t(sizeof(rec)));
    if (status != VNR_OK) {
      ParallelExecutor_join(executor);
      return status;
    }
  }
  return ParallelExecutor_join(executor);
}

namespace {

ErrorCode blur_passes(ParallelExecutor* executor, Image* dst, const Image* src, Image* tmp, int32_t r,
                      Environment*) {
  const int32_t w = dst->width, h = dst->height;
  const int32_t size = dst->format == IMAGE_FORMAT_RGB888 ? 3 : 1;
  const bool parallel = executor != nullptr && h >= 100;
  ErrorCode status = VNR_OK;
  for (int32_t c = 0; c < size; ++c) {
    if (parallel) {
      status |= HDRUtil_boxblur_runPass(executor, tmp->dat0, src->dat0, w, h, r, 1, 0, size, c);
      status |= HDRUtil_boxblur_runPass(executor, dst->dat0, tmp->dat0, h, w, r, size, c, 1, 0);
    } else {
      HDRUtilBoxblurPassRecord hr{w, h, r, tmp->dat0, 1, 0, src->dat0, size, c, 0, h};
      HDRUtil_boxblur_pass(&hr);
      HDRUtilBoxblurPassRecord vr{h, w, r, dst->dat0, size, c, tmp->dat0, 1, 0, 0, w};
      HDRUtil_boxblur_pass(&vr);
    }
  }
  return status;
}

}  // namespace

#endif

ErrorCode HDRUtil_boxblur(ParallelExecutor* executor, Image* dst, const Image* src, Image* tmp,
                          int32_t radius, Environment* env) {
  int32_t r = radius;
  if constexpr (P.nonpositive_radius_copies) {
    if (!usable(dst) || !usable(src) || !usable(tmp)) return VNR_ERROR_PARAM;
  } else {
    if (dst == nullptr || src == nullptr || tmp == nullptr || dst->dat0 == nullptr || src->dat0 == nullptr ||
        tmp->dat0 == nullptr)
      return VNR_ERROR_PARAM;
  }
  if (src->width != dst->width || src->height != dst->height || src->format != dst->format)
    return VNR_ERROR_PARAM;
  const int64_t pixels = int64_t(dst->width) * dst->height;
  if (int64_t(tmp->width) * tmp->height < pixels) return VNR_ERROR_PARAM;
  if constexpr (P.temporary_any_format) {
    if (tmp->format == IMAGE_FORMAT_NONE) return VNR_ERROR_PARAM;
  } else {
    if (tmp->format != IMAGE_FORMAT_UINT8) return VNR_ERROR_PARAM;
  }
  const int32_t w = dst->width, h = dst->height, shorter = w < h ? w : h;
  if constexpr (!P.nonpositive_radius_copies) {
    if (w < 1 || h < 1) return VNR_ERROR_PARAM;
  }
  if constexpr (P.packed_rows) {
    // Packed rows must lie within each image's plane.
    const int64_t row = dst->format == IMAGE_FORMAT_RGB888 ? 3 * int64_t(w) : w;
    if ((h > 1 && (dst->pitch0 < row || src->pitch0 < row))) return VNR_ERROR_PARAM;
  }
  if (r <= 0) {
    if constexpr (P.nonpositive_radius_copies) {
      if (dst != src && dst->dat0 != src->dat0) return Image_copy(dst, src);
      return VNR_OK;
    } else {
      r = 1;
    }
  } else if (2 * int64_t(r) + 1 > shorter) {
    r = (shorter - 1) / 2;
  }
  if constexpr (P.radius1_filter_family) {
    if (dst->format != IMAGE_FORMAT_UINT8) return VNR_ERROR_UNSUPPORTED;
    if (r == 1) return family_mean(env, executor, dst, src);
    return blur_passes(executor, dst, src, tmp, r, env);
  } else {
    int32_t* ring = nullptr;
    if (r == 1) ring = static_cast<int32_t*>(Heap2_malloc(env, 12 * w));
    if (dst->format != IMAGE_FORMAT_UINT8 && (!P.accepts_rgb888 || dst->format != IMAGE_FORMAT_RGB888)) {
      Heap2_free(env, ring);
      return VNR_ERROR_UNSUPPORTED;
    }
    if (ring == nullptr) return blur_passes(executor, dst, src, tmp, r, env);
    mean3x3(dst, src, ring, true);
    Heap2_free(env, ring);
    return VNR_OK;
  }
}

#endif

#if VNR_HAS_NP_MASK_FILTERS

namespace {

template <class Op>
ErrorCode rank3x3(Image* dst, const Image* src, Environment* env, bool vec = true) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  if (src->width != dst->width || src->height != dst->height || src->format != dst->format)
    return VNR_ERROR_UNSUPPORTED;
  if (dst->dat0 == nullptr || src->dat0 == nullptr) return VNR_ERROR_STATE;
  const int32_t w = dst->width, h = dst->height;
  if (w < 1 || h < 1) return VNR_ERROR_PARAM;
  int32_t* ring = static_cast<int32_t*>(Heap2_malloc(env, 12 * w));
  if (ring == nullptr) return VNR_ERROR_MALLOC;
  ErrorCode status = VNR_OK;
  if (dst->format == IMAGE_FORMAT_UINT8 && vec) {
    sweep3x3<RankLanes<std::is_same_v<Op, MaxOp>>>(dst->dat0, dst->pitch0, src->dat0, src->pitch0, w, h, 1, 0,
                                                   reinterpret_cast<uint8_t*>(ring));
  } else if (dst->format == IMAGE_FORMAT_UINT8) {
    sweep3x3<SampleLanes<uint8_t, Op>>(dst->dat0, dst->pitch0, src->dat0, src->pitch0, w, h, 1, 0, ring);
  } else if (dst->format == IMAGE_FORMAT_INT32) {
    sweep3x3<SampleLanes<int32_t, Op>>(dst->dat0, uint32_t(dst->pitch0) >> 2, src->dat0,
                                       uint32_t(src->pitch0) >> 2, w, h, 1, 0, ring);
  } else {
    status = VNR_ERROR_UNSUPPORTED;
  }
  Heap2_free(env, ring);
  return status;
}

}  // namespace

namespace detail {
ErrorCode np_filter3x3_form(int32_t op, Image* dst, const Image* src, Environment* env, bool vec) {
  if (op == 0) return rank3x3<MinOp>(dst, src, env, vec);
  if (op == 1) return rank3x3<MaxOp>(dst, src, env, vec);
  if (dst == nullptr || src == nullptr || dst->dat0 == nullptr || src->dat0 == nullptr)
    return VNR_ERROR_PARAM;
  if (dst->format != IMAGE_FORMAT_UINT8 && dst->format != IMAGE_FORMAT_RGB888) return VNR_ERROR_UNSUPPORTED;
  int32_t* ring = static_cast<int32_t*>(Heap2_malloc(env, 12 * dst->width));
  if (ring == nullptr) return VNR_ERROR_MALLOC;
  mean3x3(dst, src, ring, vec);
  Heap2_free(env, ring);
  return VNR_OK;
}
}  // namespace detail

ErrorCode HDRUtil_filter_max3x3(Image* dst, const Image* src, Environment* env) {
  return rank3x3<MaxOp>(dst, src, env);
}

ErrorCode HDRUtil_filter_min3x3(Image* dst, const Image* src, Environment* env) {
  return rank3x3<MinOp>(dst, src, env);
}

#endif

}  // namespace vnr::VNR_INSTANCE
