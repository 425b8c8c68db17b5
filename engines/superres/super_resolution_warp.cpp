// Block warp of the super-resolution renderer.
#include "engines/superres/super_resolution_warp.h"

#include <cstring>

#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Draws a source image into a target through a projective transform, with positions in Q15 pixels,
// so kOne is one pixel. The render entry point splits the target into four bands and runs them on
// the executor or the calling thread. A band walks blocks of 64 x 64, transforms only their
// corners and hands them to render_block_form, which interpolates the corners linearly down the
// block and then along each row. A Row carries one target row's start and steps to the samplers,
// chosen by luma type and by distance from the source border. Each band needs its own scratch row,
// and the join must come before that memory is released.
constexpr int32_t kOne = 32768;

inline int32_t clampi(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}
// Keeps the low 16 bits, so 32768 becomes -32768. The scalar loops use it to wrap their sums
// exactly as the 16-bit vector lanes do.
inline int16_t wrap16(int32_t v) {
  return int16_t(uint16_t(uint32_t(v)));
}
inline uint8_t clamp_u8(int32_t v) {
  return uint8_t(clampi(v, 0, 255));
}
// C++ division truncates toward zero, so the negative branch pushes the quotient down: -5 by 3
// gives -((5 + 2) / 3) = -2.
inline int64_t floor_div(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
inline int64_t ceil_div(int64_t a, int64_t b) {  // b > 0
  return -floor_div(-a, b);
}

// One target row of a block. The positions and steps are Q15 luma pixels of the source, and chroma
// halves them itself. The scratch row is used by four_tap alone, for the results of its vertical
// pass.
struct Row {
  const Image* src;
  Image* dst;
  int32_t y;         // target row
  int32_t x0;        // target column of the row's first position
  int64_t sx0, sy0;  // source position at x0
  int32_t dx, dy;
  const int16_t* weights;
  int16_t* scratch;
};

// Each position is computed from the start of the row and not accumulated, so a run may begin at
// any x and still agree with its neighbours.
inline int64_t px(const Row& r, int32_t x) {
  return r.sx0 + int64_t(x - r.x0) * r.dx;
}
inline int64_t py(const Row& r, int32_t x) {
  return r.sy0 + int64_t(x - r.x0) * r.dy;
}
// Coordinates outside the plane are clamped, which repeats the edge pixels. The scalar paths can
// therefore read neighbours beyond the border without a check.
inline uint8_t sample(const Image* s, int32_t c, int32_t r) {
  return s->dat0[size_t(clampi(r, 0, s->height - 1)) * s->pitch0 + clampi(c, 0, s->width - 1)];
}
inline uint8_t* out_at(const Row& r, int32_t x) {
  return r.dst->dat0 + size_t(r.y) * r.dst->pitch0 + x;
}

void nearest_single(const Row& r, int32_t a, int32_t b) {
  for (int32_t x = a; x < b; ++x)
    *out_at(r, x) = sample(r.src, int32_t(px(r, x) >> 15), int32_t(py(r, x) >> 15));
}

// The lanes' offsets (128 + k d) >> 8, k = 0..7, of a step d, in two vectors of four: the same for every
// group of a row.
inline int32x4x2_t lane_offsets_q7(int32_t d) {
  // The offsets are rounded from Q15 to Q7. For d = 32768, lane 1 gets (128 + 32768) >> 8 = 128,
  // which is one pixel.
  static const int32_t kLanes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  const int32x4_t r128 = vdupq_n_s32(128);
  int32x4x2_t o;
  o.val[0] = vshrq_n_s32(vmlaq_n_s32(r128, vld1q_s32(kLanes), d), 8);
  o.val[1] = vshrq_n_s32(vmlaq_n_s32(r128, vld1q_s32(kLanes + 4), d), 8);
  return o;
}
// The lanes' Q7 positions (f >> 8) + ((128 + k d) >> 8), k = 0..7, of a group whose first pixel has the
// fraction f, from the step's offsets.
inline int32x4x2_t lane_positions_q7(int32_t f, const int32x4x2_t& offsets) {
  const int32x4_t base = vdupq_n_s32(f >> 8);
  int32x4x2_t p;
  p.val[0] = vaddq_s32(base, offsets.val[0]);
  p.val[1] = vaddq_s32(base, offsets.val[1]);
  return p;
}
// The low eight bits of each of the eight lanes.
inline uint8x8_t low_bytes(int32x4_t lo, int32x4_t hi) {
  return vmovn_u16(vcombine_u16(vmovn_u32(vreinterpretq_u32_s32(lo)), vmovn_u32(vreinterpretq_u32_s32(hi))));
}
// The lanes' column offsets from the group's first column, ((fx >> 8) + ((128 + k dx) >> 8)) >> 7, which
// index its sixteen source bytes, from the row's lane offsets ox of dx.
inline uint8x8_t group_offsets(int32_t fx, const int32x4x2_t& ox) {
  const int32x4x2_t p = lane_positions_q7(fx, ox);
  return low_bytes(vshrq_n_s32(p.val[0], 7), vshrq_n_s32(p.val[1], 7));
}
// A group whose sixteen bytes from column c on rows rr .. rr + extra lie inside the source, so the lanes
// need no clamping and the loads stay in the plane.
inline bool group_inside(const Image* s, int32_t c, int32_t rr, int32_t extra) {
  return c >= 0 && int64_t(c) + 16 <= s->width && rr >= 0 && int64_t(rr) + extra < s->height;
}

void nearest_groups(const Row& r, int32_t a, int32_t b, bool vec) {
  const int32x4x2_t ox = lane_offsets_q7(r.dx);
  int32_t x = a;
  for (; x + 8 <= b; x += 8) {
    const int64_t sx = px(r, x), sy = py(r, x);
    // Masking a negative position still yields a fraction in 0 .. 32767, because the arithmetic
    // shift by 15 rounds the pixel number down.
    const int32_t fx = int32_t(sx & 0x7FFF), fy = int32_t(sy & 0x7FFF);
    // The group shares one source row only if the row position stays within the same pixel from
    // its first pixel to the one after its last. Otherwise each pixel finds its own row in
    // nearest_single.
    if (fy + 8 * int64_t(r.dy) >= 0 && fy + 8 * int64_t(r.dy) <= 32767) {
      const int32_t c = int32_t(sx >> 15), rr = int32_t(sy >> 15);
      // The table lookup reaches only sixteen bytes, so the last lane's offset must be at most 15.
      // Larger steps, and groups too close to the source edge, take the scalar loop with the same
      // offsets.
      if (vec && ((fx >> 8) + ((128 + 7 * int64_t(r.dx)) >> 8)) >> 7 <= 15 && group_inside(r.src, c, rr, 0)) {
        const uint8_t* row = r.src->dat0 + size_t(rr) * r.src->pitch0 + c;
        vst1_u8(out_at(r, x), vnr_lookup16_u8(row, group_offsets(fx, ox)));
        continue;
      }
      for (int32_t k = 0; k < 8; ++k) {
        // With fx = 16384, dx = 40000 and k = 3 this is (64 + 469) >> 7 = 4, matching the exact
        // position of about 4.16 columns.
        const int32_t off = ((fx >> 8) + ((128 + k * r.dx) >> 8)) >> 7;
        *out_at(r, x + k) = sample(r.src, int32_t(sx >> 15) + off, int32_t(sy >> 15));
      }
    } else {
      nearest_single(r, x, x + 8);
    }
  }
  // The last pixels, fewer than eight, use exact Q15 positions instead of the rounded Q7 offsets.
  nearest_single(r, x, b);
}

uint8_t bilinear_q15_at(const Image* s, int64_t sx, int64_t sy) {
  const int32_t c = int32_t(sx >> 15), rr = int32_t(sy >> 15), fx = int32_t(sx & 0x7FFF),
                fy = int32_t(sy & 0x7FFF);
  // The horizontal blend keeps five fraction bits and the vertical one drops them with the final
  // shift by 20. With both fractions at one half, 10 and 20 give 480, 30 and 40 give 1120, and the
  // result is (1600 * 16384) >> 20 = 25.
  const int32_t top = (sample(s, c, rr) * (kOne - fx) + sample(s, c + 1, rr) * fx) >> 10;
  const int32_t bot = (sample(s, c, rr + 1) * (kOne - fx) + sample(s, c + 1, rr + 1) * fx) >> 10;
  return uint8_t((int64_t(top) * (kOne - fy) + int64_t(bot) * fy) >> 20);
}

void bilinear_q15(const Row& r, int32_t a, int32_t b) {
  for (int32_t x = a; x < b; ++x) *out_at(r, x) = bilinear_q15_at(r.src, px(r, x), py(r, x));
}

// Eight Q7 bilinear pixels of a group: the lanes' columns and weights among the sixteen bytes of the two
// rows, from the row's lane offsets ox, oy. The vertical weight g may reach -1 or 128 for a falling or
// rising row, so the sum t (128 - g) + b g lies in -255 .. 32895: the sum plus 64 and a bias of 256 is
// exact in unsigned 16-bit lanes, and its shift by 7 less the bias's 2, limited to 0..255, is the pixel.
void bilinear_q7_group8(const Row& r, int32_t x, int32_t c, int32_t rr, int32_t fx, int32_t fy,
                        const int32x4x2_t& ox, const int32x4x2_t& oy) {
  const int32x4x2_t xp = lane_positions_q7(fx, ox);
  const uint8x8_t i = low_bytes(vshrq_n_s32(xp.val[0], 7), vshrq_n_s32(xp.val[1], 7));
  const uint8x8_t f = vand_u8(low_bytes(xp.val[0], xp.val[1]), vdup_n_u8(127));
  const uint8x8_t nf = vsub_u8(vdup_n_u8(128), f);
  // The right neighbour comes from the same sixteen bytes, so i may be at most 14. The step limit
  // tested in bilinear_q7 guarantees this.
  const uint8x8_t i1 = vadd_u8(i, vdup_n_u8(1));
  const uint8_t* top = r.src->dat0 + size_t(rr) * r.src->pitch0 + c;
  const uint8_t* bot = top + r.src->pitch0;
  const uint16x8_t tt =
      vshrq_n_u16(vmlal_u8(vmull_u8(vnr_lookup16_u8(top, i), nf), vnr_lookup16_u8(top, i1), f), 7);
  const uint16x8_t tb =
      vshrq_n_u16(vmlal_u8(vmull_u8(vnr_lookup16_u8(bot, i), nf), vnr_lookup16_u8(bot, i1), f), 7);
  const int32x4x2_t gp = lane_positions_q7(fy, oy);
  const uint16x8_t g = vreinterpretq_u16_s16(vcombine_s16(vmovn_s32(gp.val[0]), vmovn_s32(gp.val[1])));
  const uint16x8_t s =
      vaddq_u16(vmlaq_u16(vmulq_u16(tt, vsubq_u16(vdupq_n_u16(128), g)), tb, g), vdupq_n_u16(64 + 256));
  // For t = 255, b = 0 and g = -1 the biased sum is 32895 + 320 = 33215. Its shift gives 259, less
  // 2 is 257, and the narrowing saturates that to 255, as the scalar form does.
  vst1_u8(out_at(r, x), vqmovn_u16(vqsubq_u16(vshrq_n_u16(s, 7), vdupq_n_u16(2))));
}

void bilinear_q7(const Row& r, int32_t a, int32_t b, bool vec) {
  const int32x4x2_t ox = lane_offsets_q7(r.dx), oy = lane_offsets_q7(r.dy);
  int32_t x = a;
  for (; x + 8 <= b; x += 8) {
    const int64_t sx = px(r, x), sy = py(r, x);
    const int32_t fx = int32_t(sx & 0x7FFF), fy = int32_t(sy & 0x7FFF);
    const int32_t c = int32_t(sx >> 15), rr = int32_t(sy >> 15);
    // The first two tests keep the group between one pair of source rows. The third keeps the last
    // lane's column below 14, or at most 14 after the Q7 rounding, so its right neighbour is still
    // byte 15 of the lookup.
    if (fy + 8 * int64_t(r.dy) >= 0 && fy + 8 * int64_t(r.dy) <= 32767 &&
        fx + 7 * int64_t(r.dx) < 14 * kOne) {
      if (vec && group_inside(r.src, c, rr, 1)) {
        bilinear_q7_group8(r, x, c, rr, fx, fy, ox, oy);
        continue;
      }
      for (int32_t k = 0; k < 8; ++k) {
        const int32_t x7 = (fx >> 8) + ((128 + k * r.dx) >> 8), i = x7 >> 7, f = x7 & 127;
        // This sum of two separately reduced parts can be -1 or 128 even though the exact row
        // fraction stays in range, which is why v is clamped below.
        const int32_t g = (fy >> 8) + ((128 + k * r.dy) >> 8);
        const int32_t tt = (sample(r.src, c + i, rr) * (128 - f) + sample(r.src, c + i + 1, rr) * f) >> 7;
        const int32_t tb =
            (sample(r.src, c + i, rr + 1) * (128 - f) + sample(r.src, c + i + 1, rr + 1) * f) >> 7;
        const int32_t v = (tt * (128 - g) + tb * g + 64) >> 7;
        *out_at(r, x + k) = uint8_t(v > 255 ? 255 : v < 0 ? 0 : v);
      }
    } else {
      // Groups that cross a source row or step too far locate each pixel separately and keep only
      // seven bits of each fraction. The weights multiply to 16384, so 8192 rounds the shift by
      // 14.
      for (int32_t k = 0; k < 8; ++k) {
        const int64_t qx = px(r, x + k), qy = py(r, x + k);
        const int32_t cc = int32_t(qx >> 15), rq = int32_t(qy >> 15);
        const int32_t fx7 = int32_t(qx & 0x7FFF) >> 8, fy7 = int32_t(qy & 0x7FFF) >> 8;
        const int32_t v =
            ((128 - fy7) * ((128 - fx7) * sample(r.src, cc, rq) + fx7 * sample(r.src, cc + 1, rq)) +
             fy7 * ((128 - fx7) * sample(r.src, cc, rq + 1) + fx7 * sample(r.src, cc + 1, rq + 1)) + 8192) >>
            14;
        *out_at(r, x + k) = clamp_u8(v);
      }
    }
  }
  // The remainder of fewer than eight pixels has full Q15 fractions and truncates, so the same
  // source position can come out slightly different here than inside a group.
  bilinear_q15(r, x, b);
}

// The rounding multiply-high of p x 64 by a Q14 weight: (p w + 256) >> 9.
inline int32_t mh9(int32_t p, int32_t w) {
  // The result is the pixel at 32 times its value: p = 255 with the full weight 16384 gives 8160.
  // The horizontal step brings this down to 16 times, and the last shift by 4 removes that.
  return (p * w + 256) >> 9;
}

// Eight lanes of the horizontal step: the wrapping 16-bit sum of (v_i wx_i + 16384) >> 15 (the products
// narrowed by truncation, as the scalar sum wraps them), then (sum + 8) >> 4 saturated to a byte.
inline uint8x8_t horizontal8(const int16_t v[4][8], const int16_t w[4][8]) {
  int16x8_t s = vdupq_n_s16(0);
  for (int i = 0; i < 4; ++i) {
    const int16x8_t p = vld1q_s16(v[i]), q = vld1q_s16(w[i]);
    s = vaddq_s16(s, vcombine_s16(vrshrn_n_s32(vmull_s16(vget_low_s16(p), vget_low_s16(q)), 15),
                                  vrshrn_n_s32(vmull_s16(vget_high_s16(p), vget_high_s16(q)), 15)));
  }
  return vqrshrun_n_s16(s, 4);
}

// The four-tap span: vector groups of eight (Vec) or the scalar reference of the same arithmetic. With
// columns, target pixel taps are columns[o - 1 .. o + 2], o its column offset from the span's first pixel.
template <bool Vec>
void span4(uint8_t** dst, int32_t count, const uint8_t** src, int32_t pitch, int32_t* fx, int32_t* fy,
           int32_t dx, int32_t dy, const int16_t* tab, const int16_t* columns) {
  uint8_t* d = *dst;
  const uint8_t* s = *src;
  const uint8_t* const s0 = s;
  int32_t f = *fx, g = *fy;
  // Groups are counted from the first pixel of the call. Splitting a span at another place changes
  // which pixels are rounded as a group and which as the tail.
  const int32_t groups = count & ~7;
  // Moves to the next pixel by carrying whole pixels out of the fraction. With f = 30000 and dx =
  // 40960 the sum 70960 moves s by 2 and leaves 5424. A falling row works too: g = 100 and dy =
  // -200 give -100, which moves one row up and leaves 32668. With columns the vertical position is
  // already settled, so only the column advances.
  auto advance = [&]() {
    f += dx;
    s += f >> 15;
    f &= 0x7FFF;
    if (columns == nullptr) {
      g += dy;
      s += ptrdiff_t(g >> 15) * pitch;
      g &= 0x7FFF;
    }
  };
  int32_t j = 0;
  if (Vec) {
    for (; j < groups; j += 8) {
      int16_t v[4][8], w[4][8];
      if (columns != nullptr) {
        for (int l = 0; l < 8; ++l) {
          // The fraction is 15 bits and the table has 4096 phases, so dropping three bits gives
          // the phase. A fraction outside 0 .. 32767 would index beyond the table.
          const int16_t* wx = tab + 4 * (f >> 3);
          // With columns, s is only a column counter and is not read. Its distance from the start
          // of the span selects the four taps.
          const int16_t* c = columns + (s - s0) - 1;
          for (int i = 0; i < 4; ++i) {
            v[i][l] = c[i];
            w[i][l] = wx[i];
          }
          advance();
        }
      } else {
        // Gathers the 4 x 4 footprints of eight pixels with the pixel number as the last index, so
        // each tap loads as one vector. The pixels may lie on different rows and phases, so their
        // weights are gathered as well.
        uint8_t p[4][4][8];
        int16_t wy[4][8];
        for (int l = 0; l < 8; ++l) {
          const int16_t* wx = tab + 4 * (f >> 3);
          const int16_t* wr = tab + 4 * (g >> 3);
          for (int k = 0; k < 4; ++k) {
            wy[k][l] = wr[k];
            w[k][l] = wx[k];
            for (int i = 0; i < 4; ++i) p[k][i][l] = s[ptrdiff_t(k - 1) * pitch + i - 1];
          }
          advance();
        }
        for (int i = 0; i < 4; ++i) {
          // Shifting the bytes left by 6 before the rounding doubling multiply-high gives the same
          // value as mh9 in each lane.
          int16x8_t t = vdupq_n_s16(0);
          for (int k = 0; k < 4; ++k)
            t = vaddq_s16(
                t, vqrdmulhq_s16(vreinterpretq_s16_u16(vshll_n_u8(vld1_u8(p[k][i]), 6)), vld1q_s16(wy[k])));
          vst1q_s16(v[i], t);
        }
      }
      vst1_u8(d + j, horizontal8(v, w));
    }
  }
  for (; j < count; ++j) {
    const int16_t* wx = tab + 4 * (f >> 3);
    // The scalar form treats these pixels as the vector loop would, so both forms give equal
    // bytes. Only the tail beyond the last full group uses the other rounding.
    const bool group = j < groups;
    int32_t sum = 0;
    if (columns != nullptr) {
      const int16_t* c = columns + (s - s0) - 1;
      if (group) {
        for (int i = 0; i < 4; ++i) sum = wrap16(sum + ((c[i] * wx[i] + 16384) >> 15));
        d[j] = clamp_u8((sum + 8) >> 4);
      } else {
        // The tail adds the full products and truncates once. The columns carry 5 extra bits and
        // the weights 14, hence the shift by 19.
        for (int i = 0; i < 4; ++i) sum += c[i] * wx[i];
        d[j] = clamp_u8(sum >> 19);
      }
    } else {
      const int16_t* wy = tab + 4 * (g >> 3);
      for (int i = 0; i < 4; ++i) {
        int32_t t = 0;
        for (int k = 0; k < 4; ++k) t = wrap16(t + mh9(s[ptrdiff_t(k - 1) * pitch + i - 1], wy[k]));
        sum = wrap16(sum + ((t * wx[i] + 16384) >> 15));
      }
      // Groups round and the tail truncates: a sum of 12 gives (12 + 8) >> 4 = 1 in a group but 12
      // >> 4 = 0 in the tail.
      d[j] = clamp_u8(group ? (sum + 8) >> 4 : sum >> 4);
    }
    advance();
  }
  *dst = d + count;
  *src = s;
  *fx = f;
  // With columns the caller's row fraction is left as it was.
  if (columns == nullptr) *fy = g;
}

// A 4 x 4 footprint around column c, row rr lies inside the source.
inline bool footprint_inside(const Image* s, int32_t c, int32_t rr) {
  return c >= 1 && c + 2 < s->width && rr >= 1 && rr + 2 < s->height;
}

void four_tap(const Row& r, int32_t a, int32_t b, int32_t Lx, int32_t Ly, int32_t Rx, int32_t Ry, bool vec) {
  if (a >= b) return;
  const int16_t* tab = r.weights;
  const int32_t n = b - a;
  const Image* src = r.src;
  const auto span = vec ? span4<true> : span4<false>;
  const int64_t sx = px(r, a), sy = py(r, a);
  // A row that moves less than 1/32 source row per pixel is filtered in two passes: first
  // vertically, once per source column into scratch, then horizontally over those columns. Steeper
  // rows need the full 4 x 4 footprint for each pixel.
  if (r.dy < 1024 && r.dy > -1024) {
    // The source row change per source column, not per target pixel, because the vertical pass
    // steps through source columns.
    const int64_t drift = Rx != Lx ? (int64_t(Ry - Ly) * kOne) / (Rx - Lx) : 0;
    const int32_t c0 = int32_t(sx >> 15) - 1;
    int32_t cEnd = int32_t(px(r, b - 1) >> 15) + 3;  // one past the last column a tap reaches
    const bool capped = cEnd > src->width;
    // Taps beyond the right edge are not stored in scratch. The horizontal loop below repeats the
    // last stored column for them.
    if (capped) cEnd = src->width;
    const int32_t cols = cEnd - c0;
    int32_t row = int32_t(sy >> 15);
    int64_t fy = sy & 0x7FFF;
    const int32_t groups = cols & ~7;
    int32_t k = 0;
    // Without drift all columns share one source row and one phase, so eight adjacent columns load
    // directly. The four rows must lie inside the plane because these loads do not clamp.
    if (vec && drift == 0 && c0 >= 0 && row >= 1 && row + 2 < src->height) {
      const int16_t* wy = tab + 4 * (int32_t(fy) >> 3);
      const uint8_t* p = src->dat0 + size_t(row - 1) * src->pitch0 + c0;
      for (; k < groups; k += 8) {
        int16x8_t v = vdupq_n_s16(0);
        for (int i = 0; i < 4; ++i)
          v = vaddq_s16(
              v,
              vqrdmulhq_n_s16(vreinterpretq_s16_u16(vshll_n_u8(vld1_u8(p + i * src->pitch0 + k), 6)), wy[i]));
        vst1q_s16(r.scratch + k, v);
      }
    }
    for (; k < cols; ++k) {
      int32_t rr = row;
      int32_t f = int32_t(fy);
      if (drift != 0) {
        int64_t ff = fy + int64_t(k) * drift;
        // The drift may be negative, so the row is found by a floor division. This keeps the
        // fraction in 0 .. 32767, as the phase lookup requires.
        rr = row + int32_t(floor_div(ff, kOne));
        f = int32_t(ff - floor_div(ff, kOne) * kOne);
      }
      const int16_t* wy = tab + 4 * (f >> 3);
      const int32_t c = c0 + k;
      int32_t v = 0;
      // Rounds each tap like the vector loop above, so the columns match whichever form filled
      // them. The last columns, and every column of a drifting row, sum first and truncate once.
      if (drift == 0 && k < groups) {
        for (int i = 0; i < 4; ++i) v = wrap16(v + mh9(sample(src, c, rr - 1 + i), wy[i]));
      } else {
        for (int i = 0; i < 4; ++i) v += sample(src, c, rr - 1 + i) * wy[i];
        v = wrap16(v >> 9);
      }
      r.scratch[k] = int16_t(v);
    }
    if (!capped && c0 >= 0) {
      // Every tap of the run is a column of the vertical pass.
      uint8_t* d = out_at(r, a);
      // Only the distance moved from this start matters, so the row of the pointer is irrelevant.
      // Scratch begins one column to the left of the first pixel, hence scratch + 1, which makes
      // tap -1 land on its first element.
      const uint8_t* s = src->dat0 + size_t(c0 + 1);
      int32_t f = int32_t(sx & 0x7FFF), g = 0;
      span(&d, n, &s, src->pitch0, &f, &g, r.dx, r.dy, tab, r.scratch + 1);
      return;
    }
    for (int32_t j = 0; j < n; ++j) {
      const int32_t x = a + j;
      const int64_t qx = px(r, x);
      const int32_t c = int32_t(qx >> 15);
      const int16_t* wx = tab + 4 * (int32_t(qx & 0x7FFF) >> 3);
      // Limits the column to those stored in scratch. The arithmetic below repeats the span's
      // group and tail rounding, so a capped run differs only in its repeated edge columns.
      auto vcol = [&](int32_t cc) { return int32_t(r.scratch[clampi(cc - c0, 0, cols - 1)]); };
      if (j < (n & ~7)) {
        int32_t s = 0;
        for (int i = 0; i < 4; ++i) s = wrap16(s + ((vcol(c - 1 + i) * wx[i] + 16384) >> 15));
        *out_at(r, x) = clamp_u8((s + 8) >> 4);
      } else {
        int32_t s = 0;
        for (int i = 0; i < 4; ++i) s += vcol(c - 1 + i) * wx[i];
        *out_at(r, x) = clamp_u8(s >> 19);
      }
    }
    return;
  }
  const int64_t ex = px(r, b - 1), ey = py(r, b - 1);
  // Positions move in a straight line along the run, so if the first and last footprints fit,
  // those between fit too. The span can then read without clamping.
  if (footprint_inside(src, int32_t(sx >> 15), int32_t(sy >> 15)) &&
      footprint_inside(src, int32_t(ex >> 15), int32_t(ey >> 15))) {
    uint8_t* d = out_at(r, a);
    const uint8_t* s = src->dat0 + size_t(sy >> 15) * src->pitch0 + size_t(sx >> 15);
    int32_t f = int32_t(sx & 0x7FFF), g = int32_t(sy & 0x7FFF);
    span(&d, n, &s, src->pitch0, &f, &g, r.dx, r.dy, tab, nullptr);
    return;
  }
  // Some footprint reaches outside the source, so each tap is clamped by sample. The choice of
  // group or tail rounding still follows the pixel's place in the run.
  for (int32_t j = 0; j < n; ++j) {
    const int32_t x = a + j;
    const int64_t qx = px(r, x), qy = py(r, x);
    const int32_t c = int32_t(qx >> 15), rr = int32_t(qy >> 15);
    const int16_t* wx = tab + 4 * (int32_t(qx & 0x7FFF) >> 3);
    const int16_t* wy = tab + 4 * (int32_t(qy & 0x7FFF) >> 3);
    int32_t s = 0;
    for (int i = 0; i < 4; ++i) {
      int32_t t = 0;
      for (int k = 0; k < 4; ++k) t = wrap16(t + mh9(sample(src, c - 1 + i, rr - 1 + k), wy[k]));
      s = wrap16(s + ((t * wx[i] + 16384) >> 15));
    }
    *out_at(r, x) = clamp_u8(j < (n & ~7) ? (s + 8) >> 4 : s >> 4);
  }
}

// Chroma of target row r.y (even): pairs of luma columns [p, q), p and q even.
inline uint8_t csample(const Image* s, int32_t pair, int32_t row, int32_t byte) {
  // Chroma has half the luma size in both directions, with the two components interleaved.
  // Clamping acts on whole pairs, so a repeated edge never mixes the components.
  const int32_t w2 = s->width >> 1, h2 = s->height >> 1;
  return s->dat1[size_t(clampi(row, 0, h2 - 1)) * s->pitch1 + 2 * clampi(pair, 0, w2 - 1) + byte];
}
inline uint8_t* cout_at(const Row& r, int32_t pair) {
  return r.dst->dat1 + size_t(r.y >> 1) * r.dst->pitch1 + 2 * pair;
}

void chroma_nearest(const Row& r, int32_t p, int32_t q) {
  for (int32_t x = p; x < q; x += 2) {
    // The positions are in luma pixels, so a shift by 16 instead of 15 halves them to a chroma
    // pair. Luma column 5 is 163840, which gives pair 2.
    const int64_t sx = px(r, x), sy = py(r, x);
    uint8_t* o = cout_at(r, x >> 1);
    for (int b = 0; b < 2; ++b) o[b] = csample(r.src, int32_t(sx >> 16), int32_t(sy >> 16), b);
  }
}

void chroma_bilinear_q15(const Row& r, int32_t p, int32_t q) {
  for (int32_t x = p; x < q; x += 2) {
    const int64_t sx = px(r, x), sy = py(r, x);
    const int32_t c = int32_t(sx >> 16), rr = int32_t(sy >> 16);
    // The fraction of the halved position: luma column 5 becomes 81920 in pair units, which is
    // pair 2 and a fraction of 16384, one half.
    const int32_t fx = int32_t((sx >> 1) & 32767), fy = int32_t((sy >> 1) & 32767);
    uint8_t* o = cout_at(r, x >> 1);
    for (int b = 0; b < 2; ++b) {
      const int32_t top = (csample(r.src, c, rr, b) * (kOne - fx) + csample(r.src, c + 1, rr, b) * fx) >> 10;
      const int32_t bot =
          (csample(r.src, c, rr + 1, b) * (kOne - fx) + csample(r.src, c + 1, rr + 1, b) * fx) >> 10;
      o[b] = uint8_t((int64_t(top) * (kOne - fy) + int64_t(bot) * fy) >> 20);
    }
  }
}

void chroma_bilinear(const Row& r, int32_t p, int32_t q) {
  int32_t x = p;
  // Groups while at least eight bytes of the run remain beyond the current pair.
  while ((q - x) / 2 - 1 >= 4) {
    const int64_t sx = px(r, x), sy = py(r, x);
    const int32_t c = int32_t(sx >> 16), rr = int32_t(sy >> 16);
    const int32_t fx = int32_t((sx >> 1) & 32767), fy = int32_t((sy >> 1) & 32767);
    // The weights are cut to five bits and each two add up to 32, so flat areas keep their value:
    // 32 times the pixel shifted by 3 leaves 4 times, and 32 times that shifted by 7 leaves the
    // pixel.
    const int32_t wy0 = (kOne - fy) >> 10, wy1 = 32 - wy0, wx0 = (kOne - fx) >> 10, wx1 = 32 - wx0;
    uint8_t v[8];
    for (int b = 0; b < 8; ++b) {
      // The four pairs are read from adjacent source pairs with one shared fraction, as if the
      // step were exactly one pixel. The test below decides how many of them may be kept.
      const int32_t pair = c + (b >> 1), byte = b & 1;
      const int32_t col0 =
          (csample(r.src, pair, rr, byte) * wy0 + csample(r.src, pair, rr + 1, byte) * wy1) >> 3;
      const int32_t col1 =
          (csample(r.src, pair + 1, rr, byte) * wy0 + csample(r.src, pair + 1, rr + 1, byte) * wy1) >> 3;
      v[b] = uint8_t((col0 * wx0 + col1 * wx1) >> 7);
    }
    // Keeps all four pairs only if the drift from a unit step stays inside the same source pair
    // and row. With dx = 33000 the drift is 4 * 232 = 928, so any fx up to 31839 passes the column
    // test. Otherwise only the first pair is written and the loop starts again one pair on.
    const bool all = fx + 4 * (int64_t(r.dx) - kOne) >= 0 && fx + 4 * (int64_t(r.dx) - kOne) < kOne &&
                     fy + 4 * int64_t(r.dy) >= 0 && fy + 4 * int64_t(r.dy) < kOne;
    std::memcpy(cout_at(r, x >> 1), v, all ? 8 : 2);
    x += all ? 8 : 2;
  }
  chroma_bilinear_q15(r, x, q);
}

// Start and end of the pixels of a row whose coordinate lies in [lo, hi).
void run_of(int64_t s0, int64_t d, int32_t x0, int32_t x1, int64_t lo, int64_t hi, int32_t* start,
            int32_t* end) {
  const int64_t s1 = s0 + d * (x1 - x0);
  if (d > 0) {
    *start = s0 >= lo ? x0 : int32_t(x0 + ceil_div(lo - s0, d));
    *end = s1 > hi ? int32_t(x0 + floor_div(hi - 1 - s0, d)) : x1;
  } else if (d < 0) {
    // The divisor is made positive because floor_div needs b > 0. The start is the first step that
    // falls below hi: from s0 = 100 with hi = 90 and m = 5 it is 10 / 5 + 1 = 3, since step 2
    // lands on 90 itself.
    const int64_t m = -d;
    *start = s0 < hi ? x0 : int32_t(x0 + floor_div(s0 - hi, m) + 1);
    *end = s1 < lo ? int32_t(x0 + floor_div(s0 - lo, m)) : x1;
  } else {
    const bool in = s0 >= lo && s0 < hi;
    *start = x0;
    *end = in ? x1 : x0;
  }
  *start = clampi(*start, x0, x1);
  *end = clampi(*end, *start, x1);
}

}  // namespace

// Returns the source position in Q15, truncated toward zero, and writes it only on success.
// Accepted positions run from -16384 to 32768 pixels, which keeps them within 32 bits.
ErrorCode SuperResolutionRenderer_transformPointQ15(int32_t out[2], const int32_t in[2], const double h[9]) {
  const double x = in[0] / 32768.0, y = in[1] / 32768.0;
  const double w = h[6] * x + h[7] * y + h[8];
  // The negated comparison also rejects a NaN, as do the upper limits on X and Y below. A point at
  // or behind the projection's horizon fails here, before the division.
  if (!(w > 1e-9)) return VNR_ERROR_GENERIC;
  const double X = (h[0] * x + h[1] * y + h[2]) * 32768.0 / w;
  if (!(X <= 1073741824.0)) return VNR_ERROR_GENERIC;
  const double Y = (h[3] * x + h[4] * y + h[5]) * 32768.0 / w;
  if (!(Y <= 1073741824.0)) return VNR_ERROR_GENERIC;
  if (X < -536870912.0 || Y < -536870912.0) return VNR_ERROR_GENERIC;
  out[0] = int32_t(X);
  out[1] = int32_t(Y);
  return VNR_OK;
}

// Draws count pixels and leaves the pointers and fractions at the pixel after the last, so a
// caller can continue from there. Nothing is clamped: the caller must keep each tap inside the
// plane, or inside the columns when they are given, and pass fractions in 0 .. 32767.
ErrorCode SuperResolutionRenderer_renderSpan4Tap(uint8_t** dst, int32_t count, const uint8_t** src,
                                                 int32_t pitch, int32_t* fx, int32_t* fy, int32_t dx,
                                                 int32_t dy, const int16_t* weights, const int16_t* columns) {
  span4<true>(dst, count, src, pitch, fx, fy, dx, dy, weights, columns);
  return VNR_OK;
}

namespace detail {

void render_span4tap_scalar(uint8_t** dst, int32_t count, const uint8_t** src, int32_t pitch, int32_t* fx,
                            int32_t* fy, int32_t dx, int32_t dy, const int16_t* weights,
                            const int16_t* columns) {
  span4<false>(dst, count, src, pitch, fx, fy, dx, dy, weights, columns);
}

// Draws one block given by its corners in the order top left, bottom left, top right, bottom
// right, as x, y pairs: whole pixels in tc, Q15 in sc. Target pixels whose source position falls
// outside the source are left as they were, and so is an empty block. The vec flag selects the
// vector or scalar form of the same arithmetic.
ErrorCode render_block_form(Image* target, const int32_t tc[8], const Image* source, const int32_t sc[8],
                            int32_t lumaType, int32_t chromaType, const int16_t* weights, int16_t* scratch,
                            bool vec) {
  const int32_t X0 = tc[0], Y0 = tc[1], Y1 = tc[3], X1 = tc[4];
  const int32_t n = Y1 - Y0, wdt = X1 - X0;
  if (n <= 0 || wdt <= 0) return VNR_OK;
  const int32_t Ws = source->width, Hs = source->height;
  const int64_t lsx = (int64_t(sc[2]) - sc[0]) / n, lsy = (int64_t(sc[3]) - sc[1]) / n;
  const int64_t rsx = (int64_t(sc[6]) - sc[4]) / n, rsy = (int64_t(sc[7]) - sc[5]) / n;
  bool border = false;
  for (int i = 0; i < 4; ++i) {
    const int64_t x = sc[2 * i], y = sc[2 * i + 1];
    // A corner within one pixel of the left or top edge, or within three of the right or bottom,
    // sends the block through the zones. Otherwise the footprints fit in the source and each row
    // is drawn in one run.
    if (x < kOne || y < kOne || x > int64_t(Ws - 3) * kOne || y > int64_t(Hs - 3) * kOne) border = true;
  }
  for (int32_t y = Y0; y < Y1; ++y) {
    const int64_t Lx = sc[0] + (y - Y0) * lsx, Ly = sc[1] + (y - Y0) * lsy;
    const int64_t Rx = sc[4] + (y - Y0) * rsx, Ry = sc[5] + (y - Y0) * rsy;
    const int64_t dx = (Rx - Lx) / wdt, dy = (Ry - Ly) / wdt;
    // Rows that do not advance to the right in the source, such as mirrored ones, are not drawn.
    if (dx <= 0) continue;
    Row r{source, target, y, X0, Lx, Ly, int32_t(dx), int32_t(dy), weights, scratch};
    // One chroma row serves two luma rows, so it is written with the even one.
    const bool chroma = (y & 1) == 0;
    if (!border) {
      if (lumaType == 0)
        nearest_groups(r, X0, X1, vec);
      else if (lumaType == 1)
        bilinear_q7(r, X0, X1, vec);
      else
        four_tap(r, X0, X1, int32_t(Lx), int32_t(Ly), int32_t(Rx), int32_t(Ry), vec);
      if (chroma) {
        // Only pairs with both luma columns inside the block are drawn: X0 = 3 and X1 = 10 give
        // columns 4 to 10.
        const int32_t p = (X0 + 1) & ~1, q = X1 & ~1;
        if (chromaType != 0 && lumaType != 0)
          chroma_bilinear(r, p, q);
        else
          chroma_nearest(r, p, q);
      }
      continue;
    }
    // Zones: inside, near (one pixel from the border) and deep (eight pixels), x and y runs intersected.
    auto zone = [&](int64_t lox, int64_t hix, int64_t loy, int64_t hiy, int32_t* s, int32_t* e) {
      int32_t xs, xe, ys, ye;
      run_of(Lx, dx, X0, X1, lox, hix, &xs, &xe);
      run_of(Ly, dy, X0, X1, loy, hiy, &ys, &ye);
      *s = xs > ys ? xs : ys;
      *e = xe < ye ? xe : ye;
      if (*e < *s) *e = *s;
    };
    // After the clamps below these are ordered a <= b <= c <= d <= e <= f, so the runs meet
    // without gaps or overlaps and the inner runs may be empty.
    int32_t a, f, b, e, c, d;
    zone(0, int64_t(Ws) * kOne, 0, int64_t(Hs) * kOne, &a, &f);
    if (f <= a) continue;
    zone(kOne, int64_t(Ws - 1) * kOne, kOne, int64_t(Hs - 1) * kOne, &b, &e);
    zone(8 * int64_t(kOne), int64_t(Ws - 8) * kOne, 8 * int64_t(kOne), int64_t(Hs - 8) * kOne, &c, &d);
    b = clampi(b, a, f);
    e = clampi(e, b, f);
    // Without a near run all inner limits collapse to a, and the whole row from a to f is drawn by
    // nearest sampling.
    if (e <= b) b = c = d = e = a;
    c = clampi(c, b, e);
    d = clampi(d, c, e);
    // Without a deep run the four-tap part is empty, and bilinear_q7 covers everything from b to
    // e.
    if (d <= c) c = d = b;
    if (lumaType == 0) {
      nearest_groups(r, a, f, vec);
    } else if (lumaType == 1) {
      nearest_single(r, a, b);
      bilinear_q7(r, b, e, vec);
      nearest_groups(r, e, f, vec);
    } else {
      nearest_single(r, a, b);
      bilinear_q15(r, b, c);
      four_tap(r, c, d, int32_t(Lx), int32_t(Ly), int32_t(Rx), int32_t(Ry), vec);
      bilinear_q7(r, d, e, vec);
      nearest_groups(r, e, f, vec);
    }
    if (chroma) {
      const int32_t pa = (a + 1) & ~1, pf = f & ~1;
      int32_t pc = (c + 1) & ~1, pd = d & ~1;
      // Near the border chroma is interpolated only within the deep run and only when luma uses
      // the four-tap filter. An empty run leaves the whole row to chroma_nearest.
      if (lumaType < 2 || chromaType == 0) pc = pd = pa;
      if (pd < pc) pd = pc;
      pc = clampi(pc, pa, pf > pa ? pf : pa);
      pd = clampi(pd, pc, pf > pc ? pf : pc);
      chroma_nearest(r, pa, pc);
      chroma_bilinear(r, pc, pd);
      chroma_nearest(r, pd, pf);
    }
  }
  return VNR_OK;
}

}  // namespace detail

ErrorCode SuperResolutionRenderer_renderBlock(Image* target, const int32_t tc[8], const Image* source,
                                              const int32_t sc[8], int32_t lumaType, int32_t chromaType,
                                              const int16_t* weights, int16_t* scratch) {
  return detail::render_block_form(target, tc, source, sc, lumaType, chromaType, weights, scratch, true);
}

int32_t SuperResolutionRenderer_render_worker1(void* task) {
  const SuperResolutionRenderTask* t = static_cast<const SuperResolutionRenderTask*>(task);
  const int32_t Ht = t->target->height, Wt = t->target->width;
  if (t->first >= t->end) return VNR_OK;
  const int32_t yEnd = t->end < Ht ? t->end : Ht;
  Mvec8Real st, a;
  Mvec8Real_mult(&st, &t->S, &t->T);
  Mvec8Real_mult(&a, &st, &t->renderer->motion);
  const int16_t* weights = SuperResolutionRenderer_weights(t->renderer, 0);
  // Blocks start at the band's first row, so the block grid begins anew in each band and its last
  // blocks may be less than 64 rows high.
  for (int32_t yb = t->first; yb < t->end && yb < yEnd; yb += 64) {
    const int32_t y1 = yb + 64 < yEnd ? yb + 64 : yEnd;
    for (int32_t xb = 0; xb < Wt; xb += 64) {
      const int32_t x1 = xb + 64 < Wt ? xb + 64 : Wt;
      const int32_t tc[8] = {xb, yb, xb, y1, x1, yb, x1, y1};
      int32_t sc[8];
      bool ok = true;
      for (int i = 0; i < 4 && ok; ++i) {
        // The product must fit 32 bits, which limits target coordinates to less than 65536.
        const int32_t in[2] = {tc[2 * i] * kOne, tc[2 * i + 1] * kOne};
        ok = SuperResolutionRenderer_transformPointQ15(&sc[2 * i], in, a.m) == VNR_OK;
        // Moves a negative coordinate one unit toward zero, so -1 becomes 0 and counts as inside
        // the source.
        for (int k = 0; k < 2 && ok; ++k)
          if (sc[2 * i + k] < 0) sc[2 * i + k] += 1;
      }
      // If any corner cannot be transformed, the whole block is skipped and the target keeps its
      // previous pixels there. The worker still returns VNR_OK.
      if (!ok) continue;
      SuperResolutionRenderer_renderBlock(t->target, tc, t->source, sc, t->lumaType > 2 ? 1 : t->lumaType,
                                          t->chromaType, weights, t->scratch);
    }
  }
  return VNR_OK;
}

ErrorCode SuperResolutionRenderer_render(SuperResolutionRenderer* r, Image* target, const Image* source) {
  const int32_t Ws = source->width, Hs = source->height, Wt = target->width, Ht = target->height;
  // Four bands each get Ws + 8 values of two bytes, hence the factor 8.
  int16_t* scratch = static_cast<int16_t*>(env_alloc(r->env, (Ws + 8) * 8));
  if (scratch == nullptr) return VNR_ERROR_MALLOC;
  Image view, expanded;
  construct_Image(&view, r->env);
  construct_Image(&expanded, r->env);
  SuperResolutionRenderTask task{};
  task.renderer = r;
  task.target = target;
  task.source = source;
  Mvec8Real_setIdentity(&task.S);
  Mvec8Real_setIdentity(&task.T);
  task.lumaType = r->lumaType;
  task.chromaType = r->chromaType;
  ErrorCode s = VNR_OK;
  if (r->lumaType >= 3) {
    double px[4], py[4];
    const double cx[4] = {0, double(Wt), 0, double(Wt)}, cy[4] = {0, 0, double(Ht), double(Ht)};
    for (int i = 0; i < 4; ++i) Mvec8Real_trans2DReal(&r->motion, &px[i], &py[i], cx[i], cy[i]);
    // Adds a margin of ten pixels and rounds down to an even number, so 50 gives 38. Even limits
    // are needed because chroma is addressed in pairs of columns and rows.
    auto lo = [](double v) { return (int32_t(v - 10.0) - 1) & ~1; };
    auto hi = [](double v) { return (int32_t(v + 10.0) + 1) & ~1; };
    auto mx = [](int32_t a, int32_t b) { return a > b ? a : b; };
    auto mn = [](int32_t a, int32_t b) { return a < b ? a : b; };
    const int32_t left = mx(mx(lo(px[0]), lo(px[2])), 0), top = mx(mx(lo(py[0]), lo(py[1])), 0);
    const int32_t right = mn(mn(hi(px[1]), hi(px[3])), Ws), bottom = mn(mn(hi(py[2]), hi(py[3])), Hs);
    const int32_t rw = right - left, rh = bottom - top;
    // The motion leaves no usable part of the source, so the call fails and the target is not
    // drawn.
    if (rw <= 0 || rh <= 0) {
      s = VNR_ERROR_GENERIC;
    } else {
      // The planes point at the region inside the source. Two luma columns share one two-byte
      // chroma pair, so the chroma offset in bytes is left again, while the row is halved.
      ImageSemiplanarPlanes p{{source->dat0 + size_t(top) * source->pitch0 + left,
                               source->dat1 + size_t(top / 2) * source->pitch1 + left},
                              {source->pitch0, source->pitch1}};
      s = Image_initWithPitch(&view, rw & ~1, rh & ~1, &p, source->format);
      // The scale is Q15: 49152 is 1.5 and turns a width of 100 into 150. The result is rounded
      // down to even for the chroma pairs.
      const int32_t ew = int32_t((int64_t(r->expansionScale) * (rw & ~1)) >> 15) & ~1;
      const int32_t eh = int32_t((int64_t(r->expansionScale) * (rh & ~1)) >> 15) & ~1;
      if (s == VNR_OK) s = Image_init(&expanded, ew, eh, nullptr, source->format);
      if (s == VNR_OK) s = SuperResolutionExpander_expand(r->expander, &expanded, &view);
      if (s == VNR_OK) s = SuperResolutionExpander_expandUV(r->expander, &expanded, &view);
      if (s == VNR_OK) {
        // T moves the region's corner to the origin and S scales to the size actually allocated,
        // so the even rounding above is allowed for. For the other luma types both stay identity.
        task.S.m[0] = double(ew) / double(view.width);
        task.S.m[4] = double(eh) / double(view.height);
        task.T.m[2] = -double(left);
        task.T.m[5] = -double(top);
        task.source = &expanded;
        // The expander has already done the fine interpolation, so the warp reads its result
        // bilinearly. This type does not use the scratch row, which is sized for the original
        // source and not for the expanded image.
        task.lumaType = 1;
      }
    }
  }
  if (s == VNR_OK) {
    // Cuts at multiples of 32 keep the bands even, so no chroma row belongs to two bands. A height
    // of 1080 is cut at 256, 512 and 800. A low target gives empty bands, which the worker returns
    // from at once.
    const int32_t cuts[5] = {0, (Ht / 4) & ~31, (Ht / 2) & ~31, int32_t((int64_t(3) * Ht / 4)) & ~31, Ht};
    for (int i = 0; i < 4; ++i) {
      task.first = cuts[i];
      task.end = cuts[i + 1];
      // Bands may run at the same time, so each needs its own part of the scratch block.
      task.scratch = scratch + size_t(i) * (Ws + 8);
      if (r->executor == nullptr) {
        SuperResolutionRenderer_render_worker1(&task);
        continue;
      }
      const ErrorCode f = ParallelExecutor_fork(r->executor, SuperResolutionRenderer_render_worker1, &task,
                                                int32_t(sizeof task));
      // A band that could not be forked is drawn here, so the target is still completed, but the
      // error is returned to the caller.
      if (f != VNR_OK) {
        s |= f;
        SuperResolutionRenderer_render_worker1(&task);
      }
    }
    // The forked bands use the scratch block and may read the expanded image, so they must finish
    // before the cleanup below.
    if (r->executor != nullptr) s |= ParallelExecutor_join(r->executor);
  }
  Image_init(&view, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  Image_init(&expanded, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  env_release(r->env, scratch);
  return s;
}

}  // namespace vnr::VNR_INSTANCE
