// Cross-bilateral filters: level tables, the weighting/accumulation stages of the full-resolution form,
// the splat and slice stages of the grid form, and the reduced-copy forms.
#include "imageproc/imageproc_bilateral.h"

#if VNR_HAS_IMAGEPROC_FILTERS

#include "imageproc/imageproc_arith.h"
#include "imageproc/imageproc_box.h"
#include "imageproc/imageproc_cvt.h"
#include "imageproc/imageproc_resize.h"
#include "runtime/rawdouble.h"

#include <initializer_list>

namespace vnr::VNR_INSTANCE {

namespace {

// Smooths a plane while keeping the edges of a guide plane, one intensity level at a time. For
// each level, the range-weighted source and the weights themselves go through equal box sums, and
// a tent around the level adds both to the running images N and D. These must be cleared before
// the first level, and finish() divides them to get the result. The grid form weights and smooths
// on 4x4 cells and interpolates back to pixels; the reduced forms run the full-resolution filter
// on shrunken copies.
constexpr ImageProcProfile kP = kImageProcProfile;

// Floor of the square root, in integers only. For n = 10 the first bit that fits is 4, leaving n =
// 6 and r = 4; bit 1 then needs 4 + 1, fits, and gives r = 2 + 1 = 3.
int64_t isqrt64(int64_t n) {
  int64_t r = 0;
  for (int64_t bit = int64_t(1) << 62; bit > 0; bit >>= 2) {
    if (n >= r + bit) {
      n -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
  }
  return r;
}

double range_constant(double sigma) {
  const float s = float(sigma);
  return double(1.0f / (s * (s + s)));
}

// A FLOAT (or UINT8) working image on the object's environment, released on every path.
struct Work {
  explicit Work(ImageProc* proc) { construct_Image(&im, proc->heap); }
  ~Work() { Image_init(&im, 0, 0, nullptr, IMAGE_FORMAT_NONE); }
  ErrorCode init(int32_t w, int32_t h, int32_t f) { return Image_init(&im, w, h, nullptr, f); }
  float* row(int32_t y) {
    return reinterpret_cast<float*>(image_plane(&im, 0) + int64_t(y) * plane_pitch(&im, 0));
  }
  Image im;
};

// An 8-bit view of the first w x h samples of plane 0 of an image.
Image luma_view(const Image* im, int32_t w, int32_t h) {
  Image v;
  construct_Image(&v, nullptr);
  v.width = w;
  v.height = h;
  v.format = IMAGE_FORMAT_UINT8;
  v.external = 1;
  v.dat0 = im->dat0;
#if VNR_IMAGE_HAS_PITCHES
  v.pitch0 = plane_pitch(im, 0);
#endif
  return v;
}

// A guide larger than the source passes, since only its first w x h samples are read. Zero sizes
// pass too: the full and reduced forms then return VNR_OK, while the grid form refuses them.
ErrorCode check(ImageProc* proc, Image* dst, Image* src, Image* guide, int32_t spatial) {
  if (proc == nullptr || dst == nullptr || src == nullptr || guide == nullptr || spatial < 0)
    return VNR_ERROR_PARAM;
  const int32_t w = src->width, h = src->height;
  if (w < 0 || h < 0 || dst->width != w || dst->height != h || guide->width < w || guide->height < h)
    return VNR_ERROR_PARAM;
  if (!plane_holds(src, 0, w, h) || !plane_holds(dst, 0, w, h) || !plane_holds(guide, 0, w, h))
    return VNR_ERROR_PARAM;
  return VNR_OK;
}

struct Planes {
  PlaneRef src, guide;
};

// ---- Full-resolution form.

struct LevelTask {
  const Planes* in;
  Work* p;
  Work* q;
  Work* n;
  Work* d;
  const float* table;  // range table (weighting) or tent table (accumulation)
  int32_t w;
  int32_t top;
  int32_t bottom;
};

int32_t weighting(void* data) {
  const LevelTask& t = *static_cast<const LevelTask*>(data);
  for (int32_t y = t.top; y < t.bottom; ++y) {
    const uint8_t* s = t.in->src.row(y);
    const uint8_t* g = t.in->guide.row(y);
    float* p = t.p->row(y);
    float* q = t.q->row(y);
    for (int32_t x = 0; x < t.w; ++x) {
      const float r = t.table[g[x]];
      p[x] = float(s[x]) * r;
      q[x] = r;
    }
  }
  return VNR_OK;
}

// Runs after this level's box sums. Those are not divided by the box area; the factor is the same
// in n and d and cancels in finish().
int32_t accumulation(void* data) {
  const LevelTask& t = *static_cast<const LevelTask*>(data);
  for (int32_t y = t.top; y < t.bottom; ++y) {
    const uint8_t* g = t.in->guide.row(y);
    const float* p = t.p->row(y);
    const float* q = t.q->row(y);
    float* n = t.n->row(y);
    float* d = t.d->row(y);
    for (int32_t x = 0; x < t.w; ++x) {
      const float tw = t.table[g[x]];
      n[x] = n[x] + p[x] * tw;
      d[x] = d[x] + q[x] * tw;
    }
  }
  return VNR_OK;
}

ErrorCode strips(ImageProc* proc, LevelTask& t, ParallelExecutorTaskFunction fn, int32_t h) {
  return run_row_strips(proc, fn, &t, int32_t(sizeof t), &t.top, &t.bottom, h, fixed_strip_rows(h));
}

// ---- Grid form.

struct GridTask {
  const Planes* in;
  // Used by slice() only; splat() works on gp and gq, so fast_bilateral_splat() can pass null
  // here.
  Work* p;  // grids, or N and D for the slice
  Work* q;
  Work* gp;
  Work* gq;
  const uint8_t* table;
  int32_t level;
  int32_t w;
  int32_t h;
  int32_t gw;
  int32_t gh;
  int32_t top;
  int32_t bottom;
};

// Each cell is assigned, not added to, so the grids need no clearing between levels.
int32_t splat(void* data) {
  const GridTask& t = *static_cast<const GridTask*>(data);
  // Cells below full_end take all 16 pixels, the others one column weighted by 4. Rounded weights
  // can stop a group earlier: gw = 10 gives 8 and 8, but gw = 8 gives 8 and 4.
  const int32_t full_end = t.gw / 4 * 4;
  const int32_t rounded_end = kP.bilateral_rounded_splat ? (t.gw - 1) / 4 * 4 : 0;
  for (int32_t gy = t.top; gy < t.bottom; ++gy) {
    float* p = t.gp->row(gy);
    float* q = t.gq->row(gy);
    for (int32_t gx = 0; gx < t.gw; ++gx) {
      const bool rounded = gx < rounded_end;
      // Both accumulators are exact, so only the weights differ between the two kinds of cell: the
      // largest total, 16 x 64 x 255 = 261120, is far below 2^24, up to which a float holds every
      // integer.
      float sp = 0.0f, sq = 0.0f;
      int64_t ip = 0, iq = 0;
      for (int32_t j = 0; j < 4; ++j) {
        const int32_t y = 4 * gy + j < t.h - 1 ? 4 * gy + j : t.h - 1;
        const uint8_t* s = t.in->src.row(y);
        const uint8_t* g = t.in->guide.row(y);
        if (gx < full_end) {
          for (int32_t i = 0; i < 4; ++i) {
            const int32_t x = 4 * gx + i < t.w - 1 ? 4 * gx + i : t.w - 1;
            const int32_t d = g[x] > t.level ? g[x] - t.level : t.level - g[x];
            const int32_t wt = fast_bilateral_weight(t.table, d, rounded);
            if (rounded) {
              ip += int64_t(wt) * s[x];
              iq += wt;
            } else {
              sp = sp + float(wt * s[x]);
              sq = sq + float(wt);
            }
          }
        } else {
          // With gw = 10 and w = 38, cells 8 and 9 both read column 32 in the shared form, and
          // columns 32 and 36 otherwise.
          int32_t x = kP.bilateral_right_cells_share_column ? 4 * full_end : 4 * gx;
          if (x > t.w - 1) x = t.w - 1;
          const int32_t d = g[x] > t.level ? g[x] - t.level : t.level - g[x];
          const int32_t wt = 4 * fast_bilateral_weight(t.table, d, false);
          sp = sp + float(wt * s[x]);
          sq = sq + float(wt);
        }
      }
      p[gx] = rounded ? float(ip) : sp;
      q[gx] = rounded ? float(iq) : sq;
    }
  }
  return VNR_OK;
}

// Reads the smoothed grids back at pixel resolution and adds them, tent-weighted, to N and D.
// Blocks of four rows are counted from the strip's top, so the first row of a strip decides how
// pixels line up with cell rows. A block of fewer than four rows copies cell row q0 instead of
// interpolating.
int32_t slice(void* data) {
  const GridTask& t = *static_cast<const GridTask*>(data);
  const int32_t w = t.w;
  const int32_t m8 = (w - 2) & ~7, m4 = (w - 2) & ~3;
  for (int32_t y0 = t.top; y0 < t.bottom; y0 += 4) {
    const int32_t rows = t.bottom - y0 < 4 ? t.bottom - y0 : 4;
    const int32_t q0 = y0 >> 2 < t.gh - 1 ? y0 >> 2 : t.gh - 1;
    const int32_t q1 = q0 + 1 < t.gh - 1 ? q0 + 1 : t.gh - 1;
    const float* p0 = t.gp->row(q0);
    const float* p1 = t.gp->row(q1);
    const float* r0 = t.gq->row(q0);
    const float* r1 = t.gq->row(q1);
    const bool four = rows == 4;
    // Columns from 2 on are served in whole groups of 8 (4 in a short block), and the columns left
    // over take the cell at tail. With w = 15 a full block interpolates columns 2 to 9 and gives
    // 10 to 14 cell 2; a short one reaches column 13 and gives 14 cell 3. The largest j + 1 equals
    // tail, which keeps the reads inside the grid.
    const int32_t interp_end = four ? (m8 > 2 ? m8 + 2 : 2) : (m4 > 2 ? m4 + 2 : 2);
    const int32_t tail = four ? (m8 > 2 ? m8 / 4 : 0) : (m4 > 2 ? m4 / 4 : 0);
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t y = y0 + r;
      const uint8_t* g = t.in->guide.row(y);
      float* n = t.p->row(y);
      float* d = t.q->row(y);
      // Cell centres lie at 1.5, 5.5 and so on, so the four pixels between two centres sit at 1/8,
      // 3/8, 5/8 and 7/8. Row 2 is half a pixel past 1.5, hence 1/8.
      const float fy = float(2 * r + 1) / 8.0f;
      for (int32_t x = 0; x < w; ++x) {
        float vp, vq;
        if (x < 2) {
          vp = p0[0];
          vq = r0[0];
        } else if (x < interp_end) {
          const int32_t j = (x - 2) >> 2;
          if (!four) {
            vp = p0[j];
            vq = r0[j];
          } else {
            const float fx = float(2 * ((x - 2) & 3) + 1) / 8.0f;
            // Both branches are the same bilinear blend; the order of the two directions only
            // changes the float rounding.
            if (kP.bilateral_slice_rows_first) {
              const float cp0 = p0[j] * (1.0f - fy) + p1[j] * fy,
                          cp1 = p0[j + 1] * (1.0f - fy) + p1[j + 1] * fy;
              const float cq0 = r0[j] * (1.0f - fy) + r1[j] * fy,
                          cq1 = r0[j + 1] * (1.0f - fy) + r1[j + 1] * fy;
              vp = cp0 * (1.0f - fx) + cp1 * fx;
              vq = cq0 * (1.0f - fx) + cq1 * fx;
            } else {
              const float lp = fx * p1[j + 1] + (1.0f - fx) * p1[j],
                          up = fx * p0[j + 1] + (1.0f - fx) * p0[j];
              const float lq = fx * r1[j + 1] + (1.0f - fx) * r1[j],
                          uq = fx * r0[j + 1] + (1.0f - fx) * r0[j];
              vp = lp * fy + up * (1.0f - fy);
              vq = lq * fy + uq * (1.0f - fy);
            }
          }
        } else {
          vp = p0[tail];
          vq = r0[tail];
        }
        const float tw = fast_bilateral_tent(g[x], t.level);
        n[x] = n[x] + vp * tw;
        d[x] = d[x] + vq * tw;
      }
    }
  }
  return VNR_OK;
}

// The fixed range 0 to 255 matters: with hi <= lo the conversion would stretch the image over its
// own minimum and maximum.
ErrorCode finish(ImageProc* proc, Image* dst, Work& n, Work& d) {
  ErrorCode st = ImageProc_div(proc, &n.im, &n.im, &d.im);
  if (st != VNR_OK) return st;
  return ImageProc_ImageFloat_toUint8(proc, dst, &n.im, 0, 255);
}

// Filters at 1/f of the size, 1920 x 1080 becoming 640 x 360 for f = 3, and enlarges the result
// into dst. A side shorter than f would vanish and gives VNR_ERROR_PARAM. The spatial fraction
// needs no rescaling, as the box side is derived from the reduced size.
ErrorCode reduced(ImageProc* proc, Image* dst, Image* src, Image* guide, int32_t spatial, double sigma,
                  int32_t f) {
  ErrorCode st = check(proc, dst, src, guide, spatial);
  if (st != VNR_OK) return st;
  const int32_t w = src->width, h = src->height;
  if (w == 0 || h == 0) return VNR_OK;
  const int32_t ws = w / f, hs = h / f;
  if (ws < 1 || hs < 1) return VNR_ERROR_PARAM;
  Work s(proc), g(proc);
  if ((st = s.init(ws, hs, IMAGE_FORMAT_UINT8)) != VNR_OK ||
      (st = g.init(ws, hs, IMAGE_FORMAT_UINT8)) != VNR_OK)
    return st;
  Image sv = luma_view(src, w, h), gv = luma_view(guide, w, h), dv = luma_view(dst, w, h);
  st |= ImageProc_resizeImage(proc, &s.im, &sv);
  st |= ImageProc_resizeImage(proc, &g.im, &gv);
  st |= ImageProc_CrossBilateral(proc, &s.im, &s.im, &g.im, spatial, sigma);
  // Tested before the last resize, which is the one step that writes dst.
  if (st != VNR_OK) return st;
  return ImageProc_resizeImage(proc, &dv, &s.im);
}

}  // namespace

void fast_bilateral_splat(const Image* src, const Image* guide, Image* gp, Image* gq, const uint8_t* table,
                          int32_t level) {
  const int32_t w = src->width, h = src->height;
  const Planes in{plane_ref(src, 0, w, h), plane_ref(guide, 0, w, h)};
  ImageProc none{nullptr, nullptr};
  Work p(&none), q(&none);
  p.im = *gp;
  q.im = *gq;
  // ~Work calls Image_init on these copies while their pixels belong to the caller, hence the
  // external mark.
  p.im.external = q.im.external = 1;
  GridTask t{&in, nullptr, nullptr, &p, &q, table, level, w, h, gp->width, gp->height, 0, gp->height};
  splat(&t);
}

// The | 1 makes the side odd, so the box has a centre. For 1000 x 1000 and spatial 1638: 1638000
// >> 15 = 49, plus 1 is 50, and | 1 gives 51. Spatial 0 gives a box of one sample.
int64_t bilateral_box_size(int32_t spatial, int32_t w, int32_t h) {
  return (((int64_t(spatial) * isqrt64(int64_t(w) * h)) >> 15) + 1) | 1;
}

// Takes the fraction of the cell grid's diagonal. 1600 x 1200 has a grid of 400 x 300 with
// diagonal 500, so spatial 1638 gives 819000 >> 15 = 24 and a side of 25 cells.
int64_t fast_bilateral_box_size(int32_t spatial, int32_t w, int32_t h) {
  const int64_t gw = (int64_t(w) + 3) >> 2, gh = (int64_t(h) + 3) >> 2;
  return (((int64_t(spatial) * isqrt64(gw * gw + gh * gh)) >> 15) + 1) | 1;
}

// Samples the range curve at multiples of 8. Entry 32 + i is the end of the segment that entry i
// starts, so fast_bilateral_weight() finds both ends even at i = 31.
void fast_bilateral_table(uint8_t* table, double sigma) {
  const double c = range_constant(sigma);
  auto e = [&](int32_t v) {
    const double x = 255.0 * RawDouble_exp(-double(v * v) * c);
    return !(x > 0.0) ? uint8_t(0) : x >= 255.0 ? uint8_t(255) : uint8_t(x);
  };
  for (int32_t i = 0; i < 32; ++i) {
    table[i] = e(8 * i);
    table[32 + i] = e(8 * (i + 1));
  }
}

// Interpolates between two samples but divides by 32, not 8, so weights have a quarter of the
// table's scale: at most 2040 >> 5 = 63, or 2056 >> 5 = 64 when rounded. d = 12 gives i = 1, f = 4
// and (4 table[1] + 4 table[33]) >> 5. d must lie in 0 to 255.
int32_t fast_bilateral_weight(const uint8_t* table, int32_t d, bool rounded) {
  const int32_t i = d >> 3, f = d & 7;
  return ((8 - f) * table[i] + f * table[32 + i] + (rounded ? 16 : 0)) >> 5;
}

// Guide value 40 weighs 24 at level 32 and 8 at level 64; levels 32 or more away get 1e-9 instead
// of zero.
float bilateral_tent(int32_t g, int32_t level) {
  const int32_t d = g > level ? g - level : level - g;
  const float v = float(32 - d);
  return double(32 - d) > 1e-9 ? v : float(1e-9);
}

ErrorCode ImageProc_CrossBilateral(ImageProc* proc, Image* dst, Image* src, Image* guide, int32_t spatial,
                                   double sigma) {
  ErrorCode st = check(proc, dst, src, guide, spatial);
  if (st != VNR_OK) return st;
  const int32_t w = src->width, h = src->height;
  if (w == 0 || h == 0) return VNR_OK;
  const int64_t k = bilateral_box_size(spatial, w, h);
  if (k > INT32_MAX) return VNR_ERROR_PARAM;
  const double c = range_constant(sigma);
  Work p(proc), q(proc), d(proc), n(proc);
  for (Work* im : {&p, &q, &d, &n})
    if ((st = im->init(w, h, IMAGE_FORMAT_FLOAT)) != VNR_OK) return st;
  if ((st = ImageProc_clearY(proc, &n.im, 0)) != VNR_OK || (st = ImageProc_clearY(proc, &d.im, 0)) != VNR_OK)
    return st;
  const Planes in{plane_ref(src, 0, w, h), plane_ref(guide, 0, w, h)};
  float range[256], tent[256];
  // Level 256 lies past the largest sample, so that guide values above 224 still fall between two
  // levels.
  for (int32_t level = 0; level <= 256; level += 32) {
    for (int32_t g = 0; g < 256; ++g) {
      range[g] = float(1e-9 + 255.0 * RawDouble_exp(-double((g - level) * (g - level)) * c));
      tent[g] = bilateral_tent(g, level);
    }
    LevelTask t{&in, &p, &q, &n, &d, range, w, 0, 0};
    st |= strips(proc, t, weighting, h);
    // Two equal box sums act as one tent-shaped kernel. p and q need the same passes, or their
    // scale factors would not cancel in the division.
    for (Work* im : {&p, &p, &q, &q})
      if ((st |= ImageProc_boxSum(proc, &im->im, &im->im, int32_t(k))) != VNR_OK) return st;
    t.table = tent;
    st |= strips(proc, t, accumulation, h);
    if (st != VNR_OK) return st;
  }
  return finish(proc, dst, n, d);
}

ErrorCode ImageProc_fastCrossBilateral(ImageProc* proc, Image* dst, Image* src, Image* guide, int32_t spatial,
                                       double sigma) {
  ErrorCode st = check(proc, dst, src, guide, spatial);
  if (st != VNR_OK) return st;
  const int32_t w = src->width, h = src->height;
  // The top two and bottom two rows are forked as separate strips below; with four rows or more
  // they cannot overlap.
  if (w < 2 || h < 4) return VNR_ERROR_PARAM;
  const int64_t k = fast_bilateral_box_size(spatial, w, h);
  if (k > INT32_MAX) return VNR_ERROR_PARAM;
  const int32_t gw = (w + 3) >> 2, gh = (h + 3) >> 2;
  Work n(proc), d(proc), gp(proc), gq(proc);
  if ((st = n.init(w, h, IMAGE_FORMAT_FLOAT)) != VNR_OK ||
      (st = d.init(w, h, IMAGE_FORMAT_FLOAT)) != VNR_OK ||
      (st = gp.init(gw, gh, IMAGE_FORMAT_FLOAT)) != VNR_OK ||
      (st = gq.init(gw, gh, IMAGE_FORMAT_FLOAT)) != VNR_OK)
    return st;
  if ((st = ImageProc_clearY(proc, &n.im, 0)) != VNR_OK || (st = ImageProc_clearY(proc, &d.im, 0)) != VNR_OK)
    return st;
  uint8_t table[64];
  fast_bilateral_table(table, sigma);
  const Planes in{plane_ref(src, 0, w, h), plane_ref(guide, 0, w, h)};
  // The step equals the tent's reach, so a value counts at no more than two levels: 50 weighs 34
  // at level 42 and 8 at level 84. Values 252 to 255 count at level 252 alone.
  for (int32_t level = 0; level <= 252; level += 42) {
    GridTask t{&in, &n, &d, &gp, &gq, table, level, w, h, gw, gh, 0, 0};
    st |= run_row_strips(proc, splat, &t, int32_t(sizeof t), &t.top, &t.bottom, gh, fixed_strip_rows(gh));
    for (int pass = 0; pass < 12; ++pass) {
      Work* im = pass < 6 ? &gp : &gq;
      if ((st |= ImageProc_boxSum(proc, &im->im, &im->im, int32_t(k))) != VNR_OK) return st;
    }
    StripRun border(proc);
    t.top = 0;
    t.bottom = 2;
    border.fork(slice, &t, int32_t(sizeof t));
    t.top = h - 2;
    t.bottom = h;
    border.fork(slice, &t, int32_t(sizeof t));
    st |= border.join();
    const int32_t s = fixed_strip_rows(h);
    StripRun inner(proc);
    // Starting at row 2 puts each block between two cell-row centres, as slice() expects when it
    // interpolates. Strip heights need to be multiples of 4 to keep that alignment from one strip
    // to the next.
    for (int64_t y = 2; y < h - 2; y += s) {
      t.top = int32_t(y);
      t.bottom = y + s < h - 2 ? int32_t(y + s) : h - 2;
      inner.fork(slice, &t, int32_t(sizeof t));
    }
    st |= inner.join();
    if (st != VNR_OK) return st;
  }
  return finish(proc, dst, n, d);
}

// The filter run on the third-size copies is ImageProc_CrossBilateral, not the grid form.
ErrorCode ImageProc_fastCrossBilateral2(ImageProc* proc, Image* dst, Image* src, Image* guide,
                                        int32_t spatial, double sigma) {
  return reduced(proc, dst, src, guide, spatial, sigma, 3);
}

ErrorCode ImageProc_fastCrossBilateral3(ImageProc* proc, Image* dst, Image* src, Image* guide,
                                        int32_t spatial, double sigma) {
  return reduced(proc, dst, src, guide, spatial, sigma, 2);
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC_FILTERS
