// Weighted-average noise reduction: range tables, the integral-histogram rectangle forms and the banded
// whole-image forms.
#include "imageproc/imageproc_weighted.h"

#if VNR_HAS_IMAGEPROC_FILTERS

#include <cstring>

#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Replaces each 8-bit sample by an average over its window, weighting samples by how near their
// level is to the centre's. whole derives the radius from the image diagonal, builds the range
// table and forks with_rect over bands of columns. with_rect keeps running sums of 17-bin level
// histograms over rows and columns, so four lookups per bin give a window's histogram whatever the
// radius, and weights are applied per bin instead of per sample. The bands share the table and the
// inputs, but each has its own rings.
constexpr ImageProcProfile kP = kImageProcProfile;
constexpr int32_t kBins = 17;

// nr bins the source's own levels; weighted bins the guide's levels and averages the source; ref
// also multiplies each sample's share by a weight plane.
enum class Mode : uint8_t { nr, weighted, ref };

// Floor of the square root for n >= 0, found one binary digit at a time: 1920 x 1080 gives n =
// 4852800 and the result 2202.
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

bool plane_ok(const Image* im, int32_t w, int32_t h) {
  return im != nullptr && im->width == w && im->height == h && plane_holds(im, 0, w, h);
}

// The integral histograms of one rectangle: `hists` rings of 2(r + 1) rows of `cells` cells.
struct Rings {
  int32_t* data = nullptr;
  int64_t cells = 0;
  int32_t n = 0;
  // i must not be negative. Rows n apart share a slot, so storing row i drops row i - n.
  int32_t* row(int hist, int64_t i) const { return data + ((int64_t(hist) * n + (i % n)) * cells) * kBins; }
};

// The centre sample enters once more with weight table[0], which keeps den above 0 for an empty
// histogram as long as table[0] is positive. table points at the middle of its array, because
// level - p can be negative.
uint8_t out_nr(const int32_t* hist, int32_t p, const float* table) {
  float den = table[0], num = table[0] * float(p);
  for (int32_t k = 0; k < kBins; ++k) {
    const int32_t level = kP.nr_bin_step * k;
    const float t = float(hist[k]) * table[level - p];
    den = den + t;
    num = num + float(level) * t;
  }
  const float q = num / den;
  // Written as a negated test so that NaN also ends as 0; other values are truncated, not rounded.
  if (!(q >= 0.0f)) return 0;
  return q > 255.0f ? 255 : uint8_t(q);
}

// The window is clipped at the rectangle's top and at the image's left and right edges, while rows
// past the image's bottom repeat its last row. Cutting an image into column rectangles of full
// height therefore leaves the result unchanged; cutting it into row rectangles would not.
ErrorCode with_rect(ImageProc* proc, Mode mode, Image* dst, const ImageProcRect* rect, Image* src,
                    Image* guide, Image* weight, int32_t r, const float* table) {
  if (proc == nullptr || dst == nullptr || rect == nullptr || src == nullptr || table == nullptr || r < 0)
    return VNR_ERROR_PARAM;
  const int32_t w = src->width, h = src->height;
  if (w < 0 || h < 0 || !plane_ok(src, w, h) || !plane_ok(dst, w, h)) return VNR_ERROR_PARAM;
  if (mode != Mode::nr && !plane_ok(guide, w, h)) return VNR_ERROR_PARAM;
  if (mode == Mode::ref && !plane_ok(weight, w, h)) return VNR_ERROR_PARAM;
  const ImageProcRect rc = *rect;
  if (rc.left < 0 || rc.top < 0 || rc.right > w || rc.bottom > h || rc.left > rc.right || rc.top > rc.bottom)
    return VNR_ERROR_PARAM;
  if (rc.left == rc.right || rc.top == rc.bottom) return VNR_OK;

  const int hists = mode == Mode::nr ? 1 : 2;
  Rings ring;
  // One cell for each column the windows reach, plus one to the left of them for the subtraction.
  ring.cells = 2 * int64_t(r) + (rc.right - rc.left) + 1;
  ring.n = 0;
  // A window spans 2r + 1 rows, and the row just above it is needed for the subtraction.
  const int64_t n = 2 * (int64_t(r) + 1);
  const int64_t bytes = int64_t(hists) * n * ring.cells * kBins * 4;
  if (n > INT32_MAX || bytes > INT32_MAX) return VNR_ERROR_MALLOC;
  ring.n = int32_t(n);
  ring.data = static_cast<int32_t*>(imageproc_alloc(proc, bytes));
  if (ring.data == nullptr) return VNR_ERROR_MALLOC;
  std::memset(ring.data, 0, size_t(bytes));

  // Range weights by centre level and bin for the cross forms.
  float* wt = nullptr;
  if (mode != Mode::nr) {
    wt = static_cast<float*>(imageproc_alloc(proc, 256 * kBins * 4));
    if (wt == nullptr) {
      imageproc_free(proc, ring.data);
      return VNR_ERROR_MALLOC;
    }
    for (int32_t g = 0; g < 256; ++g)
      for (int32_t k = 0; k < kBins; ++k) wt[g * kBins + k] = table[g - ((255 * k) >> 4)];
  }

  const PlaneRef s = plane_ref(src, 0, w, h), d = plane_ref(dst, 0, w, h);
  const PlaneRef g = mode != Mode::nr ? plane_ref(guide, 0, w, h) : s;
  const PlaneRef m = mode == Mode::ref ? plane_ref(weight, 0, w, h) : s;
  const int64_t col0 = int64_t(rc.left) - r - 1;  // column of cell 0
  // c0..c1 are the columns that exist in the image; cell 0 lies left of c0, so it is zero in each
  // row.
  const int64_t c0 = rc.left - int64_t(r) > 0 ? rc.left - int64_t(r) : 0;
  const int64_t c1 = (rc.right + int64_t(r) < w ? rc.right + int64_t(r) : w) - 1;
  uint32_t run[2][kBins];
  int32_t box[2][kBins];
  // Starts r rows early, so the first r turns only fill the rings. Row i = y + r is the lowest row
  // of the window of y, and the first one added is rc.top.
  for (int64_t y = int64_t(rc.top) - r; y < rc.bottom; ++y) {
    const int64_t i = y + r;
    const int64_t yi = i < h - 1 ? i : h - 1;
    const uint8_t* bin_row = g.row(int32_t(yi));
    const uint8_t* val_row = s.row(int32_t(yi));
    const uint8_t* wgt_row = m.row(int32_t(yi));
    for (int hi = 0; hi < hists; ++hi) {
      int32_t* cur = ring.row(hi, i);
      // Adding n keeps the index from going negative when i is 0.
      const int32_t* prev = ring.row(hi, i - 1 + n);  // zero before the first added row
      const bool first = i == rc.top;
      std::memset(run[hi], 0, sizeof run[hi]);
      for (int64_t c = 0; c < ring.cells; ++c) {
        const int64_t x = col0 + c;
        int32_t* cell = cur + c * kBins;
        if (x < c0) {
          std::memset(cell, 0, kBins * 4);
          continue;
        }
        if (x <= c1) {
          const uint32_t v = bin_row[x];
          // Splits the sample between two neighbouring bins, 16 shares in all: v = 37 puts 11 in
          // bin 2 and 5 in bin 3.
          uint32_t lo = 16 - (v & 15), up = v & 15;
          if (mode == Mode::ref) {
            lo *= wgt_row[x];
            up *= wgt_row[x];
          }
          // The second histogram carries the shares times the source value, which makes it the
          // numerator to the first one's denominator.
          if (hi == 1) {
            lo *= val_row[x];
            up *= val_row[x];
          }
          run[hi][v >> 4] += lo;
          run[hi][(v >> 4) + 1] += up;
          // The cell becomes the sum over all added rows up to i and columns up to x. The sums are
          // unsigned, so they may wrap.
          for (int32_t k = 0; k < kBins; ++k)
            cell[k] = int32_t((first ? 0u : uint32_t(prev[c * kBins + k])) + run[hi][k]);
        } else {
          // Columns past the right edge add nothing, so the sum stays level.
          std::memcpy(cell, cell - kBins, kBins * 4);
        }
      }
    }
    if (y < rc.top) continue;
    uint8_t* out = d.row(int32_t(y));
    // Until the window has moved clear of rc.top there is no row above it to subtract.
    const bool has_old = i - 2 * int64_t(r) - 1 >= rc.top;
    for (int32_t x = rc.left; x < rc.right; ++x) {
      // With r = 2 and left = 10, col0 is 7; x = 10 gives ca = 5 and cb = 0, and their difference
      // covers columns 8 to 12.
      const int64_t ca = int64_t(x) + r - col0, cb = int64_t(x) - r - 1 - col0;
      for (int hi = 0; hi < hists; ++hi) {
        const int32_t* nw = ring.row(hi, i);
        // With n = 2r + 2 the slot of i + 1 still holds row i - 2r - 1, the one just above the
        // window.
        const int32_t* od = ring.row(hi, i + 1);
        for (int32_t k = 0; k < kBins; ++k) {
          // Wrapped sums still give the right difference modulo 2^32, provided the window's own
          // total fits in int32.
          uint32_t b = uint32_t(nw[ca * kBins + k]) - uint32_t(nw[cb * kBins + k]);
          if (has_old) b = b - uint32_t(od[ca * kBins + k]) + uint32_t(od[cb * kBins + k]);
          box[hi][k] = int32_t(b);
        }
      }
      // Both this and the guide's sample are read before out[x] is written, as the output may be
      // the same plane.
      const int32_t c = s.row(int32_t(y))[x];
      if (mode == Mode::nr) {
        out[x] = out_nr(box[0], c, table);
        continue;
      }
      const float* wk = wt + g.row(int32_t(y))[x] * kBins;
      // The tiny seed gives about the centre sample when no bin has weight, instead of 0 / 0.
      float den = 1e-9f, num = float(c) * 1e-9f;
      for (int32_t k = 0; k < kBins; ++k) {
        if (mode == Mode::ref && !(double(wk[k]) > 1e-9)) continue;
        den = den + wk[k] * float(box[0][k]);
        num = num + wk[k] * float(box[1][k]);
      }
      const float q = num / den;
      if (mode == Mode::weighted) {
        // This mode rounds to nearest and ref truncates: 99.7 becomes 100 here and 99 there. The
        // range tests come first because the cast to uint32_t is undefined outside its range.
        const double v = double(q) + 0.5;
        out[x] = !(v > 0.0) ? 0 : v >= 4294967296.0 ? 0 : uint8_t(uint32_t(v));
      } else {
        out[x] = !(q >= 0.0f) ? 0 : q > 255.0f ? 255 : uint8_t(q);
      }
    }
  }
  imageproc_free(proc, wt);
  imageproc_free(proc, ring.data);
  return VNR_OK;
}

struct BandTask {
  ImageProc* proc;
  Mode mode;
  Image* dst;
  Image* src;
  Image* guide;
  Image* weight;
  int32_t r;
  const float* table;
  ImageProcRect rect;
};

int32_t band_task(void* data) {
  BandTask& t = *static_cast<BandTask*>(data);
  return int32_t(with_rect(t.proc, t.mode, t.dst, &t.rect, t.src, t.guide, t.weight, t.r, t.table));
}

// A packed copy of plane 0 of an image, row by row through its pitch.
struct Copy {
  explicit Copy(ImageProc* p) : proc(p) {}
  ~Copy() { imageproc_free(proc, data); }
  bool make(const Image* im) {
    const int32_t w = im->width, h = im->height;
    data = static_cast<uint8_t*>(imageproc_alloc(proc, int64_t(w) * h));
    if (data == nullptr) return false;
    construct_Image(&view, nullptr);
    view.width = w;
    view.height = h;
    view.format = IMAGE_FORMAT_UINT8;
    view.external = 1;
    view.dat0 = data;
#if VNR_IMAGE_HAS_PITCHES
    view.pitch0 = w;
#endif
    const PlaneRef s = plane_ref(im, 0, w, h);
    for (int32_t y = 0; y < h; ++y) std::memcpy(data + int64_t(y) * w, s.row(y), size_t(w));
    return true;
  }
  // Writes the copied bytes back into the rows of the image it was made from.
  void restore(Image* im) const {
    const int32_t w = view.width, h = view.height;
    const PlaneRef d = plane_ref(im, 0, w, h);
    for (int32_t y = 0; y < h; ++y) std::memcpy(d.row(y), data + int64_t(y) * w, size_t(w));
  }
  ImageProc* proc;
  uint8_t* data = nullptr;
  Image view;
};

ErrorCode whole(ImageProc* proc, Mode mode, Image* dst, Image* src, Image* guide, int32_t level,
                int32_t radius) {
  if (proc == nullptr || dst == nullptr || src == nullptr || (mode != Mode::nr && guide == nullptr))
    return VNR_ERROR_PARAM;
  // The range table divides by a multiple of level, so 0 is refused here.
  if (level == 0 || radius < 0) return VNR_ERROR_PARAM;
  const int32_t w = src->width, h = src->height;
  if (w < 0 || h < 0 || !plane_ok(src, w, h) || !plane_ok(dst, w, h) ||
      (mode != Mode::nr && !plane_ok(guide, w, h)))
    return VNR_ERROR_PARAM;
  if (w == 0 || h == 0) return VNR_OK;
  const int64_t diag = isqrt64(int64_t(w) * w + int64_t(h) * h);
  // radius counts 1/1024 of the diagonal: radius 10 on 1920 x 1080 gives (10 * 2202) >> 10 = 21.
  const int64_t r64 = (int64_t(radius) * diag) >> 10;
  if (r64 > INT32_MAX / 4) return VNR_ERROR_MALLOC;  // rings past any heap
  float* table = static_cast<float*>(imageproc_alloc(proc, 513 * 4));
  if (table == nullptr) return VNR_ERROR_MALLOC;
  weighted_range_table(table, level, mode == Mode::nr);
  // Each band allocates its own rings on its worker, so one band can fail after others have written
  // their columns: plane 0 of the destination is kept in a packed copy and written back when the call
  // fails, which leaves a failed call's destination untouched. Inputs that are the destination are read
  // from the same copy.
  Copy copy(proc);
  if (!copy.make(dst)) {
    imageproc_free(proc, table);
    return VNR_ERROR_MALLOC;
  }
  // A band reads up to r columns beyond its own edges, which another band may be writing at that
  // moment; hence the copy for an input that is dst.
  Image* s = src == dst ? &copy.view : src;
  Image* g = guide == dst ? &copy.view : guide;
  // In ref mode the guide is the weight plane too. The rectangle spans the full height, and only
  // left and right change per band.
  BandTask t{proc, mode, dst, s, g, mode == Mode::ref ? g : nullptr, int32_t(r64), table + 256, {0, 0, 0, h}};
  // At most 8 bands for nr and 16 for the others: w = 100 gives 8 bands of 13 columns, the last
  // one 9 wide, or 15 bands of 7, the last one 2 wide.
  const int32_t band = mode == Mode::nr ? (w + 7) >> 3 : (w + 15) >> 4;
  StripRun run(proc);
  for (int64_t x = 0; x < w; x += band) {
    t.rect.left = int32_t(x);
    t.rect.right = w - x > band ? int32_t(x + band) : w;
    // t is changed again on the next turn, so the loop relies on fork having taken the record's
    // bytes by then.
    run.fork(band_task, &t, int32_t(sizeof t));
  }
  const ErrorCode st = run.join() | run.tasks();
  // Waits for the join, since a band still running could write over the restored bytes.
  if (st != VNR_OK) copy.restore(dst);
  imageproc_free(proc, table);
  return st;
}

}  // namespace

// Fills 513 entries for level differences -256..256, with difference 0 at index 256. level must
// not be 0; its sign has no effect because q is squared. For level 100000, s is about 4.316 and a
// difference of 4 weighs about 108.4.
void weighted_range_table(float* table, int32_t level, bool box33) {
  const double s = double(level) * 4.315837280273438e-05;
  float g[513];
  for (int32_t i = -256; i <= 256; ++i) {
    const double q = double(i) / s;
    g[i + 256] = float(256.0 * RawDouble_exp(-(q * q)));
  }
  for (int32_t d = -256; d <= 256; ++d) {
    if (!box33) {
      table[d + 256] = g[d + 256];
      continue;
    }
    int64_t sum = 0;
    // Each entry sums 33 neighbours, repeating the end entries past the range. Each term is cut to
    // an integer before it is added, so 108.4 counts as 108.
    for (int32_t k = d - 16; k <= d + 16; ++k) {
      const int32_t kk = k < -256 ? -256 : k > 256 ? 256 : k;
      sum += int64_t(g[kk + 256]);
    }
    table[d + 256] = float(sum);
  }
}

ErrorCode ImageProc_ImageUint8_noiseReduction(ImageProc* proc, Image* dst, Image* src, int32_t level,
                                              int32_t radius) {
  return whole(proc, Mode::nr, dst, src, nullptr, level, radius);
}

ErrorCode ImageProc_ImageUint8_weightedAveraging(ImageProc* proc, Image* dst, Image* src, Image* guide,
                                                 int32_t level, int32_t radius) {
  return whole(proc, Mode::weighted, dst, src, guide, level, radius);
}

// The unnamed pointer is ignored; ref serves as both guide and weight.
ErrorCode ImageProc_ImageUint8_weightedRefAveraging(ImageProc* proc, Image* dst, Image* src, Image* ref,
                                                    void*, int32_t level, int32_t radius) {
  return whole(proc, Mode::ref, dst, src, ref, level, radius);
}

ErrorCode ImageProc_ImageUint8_noiseReduction_withRect(ImageProc* proc, Image* dst, const ImageProcRect* rect,
                                                       Image* src, int32_t r, const float* table) {
  return with_rect(proc, Mode::nr, dst, rect, src, nullptr, nullptr, r, table);
}

ErrorCode ImageProc_ImageUint8_weightedAveraging_withRect(ImageProc* proc, Image* dst,
                                                          const ImageProcRect* rect, Image* src, Image* guide,
                                                          int32_t r, const float* table) {
  return with_rect(proc, Mode::weighted, dst, rect, src, guide, nullptr, r, table);
}

ErrorCode ImageProc_ImageUint8_weightedRefAveraging_withRect(ImageProc* proc, Image* dst,
                                                             const ImageProcRect* rect, Image* src,
                                                             Image* guide, Image* weight, int32_t r,
                                                             const float* table) {
  return with_rect(proc, Mode::ref, dst, rect, src, guide, weight, r, table);
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC_FILTERS
