// The luma-guided chroma pass of the denoise kernels, written once over a chroma view (planar U and V,
// semi-planar pairs, interleaved 4:2:2 groups) and a luma guide.
#pragma once

#include <cstdint>

#include "denoise/denoise.h"
#include "denoise/denoise_luma.h"
#include "denoise/denoise_planes.h"

namespace vnr::VNR_INSTANCE {

// U and V in planes of their own, each through its own pitch.
struct PlanarChroma {
  DenoisePlane u, v;
  int32_t c0(int32_t c, int32_t r) const { return u.get(c, r); }
  int32_t c1(int32_t c, int32_t r) const { return v.get(c, r); }
  void set(int32_t c, int32_t r, int32_t a, int32_t b) const {
    *u.at(c, r) = uint8_t(a);
    *v.at(c, r) = uint8_t(b);
  }
};

// Pairs of one interleaved plane: pair c of row r at byte 2c (either order: both bytes alike).
struct SemiplanarChroma {
  DenoisePlane p;
  int32_t c0(int32_t c, int32_t r) const { return p.get(2 * c, r); }
  int32_t c1(int32_t c, int32_t r) const { return p.get(2 * c + 1, r); }
  void set(int32_t c, int32_t r, int32_t a, int32_t b) const {
    uint8_t* q = p.at(2 * c, r);
    q[0] = uint8_t(a);
    q[1] = uint8_t(b);
  }
};

// New (U, V) of the chroma sample at column c of the chroma row of luma row y (cy = chromaRow(y)),
// with the offset table `table` and threshold T.
template <class C, class Y, class RowOf>
void chroma_sample(const C& ch, const Y& luma, int32_t c, int32_t y, RowOf chroma_row, int32_t T,
                   const int32_t* table, const int32_t* R, int32_t* out_u, int32_t* out_v) {
  const int32_t cy = chroma_row(y);
  const int32_t uc = ch.c0(c, cy), vc = ch.c1(c, cy);
  const int32_t g0 = luma.get(2 * c, y);
  int32_t n = 0, su = uc, sv = vc;
  for (int32_t k = 1; k < 8; ++k) {
    const int32_t dx = table[2 * k], dy = table[2 * k + 1];
    const int32_t rr = chroma_row(y + dy);
    const int32_t rc = c + (dx >> 1);
    const int32_t uk = ch.c0(rc, rr), vk = ch.c1(rc, rr);
    const int32_t gk = luma.get(2 * c + dx, y + dy);
    if (denoise_abs(uk - uc) < T && denoise_abs(vk - vc) < T && denoise_abs(gk - g0) < T) {
      ++n;
      su += uk;
      sv += vk;
    }
  }
  su += ch.c0(c - 1, cy) + ch.c0(c + 1, cy) + ch.c0(c, cy - 1) + ch.c0(c, cy + 1);
  sv += ch.c1(c - 1, cy) + ch.c1(c + 1, cy) + ch.c1(c, cy - 1) + ch.c1(c, cy + 1);
  *out_u = (R[n + 5] * su + 16384) >> 15;
  *out_v = (R[n + 5] * sv + 16384) >> 15;
}

// Smooths the outermost ring of one chroma component: corners 2 : 1 : 1, edges 1 : 1 : 1 : 1, in the
// order top-left, bottom-left, the top and bottom rows, the right corners, the left and right columns.
template <class Get, class Set>
void chroma_ring(int32_t ncols, int32_t last, Get get, Set set) {
  const int32_t n1 = ncols - 1;
  set(0, 0, (2 * get(0, 0) + get(1, 0) + get(0, 1) + 2) >> 2);
  set(0, last, (2 * get(0, last) + get(1, last) + get(0, last - 1) + 2) >> 2);
  for (int32_t c = 1; c < n1; ++c) {
    set(c, 0, (get(c - 1, 0) + get(c, 0) + get(c + 1, 0) + get(c, 1) + 2) >> 2);
    set(c, last, (get(c - 1, last) + get(c, last) + get(c + 1, last) + get(c, last - 1) + 2) >> 2);
  }
  set(n1, 0, (2 * get(n1, 0) + get(n1 - 1, 0) + get(n1, 1) + 2) >> 2);
  set(n1, last, (2 * get(n1, last) + get(n1 - 1, last) + get(n1, last - 1) + 2) >> 2);
  for (int32_t r = 1; r < last; ++r) {
    set(0, r, (get(0, r - 1) + get(0, r) + get(1, r) + get(0, r + 1) + 2) >> 2);
    set(n1, r, (get(n1, r - 1) + get(n1, r) + get(n1 - 1, r) + get(n1, r + 1) + 2) >> 2);
  }
}

// The corner tables of the border pass: a band table with every dx made non-negative or non-positive.
inline void chroma_corner_table(const int32_t* band, bool positive, int32_t* out) {
  for (int32_t k = 0; k < 8; ++k) {
    const int32_t a = denoise_abs(band[2 * k]);
    out[2 * k] = positive ? a : -a;
    out[2 * k + 1] = band[2 * k + 1];
  }
}

// Filters the samples of [x0, x1) x [y0, y1) (luma coordinates, both rounded down to even columns, and
// rows stepping by `row_step`) from the top-left. With Run > 0, runs of Run samples are all read before
// any is stored while at least Run (Strict: more than Run) samples of the row remain.
template <int Run, bool Strict, class C, class Y, class RowOf, class Thr>
void chroma_visit(const C& ch, const Y& luma, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  int32_t row_step, RowOf chroma_row, Thr threshold, const int32_t* table, const int32_t* R) {
  const int32_t xs = x0 & ~1;
  const int32_t ys = row_step == 2 ? (y0 & ~1) : y0;
  const int32_t ye = row_step == 2 ? (y1 & ~1) : y1;
  const int32_t n = ((x1 & ~1) - xs) / 2;
  if (ys >= ye || n <= 0) return;
  const int32_t c0 = xs >> 1;
  for (int32_t y = ys; y < ye; y += row_step) {
    const int32_t cy = chroma_row(y);
    int32_t i = 0;
    if constexpr (Run > 0) {
      for (; Strict ? n - i > Run : n - i >= Run; i += Run) {
        int32_t u[Run], v[Run];
        for (int32_t l = 0; l < Run; ++l)
          chroma_sample(ch, luma, c0 + i + l, y, chroma_row, threshold(c0 + i + l, y), table, R, &u[l],
                        &v[l]);
        for (int32_t l = 0; l < Run; ++l) ch.set(c0 + i + l, cy, u[l], v[l]);
      }
    }
    for (; i < n; ++i) {
      int32_t u, v;
      chroma_sample(ch, luma, c0 + i, y, chroma_row, threshold(c0 + i, y), table, R, &u, &v);
      ch.set(c0 + i, cy, u, v);
    }
  }
}

// The eight band and corner runs of a chroma border pass, each with a table that never looks across the
// edge beside it: top, bottom, left and right bands, then the four corners. run(x0, y0, x1, y1) filters
// one run with the task's table set to the run's.
template <class Run>
inline void chroma_border_runs(DenoiseChromaTask* t, int32_t w, int32_t h, Run run) {
  int32_t corners[4][16];
  chroma_corner_table(t->bandTop, true, corners[0]);
  chroma_corner_table(t->bandTop, false, corners[1]);
  chroma_corner_table(t->bandBottom, true, corners[2]);
  chroma_corner_table(t->bandBottom, false, corners[3]);
  const struct {
    const int32_t* table;
    int32_t x0, y0, x1, y1;
  } runs[8] = {
      {t->bandTop, 20, 2, w - 20, t->y0},    {t->bandBottom, 20, t->y1, w - 20, h - 2},
      {t->bandLeft, 2, t->y0, t->x0, t->y1}, {t->bandRight, t->x1, t->y0, w - 2, t->y1},
      {corners[0], 2, 2, 20, t->y0},         {corners[1], w - 20, 2, w - 2, t->y0},
      {corners[2], 2, t->y1, 20, h - 2},     {corners[3], w - 20, t->y1, w - 2, h - 2},
  };
  for (const auto& r : runs) {
    t->table = r.table;
    run(r.x0, r.y0, r.x1, r.y1);
  }
}

}  // namespace vnr::VNR_INSTANCE
