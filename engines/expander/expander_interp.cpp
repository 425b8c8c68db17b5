// Coefficient blending (setPSF), the 4096-phase interpolation table and the eight- and four-tap table
// enlargements of plane 0.
#include <cstring>

#include "engines/expander/expander.h"
#include "runtime/neon.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace {

// hi is the last valid index, not the count. Positions left of 0 or past hi repeat the edge
// sample.
inline int32_t clamp_index(int32_t v, int32_t hi) {
  return v < 0 ? 0 : v > hi ? hi : v;
}
inline uint8_t clamp_u8(int32_t v) {
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Positions of an enlargement (Q15): step, start and the source row position of destination row y.
struct Positions {
  int32_t sx;
  int32_t x0;
};
// Pixel centres are aligned: column 0 maps to (w - wd) / (2 wd), held in Q15 like the step. With w
// = 4 and wd = 8 the step is 16384 (half a pixel) and the start is -8192 (-0.25). The 64-bit
// products keep wide planes from overflowing before the division.
inline Positions positions(int32_t w, int32_t wd) {
  return {int32_t((int64_t(w) << 15) / wd), int32_t((int64_t(w - wd) * 32768) / (2 * int64_t(wd)))};
}
// Computed from y alone, not accumulated, so a slice starting at any row gets the same positions
// as a single pass. With h = 4 and hd = 8, rows 0 and 1 give -8192 and 8192, that is -0.25 and
// 0.25.
inline int32_t row_position(int32_t y, int32_t h, int32_t hd) {
  return int32_t(((int64_t(2 * y + 1) * h - hd) * 32768) / (2 * int64_t(hd)));
}

}  // namespace

// Replaces all class blocks with a per-tap mix of the two embedded sets: level 0 gives the default
// set, 0.5 the PSF05 set, and values outside that range extrapolate. The old blocks are released
// first, so no expansion may be using them during the call.
ErrorCode SuperResolutionExpander_setPSF(SuperResolutionExpander* e, double level) {
  // Only blocks made by an earlier call are released; otherwise the pointers may refer to the
  // embedded constant tables, which must not reach env_release.
  if (e->ownBlocks != 0) {
    for (int32_t i = 0; i < kExpanderClassCount; ++i) {
      if (e->blocks[i] != nullptr) env_release(e->env, const_cast<int16_t*>(e->blocks[i]));
      e->blocks[i] = nullptr;
    }
    e->ownBlocks = 0;
  }
  double wd = level * 256.0;
  wd = wd * 2.0;
  // The weight is Q8, 512 * level truncated toward zero. Converting an out-of-range double to int
  // is undefined in C++, hence the explicit limits; NaN fails wd == wd and becomes 0, the default
  // set.
  const int32_t w = wd >= 2147483647.0    ? 2147483647
                    : wd <= -2147483648.0 ? int32_t(-2147483647 - 1)
                    : wd == wd            ? int32_t(wd)
                                          : 0;
  for (int32_t i = 0; i < kExpanderClassCount; ++i) {
    int16_t* b = static_cast<int16_t*>(env_alloc(e->env, kExpanderBlockTaps * int32_t(sizeof(int16_t))));
    // ownBlocks is still 0 here, so after this path the next call will not try to free the
    // embedded tables now referenced.
    if (b == nullptr) {
      // Back to the default set: no half-blended bank is left behind.
      for (int32_t j = 0; j < i; ++j) env_release(e->env, const_cast<int16_t*>(e->blocks[j]));
      for (int32_t j = 0; j < kExpanderClassCount; ++j)
        e->blocks[j] = SuperResolutionExpanderCoeff_getCoeffPtr(uint32_t(j));
      return VNR_ERROR_MALLOC;
    }
    const int16_t* d = SuperResolutionExpanderCoeff_getCoeffPtr(uint32_t(i));
    const int16_t* s = SuperResolutionExpanderCoeff_getCoeffPtr_PSF05(uint32_t(i));
    for (int32_t j = 0; j < kExpanderBlockTaps; ++j) {
      // 64-bit arithmetic holds even a saturated weight. For w = 128, s = 300 and d = 100 the
      // result is (38400 + 12800) >> 8 = 200.
      const int64_t v = (int64_t(w) * s[j] + int64_t(256 - int64_t(w)) * d[j]) >> 8;
      // Keeps the low 16 bits: a strongly extrapolated tap wraps, it does not saturate.
      b[j] = int16_t(uint16_t(uint64_t(v)));
    }
    e->blocks[i] = b;
  }
  // Set only once every class has its own block, so the flag never covers a partly filled bank.
  e->ownBlocks = 1;
  return VNR_OK;
}

// Compares the bit pattern, so only +0.0 qualifies; -0.0 has its sign bit set and returns 0.
int32_t SuperResolutionExpander_isZero(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits == 0 ? 1 : 0;
}

// Row i holds the taps for the fraction i / 4096, and tap k weights the sample k - 3 places from
// the integer position. The cubic fills taps 2 to 5 only, which is why the four-tap paths start at
// tap 2.
ErrorCode SuperResolutionExpander_makeInterpolationTable(int16_t* table, int32_t type, float b, float c) {
  static constexpr float kPa[4][4] = {{0, 6, 0, 0}, {0, 0, 0, 0}, {0, -18, 18, 0}, {0, 12, -12, 0}};
  static constexpr float kPb[4][4] = {{1, -2, 1, 0}, {-3, 0, 3, 0}, {3, 12, -15, 0}, {-1, -9, 9, 1}};
  static constexpr float kPc[4][4] = {{0, 0, 0, 0}, {-6, 0, 6, 0}, {12, 6, -12, -6}, {-6, -6, 6, 6}};
  float m[4][4];
  // m[k][j] is the coefficient of t^k for cubic tap j; the scalings by 4, 1/6 and 0.25 amount to
  // one sixth. With b = 0 and c = 0.5, row 0 of m is {0, 1, 0, 0}, so phase 0 puts 16384 on tap 3
  // and copies the sample.
  for (int k = 0; k < 4; ++k) {
    for (int j = 0; j < 4; ++j) {
      float v = kPa[k][j] + b * kPb[k][j];
      v = v + c * kPc[k][j];
      v = v * 4.0f;
      v = v / 6.0f;
      m[k][j] = v * 0.25f;
    }
  }
  constexpr double kPi = 3.141592653589793;
  float buf[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (int32_t i = 0; i < kExpanderTablePhases; ++i) {
    const float t = float(i) * (1.0f / 4096.0f);
    if (type == 0) {
      for (int j = 0; j < 4; ++j) {
        float w = 0.0f, p = 1.0f;
        for (int k = 0; k < 4; ++k) {
          w = w + p * m[k][j];
          p = p * t;
        }
        buf[2 + j] = w;
      }
    } else if (type == 2 || type == 3) {
      // The type doubles as the lobe count and thus the support radius. Seven taps reach offsets
      // -3 to 3; buf[7] stays 0.
      const double a = type;
      for (int k = 0; k < 7; ++k) {
        const double x = (double(k) - 3.0) - double(t);
        if (x < -a || x > a) {
          buf[k] = 0.0f;
        } else if (SuperResolutionExpander_isZero(x)) {
          // Reached only for k = 3 at t = 0. The other taps then sit at whole offsets, where the
          // sine is practically zero, so the normalisation below turns this value into 1 whatever
          // its size.
          buf[k] = 4.0f;
        } else {
          buf[k] = float(2.0 * RawDouble_sin(kPi * x) * RawDouble_sin(kPi * x / a) / (x * x * kPi * kPi));
        }
      }
      float s = 0.0f;
      for (int k = 0; k < 7; ++k) s = s + buf[k];
      // Scaling the taps to sum to 1 keeps flat areas at their level and cancels any constant
      // factor in the formula above.
      const double inv = 1.0 / double(s);
      for (int k = 0; k < 7; ++k) buf[k] = float(double(buf[k]) * inv);
    }
    for (int k = 0; k < 8; ++k) {
      const double q = double(buf[k] * 16384.0f) + 0.5;
      table[i * 8 + k] = int16_t(uint16_t(uint32_t(int32_t(q))));
    }
  }
  return VNR_OK;
}

// The table must already be allocated. It is rewritten in place, so no table enlargement may be
// reading it meanwhile.
ErrorCode SuperResolutionExpander_setParam(SuperResolutionExpander* e,
                                           const SuperResolutionExpanderParam* param) {
  if (e->table == nullptr) return VNR_ERROR_MALLOC;
  return SuperResolutionExpander_makeInterpolationTable(e->table, param->type, param->b, param->c);
}

namespace {

// Table enlargement through a 16-bit line: taps [k0, k0 + n) of each table row, rows iy - 3 + k0 ..
// of the window. Eight taps: bicexpand; the four central ones: bicexpand2 without executor.
ErrorCode table_expand_rows(const SuperResolutionExpander* e, Image* dst, const Image* src, int32_t first,
                            int32_t end, int32_t k0, int32_t n) {
  const int32_t w = src->width, h = src->height, wd = dst->width, hd = dst->height;
  // Column c lives at line[4 + c]. In an enlargement the lowest ix is -1, so the eight-tap window
  // starts at 4 - 1 - 3 = 0; the right margin covers the taps past the last column.
  int16_t* line = static_cast<int16_t*>(env_alloc(e->env, (w + 9 + 16) * int32_t(sizeof(int16_t))));
  if (line == nullptr) return VNR_ERROR_MALLOC;
  const Positions pos = positions(w, wd);
  for (int32_t y = first; y < end; ++y) {
    const int32_t ypos = row_position(y, h, hd);
    // The arithmetic shift floors, so the fraction is non-negative even above the first row: -8192
    // gives iy = -1 and fy = 24576, table row 3072.
    const int32_t iy = ypos >> 15, fy = ypos & 0x7FFF;
    // The window follows iy directly, so a reduction that skips rows takes the right rows.
    const uint8_t* rows[8];
    for (int k = 0; k < n; ++k)
      rows[k] = src->dat0 + size_t(clamp_index(iy - 3 + k0 + k, h - 1)) * src->pitch0;
    const int16_t* wy = e->table + (fy >> 3) * 8 + k0;
    int32_t c = 0;
#if VNR_EXPANDER_VECTOR_FORMS
    // The line is kept in Q2: Q14 taps shifted by 12 turn a flat 200 into 800. Here every term is
    // rounded before the sum, while the remaining columns round once, so low bits can differ
    // between the two.
    for (; c + 8 <= w; c += 8) {
      int16x8_t acc = vdupq_n_s16(0);
      for (int k = 0; k < n; ++k) {
        const int16x8_t p = vreinterpretq_s16_u16(vmovl_u8(vld1_u8(rows[k] + c)));
        const int16x4_t lo = vrshrn_n_s32(vmull_n_s16(vget_low_s16(p), wy[k]), 12);
        const int16x4_t hi = vrshrn_n_s32(vmull_n_s16(vget_high_s16(p), wy[k]), 12);
        acc = vaddq_s16(acc, vcombine_s16(lo, hi));
      }
      vst1q_s16(line + 4 + c, acc);
    }
#endif
    for (; c < w; ++c) {
      int32_t s = 0;
      for (int k = 0; k < n; ++k) s += wy[k] * rows[k][c];
      line[4 + c] = int16_t((s + 2048) >> 12);
    }
    for (int k = 0; k < 4; ++k) line[k] = line[4];
    for (int k = w + 4; k < w + 9 + 16; ++k) line[k] = line[w + 3];
    int32_t ix = pos.x0 >> 15, f = pos.x0 & 0x7FFF;
    uint8_t* out = dst->dat0 + size_t(y) * dst->pitch0;
    int32_t j = 0;
#if VNR_EXPANDER_VECTOR_FORMS
    for (; j + 8 <= (wd & ~7); j += 8) {
      int16_t tw[8][8], tv[8][8];
      // Gathers by tap first and lane second, so that one multiply below applies tap k to eight
      // columns.
      for (int l = 0; l < 8; ++l) {
        const int16_t* wx = e->table + (f >> 3) * 8 + k0;
        for (int k = 0; k < n; ++k) {
          tw[k][l] = wx[k];
          tv[k][l] = line[4 + ix - 3 + k0 + k];
        }
        f += pos.sx;
        if (f > 0x7FFF) {
          ix += f >> 15;
          f &= 0x7FFF;
        }
      }
      int16x8_t acc = vdupq_n_s16(0);
      // The doubling high multiply yields (a * b) >> 15 rounded: 800 * 16384 gives 400, and the
      // final rounding shift by 1 gives 200.
      for (int k = 0; k < n; ++k) acc = vaddq_s16(acc, vqrdmulhq_s16(vld1q_s16(tw[k]), vld1q_s16(tv[k])));
      vst1_u8(out + j, vqmovun_s16(vrshrq_n_s16(acc, 1)));
    }
#endif
    for (; j < wd; ++j) {
      const int16_t* wx = e->table + (f >> 3) * 8 + k0;
      int32_t s = 0;
      for (int k = 0; k < n; ++k) s += wx[k] * line[4 + ix - 3 + k0 + k];
      // Q2 samples times Q14 taps make Q16, hence the shift by 16. Negative taps can overshoot the
      // byte range, so the clamp is needed.
      out[j] = clamp_u8(s >> 16);
      f += pos.sx;
      if (f > 0x7FFF) {
        ix += f >> 15;
        f &= 0x7FFF;
      }
    }
  }
  env_release(e->env, line);
  return VNR_OK;
}

}  // namespace

int32_t SuperResolutionExpander_bicexpand_worker1(void* task) {
  const ExpanderSlice* t = static_cast<const ExpanderSlice*>(task);
  return table_expand_rows(t->expander, t->dst, t->src, t->first, t->end, 0, 8);
}

ErrorCode SuperResolutionExpander_bicexpand(SuperResolutionExpander* e, Image* dst, const Image* src) {
  return expander_run_slices(e, SuperResolutionExpander_bicexpand_worker1, dst, src, dst->height);
}

void SuperResolutionExpander_bicexpand2_line(const SuperResolutionExpander* e, uint8_t* line,
                                             const uint8_t* row, int32_t w, int32_t wd, int32_t x0,
                                             int32_t sx) {
  detail::bicexpand2_line_form(e, line, row, w, wd, x0, sx, true);
}

namespace detail {

void bicexpand2_line_form(const SuperResolutionExpander* e, uint8_t* line, const uint8_t* row, int32_t w,
                          int32_t wd, int32_t x0, int32_t sx, bool vec) {
  int32_t lo = 0, hi = 0;
#if VNR_EXPANDER_VECTOR_FORMS
  // Columns whose four samples need no clamping go eight at a time (per-term rounding, 16-bit sums).
  const int32_t nL = int32_t((65536 - int64_t(x0)) / sx);
  // nL counts the columns up to about position 2, nR those covering the next w - 11 positions,
  // less the start. For w = 16 and wd = 32, nL = 4 and nR = 10, so the range is [4, 20): column 4
  // reads samples 0 to 3 and column 19 samples 8 to 11. Enlarging 10 or fewer pixels leaves the
  // range empty.
  const int32_t nR = int32_t(((int64_t(w) << 15) - x0 - 360448) / sx);
  if (nR > 0) {
    lo = nL < 0 ? 0 : nL;
    hi = int32_t(int64_t(nL) + 8 * ((int64_t(nR) + 7) / 8));
    if (hi > wd) hi = lo + ((wd - lo) & ~7);
    if (hi < lo) hi = lo;
  }
#endif
  // Inside [lo, hi) this repeats the vector arithmetic step by step, including the 16-bit wrap, so
  // the output does not depend on vec. Outside it, the sum keeps full precision until the final
  // shift.
  auto column = [&](int32_t j, int32_t X) {
    const int32_t ix = X >> 15;
    // The mask picks the phase of the floored position, so it also works for the negative X of the
    // first columns.
    const int16_t* wx = e->table + ((X >> 3) & 0xFFF) * 8 + 2;
    if (j >= lo && j < hi) {
      int32_t acc = 0;
      for (int k = 0; k < 4; ++k) {
        acc += (wx[k] * row[clamp_index(ix - 1 + k, w - 1)] + 2048) >> 12;
      }
      acc = int16_t(uint16_t(acc));
      line[j] = clamp_u8((acc + 2) >> 2);
      return;
    }
    int32_t s = 0;
    for (int k = 0; k < 4; ++k) s += wx[k] * row[clamp_index(ix - 1 + k, w - 1)];
    line[j] = clamp_u8(s >> 14);
  };
  // Columns [lo, lo + 8 n) of the grouped range in the vector form, the others one by one.
  int32_t vEnd = lo;
#if VNR_EXPANDER_VECTOR_FORMS
  if (vec) {
    // The four gathered samples and weights of each lane, every term rounded and narrowed, the terms
    // summed with wrap-around, then (sum + 2) >> 2 saturated to a byte.
    int32_t X = int32_t(x0 + int64_t(lo) * sx);
    // Columns left over when hi - lo is not a multiple of 8 stay beyond vEnd and go through
    // column, with the same rounding.
    for (; vEnd + 8 <= hi; vEnd += 8) {
      int16_t tv[4][8], tw[4][8];
      for (int l = 0; l < 8; ++l, X += sx) {
        const int32_t ix = X >> 15;
        const int16_t* wx = e->table + ((X >> 3) & 0xFFF) * 8 + 2;
        for (int k = 0; k < 4; ++k) {
          tv[k][l] = row[clamp_index(ix - 1 + k, w - 1)];
          tw[k][l] = wx[k];
        }
      }
      int16x8_t acc = vdupq_n_s16(0);
      for (int k = 0; k < 4; ++k) {
        const int16x8_t p = vld1q_s16(tv[k]), q = vld1q_s16(tw[k]);
        acc = vaddq_s16(acc, vcombine_s16(vrshrn_n_s32(vmull_s16(vget_low_s16(q), vget_low_s16(p)), 12),
                                          vrshrn_n_s32(vmull_s16(vget_high_s16(q), vget_high_s16(p)), 12)));
      }
      vst1_u8(line + vEnd, vqrshrun_n_s16(acc, 2));
    }
  }
#else
  (void)vec;
#endif
  int32_t X = x0;
  // X advances for skipped columns too, keeping position and index in step.
  for (int32_t j = 0; j < wd; ++j, X += sx)
    if (j < lo || j >= vEnd) column(j, X);
}

}  // namespace detail

// Enlarges source rows horizontally into four byte lines, then blends those vertically.
// Consecutive destination rows mostly share source rows, so finished lines are kept. Each call has
// its own block, so slices share no writable line.
int32_t SuperResolutionExpander_bicexpand2_worker1(void* task) {
  const ExpanderSlice* t = static_cast<const ExpanderSlice*>(task);
  const SuperResolutionExpander* e = t->expander;
  const Image* src = t->src;
  Image* dst = t->dst;
  const int32_t w = src->width, h = src->height, wd = dst->width, hd = dst->height;
  uint8_t* block = static_cast<uint8_t*>(env_alloc(e->env, 4 * wd));
  if (block == nullptr) return VNR_ERROR_MALLOC;
  uint8_t* lines[4] = {block, block + wd, block + 2 * wd, block + 3 * wd};
  const Positions pos = positions(w, wd);
  auto make = [&](uint8_t* line, int32_t r) {
    SuperResolutionExpander_bicexpand2_line(e, line, src->dat0 + size_t(clamp_index(r, h - 1)) * src->pitch0,
                                            w, wd, pos.x0, pos.sx);
  };
  int32_t last = 0;
  for (int32_t y = t->first; y < t->end; ++y) {
    const int32_t ypos = row_position(y, h, hd);
    const int32_t iy = ypos >> 15, fy = ypos & 0x7FFF;
    // lines[k] must hold source row iy - 1 + k. The first row of a slice has no valid lines, and a
    // jump or a step back cannot be met by one rotation; when iy is unchanged, the lines are
    // reused as they are.
    if (y == t->first || iy - last > 1 || iy < last) {
      for (int k = 0; k < 4; ++k) make(lines[k], iy - 1 + k);
    } else if (iy == last + 1) {
      // Only pointers move. Going from iy = 5 to 6, the lines for rows 5, 6 and 7 shift down and
      // the buffer of row 4 is refilled with row 8.
      uint8_t* top = lines[0];
      lines[0] = lines[1];
      lines[1] = lines[2];
      lines[2] = lines[3];
      lines[3] = top;
      make(top, iy + 2);
    }
    last = iy;
    const int16_t* wy = e->table + (fy >> 3) * 8 + 2;
    uint8_t* out = dst->dat0 + size_t(y) * dst->pitch0;
    int32_t j = 0;
#if VNR_EXPANDER_VECTOR_FORMS
    for (; j + 8 <= (wd & ~7); j += 8) {
      int16x8_t acc = vdupq_n_s16(0);
      for (int k = 0; k < 4; ++k) {
        const int16x8_t p = vreinterpretq_s16_u16(vmovl_u8(vld1_u8(lines[k] + j)));
        const int16x4_t lo = vrshrn_n_s32(vmull_n_s16(vget_low_s16(p), wy[k]), 12);
        const int16x4_t hi = vrshrn_n_s32(vmull_n_s16(vget_high_s16(p), wy[k]), 12);
        acc = vaddq_s16(acc, vcombine_s16(lo, hi));
      }
      vst1_u8(out + j, vqmovun_s16(vrshrq_n_s16(acc, 2)));
    }
#endif
    for (; j < wd; ++j) {
      int32_t s = 0;
      for (int k = 0; k < 4; ++k) s += wy[k] * lines[k][j];
      // Adds half of 16384, so the sum is rounded once, at the end.
      out[j] = clamp_u8((s + 8192) >> 14);
    }
  }
  env_release(e->env, block);
  return VNR_OK;
}

// Without an executor the vertical pass comes first and its result stays in 16-bit Q2; the sliced
// path goes through byte lines instead. The two need not agree bit for bit.
ErrorCode SuperResolutionExpander_bicexpand2(SuperResolutionExpander* e, Image* dst, const Image* src) {
  if (e->executor == nullptr) return table_expand_rows(e, dst, src, 0, dst->height, 2, 4);
  return expander_run_slices(e, SuperResolutionExpander_bicexpand2_worker1, dst, src, dst->height);
}

}  // namespace vnr::VNR_INSTANCE
