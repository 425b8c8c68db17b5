// A scalar model of the spatial denoise filter, written from its definition over plain arrays: the
// kernels' arithmetic, tap patterns and visiting orders, the border phase and the interior split into
// tiles, row bands or one rectangle. The tests compare the library's bytes with it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace denoise_model {

// Computes the denoise filter sample by sample on int planes and writes the results back into the
// same planes. Control starts in reduce, which runs the luma and chroma borders first and then a
// list of interior stages; luma_rect and chroma_rect walk rectangles and call the per-pixel
// functions. Because later samples read earlier results, the visiting order, the run length and
// the split are part of the answer and cannot be rearranged. Config only steers this, apart from
// frame16, through which extra output leaves. Coordinates are not checked, so margins and tap
// tables must keep reads inside the image.
struct Img {
  int w = 0, h = 0;
  bool packed422 = false;    // chroma on every row (interleaved 4:2:2)
  std::vector<int> Y, U, V;  // U, V: (w / 2) x (h / 2) for 4:2:0, (w / 2) x h for 4:2:2
  int cw() const { return w / 2; }
  int ch() const { return packed422 ? h : h / 2; }
  // Chroma row that belongs to luma row y: in 4:2:0 rows 6 and 7 both give 3, in 4:2:2 row 7 gives
  // 7.
  int crow(int y) const { return packed422 ? y : y >> 1; }
  int& y(int x, int r) { return Y[size_t(r) * w + x]; }
  int& u(int c, int r) { return U[size_t(r) * cw() + c]; }
  int& v(int c, int r) { return V[size_t(r) * cw() + c]; }
};

struct Config {
  int kernel = 0;  // 0, 3, 5
  int T = 0, S = 0, Tc = 0;
  bool spike = false;
  bool chroma = false;
  int borderPasses = 0, interiorPasses = 0;
  int margin = 0;
  bool runs = true;      // 4:2:0: runs of eight read before stored
  bool runs422 = false;  // 4:2:2: runs of eight samples (four groups) while more remain
  enum Split { tiles, bands, whole } split = tiles;
  int bandCount = 4;
  const std::vector<int>* lumaMap = nullptr;    // per-pixel luma thresholds (w per row)
  const std::vector<int>* chromaMap = nullptr;  // per chroma column and luma row (w / 2 per row)
  // Written by luma_border for the K3 and K5 frame pixels alone. The vector must already hold w x
  // h entries; other entries keep their old values.
  std::vector<int>* frame16 = nullptr;          // the luma frame's results with 8 more fraction bits
};

// Reciprocal of n with 15 fraction bits, truncated: R(3) = 10922. Both 0 and 1 give 32768, so a
// zero count does not divide by zero.
inline int R(int n) {
  return 32768 / (n > 1 ? n : 1);
}

// Weight 0 to 3 that falls as the difference d grows. With T = 12 and S = 2, d = 0 gives 12 >> 2 =
// 3, d = 1 gives 11 >> 2 = 2, d = 5 gives 1 and d = 9 gives 0. Past T the shifted value is
// negative and is raised to 0.
inline int W(int T, int S, int d) {
  int v = (T - d) >> S;
  return v < 0 ? 0 : v > 3 ? 3 : v;
}

// Divides s by n through the reciprocal and rounds to nearest: n = 3, s = 300 gives (10922 * 300 +
// 16384) >> 15 = 100.
inline int norm(int n, int s) {
  int v = (R(n) * s + 16384) >> 15;
  return v > 255 ? 255 : v;
}

struct Tap {
  int dx, dy;
};

// The centre c enters with a fixed weight of 3, so n is at least 3 even when T rejects the taps.
// Tap weights are judged against r, which K5 sets to a smoothed value while the sum still uses the
// plain c. The optional outputs hand back n and s before the division, for callers that need more
// precision.
inline int weighted(Img& im, int x, int y, int c, int r, const std::vector<Tap>& taps, int T, int S,
                    int* n_out = nullptr, int* s_out = nullptr) {
  int n = 3, s = 3 * c;
  for (const Tap& t : taps) {
    const int p = im.y(x + t.dx, y + t.dy);
    const int w = W(T, S, std::abs(p - r));
    n += w;
    s += w * p;
  }
  if (n_out) *n_out = n;
  if (s_out) *s_out = s;
  return norm(n, s);
}

// Mean of the middle three of a five-pixel cross, after its lowest and highest values are dropped.
// For 10, 12, 200, 11, 13 the sum is 246, less 10 and 200 leaves 36, and 36 * 10922 rounds to 12,
// so a lone bright pixel vanishes.
inline int spike_px(Img& im, int x, int y) {
  int a[5] = {im.y(x, y - 1), im.y(x - 1, y), im.y(x, y), im.y(x + 1, y), im.y(x, y + 1)};
  int sum = 0, lo = 999, hi = -1;
  for (int v : a) {
    sum += v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return std::min(((sum - lo - hi) * 10922 + 16384) >> 15, 255);
}

// The taps reach 3 rows up, 2 rows down and 3 columns to either side, so a caller must keep at
// least that distance from the image edge.
inline int k3_px(Img& im, int x, int y, int T, int S) {
  static const std::vector<Tap> taps = {{-3, -3}, {0, -3}, {3, -3}, {-3, 0}, {3, 0}, {-3, 2}, {0, 2}, {3, 2}};
  const int c = im.y(x, y);
  return weighted(im, x, y, c, c, taps, T, S);
}

// Reaches 5 rows up, 4 rows down and 5 columns to either side.
inline int k5_px(Img& im, int x, int y, int T, int S) {
  static const std::vector<Tap> taps = {{-5, -5}, {0, -5}, {5, -5}, {-2, 0}, {3, 0}, {-3, 4}, {1, 4}, {4, 4}};
  const int c = im.y(x, y);
  // Six neighbours plus the centre counted twice make a weight of 8, so adding 4 and shifting by 3
  // is a rounded mean. It serves only to choose the tap weights.
  const int g = (2 * c + im.y(x - 2, y) + im.y(x + 2, y) + im.y(x - 1, y - 1) + im.y(x + 1, y - 1) +
                 im.y(x - 1, y + 1) + im.y(x + 1, y + 1) + 4) >>
                3;
  return weighted(im, x, y, c, g, taps, T, S);
}

// kind: 1 spike, 3 K3, 5 K5. The threshold is the map's byte at the pixel when a map is given.
inline void luma_rect(Img& im, int kind, int x0, int y0, int x1, int y1, const Config& cf) {
  auto px = [&](int x, int y) {
    // The map is indexed with image coordinates, so a pixel gets the same threshold whichever tile
    // or band it falls in.
    const int T = cf.lumaMap ? (*cf.lumaMap)[size_t(y) * im.w + x] : cf.T;
    return kind == 1 ? spike_px(im, x, y) : kind == 3 ? k3_px(im, x, y, T, cf.S) : k5_px(im, x, y, T, cf.S);
  };
  const bool runs = im.packed422 ? cf.runs422 : cf.runs;
  for (int y = y0; y < y1; ++y) {
    int x = x0;
    if (runs) {
      // In 4:2:2 a run starts only while more than eight samples remain, which leaves one to eight
      // for the loop below: 16 samples make one run and eight single steps. In 4:2:0 the same 16
      // samples make two runs.
      for (; im.packed422 ? x1 - x > 8 : x1 - x >= 8; x += 8) {
        int r[8];
        // Finish reading before the first store. Samples of one run must not see each other's
        // results; merging the two loops would change the output.
        for (int l = 0; l < 8; ++l) r[l] = px(x + l, y);
        for (int l = 0; l < 8; ++l) im.y(x + l, y) = r[l];
      }
    }
    // Here the left neighbours already hold their results when the next sample is computed.
    for (; x < x1; ++x) im.y(x, y) = px(x, y);
  }
}

// Tap offsets for the weighted sum and, for K5, the six offsets of the guide value. K3 leaves
// guide empty because it compares against the centre itself.
struct Zone {
  std::vector<Tap> taps, guide;
};

// The five-pixel frame of K3 and K5: zones TL, TM, TR, ML, MR, BL, BM, BR.
inline const std::vector<Zone>& frame_zones(int kind) {
  // luma_border picks zones by position, so the order of the entries matters. Offsets point away
  // from the nearby edge: left zones have no negative dx, right zones no positive dx, top zones no
  // negative dy and bottom zones no positive dy.
  static const std::vector<Zone> k3 = {
      {{{1, 0}, {3, 0}, {0, 2}, {1, 2}, {2, 2}}, {}},
      {{{-3, 0}, {3, 0}, {-3, 2}, {0, 2}, {3, 2}}, {}},
      {{{-3, 0}, {-1, 0}, {-2, 2}, {-1, 2}, {0, 2}}, {}},
      {{{0, -3}, {1, -3}, {3, -3}, {1, 0}, {2, 0}, {0, 2}, {2, 2}, {4, 2}}, {}},
      {{{-3, -3}, {-1, -3}, {0, -3}, {-2, 0}, {-1, 0}, {-4, 2}, {-2, 2}, {0, 2}}, {}},
      {{{1, -3}, {2, -3}, {3, -3}, {1, 0}, {2, 0}}, {}},
      {{{-3, -3}, {0, -3}, {3, -3}, {-3, 0}, {3, 0}}, {}},
      {{{-3, -3}, {-1, -3}, {0, -3}, {-2, 0}, {-1, 0}}, {}},
  };
  static const std::vector<Zone> k5 = {
      {{{1, 0}, {3, 0}, {1, 4}, {2, 4}, {4, 4}}, {{1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {0, 2}}},
      {{{-2, 0}, {3, 0}, {-3, 4}, {1, 4}, {4, 4}}, {{-2, 0}, {-1, 0}, {1, 0}, {2, 0}, {-1, 1}, {1, 1}}},
      {{{-2, 0}, {-1, 0}, {-4, 4}, {-3, 4}, {-1, 4}}, {{-2, 0}, {-1, 0}, {-2, 1}, {-1, 1}, {0, 1}, {0, 2}}},
      {{{0, -5}, {1, -5}, {3, -5}, {1, 0}, {3, 0}, {0, 4}, {2, 4}, {4, 4}},
       {{0, -1}, {1, -1}, {1, 0}, {2, 0}, {0, 1}, {1, 1}}},
      {{{-3, -5}, {-1, -5}, {0, -5}, {-3, 0}, {-1, 0}, {-4, 4}, {-2, 4}, {0, 4}},
       {{-1, -1}, {0, -1}, {-2, 0}, {-1, 0}, {-1, 1}, {0, 1}}},
      {{{1, -5}, {2, -5}, {4, -5}, {1, 0}, {3, 0}}, {{0, -2}, {0, -1}, {1, -1}, {1, 0}, {2, 0}, {3, 0}}},
      {{{-3, -5}, {1, -5}, {4, -5}, {-2, 0}, {3, 0}}, {{-1, -1}, {1, -1}, {-2, 0}, {-1, 0}, {1, 0}, {2, 0}}},
      {{{-4, -5}, {-3, -5}, {-1, -5}, {-2, 0}, {-1, 0}},
       {{-2, -1}, {-1, -1}, {0, -2}, {0, -1}, {-2, 0}, {-1, 0}}},
  };
  return kind == 3 ? k3 : k5;
}

inline void luma_border(Img& im, int kind, const Config& cf, int x0, int y0, int x1, int y1) {
  const int w = im.w, h = im.h;
  if (kind == 1) {
    Config c = cf;
    // The four spike rectangles start one pixel in, since the cross needs a neighbour on each
    // side. The outermost pixels therefore keep their values.
    luma_rect(im, 1, 1, 1, w - 1, y0, c);
    luma_rect(im, 1, 1, y1, w - 1, h - 1, c);
    luma_rect(im, 1, 1, y0, x0, y1, c);
    luma_rect(im, 1, x1, y0, w - 1, y1, c);
    return;
  }
  const auto& z = frame_zones(kind);
  // 4:2:0: a frame of 5 on every side. 4:2:2: K3 3 rows at the top, 2 at the bottom, 4 columns at the
  // sides; K5 5, 4 and 6; the side zones stop at the inner rectangle.
  const int top = im.packed422 ? (kind == 3 ? 3 : 5) : 5;
  const int bot = im.packed422 ? (kind == 3 ? 2 : 4) : 5;
  const int side = im.packed422 ? (kind == 3 ? 4 : 6) : 5;
  // Filters one frame pixel in place with its zone's taps. It uses the call's T even when a luma
  // map is given.
  auto one = [&](int x, int y, const Zone& zn) {
    const int c = im.y(x, y);
    int r = c;
    if (kind == 5) {
      // Starts at twice the centre plus the rounding 4; the zone's six offsets bring the weight to
      // 8 before the shift.
      int g = 2 * c + 4;
      for (const Tap& t : zn.guide) g += im.y(x + t.dx, y + t.dy);
      r = g >> 3;
    }
    int n = 0, s = 0;
    im.y(x, y) = weighted(im, x, y, c, r, zn.taps, cf.T, cf.S, &n, &s);
    // Shifting by 7 instead of 15 keeps eight more fraction bits: n = 3, s = 300 gives 25598,
    // which is just under 100 * 256.
    if (cf.frame16) (*cf.frame16)[size_t(y) * im.w + x] = std::min((R(n) * s + 64) >> 7, 65535);
  };
  for (int y = 0; y < h; ++y) {
    // On an image so short that both bands cover a row, the top zones win.
    const bool isTop = y < top, isBottom = !isTop && y >= h - bot;
    // Side columns inside the inner rectangle are left to the interior stages. This matters for
    // 4:2:2 K5 with margin 5: side is 6, so column 5 lies in both.
    const bool inner = y >= y0 && y < y1;
    for (int x = 0; x < w; ++x) {
      const int col = x < side ? 0 : x >= w - side ? 2 : 1;
      if (isTop) {
        one(x, y, z[col]);
      } else if (isBottom) {
        one(x, y, z[5 + col]);
      } else if (col != 1 && !(inner && x >= x0 && x < x1)) {
        one(x, y, z[col == 0 ? 3 : 4]);
      }
    }
  }
  // The bands between the frame and the inner rectangle use the interior form (and its thresholds).
  luma_rect(im, kind, side, top, w - side, y0, cf);
  luma_rect(im, kind, side, y1, w - side, h - bot, cf);
  // Empty when side reaches x0, as with margin 5; the loops then do nothing.
  luma_rect(im, kind, side, y0, x0, y1, cf);
  luma_rect(im, kind, x1, y0, w - side, y1, cf);
}

// Offsets are in luma samples and are multiples of 4, so halving them for chroma is exact. Entry 0
// is the centre and is skipped by chroma_px. Tables 1 to 4 avoid the left, top, right and bottom
// edge in that order; the others reach up to 20 samples both ways.
inline const int kTables[8][8][2] = {
    {{0, 0}, {-20, -16}, {20, 20}, {-20, 8}, {4, -16}, {12, 4}, {20, -16}, {0, 20}},
    {{0, 0}, {20, -16}, {20, 20}, {20, 8}, {4, -16}, {12, 4}, {20, -16}, {0, 20}},
    {{0, 0}, {-20, 16}, {20, 20}, {-20, 8}, {4, 16}, {12, 4}, {20, 16}, {0, 20}},
    {{0, 0}, {-20, -16}, {-20, 20}, {-20, 8}, {-4, -16}, {-12, 4}, {-20, -16}, {0, 20}},
    {{0, 0}, {-20, -16}, {20, -20}, {-20, -8}, {4, -16}, {12, -4}, {20, -16}, {0, -20}},
    {{0, 0}, {-20, -20}, {20, 16}, {20, -8}, {-4, 16}, {-12, -4}, {-20, 16}, {0, -20}},
    {{0, 0}, {20, 4}, {12, 20}, {12, 12}, {-8, -8}, {-12, 8}, {-16, -20}, {-16, 20}},
    {{0, 0}, {-20, -4}, {-12, -20}, {-12, -12}, {8, 8}, {12, -8}, {16, 20}, {16, -20}},
};

typedef int Table[8][2];

// A tap counts only if U, V and Y all differ from the centre by less than T, so T = 0 rejects all
// seven.
inline void chroma_px(Img& im, int cx, int cy, const Table& tb, int T, int* ou, int* ov) {
  const int x = 2 * cx, y = im.packed422 ? cy : 2 * cy;
  const int uc = im.u(cx, cy), vc = im.v(cx, cy), yc = im.y(x, y);
  int n = 0, su = uc, sv = vc;
  for (int k = 1; k < 8; ++k) {
    const int uk = im.u((x + tb[k][0]) >> 1, im.crow(y + tb[k][1]));
    const int vk = im.v((x + tb[k][0]) >> 1, im.crow(y + tb[k][1]));
    const int yk = im.y(x + tb[k][0], y + tb[k][1]);
    if (std::abs(uk - uc) < T && std::abs(vk - vc) < T && std::abs(yk - yc) < T) {
      ++n;
      su += uk;
      sv += vk;
    }
  }
  // The four direct neighbours are added without a test. With the centre they make the 5 in R(n +
  // 5), so the divisor runs from 5 to 12.
  su += im.u(cx - 1, cy) + im.u(cx + 1, cy) + im.u(cx, cy - 1) + im.u(cx, cy + 1);
  sv += im.v(cx - 1, cy) + im.v(cx + 1, cy) + im.v(cx, cy - 1) + im.v(cx, cy + 1);
  *ou = (R(n + 5) * su + 16384) >> 15;
  *ov = (R(n + 5) * sv + 16384) >> 15;
}

inline void chroma_rect(Img& im, int x0, int y0, int x1, int y1, const Table& tb, const Config& cf) {
  // Odd luma columns round down to the start of their pair: 23 acts as 22.
  const int a0 = x0 & ~1, a1 = x1 & ~1;
  const int cy0 = im.packed422 ? y0 : (y0 & ~1) / 2, cy1 = im.packed422 ? y1 : (y1 & ~1) / 2;
  const int n = (a1 - a0) / 2;
  // Counted in chroma samples: four of them span eight luma samples.
  const int run = im.packed422 ? (cf.runs422 ? 4 : 0) : (cf.runs ? 8 : 0);
  for (int cy = cy0; cy < cy1; ++cy) {
    const int ly = im.packed422 ? cy : 2 * cy;
    // The map has one entry per chroma column but a row for each luma row, hence ly and not cy.
    auto T = [&](int cx) { return cf.chromaMap ? (*cf.chromaMap)[size_t(ly) * im.cw() + cx] : cf.Tc; };
    int i = 0;
    if (run > 0) {
      for (; im.packed422 ? n - i > run : n - i >= run; i += run) {
        int u[8], v[8];
        // As in luma_rect, the whole run is read before its first store, so only its first sample
        // sees a new left neighbour.
        for (int l = 0; l < run; ++l) chroma_px(im, a0 / 2 + i + l, cy, tb, T(a0 / 2 + i + l), &u[l], &v[l]);
        for (int l = 0; l < run; ++l) {
          im.u(a0 / 2 + i + l, cy) = u[l];
          im.v(a0 / 2 + i + l, cy) = v[l];
        }
      }
    }
    for (; i < n; ++i) {
      int u, v;
      chroma_px(im, a0 / 2 + i, cy, tb, T(a0 / 2 + i), &u, &v);
      im.u(a0 / 2 + i, cy) = u;
      im.v(a0 / 2 + i, cy) = v;
    }
  }
}

// Smooths the outermost samples of a chroma plane in place. Left corners go first, then the top
// and bottom rows from left to right, then the right corners, then the sides, so later steps read
// earlier results. Corners count the centre twice to keep the weight at 4. The plane must be at
// least 2 x 2.
inline void ring(std::vector<int>& P, int n, int m) {
  auto c = [&](int x, int y) -> int& { return P[size_t(y) * n + x]; };
  c(0, 0) = (2 * c(0, 0) + c(1, 0) + c(0, 1) + 2) >> 2;
  c(0, m - 1) = (2 * c(0, m - 1) + c(1, m - 1) + c(0, m - 2) + 2) >> 2;
  for (int x = 1; x <= n - 2; ++x) {
    c(x, 0) = (c(x - 1, 0) + c(x, 0) + c(x + 1, 0) + c(x, 1) + 2) >> 2;
    c(x, m - 1) = (c(x - 1, m - 1) + c(x, m - 1) + c(x + 1, m - 1) + c(x, m - 2) + 2) >> 2;
  }
  c(n - 1, 0) = (2 * c(n - 1, 0) + c(n - 2, 0) + c(n - 1, 1) + 2) >> 2;
  c(n - 1, m - 1) = (2 * c(n - 1, m - 1) + c(n - 2, m - 1) + c(n - 1, m - 2) + 2) >> 2;
  for (int y = 1; y <= m - 2; ++y) {
    c(0, y) = (c(0, y - 1) + c(0, y) + c(1, y) + c(0, y + 1) + 2) >> 2;
    c(n - 1, y) = (c(n - 1, y - 1) + c(n - 1, y) + c(n - 2, y) + c(n - 1, y + 1) + 2) >> 2;
  }
}

// Eight rectangles surround the inner one, and ring then handles the edge samples. The fixed 20
// equals the tables' reach, so the rectangles meet without overlap when the margin is 20.
inline void chroma_border(Img& im, const Config& cf, int x0, int y0, int x1, int y1) {
  const int w = im.w, h = im.h;
  Table tl, tr, bl, br;
  for (int k = 0; k < 8; ++k) {
    // The corners reuse the top and bottom tables with dx forced to one sign, so that taps point
    // away from both nearby edges.
    tl[k][0] = std::abs(kTables[2][k][0]);
    tr[k][0] = -std::abs(kTables[2][k][0]);
    bl[k][0] = std::abs(kTables[4][k][0]);
    br[k][0] = -std::abs(kTables[4][k][0]);
    tl[k][1] = tr[k][1] = kTables[2][k][1];
    bl[k][1] = br[k][1] = kTables[4][k][1];
  }
  chroma_rect(im, 20, 2, w - 20, y0, kTables[2], cf);
  chroma_rect(im, 20, y1, w - 20, h - 2, kTables[4], cf);
  chroma_rect(im, 2, y0, x0, y1, kTables[1], cf);
  chroma_rect(im, x1, y0, w - 2, y1, kTables[3], cf);
  chroma_rect(im, 2, 2, 20, y0, tl, cf);
  chroma_rect(im, w - 20, 2, w - 2, y0, tr, cf);
  chroma_rect(im, 2, y1, 20, h - 2, bl, cf);
  chroma_rect(im, w - 20, y1, w - 2, h - 2, br, cf);
  ring(im.U, im.cw(), im.ch());
  ring(im.V, im.cw(), im.ch());  // 4:2:2: every image row is a chroma row
}

// The whole call: border passes, then each interior stage over tiles in raster order, row bands that see
// their neighbours as the stage began, or the inner rectangle at once.
inline void reduce(Img& im, const Config& cf) {
  const int m = cf.margin;
  const int x0 = m, y0 = m, x1 = im.w - m, y1 = im.h - m;
  // Borders run before the interior, so frame taps that reach inward read interior samples still
  // unfiltered. The chroma border follows both luma borders and compares against their results.
  if (cf.spike) luma_border(im, 1, cf, x0, y0, x1, y1);
  if (cf.kernel) luma_border(im, cf.kernel, cf, x0, y0, x1, y1);
  if (cf.chroma) {
    for (int i = 0; i < cf.borderPasses; ++i) chroma_border(im, cf, x0, y0, x1, y1);
  }
  struct Stage {
    int kind;  // 1, 3, 5 luma; 100 + table chroma
  };
  std::vector<Stage> st;
  if (cf.spike) st.push_back({1});
  if (cf.kernel) st.push_back({cf.kernel});
  // Offset table of each interior chroma pass, which limits interiorPasses to 4.
  static const int pass[4] = {0, 5, 6, 7};
  if (cf.chroma) {
    for (int i = 0; i < cf.interiorPasses; ++i) st.push_back({100 + pass[i]});
  }
  auto apply = [&](Img& target, const Stage& s, int a0, int b0, int a1, int b1) {
    if (s.kind < 100) {
      luma_rect(target, s.kind, a0, b0, a1, b1, cf);
    } else {
      chroma_rect(target, a0, b0, a1, b1, kTables[s.kind - 100], cf);
    }
  };
  for (const Stage& s : st) {
    if (cf.split == Config::whole) {
      apply(im, s, x0, y0, x1, y1);
    } else if (cf.split == Config::tiles) {
      const int W_ = x1 - x0, H_ = y1 - y0;
      // Tile side: an eighth of the longer side, rounded up to a multiple of 32. A 96 x 64
      // rectangle gives (12 + 31) & ~31 = 32. It is at least 32 once the longer side reaches 8,
      // which the loops need to advance.
      const int t = ((std::max(W_, H_) / 8) + 31) & ~31;
      for (int ty = y0; ty < y1; ty += t) {
        for (int tx = x0; tx < x1; tx += t) apply(im, s, tx, ty, std::min(tx + t, x1), std::min(ty + t, y1));
      }
    } else {
      const Img start = im;
      // Band heights are rounded down to even, so with an even y0 no two bands share a 4:2:0
      // chroma row. The last band takes the rest: 50 rows in four bands give 12, 12, 12 and 14.
      const int q = ((y1 - y0) / cf.bandCount) & ~1;
      for (int k = 0; k < cf.bandCount; ++k) {
        const int b0 = y0 + k * q, b1 = k == cf.bandCount - 1 ? y1 : y0 + (k + 1) * q;
        // A fresh copy per band makes taps across a band edge read the stage's starting values and
        // not a neighbour's results.
        Img copy = start;
        apply(copy, s, x0, b0, x1, b1);
        for (int y = b0; y < b1; ++y) {
          for (int x = 0; x < im.w; ++x) im.y(x, y) = copy.y(x, y);
          // In 4:2:0 a chroma row is copied once, with its even luma row.
          if (im.packed422 || y % 2 == 0) {
            for (int c = 0; c < im.cw(); ++c) {
              im.u(c, im.crow(y)) = copy.u(c, im.crow(y));
              im.v(c, im.crow(y)) = copy.v(c, im.crow(y));
            }
          }
        }
      }
    }
  }
}

}  // namespace denoise_model
