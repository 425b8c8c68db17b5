// The spatial video denoise filter: tables, level mapping, band split, the kernel with its eight-column
// step, the border and bottom stages and the ring smoothing.
#include "engines/videodenoise/spatial/video_denoiser.h"

#include "runtime/memory.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Offsets {dx, dy} in luma pixels, one table per pass: entry 0 is the centre, entries 1 to 4 the
// neighbours compared with it. The kernel halves them, so {-20, -16} means ten chroma columns left
// and eight rows up. Larger offsets would need a wider border in reduceNoise and a wider snapshot
// margin.
constexpr VideoDenoiserOffsets kPass[4] = {
    {{{0, 0}, {-20, -16}, {20, 20}, {-20, 8}, {4, -16}}},
    {{{0, 0}, {-20, -20}, {20, 16}, {20, -8}, {-4, 16}}},
    {{{0, 0}, {-8, 12}, {-12, -12}, {-16, 8}, {4, -12}}},
    {{{0, 0}, {8, 12}, {12, 12}, {16, -8}, {-4, -12}}},
};
// Each strip table points away from its own frame edge, here with no negative dx, so the reads
// stay inside the plane although the strip begins four pixels from the edge.
constexpr VideoDenoiserOffsets kLeftStrip = {{{0, 0}, {20, -16}, {20, 20}, {20, 8}, {4, -16}}};
constexpr VideoDenoiserOffsets kTopStrip = {{{0, 0}, {-20, 16}, {20, 20}, {-20, 8}, {4, 16}}};
constexpr VideoDenoiserOffsets kRightStrip = {{{0, 0}, {-20, -16}, {-20, 20}, {-20, 8}, {-4, -16}}};
constexpr VideoDenoiserOffsets kBottomStrip = {{{0, 0}, {-20, -16}, {20, -20}, {-20, -8}, {4, -16}}};

// Makes a corner table from the top or bottom strip: dy already points inward, and dx is forced to
// one side. For a left corner {-20, 16} becomes {20, 16}; the centre's 0 stays 0.
VideoDenoiserOffsets with_dx_sign(const VideoDenoiserOffsets& t, bool positive) {
  VideoDenoiserOffsets r = t;
  for (auto& p : r.d) {
    const int32_t a = p[0] < 0 ? -p[0] : p[0];
    p[0] = positive ? a : -a;
  }
  return r;
}

int32_t clampi(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// Chroma addressing of one frame: component c of chroma (row, column) is base[c][row * pitch + column *
// step]. Planar: U and V planes, step 1; semi-planar: the two bytes of a pair, step 2 (both pair orders
// alike, since the filter treats the two components the same way).
struct Chroma {
  uint8_t* base[2];
  int32_t pitch;
  int32_t step;
  int32_t rows;     // chroma rows of the plane
  int32_t columns;  // chroma columns, (w + 1) >> 1
  int32_t lumaHeight;
  bool planar;
};

// Rounds the chroma size up, so an odd luma size still counts its last row and column. Both planar
// components use pitch1, so U and V must share one pitch. A missing plane gives a null base, which
// the callers test.
Chroma chroma_of(const Image* im, bool planar) {
  Chroma c{};
  c.planar = planar;
  c.rows = (im->height + 1) >> 1;
  c.columns = (im->width + 1) >> 1;
  c.lumaHeight = im->height;
  if (planar) {
    c.base[0] = im->dat1;
    c.base[1] = im->dat2;
    c.pitch = im->pitch1;
    c.step = 1;
  } else {
    c.base[0] = im->dat1;
    c.base[1] = im->dat1 != nullptr ? im->dat1 + 1 : nullptr;
    c.pitch = im->pitch1;
    c.step = 2;
  }
  return c;
}

// Reads of one kernel call. Positions are clamped into the plane (only frames far below the engine's
// range reach the clamp); inside a band, columns of the neighbouring bands come from the pass's snapshot.
struct Reader {
  const Chroma* ch;
  int32_t ownLo, ownHi;      // chroma columns of the band, or the whole row outside the banded passes
  const uint8_t* leftEdge;   // snapshot around ownLo (columns ownLo - margin ..), or null
  const uint8_t* rightEdge;  // snapshot around ownHi, or null
  int32_t edgeRows;

  // Clamps the position first, then looks in the snapshots, then in the live plane. Reads beyond
  // the snapshot margin fall through to the live plane, so the margin has to cover the farthest
  // table offset, ten chroma columns.
  uint8_t at(int32_t r, int32_t j, int c) const {
    r = clampi(r, 0, ch->rows - 1);
    j = clampi(j, 0, ch->columns - 1);
    constexpr int32_t m = kVideoDenoiserEdgeMargin;
    // The columns left of ownLo belong to another band that may be writing them at this moment;
    // the snapshot holds their values from before the pass.
    if (j < ownLo && leftEdge != nullptr && j >= ownLo - m) {
      return leftEdge[(size_t(c) * edgeRows + r) * 2 * m + (j - (ownLo - m))];
    }
    if (j >= ownHi && rightEdge != nullptr && j < ownHi + m) {
      // A snapshot is centred on its boundary, so the columns right of ownHi lie in the second
      // half of each row, at indexes m to 2 m - 1.
      return rightEdge[(size_t(c) * edgeRows + r) * 2 * m + (j - (ownHi - m))];
    }
    return ch->base[c][size_t(r) * ch->pitch + size_t(j) * ch->step];
  }
};

// Writes outside the plane are dropped, not clamped: a clamped write would overwrite a valid
// border sample.
void put(const Chroma& ch, int32_t r, int32_t j, int c, uint8_t v) {
  if (r < 0 || r >= ch.rows || j < 0 || j >= ch.columns) return;
  ch.base[c][size_t(r) * ch.pitch + size_t(j) * ch.step] = v;
}

// Finds the snapshot centred on a chroma column. Null means there is no inner boundary there, as
// at the outer sides of the first and last band, and the reader then uses the live plane.
const uint8_t* edge_for(const VideoDenoiserBandEdges* e, int32_t column) {
  if (e == nullptr) return nullptr;
  for (int32_t i = 0; i < e->count; ++i) {
    if (e->column[i] == column) {
      // One boundary takes two components of rows lines, each 2 x margin bytes wide; take_edges
      // writes the same layout.
      return e->data + size_t(i) * 2 * e->rows * 2 * kVideoDenoiserEdgeMargin;
    }
  }
  return nullptr;
}

// Eight chroma columns from (row, j) of both components, as eight bytes each. The pairs of the
// semi-planar plane are split as the low and high bytes of 16-bit lanes (both targets are
// little-endian), which the portable vector forms do faster than a two-way load.
inline void load8(const Chroma& ch, int32_t row, int32_t j, uint8x8_t* c0, uint8x8_t* c1) {
  if (ch.planar) {
    *c0 = vld1_u8(ch.base[0] + size_t(row) * ch.pitch + size_t(j));
    *c1 = vld1_u8(ch.base[1] + size_t(row) * ch.pitch + size_t(j));
  } else {
    const uint16x8_t v = vreinterpretq_u16_u8(vld1q_u8(ch.base[0] + size_t(row) * ch.pitch + 2 * size_t(j)));
    *c0 = vmovn_u16(v);
    *c1 = vshrn_n_u16(v, 8);
  }
}

inline void store8(const Chroma& ch, int32_t row, int32_t j, const uint8_t* c0, const uint8_t* c1) {
  if (ch.planar) {
    vst1_u8(ch.base[0] + size_t(row) * ch.pitch + size_t(j), vld1_u8(c0));
    vst1_u8(ch.base[1] + size_t(row) * ch.pitch + size_t(j), vld1_u8(c1));
  } else {
    // The second component goes into the high byte: 0x12 and 0x34 make the lane 0x3412, stored as
    // the bytes 12 34.
    const uint16x8_t v = vorrq_u16(vmovl_u8(vld1_u8(c0)), vshlq_n_u16(vmovl_u8(vld1_u8(c1)), 8));
    vst1q_u8(ch.base[0] + size_t(row) * ch.pitch + 2 * size_t(j), vreinterpretq_u8_u16(v));
  }
}

// The inputs of the group at columns j .. j + 7 of row r read straight from the planes: the caller has
// checked that every position lies inside them and outside the band-edge snapshots, where the reader's
// clamps and snapshots would give the same bytes.
void gather_direct(const Chroma& ch, int32_t r, int32_t j, const int32_t* rk, const int32_t* jk, int32_t i,
                   VideoDenoiserGroup* g) {
  uint8x8_t a0, a1;
  load8(ch, r, j, &a0, &a1);
  vst1_u8(g->centre[0], a0);
  vst1_u8(g->centre[1], a1);
  // Entry 0 of rk and jk is not filled by the kernel, since the centre comes from r and j;
  // neighbour k lands in slot k - 1.
  for (int k = 1; k <= 4; ++k) {
    load8(ch, rk[k], jk[k] + i, &a0, &a1);
    vst1_u8(g->neighbour[k - 1][0], a0);
    vst1_u8(g->neighbour[k - 1][1], a1);
  }
  uint8x8_t l0, l1, r0, r1, u0, u1, d0, d1;
  load8(ch, r, j - 2, &l0, &l1);
  load8(ch, r, j + 2, &r0, &r1);
  load8(ch, r - 2, j, &u0, &u1);
  load8(ch, r + 2, j, &d0, &d1);
  // The four samples two columns or two rows away go into the mean without a threshold test. Their
  // sum is at most 4 x 255 = 1020, so 16 bits are enough. The upper sample is also kept by itself
  // for the row in between.
  vst1q_u16(g->cross[0], vaddq_u16(vaddq_u16(vaddl_u8(l0, r0), vmovl_u8(u0)), vmovl_u8(d0)));
  vst1q_u16(g->cross[1], vaddq_u16(vaddq_u16(vaddl_u8(l1, r1), vmovl_u8(u1)), vmovl_u8(d1)));
  vst1_u8(g->above[0], u0);
  vst1_u8(g->above[1], u1);
}

// Division by n as a Q15 multiply with rounding. For s = 1000 and n = 8 the reciprocal is 4096,
// and (4096000 + 16384) >> 15 = 125.
uint8_t mean_of(int32_t s, int32_t n, const int32_t* reciprocal) {
  const int32_t v = (s * reciprocal[n] + 16384) >> 15;
  return uint8_t(v > 255 ? 255 : v);
}

// The filter kernel. kDirect lets groups inside the planes and the band read and write the planes
// directly; without it every sample goes through the reader's clamps, the reference form.
template <bool kDirect>
int32_t kernel(VideoDenoiserKernelParam* p, bool planar, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // Bounds are luma pixels and are rounded down to even, so each one falls on a whole chroma
  // sample.
  x0 &= ~1;
  x1 &= ~1;
  y0 &= ~1;
  y1 &= ~1;
  if (y1 <= y0 || x1 <= x0) return 0;
  Image* im = p->output;
  const Chroma ch = chroma_of(im, planar);
  if (ch.base[0] == nullptr || ch.base[1] == nullptr || ch.rows < 1 || ch.columns < 1) return 0;
  const VideoDenoiserOffsets& o = *p->active;
  const int32_t t = p->threshold;
  const int32_t h = im->height;
  const int32_t count = (x1 - x0) / 2;

  // Starts out owning the whole row with no snapshots, as the border stages need; the banded
  // passes narrow it to their own columns below.
  Reader rd{&ch, 0, ch.columns, nullptr, nullptr, 0};
  if (p->edges != nullptr) {
    // The snapshots are found by these exact columns, so they must be derived from the band bounds
    // in the same way as in take_edges.
    rd.ownLo = x0 / 2;
    rd.ownHi = x1 / 2;
    rd.leftEdge = edge_for(p->edges, rd.ownLo);
    rd.rightEdge = edge_for(p->edges, rd.ownHi);
    rd.edgeRows = p->edges->rows;
  }

  // Four luma rows are two chroma rows: each turn filters row r and rebuilds row r - 1 from rows r
  // - 2 and r. At y = 40 that is r = 21, writing rows 21 and 20; at y = 44 row 21 is read again,
  // already filtered.
  for (int32_t y = y0; y < y1; y += 4) {
    int32_t r = (y + o.d[0][1] + 2) >> 1;
    // Keeps r + 2 inside the plane: a height of 720 gives rmax = 357, and 357 + 2 is the last
    // chroma row.
    const int32_t rmax = (h - 6) >> 1;
    if (r > rmax) r = rmax;
    int32_t rk[5], jk[5];
    for (int k = 1; k <= 4; ++k) {
      // The same + 2 as for the centre row, so the distance between the two is exactly dy / 2.
      rk[k] = (y + o.d[k][1] + 2) >> 1;
      jk[k] = (x0 + o.d[k][0]) >> 1;
    }
    const int32_t j0 = (x0 + o.d[0][0]) / 2;
    // Groups whose reads all lie inside the planes and inside the band (columns lo + i .. hi + i, rows
    // r - 2 .. r + 2 and the neighbour rows) take their inputs straight from the planes.
    int32_t lo = j0 - 2, hi = j0 + 9;
    // The centre rows need two rows of room on both sides for the cross; the neighbour rows are
    // checked one by one below.
    bool rowsInside = r >= 2 && r + 2 < ch.rows;
    for (int k = 1; k <= 4; ++k) {
      lo = jk[k] < lo ? jk[k] : lo;
      hi = jk[k] + 7 > hi ? jk[k] + 7 : hi;
      rowsInside = rowsInside && rk[k] >= 0 && rk[k] < ch.rows;
    }
    // Where a snapshot exists, the direct path must not reach past the band, as the live columns
    // there may already be changed by another band. Without one the plane itself is the limit.
    const int32_t lowest = rd.leftEdge != nullptr ? (rd.ownLo > 0 ? rd.ownLo : 0) : 0;
    const int32_t highest = rd.rightEdge != nullptr && rd.ownHi < ch.columns ? rd.ownHi : ch.columns;
    int32_t i = 0;
    // Groups of eight columns: every input of the eight is read before any of them is stored.
    for (; i + 8 <= count; i += 8) {
      VideoDenoiserGroup g;
      // lo and hi describe the first group; adding i moves them along the row. The first and last
      // groups of a band usually fail this test and go through the reader.
      if (kDirect && rowsInside && lo + i >= lowest && hi + i < highest) {
        gather_direct(ch, r, j0 + i, rk, jk, i, &g);
        VideoDenoiserGroupResult res;
        video_denoiser_group_neon(g, t, p->reciprocalHigh, p->reciprocalLow, &res);
        store8(ch, r, j0 + i, res.value[0], res.value[1]);
        store8(ch, r - 1, j0 + i, res.between[0], res.between[1]);
        continue;
      }
      for (int32_t q = 0; q < 8; ++q) {
        const int32_t j = j0 + i + q;
        for (int c = 0; c < 2; ++c) {
          g.centre[c][q] = rd.at(r, j, c);
          for (int k = 1; k <= 4; ++k) g.neighbour[k - 1][c][q] = rd.at(rk[k], jk[k] + i + q, c);
          g.cross[c][q] =
              uint16_t(rd.at(r, j - 2, c) + rd.at(r, j + 2, c) + rd.at(r - 2, j, c) + rd.at(r + 2, j, c));
          g.above[c][q] = rd.at(r - 2, j, c);
        }
      }
      VideoDenoiserGroupResult res;
      // Both paths use the same arithmetic, so they can differ only in how the samples are
      // fetched.
      video_denoiser_group_neon(g, t, p->reciprocalHigh, p->reciprocalLow, &res);
      for (int32_t q = 0; q < 8; ++q) {
        for (int c = 0; c < 2; ++c) {
          put(ch, r, j0 + i + q, c, res.value[c][q]);
          put(ch, r - 1, j0 + i + q, c, res.between[c][q]);
        }
      }
    }
    // The remaining columns one by one, in place.
    for (; i < count; ++i) {
      // Unlike in a group, each column is stored before the next is read, so the sample two
      // columns to the left is already filtered.
      const int32_t j = j0 + i;
      uint8_t cen[2] = {rd.at(r, j, 0), rd.at(r, j, 1)};
      int32_t s[2] = {cen[0], cen[1]};
      int32_t n = 1;
      for (int k = 1; k <= 4; ++k) {
        const int32_t a = rd.at(rk[k], jk[k] + i, 0), b = rd.at(rk[k], jk[k] + i, 1);
        const int32_t da = a > cen[0] ? a - cen[0] : cen[0] - a;
        const int32_t db = b > cen[1] ? b - cen[1] : cen[1] - b;
        // Both components have to be close for a neighbour to count, so a match in one alone
        // cannot blend two colours. The comparison is strict: with t = 4 a difference of 3 passes
        // and 4 does not, and t = 0 accepts none.
        if (da < t && db < t) {
          s[0] += a;
          s[1] += b;
          ++n;
        }
      }
      for (int c = 0; c < 2; ++c) {
        s[c] += rd.at(r, j - 2, c) + rd.at(r, j + 2, c) + rd.at(r - 2, j, c) + rd.at(r + 2, j, c);
      }
      // The cross adds four samples in any case, so n runs from 5 to 9.
      n += 4;
      for (int c = 0; c < 2; ++c) {
        const uint8_t v = mean_of(s[c], n, p->reciprocal);
        put(ch, r, j, c, v);
        // The row between is the rounded-up average of the row above it and the new value: 100 and
        // 103 give 102.
        put(ch, r - 1, j, c, uint8_t((rd.at(r - 2, j, c) + v + 1) >> 1));
      }
    }
  }
  return 0;
}

// Smoothing of the two outermost chroma rings, in place: rows left to right, columns top to bottom.
void ring_smoothing(const Chroma& ch) {
  const int32_t cw = ch.columns;
  const int32_t r1 = (ch.lumaHeight - 4) >> 1;
  const int32_t r0 = (ch.lumaHeight - 2) >> 1;
  // Too small a plane has no room for two separate rings and is left as it is.
  if (cw < 4 || r0 < 3 || r0 >= ch.rows) return;
  auto px = [&](int32_t r, int32_t j, int c) -> uint8_t& {
    return ch.base[c][size_t(r) * ch.pitch + size_t(j) * ch.step];
  };
  // Averages a border row with the next row inward, vrow, with weights that add up to 4. At both
  // ends the missing neighbour is replaced by a second share of the centre. The left neighbour is
  // already smoothed when it is read.
  auto row_run = [&](int32_t row, int32_t vrow, int32_t first, int32_t last) {
    if (last <= first) return;
    for (int c = 0; c < 2; ++c) {
      for (int32_t j = first; j <= last; ++j) {
        const int32_t v = px(vrow, j, c), cen = px(row, j, c);
        int32_t out;
        if (j == first) {
          out = (px(row, j + 1, c) + 2 * cen + v + 2) >> 2;
        } else if (j == last) {
          out = (px(row, j - 1, c) + 2 * cen + v + 2) >> 2;
        } else {
          out = (px(row, j - 1, c) + cen + px(row, j + 1, c) + v + 2) >> 2;
        }
        px(row, j, c) = uint8_t(out);
      }
    }
  };
  // Smooths a left and a right column together, each with its inward neighbour. The row above is
  // already smoothed, and the rows just outside firstRow and lastRow must exist.
  auto column_run = [&](int32_t firstRow, int32_t lastRow, int32_t leftCol, int32_t rightCol) {
    for (int c = 0; c < 2; ++c) {
      for (int32_t r = firstRow; r <= lastRow; ++r) {
        px(r, leftCol, c) = uint8_t(
            (px(r - 1, leftCol, c) + px(r, leftCol, c) + px(r, leftCol + 1, c) + px(r + 1, leftCol, c) + 2) >>
            2);
        px(r, rightCol, c) = uint8_t((px(r - 1, rightCol, c) + px(r, rightCol, c) + px(r, rightCol - 1, c) +
                                      px(r + 1, rightCol, c) + 2) >>
                                     2);
      }
    }
  };
  // Inner ring.
  const int32_t innerLast = ch.planar ? cw - 3 : cw - 1;
  // The inner ring goes first, because the outer ring takes it as its inward neighbour and should
  // blend with smoothed values.
  row_run(1, 2, 1, innerLast);
  row_run(r1, r1 - 1, 1, innerLast);
  column_run(2, r1 - 1, 1, cw - 2);
  // Outer ring.
  const int32_t outerLast = ch.planar ? cw - 2 : cw - 1;
  row_run(0, 1, 0, outerLast);
  row_run(r0, r0 - 1, 0, outerLast);
  column_run(1, r0 - 1, 0, cw - 1);
}

// Smooths the two outer rings, then filters the border between them and the body. The bottom strip
// between the corners is not among the regions; padding_bottom filters it after the body passes.
int32_t padding(VideoDenoiserKernelParam* p, bool planar) {
  if (p == nullptr || p->output == nullptr) return 0;
  const Chroma ch = chroma_of(p->output, planar);
  if (ch.base[0] == nullptr || ch.base[1] == nullptr) return 0;
  ring_smoothing(ch);
  const int32_t w = p->output->width, h = p->output->height;
  const int32_t L = p->left, T = p->top, R = p->right, B = p->bottom;
  // A corner is near two edges, so it takes dy from its strip and a dx that points to the middle
  // of the frame.
  const VideoDenoiserOffsets topLeft = with_dx_sign(*p->topStrip, true);
  const VideoDenoiserOffsets topRight = with_dx_sign(*p->topStrip, false);
  const VideoDenoiserOffsets bottomLeft = with_dx_sign(*p->bottomStrip, true);
  const VideoDenoiserOffsets bottomRight = with_dx_sign(*p->bottomStrip, false);
  struct Region {
    int32_t x0, y0, x1, y1;
    const VideoDenoiserOffsets* table;
  };
  // The regions start four luma pixels in, past the two rings: y = 4 gives r = 3, which writes
  // chroma rows 3 and 2. They are filtered in place and in this order, so later regions may read
  // results of earlier ones.
  const Region regions[7] = {
      {L, 4, R, T, p->topStrip},          {4, T, L, B, p->leftStrip},
      {R, T, w - 4, B, p->rightStrip},    {4, 4, L, T, &topLeft},
      {R, 4, w - 4, T, &topRight},        {4, B, L, h - 4, &bottomLeft},
      {R, B, w - 4, h - 4, &bottomRight},
  };
  // Works on a copy, so the caller's active table stays as it is. These regions run as one piece
  // and need no snapshots.
  VideoDenoiserKernelParam q = *p;
  q.edges = nullptr;
  for (const Region& g : regions) {
    q.active = g.table;
    kernel<true>(&q, planar, g.x0, g.y0, g.x1, g.y1);
  }
  return 0;
}

// The strip looks upward, up to ten chroma rows into the body. Here the rings are smoothed after
// the kernel, so they blend with the new values.
int32_t padding_bottom(VideoDenoiserKernelParam* p, bool planar) {
  if (p == nullptr || p->output == nullptr) return 0;
  VideoDenoiserKernelParam q = *p;
  q.edges = nullptr;
  q.active = p->bottomStrip;
  kernel<true>(&q, planar, p->left, p->bottom, p->right, p->output->height - 4);
  const Chroma ch = chroma_of(p->output, planar);
  if (ch.base[0] == nullptr || ch.base[1] == nullptr) return 0;
  ring_smoothing(ch);
  return 0;
}

// Columns [left + i s, left + (i + 1) s) of band i, the last band up to right; s a multiple of 16.
void band_columns(int32_t band, int32_t bands, const int32_t* rect, int32_t* x0, int32_t* x1) {
  // A width of 1200 in 4 bands gives 300, cut to 288; the last band takes the remaining 336.
  // Sixteen luma pixels are one group of eight chroma columns, so the bands before the last have
  // no leftover columns. If a share is below 16, s is 0 and the last band takes everything.
  int32_t s = (rect[2] - rect[0]) / bands;
  s = s > 0 ? s & ~15 : 0;
  *x0 = rect[0] + band * s;
  *x1 = band == bands - 1 ? rect[2] : rect[0] + (band + 1) * s;
}

// Takes the snapshot of the columns around every boundary between two non-empty bands.
ErrorCode take_edges(Environment* env, const Image* im, bool planar, int32_t bands, const int32_t* rect,
                     VideoDenoiserBandEdges* e) {
  e->count = 0;
  e->data = nullptr;
  const Chroma ch = chroma_of(im, planar);
  e->rows = ch.rows;
  for (int32_t b = 1; b < bands && e->count < 16; ++b) {
    int32_t a0, a1, b0, b1;
    band_columns(b - 1, bands, rect, &a0, &a1);
    band_columns(b, bands, rect, &b0, &b1);
    // The kernel returns at once for an empty band, so no boundary beside one needs a snapshot.
    if ((a1 & ~1) <= (a0 & ~1) || (b1 & ~1) <= (b0 & ~1)) continue;
    e->column[e->count++] = (b0 & ~1) / 2;
  }
  if (e->count == 0) return VNR_OK;
  constexpr int32_t m = kVideoDenoiserEdgeMargin;
  // Computed in 64 bits, because the size passed to env_alloc is an int32_t.
  const int64_t bytes = int64_t(e->count) * 2 * ch.rows * 2 * m;
  if (bytes > INT32_MAX) return VNR_ERROR_MALLOC;
  e->data = static_cast<uint8_t*>(env_alloc(env, int32_t(bytes)));
  if (e->data == nullptr) return VNR_ERROR_MALLOC;
  // This reader has no snapshots, so it copies the live plane; columns beyond the frame repeat the
  // border sample. It has to run before any band of the pass starts writing.
  Reader live{&ch, 0, ch.columns, nullptr, nullptr, 0};
  for (int32_t i = 0; i < e->count; ++i) {
    uint8_t* d = e->data + size_t(i) * 2 * ch.rows * 2 * m;
    for (int c = 0; c < 2; ++c) {
      for (int32_t r = 0; r < ch.rows; ++r) {
        for (int32_t q = 0; q < 2 * m; ++q) {
          d[(size_t(c) * ch.rows + r) * 2 * m + q] = live.at(r, e->column[i] - m + q, c);
        }
      }
    }
  }
  return VNR_OK;
}

}  // namespace

// Works out one lane at a time what the vector form does for eight. The table is the full one,
// indexed by n itself, while the vector form takes only entries 5 to 12, split into bytes.
void video_denoiser_group_scalar(const VideoDenoiserGroup& g, int32_t threshold, const int32_t* reciprocal,
                                 VideoDenoiserGroupResult* out) {
  for (int q = 0; q < 8; ++q) {
    int32_t s[2] = {g.centre[0][q], g.centre[1][q]};
    int32_t n = 1;
    for (int k = 0; k < 4; ++k) {
      const int32_t a = g.neighbour[k][0][q], b = g.neighbour[k][1][q];
      const int32_t da = a > g.centre[0][q] ? a - g.centre[0][q] : g.centre[0][q] - a;
      const int32_t db = b > g.centre[1][q] ? b - g.centre[1][q] : g.centre[1][q] - b;
      if (da < threshold && db < threshold) {
        s[0] += a;
        s[1] += b;
        ++n;
      }
    }
    n += 4;
    for (int c = 0; c < 2; ++c) {
      const uint8_t v = mean_of(s[c] + g.cross[c][q], n, reciprocal);
      out->value[c][q] = v;
      out->between[c][q] = uint8_t((g.above[c][q] + v + 1) >> 1);
    }
  }
}

void video_denoiser_group_neon(const VideoDenoiserGroup& g, int32_t threshold, const uint8_t* reciprocalHigh,
                               const uint8_t* reciprocalLow, VideoDenoiserGroupResult* out) {
  // The differences are bytes, so the threshold is brought into byte range; a negative one becomes
  // 0 and accepts no neighbour.
  const uint8x8_t t = vdup_n_u8(uint8_t(threshold < 0 ? 0 : threshold > 255 ? 255 : threshold));
  const uint8x8_t c0 = vld1_u8(g.centre[0]);
  const uint8x8_t c1 = vld1_u8(g.centre[1]);
  // At most nine samples are added, 9 x 255 = 2295, so the sums stay positive when read as signed
  // 16-bit values below.
  uint16x8_t s0 = vaddw_u8(vld1q_u16(g.cross[0]), c0);
  uint16x8_t s1 = vaddw_u8(vld1q_u16(g.cross[1]), c1);
  uint8x8_t n = vdup_n_u8(0);  // accepted neighbours, 0..4
  for (int k = 0; k < 4; ++k) {
    const uint8x8_t a = vld1_u8(g.neighbour[k][0]);
    const uint8x8_t b = vld1_u8(g.neighbour[k][1]);
    // The mask is 255 where both components are close and 0 elsewhere: it keeps or zeroes the
    // samples, and shifted right by 7 it counts 1 or 0.
    const uint8x8_t ok = vand_u8(vclt_u8(vabd_u8(a, c0), t), vclt_u8(vabd_u8(b, c1), t));
    s0 = vaddw_u8(s0, vand_u8(a, ok));
    s1 = vaddw_u8(s1, vand_u8(b, ok));
    n = vadd_u8(n, vshr_n_u8(ok, 7));
  }
  // Reciprocal of 5 + n from the high and low bytes of entries 5..12.
  const uint8x8_t hi = vtbl1_u8(vld1_u8(reciprocalHigh), n);
  // n is 0..4 here, because the centre and the cross are already part of the 5 that the table
  // starts with.
  const uint8x8_t lo = vtbl1_u8(vld1_u8(reciprocalLow), n);
  const int16x8_t rec = vreinterpretq_s16_u16(vorrq_u16(vshlq_n_u16(vmovl_u8(hi), 8), vmovl_u8(lo)));
  // The rounding doubling multiply gives (s x rec + 16384) >> 15, the same as mean_of, and the
  // narrowing supplies the clamp to 255. The largest reciprocal, 32768 / 5 = 6553, fits a signed
  // lane.
  const uint8x8_t v0 = vqmovun_s16(vqrdmulhq_s16(vreinterpretq_s16_u16(s0), rec));
  const uint8x8_t v1 = vqmovun_s16(vqrdmulhq_s16(vreinterpretq_s16_u16(s1), rec));
  vst1_u8(out->value[0], v0);
  vst1_u8(out->value[1], v1);
  vst1_u8(out->between[0], vrhadd_u8(vld1_u8(g.above[0]), v0));
  vst1_u8(out->between[1], vrhadd_u8(vld1_u8(g.above[1]), v1));
}

// Leaves the tables null, so VideoDenoiser_init has to run before the first frame. env must stay
// valid until destruct, which releases the tables into it.
ErrorCode construct_VideoDenoiser(VideoDenoiser* vd, Environment* env) {
  if (vd == nullptr) return VNR_ERROR_PARAM;
  mem_set(vd, 0, sizeof *vd);
  vd->environment = env;
  vd->level = 2;
  return VNR_OK;
}

ErrorCode VideoDenoiser_init(VideoDenoiser* vd) {
  if (vd == nullptr) return VNR_ERROR_PARAM;
  // Tables that already exist are kept, so a second call allocates nothing and only refills them.
  if (vd->reciprocal == nullptr) {
    vd->reciprocal = static_cast<int32_t*>(env_alloc(vd->environment, 256 * int32_t(sizeof(int32_t))));
  }
  if (vd->gainTable == nullptr) vd->gainTable = static_cast<uint8_t*>(env_alloc(vd->environment, 256));
  if (vd->reciprocal == nullptr || vd->gainTable == nullptr) {
    // One table may have been allocated before the other failed; destruct releases whichever is
    // there.
    destruct_VideoDenoiser(vd);
    return VNR_ERROR_MALLOC;
  }
  for (int32_t i = 0; i < 256; ++i) {
    // Q15 reciprocals, cut to whole numbers: entry 5 is 6553, entry 9 is 3640. Entry 0 is treated
    // as 1 to avoid a division by zero.
    vd->reciprocal[i] = 32768 / (i > 1 ? i : 1);
    // The identity table, the same as a gain of 1.
    vd->gainTable[i] = uint8_t(i);
  }
  return VNR_OK;
}

ErrorCode destruct_VideoDenoiser(VideoDenoiser* vd) {
  if (vd == nullptr) return VNR_ERROR_PARAM;
  ErrorCode s = VNR_OK;
  if (vd->reciprocal != nullptr) s |= env_release(vd->environment, vd->reciprocal);
  if (vd->gainTable != nullptr) s |= env_release(vd->environment, vd->gainTable);
  // Cleared pointers make a second destruct harmless and let init allocate again.
  vd->reciprocal = nullptr;
  vd->gainTable = nullptr;
  (void)s;
  return VNR_OK;
}

ErrorCode VideoDenoiser_setGainupLevelUV(VideoDenoiser* vd, double gain) {
  if (vd == nullptr) return VNR_ERROR_PARAM;
  if (vd->gainTable == nullptr) return VNR_ERROR_STATE;
  for (int32_t i = 0; i < 256; ++i) {
    // Stretches the values around 128, the neutral chroma value: with a gain of 1.5, 200 becomes
    // 236, while 40 comes to -4 and is clamped to 0. Calling init again restores the identity.
    const double v = 128.0 + double(i - 128) * gain;
    vd->gainTable[i] = v < 0.0 ? 0 : v > 255.0 ? 255 : uint8_t(int32_t(v));
  }
  return VNR_OK;
}

int32_t VideoDenoiser_getBufferSize() {
  return 6400;
}

// Runs on a worker or on the caller. The band works out its columns from its index, so every band
// shares one rect and one parameter block.
int32_t VideoDenoiser_bandTask(void* data) {
  auto* t = static_cast<VideoDenoiserBandTask*>(data);
  int32_t x0, x1;
  band_columns(t->band, t->bands, t->rect, &x0, &x1);
  return t->kernel(t->param, x0, t->rect[1], x1, t->rect[3]);
}

int32_t VideoDenoiserYcc420P_process(void* param, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return kernel<true>(static_cast<VideoDenoiserKernelParam*>(param), true, x0, y0, x1, y1);
}
int32_t VideoDenoiserYcc420Sp_process(void* param, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return kernel<true>(static_cast<VideoDenoiserKernelParam*>(param), false, x0, y0, x1, y1);
}
// The form without direct plane access, to compare with the fast one: the same rows, columns and
// arithmetic, with every sample going through the reader.
int32_t VideoDenoiserYcc420P_processReference(void* param, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return kernel<false>(static_cast<VideoDenoiserKernelParam*>(param), true, x0, y0, x1, y1);
}
int32_t VideoDenoiserYcc420Sp_processReference(void* param, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return kernel<false>(static_cast<VideoDenoiserKernelParam*>(param), false, x0, y0, x1, y1);
}
int32_t VideoDenoiserYcc420P_processPadding(void* param) {
  return padding(static_cast<VideoDenoiserKernelParam*>(param), true);
}
int32_t VideoDenoiserYcc420Sp_processPadding(void* param) {
  return padding(static_cast<VideoDenoiserKernelParam*>(param), false);
}
int32_t VideoDenoiserYcc420P_processPaddingBottom(void* param) {
  return padding_bottom(static_cast<VideoDenoiserKernelParam*>(param), true);
}
int32_t VideoDenoiserYcc420Sp_processPaddingBottom(void* param) {
  return padding_bottom(static_cast<VideoDenoiserKernelParam*>(param), false);
}

// Filters the chroma of the frame in place and leaves luma alone. Level L runs the border stage L
// times, then L body passes with a different table each, at most four, then the bottom stage L
// times. The order matters, since each stage reads what the one before it wrote.
ErrorCode VideoDenoiser_reduceNoise(VideoDenoiser* vd, Image* frame) {
  if (vd == nullptr || frame == nullptr) return VNR_ERROR_PARAM;
  bool planar;
  if (frame->format == IMAGE_FORMAT_YUV420_SEMIPLANAR || frame->format == IMAGE_FORMAT_YVU420_SEMIPLANAR) {
    planar = false;
  } else if (frame->format == IMAGE_FORMAT_YUV420_PLANAR) {
    planar = true;
  } else {
    return VNR_ERROR_UNSUPPORTED;
  }
  // A null table means VideoDenoiser_init has not succeeded yet.
  if (vd->reciprocal == nullptr) return VNR_ERROR_STATE;
  const int32_t L = vd->level;
  // The body keeps 40 luma pixels from each edge, twice the farthest table offset of 20, so its
  // neighbour reads stay inside the plane.
  const int32_t border = L >= 1 ? 40 : 0;
  const int32_t w = frame->width, h = frame->height;
  VideoDenoiserKernelParam p{};
  p.input = frame;
  p.output = frame;
  p.left = border;
  p.top = border;
  p.right = w - border;
  p.bottom = h - border;
  // Level 2 gives a threshold of 4, so a neighbour may differ by up to 3 in each component.
  p.threshold = (L >= 1 && L <= 4) ? 2 * L : 0;
  p.active = &kPass[0];
  p.leftStrip = &kLeftStrip;
  p.topStrip = &kTopStrip;
  p.rightStrip = &kRightStrip;
  p.bottomStrip = &kBottomStrip;
  p.reciprocal = vd->reciprocal;
  p.gainTable = vd->gainTable;
  for (int i = 0; i < 8; ++i) {
    // The vector kernel looks up bytes, so each reciprocal is split: 6553 is 0x1999, stored as
    // 0x19 and 0x99. A sample count of 5 to 9 uses the first five entries.
    p.reciprocalHigh[i] = uint8_t(vd->reciprocal[5 + i] >> 8);
    p.reciprocalLow[i] = uint8_t(vd->reciprocal[5 + i]);
  }
  p.edges = nullptr;
  if (L < 1) return VNR_OK;

  const VideoDenoiserKernel body = planar ? VideoDenoiserYcc420P_process : VideoDenoiserYcc420Sp_process;
  for (int32_t i = 0; i < L; ++i) padding(&p, planar);

  int32_t bands = ParallelExecutor_getNumberOfWorkers(vd->executor);
  if (bands < 1) bands = 1;
  // take_edges stops at 16 boundaries, which is enough for the 15 between 16 bands.
  if (bands > 16) bands = 16;
  const int32_t rect[4] = {p.left, p.top, p.right, p.bottom};
  const int32_t passes = L < 4 ? L : 4;
  for (int32_t pass = 0; pass < passes; ++pass) {
    // Each pass has its own parameters and its own snapshot, since the pass before has changed the
    // columns at the boundaries.
    VideoDenoiserKernelParam q = p;
    q.active = &kPass[pass];
    VideoDenoiserBandEdges edges{};
    int32_t n = bands;
    if (n > 1) {
      if (take_edges(vd->environment, frame, planar, n, rect, &edges) != VNR_OK) {
        // Without room for the snapshot the pass runs as one band, which reads nothing another band writes.
        n = 1;
      } else if (edges.count > 0) {
        q.edges = &edges;
      }
    }
    for (int32_t b = 0; b < n; ++b) {
      VideoDenoiserBandTask task{b, n, &q, rect, body};
      // A band the executor does not take runs here: a skipped band would leave its columns unfiltered.
      fork_or_run_on_caller(vd->executor, VideoDenoiser_bandTask, &task, int32_t(sizeof task));
    }
    // The tasks point at q, rect and edges on this stack frame, so all bands must be done before
    // the snapshot is released and the next pass reads the plane.
    ParallelExecutor_join(vd->executor);
    if (edges.data != nullptr) env_release(vd->environment, edges.data);
  }

  for (int32_t i = 0; i < L; ++i) padding_bottom(&p, planar);
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE
