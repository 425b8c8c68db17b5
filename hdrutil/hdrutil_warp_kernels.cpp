// The five kernels of the YUV warp: grid of transformed points, interpolated positions, bilinear block
// sampling per layout, and the 16-column runs of the planar and semi-planar layouts.
#include "hdrutil/hdrutil_warp.h"

#if VNR_HAS_HDRUTIL_WARP

#include "motion/wrap32.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

namespace {

using namespace wrap32;

enum class Kind { yuyv, uyvy, sp422, p420, sp420 };

constexpr bool is420(Kind k) {
  return k == Kind::p420 || k == Kind::sp420;
}
constexpr bool has_runs(Kind k) {
  return k == Kind::sp422 || k == Kind::p420 || k == Kind::sp420;
}

// Rows of the source and the destination, and the source's sampling limits.
struct WarpPlanes {
  const uint8_t* s[3];
  int64_t sp[3];
  uint8_t* d[3];
  int64_t dp[3];
  int32_t w, h;    // source size
  int32_t cw, ch;  // chroma columns and rows of the source
};

template <Kind K>
inline int32_t luma(const WarpPlanes& P, int32_t r, int32_t c) {
  const uint8_t* row = P.s[0] + r * P.sp[0];
  if constexpr (K == Kind::yuyv) return row[2 * int64_t(c)];
  if constexpr (K == Kind::uyvy) return row[2 * int64_t(c) + 1];
  return row[c];
}
template <Kind K>
inline void put_luma(const WarpPlanes& P, int32_t r, int32_t c, int32_t v) {
  uint8_t* row = P.d[0] + r * P.dp[0];
  if constexpr (K == Kind::yuyv)
    row[2 * int64_t(c)] = uint8_t(v);
  else if constexpr (K == Kind::uyvy)
    row[2 * int64_t(c) + 1] = uint8_t(v);
  else
    row[c] = uint8_t(v);
}
// Chroma sample of component q (0 or 1) at chroma row r and chroma column c.
template <Kind K>
inline int32_t chroma(const WarpPlanes& P, int q, int32_t r, int32_t c) {
  if constexpr (K == Kind::yuyv) return P.s[0][r * P.sp[0] + 4 * int64_t(c) + 1 + 2 * q];
  if constexpr (K == Kind::uyvy) return P.s[0][r * P.sp[0] + 4 * int64_t(c) + 2 * q];
  if constexpr (K == Kind::p420) return P.s[1 + q][r * P.sp[1 + q] + c];
  return P.s[1][r * P.sp[1] + 2 * int64_t(c) + q];
}
template <Kind K>
inline void put_chroma(const WarpPlanes& P, int q, int32_t r, int32_t c, int32_t v) {
  if constexpr (K == Kind::yuyv)
    P.d[0][r * P.dp[0] + 4 * int64_t(c) + 1 + 2 * q] = uint8_t(v);
  else if constexpr (K == Kind::uyvy)
    P.d[0][r * P.dp[0] + 4 * int64_t(c) + 2 * q] = uint8_t(v);
  else if constexpr (K == Kind::p420)
    P.d[1 + q][r * P.dp[1 + q] + c] = uint8_t(v);
  else
    P.d[1][r * P.dp[1] + 2 * int64_t(c) + q] = uint8_t(v);
}

inline int32_t clampi(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// One 2 x 2 block at the integer source position (ix, iy), inside [0, w - 2] x [0, h - 2], with the
// given fractions; destination column u (even) of destination row r0 (even), second column and second
// row written when c1 and r1. A neighbour one beyond the image (weight not zero only in clamping
// cells) is read from the last column or row.
template <Kind K>
inline void sample_block(const WarpPlanes& P, int32_t ix, int32_t iy, int32_t fx, int32_t fy, int32_t fxc,
                         int32_t fyc, int32_t u, int32_t r0, bool c1, bool r1) {
  const int32_t w00 = (16 - fx) * (16 - fy), w10 = fx * (16 - fy), w01 = (16 - fx) * fy, w11 = fx * fy;
  const int32_t lastc = P.w - 1, lastr = P.h - 1;
  const int rows = r1 ? 2 : 1, cols = c1 ? 2 : 1;
  for (int r = 0; r < rows; ++r) {
    const int32_t ra = iy + r, rb = iy + r + 1 < lastr ? iy + r + 1 : lastr;
    for (int c = 0; c < cols; ++c) {
      const int32_t ca = ix + c, cb = ix + c + 1 < lastc ? ix + c + 1 : lastc;
      const int32_t v = (w00 * luma<K>(P, ra, ca) + w10 * luma<K>(P, ra, cb) + w01 * luma<K>(P, rb, ca) +
                         w11 * luma<K>(P, rb, cb) + 128) >>
                        8;
      put_luma<K>(P, r0 + r, u + c, v);
    }
  }
  const int32_t cx = ix >> 1, cxb = cx + 1 < P.cw - 1 ? cx + 1 : P.cw - 1;
  if constexpr (is420(K)) {
    const int32_t cy = iy >> 1, cyb = cy + 1 < P.ch - 1 ? cy + 1 : P.ch - 1;
    const int32_t k00 = (16 - fxc) * (16 - fyc), k10 = fxc * (16 - fyc), k01 = (16 - fxc) * fyc,
                  k11 = fxc * fyc;
    for (int q = 0; q < 2; ++q) {
      const int32_t v = (k00 * chroma<K>(P, q, cy, cx) + k10 * chroma<K>(P, q, cy, cxb) +
                         k01 * chroma<K>(P, q, cyb, cx) + k11 * chroma<K>(P, q, cyb, cxb) + 128) >>
                        8;
      put_chroma<K>(P, q, r0 >> 1, u >> 1, v);
    }
  } else {
    const int32_t k00 = (16 - fxc) * (16 - fy), k10 = fxc * (16 - fy), k01 = (16 - fxc) * fy, k11 = fxc * fy;
    for (int r = 0; r < rows; ++r) {
      const int32_t ra = iy + r, rb = iy + r + 1 < lastr ? iy + r + 1 : lastr;
      for (int q = 0; q < 2; ++q) {
        const int32_t v = (k00 * chroma<K>(P, q, ra, cx) + k10 * chroma<K>(P, q, ra, cxb) +
                           k01 * chroma<K>(P, q, rb, cx) + k11 * chroma<K>(P, q, rb, cxb) + 128) >>
                          8;
        put_chroma<K>(P, q, r0 + r, u >> 1, v);
      }
    }
  }
}

// A block at the Q15 position (X, Y) (the pixel centre offset removed): integer part clamped to the
// sampling range, fractions those of the unclamped position.
template <Kind K>
inline void position_block(const WarpPlanes& P, int32_t X, int32_t Y, int32_t u, int32_t r0, bool c1,
                           bool r1) {
  const int32_t ix = clampi(X >> 15, 0, P.w - 2), iy = clampi(Y >> 15, 0, P.h - 2);
  sample_block<K>(P, ix, iy, (X >> 11) & 15, (Y >> 11) & 15, (X >> 12) & 15, (Y >> 12) & 15, u, r0, c1, r1);
}

// A run of 8 blocks at (bx + 2i, by), fractions from X + i * step, Y + i * stepY: scalar form.
template <Kind K>
void run_scalar(const WarpPlanes& P, int32_t bx, int32_t by, int32_t X, int32_t Y, int32_t stepX,
                int32_t stepY, int32_t u, int32_t r0, bool r1) {
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t xi = add(X, mul(i, stepX)), yi = add(Y, mul(i, stepY));
    sample_block<K>(P, bx + 2 * i, by, (xi >> 11) & 15, (yi >> 11) & 15, (xi >> 12) & 15, (yi >> 12) & 15,
                    u + 2 * i, r0, true, r1);
  }
}

// Horizontal pass of 8 lanes: (16 - f) * a + f * b, 8-bit products accumulated in 16 bits.
inline uint16x8_t hmix(uint8x8_t a, uint8x8_t b, uint8x8_t f, uint8x8_t nf) {
  return vmlal_u8(vmull_u8(a, nf), b, f);
}
// Vertical pass and the one rounding shift: ((16 - f) * t + f * b + 128) >> 8.
inline uint8x8_t vmix(uint16x8_t t, uint16x8_t b, uint16x8_t f, uint16x8_t nf) {
  const uint16x8_t s = vmlaq_u16(vmulq_u16(t, nf), b, f);
  return vshrn_n_u16(vaddq_u16(s, vdupq_n_u16(128)), 8);
}

// The run in vector form: 16 luma columns x 2 rows and 8 chroma values per component and chroma row.
template <Kind K>
void run_neon(const WarpPlanes& P, int32_t bx, int32_t by, int32_t X, int32_t Y, int32_t stepX, int32_t stepY,
              int32_t u, int32_t r0, bool r1) {
  // Fraction lanes in 16-bit modular arithmetic: the low bits of X + i * step.
  const uint16_t lanes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  const uint16x8_t iota = vld1q_u16(lanes);
  const uint16x8_t xs = vmlaq_u16(vdupq_n_u16(uint16_t(X)), iota, vdupq_n_u16(uint16_t(stepX)));
  const uint16x8_t ys = vmlaq_u16(vdupq_n_u16(uint16_t(Y)), iota, vdupq_n_u16(uint16_t(stepY)));
  const uint16x8_t m15 = vdupq_n_u16(15), s16 = vdupq_n_u16(16);
  const uint16x8_t fx = vandq_u16(vshrq_n_u16(xs, 11), m15), fy = vandq_u16(vshrq_n_u16(ys, 11), m15);
  const uint16x8_t fxc = vshrq_n_u16(xs, 12), fyc = vshrq_n_u16(ys, 12);
  // Per-pixel luma fractions: each block's value for its two columns.
  const uint8x8_t fx8 = vmovn_u16(fx);
  const uint8x8x2_t fxz = vzip_u8(fx8, fx8);
  const uint8x8_t nfx_lo = vsub_u8(vdup_n_u8(16), fxz.val[0]), nfx_hi = vsub_u8(vdup_n_u8(16), fxz.val[1]);
  const uint16x8x2_t fyz = vzipq_u16(fy, fy);
  const uint16x8_t nfy_lo = vsubq_u16(s16, fyz.val[0]), nfy_hi = vsubq_u16(s16, fyz.val[1]);
  uint16x8_t hl[3], hh[3];
  for (int r = 0; r < 3; ++r) {
    const uint8_t* row = P.s[0] + (by + r) * P.sp[0] + bx;
    const uint8x16_t a = vld1q_u8(row), b = vld1q_u8(row + 1);
    hl[r] = hmix(vget_low_u8(a), vget_low_u8(b), fxz.val[0], nfx_lo);
    hh[r] = hmix(vget_high_u8(a), vget_high_u8(b), fxz.val[1], nfx_hi);
  }
  for (int r = 0; r < (r1 ? 2 : 1); ++r) {
    const uint8x8_t lo = vmix(hl[r], hl[r + 1], fyz.val[0], nfy_lo);
    const uint8x8_t hi = vmix(hh[r], hh[r + 1], fyz.val[1], nfy_hi);
    vst1q_u8(P.d[0] + (r0 + r) * P.dp[0] + u, vcombine_u8(lo, hi));
  }
  const int32_t cx = bx >> 1;
  const uint8x8_t fxc8 = vmovn_u16(fxc), nfxc8 = vsub_u8(vdup_n_u8(16), fxc8);
  if constexpr (K == Kind::p420) {
    const int32_t cy = by >> 1;
    const uint16x8_t nfyc = vsubq_u16(s16, fyc);
    for (int q = 0; q < 2; ++q) {
      const uint8_t* t = P.s[1 + q] + cy * P.sp[1 + q] + cx;
      const uint8_t* b = t + P.sp[1 + q];
      const uint16x8_t ht = hmix(vld1_u8(t), vld1_u8(t + 1), fxc8, nfxc8);
      const uint16x8_t hb = hmix(vld1_u8(b), vld1_u8(b + 1), fxc8, nfxc8);
      vst1_u8(P.d[1 + q] + (r0 >> 1) * P.dp[1 + q] + (u >> 1), vmix(ht, hb, fyc, nfyc));
    }
  } else if constexpr (K == Kind::sp420) {
    const int32_t cy = by >> 1;
    const uint16x8_t nfyc = vsubq_u16(s16, fyc);
    const uint8_t* t = P.s[1] + cy * P.sp[1] + 2 * int64_t(cx);
    const uint8_t* b = t + P.sp[1];
    const uint8x8x2_t t0 = vld2_u8(t), t1 = vld2_u8(t + 2), b0 = vld2_u8(b), b1 = vld2_u8(b + 2);
    uint8x8x2_t out;
    for (int q = 0; q < 2; ++q) {
      const uint16x8_t ht = hmix(t0.val[q], t1.val[q], fxc8, nfxc8);
      const uint16x8_t hb = hmix(b0.val[q], b1.val[q], fxc8, nfxc8);
      out.val[q] = vmix(ht, hb, fyc, nfyc);
    }
    vst2_u8(P.d[1] + (r0 >> 1) * P.dp[1] + 2 * int64_t(u >> 1), out);
  } else {
    // 4:2:2: one chroma row per luma row, vertical weights from the luma fraction.
    const uint16x8_t nfy = vsubq_u16(s16, fy);
    uint8x8x2_t c[3][2];
    for (int r = 0; r < 3; ++r) {
      const uint8_t* row = P.s[1] + (by + r) * P.sp[1] + 2 * int64_t(cx);
      c[r][0] = vld2_u8(row);
      c[r][1] = vld2_u8(row + 2);
    }
    for (int r = 0; r < (r1 ? 2 : 1); ++r) {
      uint8x8x2_t out;
      for (int q = 0; q < 2; ++q) {
        const uint16x8_t ht = hmix(c[r][0].val[q], c[r][1].val[q], fxc8, nfxc8);
        const uint16x8_t hb = hmix(c[r + 1][0].val[q], c[r + 1][1].val[q], fxc8, nfxc8);
        out.val[q] = vmix(ht, hb, fy, nfy);
      }
      vst2_u8(P.d[1] + (r0 + r) * P.dp[1] + 2 * int64_t(u >> 1), out);
    }
  }
}

struct Pt {
  int32_t x, y;
};

// v / 2^m rounded to the nearest integer, ties to even.
inline int32_t round_shift(int64_t v, int m) {
  const int64_t half = int64_t(1) << (m - 1);
  if ((v & (half - 1)) != 0 || (v & (int64_t(1) << m)) != 0) v += half;
  return int32_t(uint32_t(uint64_t(v >> m)));
}

struct CellRows {
  int32_t col0, col1;  // destination columns of the cell
  int32_t d0;          // first destination row
  int32_t rows;        // rows of the cell in the kernel's range
  int32_t o;           // offset of the first row in the cell
};

// RUNS: 0 block by block, 1 runs in scalar form, 2 runs in vector form. A run needs more than 16
// columns of the cell row left, except in an inside cell, where a run gives exactly the blocks' bytes and
// may also take the row's last 16 columns (unless LastRun is false).
template <Kind K, int RUNS, bool LastRun = true>
void warp_cell(const WarpPlanes& P, int s, const Pt& p, const Pt& pp, const Pt& c, const Pt& cp,
               const CellRows& cr) {
  const int m = 2 * s;
  const int64_t g = int64_t(1) << s;
  int32_t dXv = round_shift((int64_t(c.x) - p.x) * g, m), dYv = round_shift((int64_t(c.y) - p.y) * g, m);
  int32_t dXu = round_shift((int64_t(pp.x) - p.x) * g, m), dYu = round_shift((int64_t(pp.y) - p.y) * g, m);
  const int32_t dXuv = round_shift(int64_t(cp.x) - c.x - pp.x + p.x, m);
  const int32_t dYuv = round_shift(int64_t(cp.y) - c.y - pp.y + p.y, m);
  int32_t x0 = sub(p.x, 16384), y0 = sub(p.y, 16384);
  x0 = add(x0, mul(cr.o, dXv));
  y0 = add(y0, mul(cr.o, dYv));
  dXu = add(dXu, mul(cr.o, dXuv));
  dYu = add(dYu, mul(cr.o, dYuv));
  // Inside: all four corners within the sampling range, so no position needs clamping.
  const int64_t lo = 16384, hx = int64_t(P.w - 2) * 32768 + 16384, hy = int64_t(P.h - 2) * 32768 + 16384;
  auto in = [&](const Pt& q) { return q.x >= lo && q.x <= hx && q.y >= lo && q.y <= hy; };
  const bool inside = in(p) && in(pp) && in(c) && in(cp);
  const int32_t runMin = LastRun && inside ? 16 : 17;  // columns a run needs left in the cell row
  for (int32_t v = 0; v < cr.rows; v += 2) {
    const bool r1 = v + 1 < cr.rows;
    const int32_t r0 = cr.d0 + v;
    int32_t X = x0, Y = y0;
    const int32_t sx = shl(dXu, 1), sy = shl(dYu, 1);
    int32_t u = cr.col0;
    while (u < cr.col1) {
      if constexpr (has_runs(K) && RUNS != 0) {
        if (cr.col1 - u >= runMin) {
          int32_t bx = X >> 15, by = Y >> 15;
          bool ok = true;
          if (!inside) {
            bx = clampi(bx, 0, P.w - 2);
            by = clampi(by, 0, P.h - 2);
          } else {
            ok = bx >= 0 && by >= 0;
          }
          if (ok && int64_t(bx) + 16 < P.w - 2 && int64_t(by) + 2 < P.h - 2) {
            // Positions 16 columns right, 2 rows down, and both.
            const int32_t rel = u - cr.col0;
            const int32_t xr = add(X, mul(8, sx)), yr = add(Y, mul(8, sy));
            const int32_t xd = add(add(X, shl(dXv, 1)), mul(rel, shl(dXuv, 1)));
            const int32_t yd = add(add(Y, shl(dYv, 1)), mul(rel, shl(dYuv, 1)));
            const int32_t xrd = add(add(xr, shl(dXv, 1)), mul(rel + 16, shl(dXuv, 1)));
            const int32_t yrd = add(add(yr, shl(dYv, 1)), mul(rel + 16, shl(dYuv, 1)));
            if ((xr >> 15) == bx + 16 && (yr >> 15) == by && (xd >> 15) == bx && (yd >> 15) == by + 2 &&
                (xrd >> 15) == bx + 16 && (yrd >> 15) == by + 2) {
              if constexpr (RUNS == 2)
                run_neon<K>(P, bx, by, X, Y, sx, sy, u, r0, r1);
              else
                run_scalar<K>(P, bx, by, X, Y, sx, sy, u, r0, r1);
              X = xr, Y = yr;
              u += 16;
              continue;
            }
          }
        }
      }
      position_block<K>(P, X, Y, u, r0, u + 1 < P.w, r1);
      X = add(X, sx), Y = add(Y, sy);
      u += 2;
    }
    x0 = add(x0, shl(dXv, 1));
    y0 = add(y0, shl(dYv, 1));
    dXu = add(dXu, shl(dXuv, 1));
    dYu = add(dYu, shl(dYuv, 1));
  }
}

bool planes_of(const HDRUtilWarpContext* ctx, Kind k, WarpPlanes* P) {
  const Image* s = ctx->src;
  const Image* d = ctx->dst;
  P->w = s->width, P->h = s->height;
  P->cw = (s->width + 1) / 2;
  P->ch = is420(k) ? (s->height + 1) / 2 : s->height;
  const Image* im[2] = {s, d};
  for (int t = 0; t < 2; ++t) {
    const uint8_t* dat[3] = {im[t]->dat0, im[t]->dat1, im[t]->dat2};
    const int64_t pitch[3] = {image_pitch(im[t], 0), image_pitch(im[t], 1), image_pitch(im[t], 2)};
    for (int q = 0; q < 3; ++q) {
      if (t == 0)
        P->s[q] = dat[q], P->sp[q] = pitch[q];
      else
        P->d[q] = const_cast<uint8_t*>(dat[q]), P->dp[q] = pitch[q];
    }
  }
  const int planes = k == Kind::p420 ? 3 : (k == Kind::sp422 || k == Kind::sp420) ? 2 : 1;
  for (int q = 0; q < planes; ++q) {
    if (P->s[q] == nullptr || P->d[q] == nullptr) return false;
  }
  return true;
}

template <Kind K, int RUNS, bool LastRun = true>
ErrorCode warp_kernel(const HDRUtilWarpContext* ctx, int32_t d, int32_t y, int32_t n) {
  if (ctx == nullptr || ctx->src == nullptr || ctx->dst == nullptr || ctx->fn == nullptr)
    return VNR_ERROR_PARAM;
  const Image* src = ctx->src;
  const int s = ctx->s;
  if (s < 1 || s > 15 || src->width < 2 || src->height < 2 || ctx->dst->width < src->width)
    return VNR_ERROR_PARAM;
  if (n <= 0) return VNR_OK;
  if (y < 0 || d < 0 || int64_t(y) + n > src->height || int64_t(d) + n > ctx->dst->height)
    return VNR_ERROR_PARAM;
  WarpPlanes P;
  if (!planes_of(ctx, K, &P)) return VNR_ERROR_PARAM;
  const int32_t g = int32_t(1) << s;
  const int32_t J = int32_t((int64_t(P.w) + g - 1) / g);
  const int32_t a = (y / g) * g;
  const int32_t cellRows = int32_t((int64_t(y) + n + g - 1) / g - y / g);
  const int32_t o = y - a;
  // Two rows of J + 1 points.
  const int64_t store = 2 * (int64_t(J) + 1) * int64_t(sizeof(Pt));
  Pt* pts = store > INT32_MAX ? nullptr : static_cast<Pt*>(env_alloc(ctx->env, int32_t(store)));
  if (pts == nullptr) return VNR_ERROR_MALLOC;
  for (int32_t k = 0; k <= cellRows; ++k) {
    const int64_t row = int64_t(a) + int64_t(k) * g;
    Pt* cur = pts + (k & 1) * (J + 1);
    const Pt* prev = pts + ((k + 1) & 1) * (J + 1);
    for (int32_t j = 0; j <= J; ++j) {
      ctx->fn(ctx->fnContext, &cur[j].x, &cur[j].y, int32_t(uint32_t(2 * int64_t(j) * g + 1)),
              int32_t(uint32_t(2 * row + 1)));
      if (k < 1 || j < 1) continue;
      // Cell (k - 1, j - 1): its image rows within the range, its destination columns.
      const int64_t top = row - g;
      const int64_t r_start = top > y ? top : y, r_end = row < int64_t(y) + n ? row : int64_t(y) + n;
      if (r_start >= r_end) continue;
      CellRows cr;
      cr.col0 = (j - 1) * g;
      cr.col1 = int32_t(int64_t(j) * g < P.w ? int64_t(j) * g : P.w);
      cr.d0 = int32_t(d + (r_start - y));
      cr.rows = int32_t(r_end - r_start);
      cr.o = k == 1 ? o : 0;
      warp_cell<K, RUNS, LastRun>(P, s, prev[j - 1], prev[j], cur[j - 1], cur[j], cr);
    }
  }
  return env_release(ctx->env, pts);
}

}  // namespace

ErrorCode HDRUtil_transformImage_Yuyv(const HDRUtilWarpContext* ctx, int32_t d, int32_t y, int32_t n) {
  return warp_kernel<Kind::yuyv, 0>(ctx, d, y, n);
}
ErrorCode HDRUtil_transformImage_Uyvy(const HDRUtilWarpContext* ctx, int32_t d, int32_t y, int32_t n) {
  return warp_kernel<Kind::uyvy, 0>(ctx, d, y, n);
}
ErrorCode HDRUtil_transformImage_Yuv422Semiplanar(const HDRUtilWarpContext* ctx, int32_t d, int32_t y,
                                                  int32_t n) {
  return warp_kernel<Kind::sp422, 2>(ctx, d, y, n);
}
ErrorCode HDRUtil_transformImage_Yuv420Planar(const HDRUtilWarpContext* ctx, int32_t d, int32_t y,
                                              int32_t n) {
  return warp_kernel<Kind::p420, 2>(ctx, d, y, n);
}
ErrorCode HDRUtil_transformImage_Yuv420Semiplanar(const HDRUtilWarpContext* ctx, int32_t d, int32_t y,
                                                  int32_t n) {
  return warp_kernel<Kind::sp420, 2>(ctx, d, y, n);
}

namespace detail {
namespace {
template <Kind K>
ErrorCode form_of(int runs, const HDRUtilWarpContext* ctx, int32_t d, int32_t y, int32_t n) {
  if (runs == 3) return warp_kernel<K, 2, false>(ctx, d, y, n);
  if (runs == 2) return warp_kernel<K, 2>(ctx, d, y, n);
  if (runs == 1) return warp_kernel<K, 1>(ctx, d, y, n);
  return warp_kernel<K, 0>(ctx, d, y, n);
}
}  // namespace

ErrorCode hdrutil_warp_kernel_form(int32_t format, int runs, const HDRUtilWarpContext* ctx, int32_t d,
                                   int32_t y, int32_t n) {
  switch (format) {
    case IMAGE_FORMAT_YUV422_YUYV:
    case IMAGE_FORMAT_YUV422_YVYU:
      return form_of<Kind::yuyv>(0, ctx, d, y, n);
    case IMAGE_FORMAT_YUV422_VYUY:
    case IMAGE_FORMAT_YUV422_UYVY:
      return form_of<Kind::uyvy>(0, ctx, d, y, n);
    case IMAGE_FORMAT_YUV422_SEMIPLANAR:
    case IMAGE_FORMAT_YVU422_SEMIPLANAR:
      return form_of<Kind::sp422>(runs, ctx, d, y, n);
    case IMAGE_FORMAT_YUV420_PLANAR:
      return form_of<Kind::p420>(runs, ctx, d, y, n);
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      return form_of<Kind::sp420>(runs, ctx, d, y, n);
    default:
      return VNR_ERROR_UNSUPPORTED;
  }
}
}  // namespace detail

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_HDRUTIL_WARP
