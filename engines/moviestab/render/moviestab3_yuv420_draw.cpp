#include "engines/moviestab/render/moviestab3_yuv420_draw.h"

#include "engines/moviestab/moviestab_numeric.h"
#include "engines/moviestab/render/moviestab3_renderer_params.h"
#include "runtime/memory.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

namespace {

using moviestab::clamp;
using moviestab::trunc_i32;
using moviestab::wadd;
using moviestab::wmul;

enum class Layout { planar, semiplanar };
enum class Form { scalar, neon };

// The planes a kernel reads and writes, with their limits.
struct Planes {
  const uint8_t* sy;  // source luma
  int32_t spy;
  int32_t sw, sh;
  const uint8_t* sc[2];  // source chroma: U and V planes, or the pairs plane
  int32_t spc[2];
  int32_t scw;  // chroma samples (planar) or bytes (semi-planar) per row
  int32_t sch;  // chroma rows
  uint8_t* oy;  // output luma
  int32_t opy;
  uint8_t* oc[2];
  int32_t opc[2];
  int32_t ow, oh;
};

// One source luma sample with the position clamped into the plane (edge replication).
inline uint32_t luma_at(const Planes& P, int32_t c, int32_t r) {
  return P.sy[int64_t(clamp(r, 0, P.sh - 1)) * P.spy + clamp(c, 0, P.sw - 1)];
}

// Bilinear luma of rows (r + j, r + j + 1) with 4-bit weights, truncated.
inline uint8_t bilinear(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx, uint32_t fy) {
  return uint8_t(((p00 * (16 - fx) + p10 * fx) * (16 - fy) + (p01 * (16 - fx) + p11 * fx) * fy) >> 8);
}

// One output pixel at source position (U, V): luma of rows y and y + 1, chroma on even columns.
template <Layout L>
inline void draw_pixel(const Planes& P, int32_t U, int32_t V, int32_t x, int32_t y, bool twoRows) {
  const int32_t c = U >> 15, r = V >> 15;
  const uint32_t fx = uint32_t(U >> 11) & 15, fy = uint32_t(V >> 11) & 15;
  const uint32_t a0 = luma_at(P, c, r), b0 = luma_at(P, c + 1, r);
  const uint32_t a1 = luma_at(P, c, r + 1), b1 = luma_at(P, c + 1, r + 1);
  P.oy[int64_t(y) * P.opy + x] = bilinear(a0, b0, a1, b1, fx, fy);
  if (twoRows) {
    const uint32_t a2 = luma_at(P, c, r + 2), b2 = luma_at(P, c + 1, r + 2);
    P.oy[int64_t(y + 1) * P.opy + x] = bilinear(a1, b1, a2, b2, fx, fy);
  }
  if ((x & 1) != 0) return;
  const int64_t crow = clamp(V >> 16, 0, P.sch - 1), orow = y / 2;
  if constexpr (L == Layout::planar) {
    const int32_t ccol = clamp(U >> 16, 0, P.scw - 1);
    for (int k = 0; k < 2; ++k) P.oc[k][orow * P.opc[k] + x / 2] = P.sc[k][crow * P.spc[k] + ccol];
  } else {
    const int32_t base = clamp((U >> 15) & ~1, 0, P.scw - 2);
    uint8_t* o = P.oc[0] + orow * P.opc[0] + x;
    const uint8_t* s = P.sc[0] + crow * P.spc[0] + base;
    o[0] = s[0];
    o[1] = s[1];
  }
}

// The eight-pixel form, scalar: pixel i at 1/16-pixel offsets (ox_i, oy_i) from the first pixel, rows
// r - 1 .. r + 3 and columns c .. c + 15 of the first pixel's position; chroma from its chroma row.
template <Layout L>
void block_scalar(const Planes& P, int32_t U, int32_t V, int32_t dU, int32_t dV, int32_t x, int32_t y,
                  bool twoRows) {
  const int32_t c0 = U >> 15, r0 = V >> 15;
  const int32_t fu = (U >> 11) & 15, fv = (V >> 11) & 15;
  const uint32_t kx = uint16_t(dU >> 3);
  const int32_t ky = int16_t(dV >> 3);
  int32_t ci[8];
  for (int i = 0; i < 8; ++i) {
    const int32_t ox = int32_t(uint16_t(i * kx) >> 8);
    const int32_t oy = int32_t(int16_t(i * ky)) >> 8;
    const int32_t colpos = fu + ox, rowpos = fv + oy;
    ci[i] = colpos >> 4;
    const uint32_t fx = uint32_t(colpos) & 15, fy = uint32_t(rowpos) & 15;
    const int32_t c = c0 + ci[i], r = r0 + (rowpos >> 4);
    const uint8_t* p = P.sy + int64_t(r) * P.spy + c;
    const uint32_t a0 = p[0], b0 = p[1], a1 = p[P.spy], b1 = p[P.spy + 1];
    P.oy[int64_t(y) * P.opy + x + i] = bilinear(a0, b0, a1, b1, fx, fy);
    if (twoRows) {
      const uint32_t a2 = p[2 * P.spy], b2 = p[2 * P.spy + 1];
      P.oy[int64_t(y + 1) * P.opy + x + i] = bilinear(a1, b1, a2, b2, fx, fy);
    }
  }
  const int64_t crow = V >> 16, orow = y / 2;
  if constexpr (L == Layout::planar) {
    const int32_t ccol = U >> 16;
    for (int k = 0; k < 2; ++k) {
      const uint8_t* s = P.sc[k] + crow * P.spc[k] + ccol;
      uint8_t* o = P.oc[k] + orow * P.opc[k] + x / 2;
      for (int j = 0; j < 4; ++j) o[j] = s[ci[2 * j] >> 1];
    }
  } else {
    const uint8_t* s = P.sc[0] + crow * P.spc[0] + (c0 & ~1);
    uint8_t* o = P.oc[0] + orow * P.opc[0] + x;
    for (int j = 0; j < 4; ++j) {
      o[2 * j] = s[ci[2 * j] & ~1];
      o[2 * j + 1] = s[(ci[2 * j + 1] & ~1) + 1];
    }
  }
}

// How far ahead of a block the source rows are prefetched, in bytes (three cache lines: 24 blocks).
constexpr uintptr_t kPrefetchAhead = 192;

// The per-pixel offsets of the eight-pixel form, which depend only on the steps (dU, dV) and so are the
// same for every block of a row pair: ox_i and oy_i in 1/16 pixel, and two tests that let a block skip
// table look-ups with the same result:
// - rows: when |dV >> 3| x 7 fits 16 bits, the vertical offsets grow steadily, so a block whose pixel 7
//   stays in pixel 0's source row keeps all eight pixels in that row;
// - columns: pixel i samples source columns c0 + i and c0 + i + 1 (the look-up indices are 0 .. 7) when
//   the first pixel's column fraction fu lies in [fuLo, fuHi], which holds for most blocks of a frame
//   drawn near its own scale; the samples are then two plain row loads.
struct BlockSteps {
  uint8x8_t ox;
  int8x8_t oy;
  int32_t oy7;  // oy of pixel 7, when rowsMonotone
  bool rowsMonotone;
  int32_t fuLo, fuHi;  // an empty range when no fraction gives consecutive columns
};

inline BlockSteps block_steps(int32_t dU, int32_t dV) {
  static const uint8_t kLanes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  const uint16x8_t lanes = vmovl_u8(vld1_u8(kLanes));
  BlockSteps b;
  const uint16_t kx = uint16_t(dU >> 3);
  b.ox = vshrn_n_u16(vmulq_n_u16(lanes, kx), 8);
  const int16_t ky = int16_t(dV >> 3);
  b.oy = vshrn_n_s16(vmulq_n_s16(vreinterpretq_s16_u16(lanes), ky), 8);
  b.rowsMonotone = ky >= -4681 && ky <= 4681;
  b.oy7 = (7 * int32_t(ky)) >> 8;
  // Column i is c0 + ((fu + ox_i) >> 4); it is c0 + i for every i when 16 i <= fu + ox_i <= 16 i + 15
  // (so fu + ox_i stays below 128 and its 8-bit sum does not wrap).
  b.fuLo = 0;
  b.fuHi = 15;
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t ox = int32_t(uint16_t(i * kx) >> 8);
    b.fuLo = 16 * i - ox > b.fuLo ? 16 * i - ox : b.fuLo;
    b.fuHi = 16 * i + 15 - ox < b.fuHi ? 16 * i + 15 - ox : b.fuHi;
  }
  return b;
}

// The samples of source columns ci and ci + 1 of one 16-byte row for the eight pixels: two plain loads
// when the columns are consecutive, else two table look-ups.
inline void gather_columns(const uint8_t* row, uint8x8_t ci, uint8x8_t ci1, bool consecutive, uint8x8_t* p,
                           uint8x8_t* q) {
  if (consecutive) {
    *p = vld1_u8(row);
    *q = vld1_u8(row + 1);
    return;
  }
  const uint8x16_t v = vld1q_u8(row);
  uint8x8x2_t t;
  t.val[0] = vget_low_u8(v);
  t.val[1] = vget_high_u8(v);
  *p = vtbl2_u8(t, ci);
  *q = vtbl2_u8(t, ci1);
}

// The eight-pixel form with NEON: the same arithmetic, the samples gathered by table look-ups on the
// 16-byte rows. Where all eight pixels lie in the first pixel's source row (the rows selected below are
// then r0 .. r0 + 2 for every pixel), only those three rows are gathered; otherwise rows r0 - 1 ..
// r0 + 3 are, and each pixel takes its own three.
template <Layout L>
void block_neon(const Planes& P, const BlockSteps& st, int32_t U, int32_t V, int32_t x, int32_t y,
                bool twoRows) {
  const int32_t c0 = U >> 15, r0 = V >> 15;
  const int32_t fu = (U >> 11) & 15, fv = (V >> 11) & 15;
  const bool consecutive = fu >= st.fuLo && fu <= st.fuHi;
  const uint8x8_t colpos = vadd_u8(vdup_n_u8(uint8_t(fu)), st.ox);
  const uint8x8_t ci = vshr_n_u8(colpos, 4), ci1 = vadd_u8(ci, vdup_n_u8(1));
  const uint8x8_t fifteen = vdup_n_u8(15);
  const uint8x8_t fx = vand_u8(colpos, fifteen), fx1 = vsub_u8(vdup_n_u8(16), fx);
  const int8x8_t rowpos = vadd_s8(vdup_n_s8(int8_t(fv)), st.oy);
  const uint8x8_t fyb = vand_u8(vreinterpret_u8_s8(rowpos), fifteen);
  const uint16x8_t fy = vmovl_u8(fyb), fy1 = vmovl_u8(vsub_u8(vdup_n_u8(16), fyb));
  // Horizontal interpolation of the rows dr + m, m = 0, 1, 2, of every pixel.
  uint16x8_t h[3];
  if (st.rowsMonotone && fv + st.oy7 >= 0 && fv + st.oy7 <= 15) {
    const uint8_t* base = P.sy + int64_t(r0) * P.spy + c0;
    // The rows ahead of the block, for the blocks to come. A hint that reads nothing, so its address,
    // formed as an integer, may lie past the plane.
    for (int m = 0; m < 3; ++m) {
      __builtin_prefetch(reinterpret_cast<const void*>(
          reinterpret_cast<uintptr_t>(base + int64_t(m) * P.spy) + kPrefetchAhead));
    }
    for (int m = 0; m < 3; ++m) {
      uint8x8_t p, q;
      gather_columns(base + int64_t(m) * P.spy, ci, ci1, consecutive, &p, &q);
      h[m] = vmlal_u8(vmull_u8(p, fx1), q, fx);
    }
  } else {
    const int8x8_t dr = vshr_n_s8(rowpos, 4);
    const uint8x8_t above = vceq_s8(dr, vdup_n_s8(-1)), same = vceq_s8(dr, vdup_n_s8(0));
    // Rows r0 - 1 .. r0 + 3, 16 bytes each from column c0.
    uint8x8_t Pk[5], Qk[5];
    const uint8_t* base = P.sy + int64_t(r0 - 1) * P.spy + c0;
    for (int k = 0; k < 5; ++k)
      gather_columns(base + int64_t(k) * P.spy, ci, ci1, consecutive, &Pk[k], &Qk[k]);
    for (int m = 0; m < 3; ++m) {
      const uint8x8_t p = vbsl_u8(above, Pk[m], vbsl_u8(same, Pk[m + 1], Pk[m + 2]));
      const uint8x8_t q = vbsl_u8(above, Qk[m], vbsl_u8(same, Qk[m + 1], Qk[m + 2]));
      h[m] = vmlal_u8(vmull_u8(p, fx1), q, fx);
    }
  }
  const uint8x8_t top = vqshrn_n_u16(vmlaq_u16(vmulq_u16(h[0], fy1), h[1], fy), 8);
  vst1_u8(P.oy + int64_t(y) * P.opy + x, top);
  if (twoRows) {
    const uint8x8_t bottom = vqshrn_n_u16(vmlaq_u16(vmulq_u16(h[1], fy1), h[2], fy), 8);
    vst1_u8(P.oy + int64_t(y + 1) * P.opy + x, bottom);
  }
  // Chroma: with consecutive columns the look-up indices below are 0 .. 7 (pairs) or 0, 0, 1, 1, ...
  // (planar, even pixels 0 .. 3), so the samples are the first bytes of the source row.
  const int64_t crow = V >> 16, orow = y / 2;
  if constexpr (L == Layout::planar) {
    const uint8x8_t idx = vshr_n_u8(ci, 1);
    for (int k = 0; k < 2; ++k) {
      const uint8_t* src = P.sc[k] + crow * P.spc[k] + (U >> 16);
      uint8_t* dst = P.oc[k] + orow * P.opc[k] + x / 2;
      if (consecutive) {
        mem_copy(dst, src, 4);
        continue;
      }
      const uint8x8_t g = vtbl1_u8(vld1_u8(src), idx);
      const uint8x8_t even = vuzp_u8(g, g).val[0];
      uint8_t tmp[8];
      vst1_u8(tmp, even);
      mem_copy(dst, tmp, 4);
    }
  } else {
    const uint8_t* src = P.sc[0] + crow * P.spc[0] + (c0 & ~1);
    uint8_t* dst = P.oc[0] + orow * P.opc[0] + x;
    if (consecutive) {
      vst1_u8(dst, vld1_u8(src));
    } else {
      static const uint8_t kPair[8] = {0, 1, 0, 1, 0, 1, 0, 1};
      const uint8x8_t idx = vadd_u8(vand_u8(ci, vdup_n_u8(0xFE)), vld1_u8(kPair));
      vst1_u8(dst, vnr_lookup16_u8(src, idx));
    }
  }
}

// Whether the block of eight pixels from (U, V) may take the eight-pixel form: a forward step of less
// than 15 source columns over the block, pixel 7 at most one source row from pixel 0, an even first
// column, and the whole read window inside the source.
inline bool block_form_applies(const Planes& P, int32_t U, int32_t V, int32_t dU, int32_t dV, int32_t x) {
  if (dU < 0 || ((int64_t(dU) * 8) >> 15) > 14 || (x & 1) != 0) return false;
  const int32_t oy7 = (7 * (dV >> 3)) >> 8;
  const int32_t dr7 = (((V >> 11) & 15) + oy7) >> 4;
  if (dr7 < -1 || dr7 > 1) return false;
  const int32_t c0 = U >> 15, r0 = V >> 15;
  return c0 >= 0 && int64_t(c0) + 15 <= P.sw - 1 && r0 >= 1 && int64_t(r0) + 3 <= P.sh - 1;
}

template <Layout L, Form F>
void draw_row_pair(const Planes& P, int32_t U, int32_t V, int32_t dU, int32_t dV, int32_t x0, int32_t xe,
                   int32_t cellWidth, int32_t y, bool twoRows) {
  int32_t x = x0;
  if (cellWidth >= 8) {
    [[maybe_unused]] const BlockSteps steps = block_steps(dU, dV);
    for (; int64_t(x) + 8 <= xe; x += 8) {
      if (block_form_applies(P, U, V, dU, dV, x)) {
        if constexpr (F == Form::neon) {
          block_neon<L>(P, steps, U, V, x, y, twoRows);
        } else {
          block_scalar<L>(P, U, V, dU, dV, x, y, twoRows);
        }
      } else {
        int32_t u = U, v = V;
        for (int i = 0; i < 8; ++i) {
          draw_pixel<L>(P, u, v, x + i, y, twoRows);
          u = wadd(u, dU);
          v = wadd(v, dV);
        }
      }
      U = wadd(U, wmul(8, dU));
      V = wadd(V, wmul(8, dV));
    }
  }
  for (; x < xe; ++x) {
    draw_pixel<L>(P, U, V, x, y, twoRows);
    U = wadd(U, dU);
    V = wadd(V, dV);
  }
}

inline int32_t q15(double v) {
  return trunc_i32(v * 32768.0);
}

template <Layout L>
bool gather_planes(const MovieStab3_RenderTask* t, Planes* P) {
  const Image* s = t->source;
  const Image* oy = t->lumaOutput;
  const Image* oc = t->chromaOutput;
  if (s == nullptr || oy == nullptr || oc == nullptr || s->width < 1 || s->height < 1) return false;
  const int planes = L == Layout::planar ? 2 : 1;
  if (s->dat0 == nullptr || oy->dat0 == nullptr) return false;
  *P = Planes{};
  P->sy = s->dat0;
  P->spy = image_pitch(s, 0);
  P->sw = s->width;
  P->sh = s->height;
  P->scw = L == Layout::planar ? (s->width + 1) / 2 : (s->width + 1) & ~1;
  P->sch = (s->height + 1) / 2;
  P->oy = oy->dat0;
  P->opy = image_pitch(oy, 0);
  P->ow = oy->width < oc->width ? oy->width : oc->width;
  P->oh = oy->height < oc->height ? oy->height : oc->height;
  for (int k = 0; k < planes; ++k) {
    P->sc[k] = image_plane(s, k + 1);
    P->spc[k] = image_pitch(s, k + 1);
    P->oc[k] = image_plane(oc, k + 1);
    P->opc[k] = image_pitch(oc, k + 1);
    if (P->sc[k] == nullptr || P->oc[k] == nullptr) return false;
  }
  return true;
}

template <Layout L, Form F>
int32_t draw(void* arg) {
  const MovieStab3_RenderTask* t = static_cast<const MovieStab3_RenderTask*>(arg);
  if (t == nullptr || t->lattice == nullptr) return int32_t(VNR_ERROR_PARAM);
  Planes P;
  if (!gather_planes<L>(t, &P)) return int32_t(VNR_ERROR_PARAM);
  const MovieStab3_RendererParams* g = t->lattice;
  if (g->latticeX == nullptr || g->latticeY == nullptr || g->mappedX == nullptr || g->mappedY == nullptr) {
    return int32_t(VNR_ERROR_PARAM);
  }
  const int32_t cols = g->columns;
  const int32_t end = t->endBand < g->rows - 1 ? t->endBand : g->rows - 1;
  for (int32_t b = t->firstBand < 0 ? 0 : t->firstBand; b < end; ++b) {
    for (int32_t c = 0; c + 1 < cols; ++c) {
      const int32_t tl = b * cols + c, tr = tl + 1, bl = tl + cols, br = bl + 1;
      const int32_t x0 = g->latticeX[tl], x1 = g->latticeX[br];
      const int32_t y0 = g->latticeY[tl], y1 = g->latticeY[br];
      if (x0 >= x1 || y0 >= y1 || x0 < 0 || y0 < 0) continue;
      const int64_t H = int64_t(y1) - y0;
      const double W = double(x1) - double(x0);
      int32_t U = q15(g->mappedX[tl]), V = q15(g->mappedY[tl]);
      const int32_t dUl = int32_t((int64_t(q15(g->mappedX[bl])) - U) * 2 / H);
      const int32_t dVl = int32_t((int64_t(q15(g->mappedY[bl])) - V) * 2 / H);
      const int32_t dUt = trunc_i32((g->mappedX[tr] - g->mappedX[tl]) * 32768.0 / W);
      const int32_t dVt = trunc_i32((g->mappedY[tr] - g->mappedY[tl]) * 32768.0 / W);
      const int32_t dUb = trunc_i32((g->mappedX[br] - g->mappedX[bl]) * 32768.0 / W);
      const int32_t dVb = trunc_i32((g->mappedY[br] - g->mappedY[bl]) * 32768.0 / W);
      const int32_t ddU = int32_t((int64_t(dUb) - dUt) * 2 / H);
      const int32_t ddV = int32_t((int64_t(dVb) - dVt) * 2 / H);
      int32_t dU = dUt, dV = dVt;
      const int32_t xe = x1 < P.ow ? x1 : P.ow, ye = y1 < P.oh ? y1 : P.oh;
      for (int32_t y = y0; y < ye; y += 2) {
        draw_row_pair<L, F>(P, U, V, dU, dV, x0, xe, x1 - x0, y, y + 1 < ye);
        U = wadd(U, dUl);
        V = wadd(V, dVl);
        dU = wadd(dU, ddU);
        dV = wadd(dV, ddV);
      }
    }
  }
  return int32_t(VNR_OK);
}

}  // namespace

int32_t MovieStab3_Yuv420Planar_draw(void* task) {
  return draw<Layout::planar, Form::neon>(task);
}

int32_t MovieStab3_Yuv420Semiplanar_draw(void* task) {
  return draw<Layout::semiplanar, Form::neon>(task);
}

int32_t MovieStab3_Yuv420Planar_drawScalar(void* task) {
  return draw<Layout::planar, Form::scalar>(task);
}

int32_t MovieStab3_Yuv420Semiplanar_drawScalar(void* task) {
  return draw<Layout::semiplanar, Form::scalar>(task);
}

}  // namespace vnr::VNR_INSTANCE
