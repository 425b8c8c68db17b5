// Thresholded sharpening of YUV 4:2:0 images after noise reduction (photo engines).
#include "denoise/denoise.h"

#if VNR_DENOISE_HAS_SHARPEN

#include "denoise/denoise_detail.h"
#include "denoise/denoise_planes.h"
#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {

namespace {

int32_t sharpen_sample(int32_t c, int32_t base, int32_t d, int32_t threshold, int64_t weight) {
  if (d >= -threshold && d <= threshold) return c;
  const int64_t out = (weight * d + 256 * int64_t(base) + 128) >> 8;
  return out < 0 ? 0 : out > 255 ? 255 : int32_t(out);
}

// Plane p of dst is plane p of src (same address and pitch): copying it would change nothing.
bool same_plane(const Image* dst, const Image* src, int32_t p) {
  return image_plane(dst, p) == image_plane(src, p) && image_pitch(dst, p) == image_pitch(src, p);
}

void copy_row(const DenoisePlane& dst, const DenoisePlane& src, int32_t row, int32_t bytes) {
  custom_memcpy(dst.at(0, row), src.at(0, row), uint32_t(bytes));
}

// The chroma rows of the strip [y0, y1) of n rows, the first `skip` of them left to the strip above.
void copy_chroma(Image* dst, Image* src, int32_t y0, int32_t y1, int32_t skip, bool planar) {
  const int32_t w = dst->width, h = dst->height, n = y1 - y0;
  if (n < 2 && y1 != h) return;
  int32_t c0 = y0 >> 1, c1 = (y0 >> 1) + (n >> 1);
  if (y1 == h) c1 = (h + 1) >> 1;  // an odd height's last chroma row too
  c0 += skip;
  const int32_t planes = planar ? 2 : 1;
  for (int32_t p = 1; p <= planes; ++p) {
    if (same_plane(dst, src, p)) continue;
    const DenoisePlane d = denoise_plane(dst, p), s = denoise_plane(src, p);
    const int32_t bytes = int32_t(image_row_bytes(w, dst->format, p));
    for (int32_t r = c0; r < c1; ++r) copy_row(d, s, r, bytes);
  }
}

// The luma of the strip [y0, y1) from a separate source plane: copied at weight 1.0 (from row
// y0 + skip: the rows above belong to the strip above), else the rows two inside the strip computed
// and the image's two outer rows copied by the strips that hold the top and the bottom edge.
void sharpen_luma(Image* dst, Image* src, int32_t threshold, uint32_t weight, int32_t y0, int32_t y1,
                  int32_t skip, bool topEdge, bool bottomEdge) {
  const int32_t w = dst->width, h = dst->height, n = y1 - y0;
  const DenoisePlane dy = denoise_plane(dst, 0), sy = denoise_plane(src, 0);
  if (weight == 256) {
    for (int32_t r = y0 + skip; r < y1; ++r) copy_row(dy, sy, r, w);
    return;
  }
  if (n > 4) {
    for (int32_t r = y0 + 2; r < y1 - 2; ++r) {
      copy_row(dy, sy, r, w);
      uint8_t* out = dy.at(0, r);
      const uint8_t* in = sy.at(0, r);
      detail_row(sy, r, w, true, [&](int32_t x, int32_t base, int32_t d) {
        out[x] = uint8_t(sharpen_sample(in[x], base, d, threshold, weight));
      });
    }
  }
  if (topEdge) {
    for (int32_t r = 0; r < 2 && r < h; ++r) copy_row(dy, sy, r, w);
  }
  if (bottomEdge) {
    for (int32_t r = h - 2 < 0 ? 0 : h - 2; r < h; ++r) copy_row(dy, sy, r, w);
  }
}

// The strip [y0, y1): its chroma rows, then its luma rows.
int32_t sharpen_strip(Image* dst, Image* src, int32_t threshold, uint32_t weight, const Rect* strip,
                      bool planar) {
  const int32_t w = dst->width, h = dst->height;
  const int32_t y0 = strip->top < 0 ? 0 : strip->top, y1 = strip->bottom > h ? h : strip->bottom;
  if (y1 - y0 <= 0 || w <= 0) return VNR_OK;
  copy_chroma(dst, src, y0, y1, 0, planar);
  sharpen_luma(dst, src, threshold, weight, y0, y1, 0, y0 == 0, y1 == h);
  return VNR_OK;
}

}  // namespace

int32_t Denoise_enhaceImage_Yuv420SP(Image* dst, Image* src, int32_t threshold, uint32_t weight,
                                     const Rect* strip) {
  if (dst == nullptr || src == nullptr || strip == nullptr) return int32_t(VNR_ERROR_PARAM);
  return sharpen_strip(dst, src, threshold, weight, strip, false);
}

#if VNR_DENOISE_HAS_SHARPEN_PLANAR

int32_t Denoise_enhaceImage_Yuv420P(Image* dst, Image* src, int32_t threshold, uint32_t weight,
                                    const Rect* strip) {
  if (dst == nullptr || src == nullptr || strip == nullptr) return int32_t(VNR_ERROR_PARAM);
  return sharpen_strip(dst, src, threshold, weight, strip, true);
}

namespace {

// Sharpening in place (destination luma = source luma). A strip's computed rows read the source rows
// two above and two below them, and writing a row destroys its source values. So each strip keeps the
// source values of its last three rows in a ring of its own (saved just before a row is rewritten), and
// the four rows around each boundary between strips, which one strip rewrites while its neighbour
// reads them, are saved before the strips start. Every read then sees source values, whatever the
// order in which the strips run, and no row is read by one task while another writes it.
struct InPlaceRows {
  uint8_t* boundary;  // (parts - 1) x 4 rows: rows [k s - 4, k s) for k = 1 .. parts - 1
  uint8_t* rings;     // parts x 3 rows
  int32_t s;          // strip height (rows [k s - 4, ...) start strip k > 0)
};

constexpr int32_t kBoundaryRows = 4;
constexpr int32_t kRingRows = 3;

struct SharpenTask {
  DeNoise* object;
  int32_t part;
  Image dst;
  Image src;
  int32_t threshold;
  uint32_t weight;
  const Rect* rect;
  int32_t (*worker)(Image*, Image*, int32_t, uint32_t, const Rect*);  // the format's; tells the layout
  int32_t parts;
  const InPlaceRows* inPlace;  // NULL: separate luma planes
};

// The rows of strip `part` of `parts` in the whole-image rectangle r: strips of s rows (the height over
// four, even), each after the first starting four rows early so that its computed rows meet those of
// the strip above.
void strip_rows(const Rect* r, int32_t part, int32_t parts, int32_t* y0, int32_t* y1) {
  *y0 = r->top;
  *y1 = r->bottom;
  if (parts > 1) {
    const int32_t s = ((r->bottom - r->top) >> 2) & ~1;
    *y0 = part == 0 ? r->top : r->top + part * s - 4;
    *y1 = part == parts - 1 ? r->bottom : r->top + (part + 1) * s;
  }
}

// Computed luma rows [y0 + 2, y1 - 2) of one strip, in place. The outer rows and columns keep their
// values, which are the source's.
void sharpen_luma_in_place(Image* im, int32_t threshold, uint32_t weight, int32_t part, int32_t parts,
                           int32_t y0, int32_t y1, const InPlaceRows& rows) {
  const int32_t w = im->width;
  if (y1 - y0 <= 4) return;
  const DenoisePlane py = denoise_plane(im, 0);
  uint8_t* ring = rows.rings + ptrdiff_t(part) * kRingRows * w;
  const int32_t first = y0 + 2;
  // The source values of row q while row r is computed.
  auto source_row = [&](int32_t q, int32_t r) -> const uint8_t* {
    if (q >= first && q <= r) return ring + ptrdiff_t(q % kRingRows) * w;
    for (int32_t k = 1; k < parts; ++k) {
      const int32_t top = k * rows.s - kBoundaryRows;
      if (q >= top && q < top + kBoundaryRows)
        return rows.boundary + (ptrdiff_t(k - 1) * kBoundaryRows + (q - top)) * w;
    }
    return py.at(0, q);
  };
  for (int32_t r = first; r < y1 - 2; ++r) {
    custom_memcpy(ring + ptrdiff_t(r % kRingRows) * w, py.at(0, r), uint32_t(w));
    const uint8_t* const window[5] = {source_row(r - 2, r), source_row(r - 1, r), source_row(r, r),
                                      source_row(r + 1, r), source_row(r + 2, r)};
    uint8_t* out = py.at(0, r);
    const uint8_t* in = window[2];
    detail_row_rows(window, w, true, [&](int32_t x, int32_t base, int32_t d) {
      out[x] = uint8_t(sharpen_sample(in[x], base, d, threshold, weight));
    });
  }
}

int32_t sharpen_task(void* data) {
  auto* t = static_cast<SharpenTask*>(data);
  int32_t y0, y1;
  strip_rows(t->rect, t->part, t->parts, &y0, &y1);
  Image* dst = &t->dst;
  Image* src = &t->src;
  const int32_t h = dst->height;
  y0 = y0 < 0 ? 0 : y0;
  y1 = y1 > h ? h : y1;
  if (y1 - y0 <= 0 || dst->width <= 0) return VNR_OK;
  // A strip after the first shares its first four luma rows (two chroma rows) with the strip above; those
  // rows are that strip's to copy, and the outer rows are copied by the first and the last strip only
  // (the second strip also begins at row 0 when the strips are four rows high), so that every byte has
  // one writer.
  const bool later = t->part > 0;
  copy_chroma(dst, src, y0, y1, later ? 2 : 0, t->worker == Denoise_enhaceImage_Yuv420P);
  if (t->inPlace != nullptr) {
    sharpen_luma_in_place(dst, t->threshold, t->weight, t->part, t->parts, y0, y1, *t->inPlace);
  } else if (!same_plane(dst, src, 0)) {  // the same plane at weight 1.0 already holds the result
    sharpen_luma(dst, src, t->threshold, t->weight, y0, y1, later ? 4 : 0, t->part == 0,
                 t->part == t->parts - 1);
  }
  return VNR_OK;
}

// The byte range [lo, hi) that plane p of an image spans.
void plane_span(const Image* im, int32_t p, uintptr_t* lo, uintptr_t* hi) {
  const int64_t rows = image_plane_rows(im->height, im->format, p);
  const int64_t bytes = image_row_bytes(im->width, im->format, p);
  const int64_t pitch = image_pitch(im, p);
  const uintptr_t base = reinterpret_cast<uintptr_t>(image_plane(im, p));
  const int64_t last = rows > 0 ? (rows - 1) * pitch : 0;
  *lo = last < 0 ? base - uintptr_t(-last) : base;
  *hi = (last < 0 ? base : base + uintptr_t(last)) + uintptr_t(bytes);
}

// Every destination plane is either the source's plane of the same index (same address and pitch: the
// work is done in place) or shares no byte with any source plane.
bool planes_usable(const Image* dst, const Image* src, int32_t planes) {
  for (int32_t i = 0; i < planes; ++i) {
    uintptr_t dlo, dhi;
    plane_span(dst, i, &dlo, &dhi);
    for (int32_t j = 0; j < planes; ++j) {
      if (i == j && same_plane(dst, src, i)) continue;
      uintptr_t slo, shi;
      plane_span(src, j, &slo, &shi);
      if (dlo < shi && slo < dhi) return false;
    }
  }
  return true;
}

}  // namespace

ErrorCode Denoise_enhanceImage(DeNoise* object, Image* dst, Image* src) {
  if (object == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const int32_t f = src->format;
  if (f != 25 && f != 26 && f != 28) return VNR_ERROR_UNSUPPORTED;
  if (dst->format != f || dst->width != src->width || dst->height != src->height) return VNR_ERROR_PARAM;
  if (dst->dat0 == nullptr || src->dat0 == nullptr || dst->dat1 == nullptr || src->dat1 == nullptr ||
      (f == 25 && (dst->dat2 == nullptr || src->dat2 == nullptr)))
    return VNR_ERROR_PARAM;
  // Planes that overlap without being the same plane would be read after being rewritten.
  if (!planes_usable(dst, src, f == 25 ? 3 : 2)) return VNR_ERROR_PARAM;
  const int32_t w = src->width, h = src->height;
  const Rect rect{0, 0, w, h};
  // Below 16 rows the later strips would start above row 0: one strip does the image.
  const int32_t parts = h < 16 ? 1 : 4;
  const uint32_t weight = uint32_t(object->unSharpMaskWeight);
  InPlaceRows inPlace{nullptr, nullptr, ((h >> 2) & ~1)};
  const bool lumaInPlace = same_plane(dst, src, 0) && weight != 256 && w > 0 && h > 0;
  uint8_t* saved = nullptr;
  if (lumaInPlace) {
    const int64_t rowsSaved = int64_t(parts - 1) * kBoundaryRows + int64_t(parts) * kRingRows;
    const int64_t bytes = rowsSaved * w;
    if (bytes > INT32_MAX) return VNR_ERROR_MALLOC;
    saved = static_cast<uint8_t*>(env_alloc(object->heap, int32_t(bytes)));
    if (saved == nullptr) return VNR_ERROR_MALLOC;
    inPlace.boundary = saved;
    inPlace.rings = saved + ptrdiff_t(parts - 1) * kBoundaryRows * w;
    const DenoisePlane py = denoise_plane(src, 0);
    for (int32_t k = 1; k < parts; ++k)
      for (int32_t i = 0; i < kBoundaryRows; ++i)
        custom_memcpy(inPlace.boundary + (ptrdiff_t(k - 1) * kBoundaryRows + i) * w,
                      py.at(0, k * inPlace.s - kBoundaryRows + i), uint32_t(w));
  }
  SharpenTask task{object,
                   0,
                   *dst,
                   *src,
                   object->unSharpMaskThreshold,
                   weight,
                   &rect,
                   f == 25 ? Denoise_enhaceImage_Yuv420P : Denoise_enhaceImage_Yuv420SP,
                   parts,
                   lumaInPlace ? &inPlace : nullptr};
  int32_t forked = 0;
  for (int32_t k = 0; k < parts; ++k) {
    task.part = k;
    if (parts > 1 &&
        ParallelExecutor_fork(&object->executor, sharpen_task, &task, int32_t(sizeof(task))) == VNR_OK) {
      ++forked;
    } else {
      sharpen_task(&task);
    }
  }
  if (forked > 0) ParallelExecutor_join(&object->executor);
  env_release(object->heap, saved);
  return VNR_OK;
}

#endif

}  // namespace vnr::VNR_INSTANCE

#endif
