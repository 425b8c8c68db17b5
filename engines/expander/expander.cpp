// The learned 2x expander: classification, the per-pixel and eight-pixel filters, the row slices of
// expand2 and expand2_withRect, and expand to any size.
#include "engines/expander/expander.h"

#include <cstring>
#include <utility>

#include "imageproc/imageproc_resize.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

namespace {

inline int32_t clamp_index(int32_t v, int32_t hi) {
  return v < 0 ? 0 : v > hi ? hi : v;
}

inline uint8_t clamp_u8(int32_t v) {
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Ternary code of the window centre against its eight neighbours, first neighbour most significant.
inline int32_t classify(const uint8_t* const rows[5]) {
  const int32_t c = rows[2][2];
  static constexpr int8_t kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
  static constexpr int8_t kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
  int32_t cls = 0;
  for (int k = 0; k < 8; ++k) {
    const int32_t n = rows[2 + kDy[k]][2 + kDx[k]];
    cls = cls * 3 + (n > c + 15 ? 1 : c > n + 15 ? 2 : 0);
  }
  return cls;
}

// Window rows of source row y, edge-replicated.
inline void window_rows(const Image* src, int32_t y, const uint8_t* rows[5]) {
  for (int k = 0; k < 5; ++k)
    rows[k] = src->dat0 + size_t(clamp_index(y - 2 + k, src->height - 1)) * src->pitch0;
}

// A pixel within two columns of the left or right edge: its window copied with replicated columns.
inline void edge_pixel(const SuperResolutionExpander* e, const uint8_t* const rows[5], int32_t x, int32_t w,
                       uint8_t* d0, uint8_t* d1) {
  uint8_t pad[5][5];
  const uint8_t* p[5];
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 5; ++c) pad[r][c] = rows[r][clamp_index(x - 2 + c, w - 1)];
    p[r] = pad[r];
  }
  SuperResolutionExpander_expand2_pixel(e, p, d0, d1);
}

}  // namespace

ErrorCode SuperResolutionExpander_expand2_pixel(const SuperResolutionExpander* e,
                                                const uint8_t* const rows[5], uint8_t* d0, uint8_t* d1) {
  const int16_t* taps = e->blocks[classify(rows)];
#if VNR_EXPANDER_VECTOR_FORMS
  // The vector unit's arithmetic: rounding doubling high half of tap x (v x 128), that is
  // (tap x v + 128) >> 8, summed in 16 bits with wrap-around; output (acc + 8) >> 4 saturated.
  int16_t acc[4] = {0, 0, 0, 0};
  for (int i = 0; i < 25; ++i) {
    const int32_t v = rows[i / 5][i % 5];
    for (int p = 0; p < 4; ++p)
      acc[p] = int16_t(uint16_t(acc[p]) + uint16_t((taps[i * 4 + p] * v + 128) >> 8));
  }
  int32_t out[4];
  for (int p = 0; p < 4; ++p) out[p] = (int32_t(acc[p]) + 8) >> 4;
#else
  // 32-bit scalar arithmetic: terms (tap x v + 2) >> 2, output (sum + 512) >> 10 clamped.
  int32_t sum[4] = {0, 0, 0, 0};
  for (int i = 0; i < 25; ++i) {
    const int32_t v = rows[i / 5][i % 5];
    for (int p = 0; p < 4; ++p) sum[p] += (taps[i * 4 + p] * v + 2) >> 2;
  }
  int32_t out[4];
  for (int p = 0; p < 4; ++p) out[p] = (sum[p] + 512) >> 10;
#endif
  d0[0] = clamp_u8(out[0]);
  d0[1] = clamp_u8(out[1]);
  d1[0] = clamp_u8(out[2]);
  d1[1] = clamp_u8(out[3]);
  return VNR_OK;
}

namespace {

// The classes of the eight source pixels x .. x + 7 in parallel lanes, from the 16 bytes of each window
// row from column x - 2 (the bytes of the pixels' 3 x 3 neighbourhoods are the first ten after the first).
inline uint16x8_t classes8(const uint8x16_t r[5]) {
  const uint8x8_t c = vget_low_u8(vextq_u8(r[2], r[2], 2));
  const uint8x8_t c15 = vqadd_u8(c, vdup_n_u8(15));
  const uint8x8_t one = vdup_n_u8(1);
  const uint8x8_t two = vdup_n_u8(2);
  uint16x8_t cls = vdupq_n_u16(0);
  // Neighbour (dy, dx) of lane i sits at byte i + 2 + dx of window row 2 + dy.
  const uint8x8_t n[8] = {
      vget_low_u8(vextq_u8(r[1], r[1], 1)), vget_low_u8(vextq_u8(r[1], r[1], 2)),
      vget_low_u8(vextq_u8(r[1], r[1], 3)), vget_low_u8(vextq_u8(r[2], r[2], 1)),
      vget_low_u8(vextq_u8(r[2], r[2], 3)), vget_low_u8(vextq_u8(r[3], r[3], 1)),
      vget_low_u8(vextq_u8(r[3], r[3], 2)), vget_low_u8(vextq_u8(r[3], r[3], 3)),
  };
  for (int k = 0; k < 8; ++k) {
    // n > c + 15 gives 1, c > n + 15 gives 2 (the saturated sums never compare true falsely).
    const uint8x8_t d =
        vorr_u8(vand_u8(vcgt_u8(n[k], c15), one), vand_u8(vcgt_u8(c, vqadd_u8(n[k], vdup_n_u8(15))), two));
    cls = vaddq_u16(vmulq_n_u16(cls, 3), vmovl_u8(d));
  }
  return cls;
}

#if !VNR_EXPANDER_VECTOR_FORMS
// Eight consecutive source pixels in the 32-bit arithmetic of expand2_pixel: the classes in lanes, then
// per pixel its four phases. Each tap is split into its high byte th (signed) and its low byte tl,
// tap = 256 th + tl, so that both products with the 8-bit value v are exact in 16-bit lanes, and the term
// is (tap x v + 2) >> 2 = 64 th v + ((tl v + 2) >> 2), since 256 th v is a multiple of 4. Two window
// positions per step, their taps interleaved phase by phase, so that a pairwise widening addition sums
// both positions' parts of a phase into its 32-bit lane. The sum is exact; output (sum + 512) >> 10,
// saturated to 0..255 in two narrowing steps.
void expand2_block8_wide(const SuperResolutionExpander* e, const uint8_t* const rows[5], uint8_t* d0,
                         uint8_t* d1) {
  uint8x16_t r[5];
  for (int k = 0; k < 5; ++k) r[k] = vld1q_u8(rows[k]);
  uint16_t classes[8];
  vst1q_u16(classes, classes8(r));
  const uint16x8_t lowByte = vdupq_n_u16(255);
  for (int j = 0; j < 8; ++j) {
    const int16_t* taps = e->blocks[classes[j]];
    int32x4_t hi = vdupq_n_s32(0), lo = vdupq_n_s32(0);
    // Lanes: (position a, phase 0), (b, 0), (a, 1), (b, 1) ... and the values va, vb alternating.
    auto add = [&](int16x4_t ta, int16x4_t tb, uint32_t va, uint32_t vb) {
      const int16x4x2_t z = vzip_s16(ta, tb);
      const int16x8_t t = vcombine_s16(z.val[0], z.val[1]);
      const uint16x8_t v = vreinterpretq_u16_u32(vdupq_n_u32(va | vb << 16));
      hi = vpadalq_s16(hi, vmulq_s16(vshrq_n_s16(t, 8), vreinterpretq_s16_u16(v)));
      const uint16x8_t l = vrshrq_n_u16(vmulq_u16(vandq_u16(vreinterpretq_u16_s16(t), lowByte), v), 2);
      lo = vpadalq_s16(lo, vreinterpretq_s16_u16(l));  // each part at most 16256
    };
    // Window position (r, c) has taps 20 r + 4 c: columns 0, 1 and 2, 3 of every row in pairs, column 4
    // of rows 0, 1 and of rows 2, 3 in pairs, and that of row 4 alone.
    for (int k = 0; k < 5; ++k) {
      const uint8_t* row = rows[k] + j;
      const int16_t* t = taps + 20 * k;
      add(vld1_s16(t), vld1_s16(t + 4), row[0], row[1]);
      add(vld1_s16(t + 8), vld1_s16(t + 12), row[2], row[3]);
    }
    add(vld1_s16(taps + 16), vld1_s16(taps + 36), rows[0][j + 4], rows[1][j + 4]);
    add(vld1_s16(taps + 56), vld1_s16(taps + 76), rows[2][j + 4], rows[3][j + 4]);
    add(vld1_s16(taps + 96), vdup_n_s16(0), rows[4][j + 4], 0);
    const int32x4_t sum = vaddq_s32(vshlq_n_s32(hi, 6), lo);
    const uint16x4_t out16 = vqmovun_s32(vrshrq_n_s32(sum, 10));
    const uint8x8_t out = vqmovn_u16(vcombine_u16(out16, out16));
    d0[2 * j] = vget_lane_u8(out, 0);
    d0[2 * j + 1] = vget_lane_u8(out, 1);
    d1[2 * j] = vget_lane_u8(out, 2);
    d1[2 * j + 1] = vget_lane_u8(out, 3);
  }
}
#endif

}  // namespace

#if VNR_EXPANDER_VECTOR_FORMS
namespace {

// Window row k widened to 16 bits and scaled by 128 (the multiply's second operand): bytes 0..11 of the
// row as three 4-lane quarters, so that any byte's value is one lane broadcast away.
struct Window16 {
  int16x4_t q[5][3];
};

// The scaled value of window position I (row I / 5, column I % 5) for the block's pixel P, in all four
// lanes: byte P + I % 5 of window row I / 5.
template <int P, int I>
inline int16x4_t value_at(const Window16& w) {
  constexpr int r = I / 5, b = P + I % 5;
  return vdup_lane_s16(w.q[r][b / 4], b % 4);
}

// The phase accumulators of pixel P over window positions 0 .. 23. A block holds the four phases of
// window position i at taps 4i .. 4i + 3, so one 8-tap load covers positions 2m and 2m + 1: the low lanes
// accumulate the even positions, the high lanes the odd ones.
template <int P, int M>
inline int16x8_t position_pair(const int16_t* taps, const Window16& w) {
  const int16x4_t even = value_at<P, 2 * M>(w), odd = value_at<P, 2 * M + 1>(w);
  return vqrdmulhq_s16(vld1q_s16(taps + 8 * M), vcombine_s16(even, odd));
}
template <int P, int... M>
inline int16x8_t positions_of(const int16_t* taps, const Window16& w, std::integer_sequence<int, M...>) {
  int16x8_t acc = vdupq_n_s16(0);
  ((acc = vaddq_s16(acc, (position_pair<P, M>(taps, w)))), ...);
  return acc;
}

// Output bytes of pixels P and P + 1, [a0 a1 a2 a3 b0 b1 b2 b3]: each pixel's even and odd halves and
// its last window position (24) added, then (acc + 8) >> 4 saturated. The sums wrap in 16 bits, where the
// order of the additions does not change the result.
template <int P>
inline uint8x8_t pair_out(const SuperResolutionExpander* e, const uint16_t* classes, const Window16& w) {
  using Pairs = std::make_integer_sequence<int, 12>;
  const int16_t* ta = e->blocks[classes[P]];
  const int16_t* tb = e->blocks[classes[P + 1]];
  const int16x8_t a = positions_of<P>(ta, w, Pairs{});
  const int16x8_t b = positions_of<P + 1>(tb, w, Pairs{});
  const int16x4_t va = value_at<P, 24>(w), vb = value_at<P + 1, 24>(w);
  const int16x8_t last =
      vqrdmulhq_s16(vcombine_s16(vld1_s16(ta + 96), vld1_s16(tb + 96)), vcombine_s16(va, vb));
  const int16x8_t even = vcombine_s16(vget_low_s16(a), vget_low_s16(b));
  const int16x8_t odd = vcombine_s16(vget_high_s16(a), vget_high_s16(b));
  return vqmovun_s16(vrshrq_n_s16(vaddq_s16(vaddq_s16(even, odd), last), 4));
}

}  // namespace

ErrorCode SuperResolutionExpander_expand2_block8(const SuperResolutionExpander* e,
                                                 const uint8_t* const rows[5], uint8_t* d0, uint8_t* d1) {
  uint8x16_t r[5];
  for (int k = 0; k < 5; ++k) r[k] = vld1q_u8(rows[k]);
  // The eight classes in parallel lanes.
  uint16_t classes[8];
  vst1q_u16(classes, classes8(r));
  // The filter: tap x (v x 128) by the rounding doubling high-half multiply, that is (tap x v + 128) >> 8.
  Window16 w;
  for (int k = 0; k < 5; ++k) {
    const int16x8_t lo = vreinterpretq_s16_u16(vshll_n_u8(vget_low_u8(r[k]), 7));
    const int16x8_t hi = vreinterpretq_s16_u16(vshll_n_u8(vget_high_u8(r[k]), 7));
    w.q[k][0] = vget_low_s16(lo);
    w.q[k][1] = vget_high_s16(lo);
    w.q[k][2] = vget_low_s16(hi);
  }
  const uint8x8_t o01 = pair_out<0>(e, classes, w), o23 = pair_out<2>(e, classes, w);
  const uint8x8_t o45 = pair_out<4>(e, classes, w), o67 = pair_out<6>(e, classes, w);
  // Each pixel's bytes are its top pair then its bottom pair: the even 16-bit lanes form destination row
  // 2y, the odd ones row 2y + 1.
  const uint16x8x2_t rowsOut =
      vuzpq_u16(vreinterpretq_u16_u8(vcombine_u8(o01, o23)), vreinterpretq_u16_u8(vcombine_u8(o45, o67)));
  vst1q_u8(d0, vreinterpretq_u8_u16(rowsOut.val[0]));
  vst1q_u8(d1, vreinterpretq_u8_u16(rowsOut.val[1]));
  return VNR_OK;
}
#endif

namespace detail {
void expand2_block8_form(const SuperResolutionExpander* e, const uint8_t* const rows[5], uint8_t* d0,
                         uint8_t* d1) {
#if VNR_EXPANDER_VECTOR_FORMS
  SuperResolutionExpander_expand2_block8(e, rows, d0, d1);
#else
  expand2_block8_wide(e, rows, d0, d1);
#endif
}
}  // namespace detail

namespace {

// Source columns [xb, xe) of source row y; d0 and d1 are the destination rows at the block of source
// column 0. Columns within two of an edge use a padded copy of their window; the interior of a row goes
// eight pixels at a time.
void expand2_row(const SuperResolutionExpander* e, const Image* src, int32_t y, int32_t xb, int32_t xe,
                 uint8_t* d0, uint8_t* d1) {
  const int32_t w = src->width;
  const uint8_t* rows[5];
  window_rows(src, y, rows);
  int32_t x = xb;
  while (x < xe) {
    if (x < 2 || x >= w - 2) {
      edge_pixel(e, rows, x, w, d0 + 2 * x, d1 + 2 * x);
      ++x;
      continue;
    }
    if (x < w - 10 && x + 8 <= xe) {
      // The block reads 16 bytes from column x - 2; the pixels need only x - 2 .. x + 9, so near the end
      // of a row the bytes are copied rather than read past the plane.
      const uint8_t* p[5];
      uint8_t copy[5][16];
      for (int k = 0; k < 5; ++k) {
        if (x + 14 <= w) {
          p[k] = rows[k] + x - 2;
        } else {
          std::memset(copy[k], 0, 16);
          std::memcpy(copy[k], rows[k] + x - 2, 12);
          p[k] = copy[k];
        }
      }
      detail::expand2_block8_form(e, p, d0 + 2 * x, d1 + 2 * x);
      x += 8;
      continue;
    }
    const uint8_t* p[5];
    for (int k = 0; k < 5; ++k) p[k] = rows[k] + x - 2;
    SuperResolutionExpander_expand2_pixel(e, p, d0 + 2 * x, d1 + 2 * x);
    ++x;
  }
}

struct WithRectTask {
  SuperResolutionExpander* expander;
  Image* dst;
  const Image* src;
  int32_t first;  // rows relative to the rectangle's top
  int32_t end;
  int32_t left;  // processed source columns [left, right)
  int32_t right;
  int32_t top;  // first processed source row
  int32_t dx;   // destination offsets in source pixels (r.left, r.top)
  int32_t dy;
};

}  // namespace

ErrorCode expander_run_slices(SuperResolutionExpander* e, ParallelExecutorTaskFunction fn, Image* dst,
                              const Image* src, int32_t rows) {
  const int32_t n = e->executor != nullptr ? ParallelExecutor_getNumberOfWorkers(e->executor) : 0;
  if (n <= 0) {
    ExpanderSlice t{e, dst, src, 0, rows};
    return ErrorCode(fn(&t));
  }
  ErrorCode s = VNR_OK;
  for (int32_t i = 0; i < n; ++i) {
    ExpanderSlice t{e, dst, src, int32_t(int64_t(i) * rows / n), int32_t(int64_t(i + 1) * rows / n)};
    s |= ParallelExecutor_fork(e->executor, fn, &t, int32_t(sizeof t));
  }
  return s | ParallelExecutor_join(e->executor);
}

int32_t SuperResolutionExpander_expand2_worker1(void* task) {
  const ExpanderSlice* t = static_cast<const ExpanderSlice*>(task);
  for (int32_t y = t->first; y < t->end; ++y) {
    uint8_t* d0 = t->dst->dat0 + size_t(2 * y) * t->dst->pitch0;
    expand2_row(t->expander, t->src, y, 0, t->src->width, d0, d0 + t->dst->pitch0);
  }
  return VNR_OK;
}

ErrorCode SuperResolutionExpander_expand2(SuperResolutionExpander* e, Image* dst, const Image* src) {
  return expander_run_slices(e, SuperResolutionExpander_expand2_worker1, dst, src, src->height);
}

int32_t SuperResolutionExpander_expand2_withRect_worker1(void* task) {
  const WithRectTask* t = static_cast<const WithRectTask*>(task);
  for (int32_t i = t->first; i < t->end; ++i) {
    const int32_t y = t->top + i;
    uint8_t* d0 = t->dst->dat0 + int64_t(2) * (y + t->dy) * t->dst->pitch0 + int64_t(2) * t->dx;
    expand2_row(t->expander, t->src, y, t->left, t->right, d0, d0 + t->dst->pitch0);
  }
  return VNR_OK;
}

ErrorCode SuperResolutionExpander_expand2_withRect(SuperResolutionExpander* e, Image* dst,
                                                   const SuperResolutionExpanderRect* r, const Image* src,
                                                   const SuperResolutionExpanderRect* q) {
  WithRectTask t{e, dst, src, 0, 0, 0, src->width, 0, 0, 0};
  int32_t bottom = src->height;
  if (q != nullptr) {
    t.left = q->left > 0 ? q->left : 0;
    t.top = q->top > 0 ? q->top : 0;
    t.right = q->right < src->width ? q->right : src->width;
    bottom = q->bottom < src->height ? q->bottom : src->height;
  }
  if (r != nullptr) {
    t.dx = r->left;
    t.dy = r->top;
  }
  // Only blocks that lie inside the destination are made.
  const int64_t colLo = t.dx < 0 ? -int64_t(t.dx) : 0, colHi = int64_t(dst->width / 2) - t.dx;
  const int64_t rowLo = t.dy < 0 ? -int64_t(t.dy) : 0, rowHi = int64_t(dst->height / 2) - t.dy;
  if (t.left < colLo) t.left = int32_t(colLo);
  if (t.right > colHi) t.right = int32_t(colHi < 0 ? 0 : colHi);
  if (t.top < rowLo) t.top = int32_t(rowLo);
  if (bottom > rowHi) bottom = int32_t(rowHi < 0 ? 0 : rowHi);
  if (t.right <= t.left || bottom <= t.top) return VNR_OK;
  const int32_t rows = bottom - t.top;
  const int32_t n = e->executor != nullptr ? ParallelExecutor_getNumberOfWorkers(e->executor) : 0;
  if (n <= 0) {
    t.first = 0;
    t.end = rows;
    return SuperResolutionExpander_expand2_withRect_worker1(&t);
  }
  ErrorCode s = VNR_OK;
  for (int32_t i = 0; i < n; ++i) {
    t.first = int32_t(int64_t(i) * rows / n);
    t.end = int32_t(int64_t(i + 1) * rows / n);
    s |= ParallelExecutor_fork(e->executor, SuperResolutionExpander_expand2_withRect_worker1, &t,
                               int32_t(sizeof t));
  }
  return s | ParallelExecutor_join(e->executor);
}

ErrorCode SuperResolutionExpander_expand(SuperResolutionExpander* e, Image* dst, const Image* src) {
  const int32_t w = src->width, h = src->height;
  if (dst->width == 2 * w && dst->height == 2 * h) return SuperResolutionExpander_expand2(e, dst, src);
  Image mid;
  construct_Image(&mid, e->env);
  ErrorCode s = Image_init(&mid, 2 * w, 2 * h, nullptr, IMAGE_FORMAT_UINT8);
  if (s != VNR_OK) {
    Image_init(&mid, 0, 0, nullptr, IMAGE_FORMAT_NONE);
    return s | VNR_ERROR_MALLOC;
  }
  s |= SuperResolutionExpander_expand2(e, &mid, src);
  if (double(dst->width) >= double(2 * w) * 1.2) {
    s |= SuperResolutionExpander_bicexpand(e, dst, &mid);
  } else {
    Image view;
    construct_Image(&view, e->env);
    ImagePackedPlanes plane{dst->dat0, dst->pitch0};
    s |= Image_initWithPitch(&view, dst->width, dst->height, &plane, IMAGE_FORMAT_UINT8);
    if (s == VNR_OK) s |= ImageProc_resizeImage(&e->imageProc, &view, &mid);
    Image_init(&view, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  }
  Image_init(&mid, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  return s;
}

namespace {

void free_owned_blocks(SuperResolutionExpander* e) {
  if (e->ownBlocks == 0) return;
  for (int32_t i = 0; i < kExpanderClassCount; ++i) {
    if (e->blocks[i] != nullptr) env_release(e->env, const_cast<int16_t*>(e->blocks[i]));
    e->blocks[i] = nullptr;
  }
  e->ownBlocks = 0;
}

}  // namespace

ErrorCode construct_SuperResolutionExpander(SuperResolutionExpander* e, Environment* env) {
  std::memset(e, 0, sizeof *e);
  e->env = env;
  return construct_ImageProc(&e->imageProc, env);
}

ErrorCode destruct_SuperResolutionExpander(SuperResolutionExpander* e) {
  if (e->table != nullptr) env_release(e->env, e->table);
  e->table = nullptr;
  const ErrorCode s = destruct_ImageProc(&e->imageProc);
  free_owned_blocks(e);
  return s;
}

ErrorCode SuperResolutionExpander_init(SuperResolutionExpander* e) {
  if (e->table != nullptr) env_release(e->env, e->table);
  e->table = nullptr;
  free_owned_blocks(e);
  ErrorCode s = VNR_OK;
  e->table = static_cast<int16_t*>(env_alloc(e->env, kExpanderTablePhases * 8 * int32_t(sizeof(int16_t))));
  if (e->table == nullptr) {
    s |= VNR_ERROR_MALLOC;
  } else {
    s |= SuperResolutionExpander_makeInterpolationTable(e->table, 0, 0.0f, 1.0f);
  }
  int32_t classes = 0;
  s |= SuperResolutionExpanderCoeff_getClassNum(&classes);
  for (int32_t i = 0; i < classes; ++i) e->blocks[i] = SuperResolutionExpanderCoeff_getCoeffPtr(uint32_t(i));
  return s;
}

ErrorCode SuperResolutionExpander_setParallelExecutor(SuperResolutionExpander* e,
                                                      ParallelExecutor* executor) {
  e->executor = executor;
  ImageProc_setParallelExecutor(&e->imageProc, executor);
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE
