// Tone and detail enhancement of the super-resolution and video WDR builds' denoise object.
#include "denoise/denoise.h"

#if VNR_DENOISE_BANDED_FORM

#include "denoise/denoise_detail.h"
#include "denoise/denoise_planes.h"
#include "image/image_shrink_dispatcher.h"
#include "runtime/memory.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Maps a frame through 256-entry luma and chroma curves, or copies it, and then sharpens the luma
// if asked to. Denoise_enhanceImage builds both curves first, the luma one possibly from a
// histogram of the source, and picks the kind of band work. Denoise_enhanceImage_task turns a
// band's part number into rows, and both exported workers lead to enhance_band. The order of the
// passes matters: the detail pass reads source luma that the tone pass may have rewritten in
// place, so the caller's source does not always survive.
constexpr int32_t kBands = kInstance == Instance::sr ? 2 : 4;

// The gain is Q15 (32768 = 1.0) and the centre maps to itself. With centre 128 and gain 39322,
// entry 200 becomes 128 + 86 = 214, while entry 0 falls to -26 and is clamped to 0. The caller
// owns the table and gives it back with env_release.
uint8_t* linear_curve(Environment* env, int32_t centre, int32_t gain) {
  auto* lut = static_cast<uint8_t*>(env_alloc(env, 256));
  if (lut == nullptr) return nullptr;
  for (int32_t i = 0; i < 256; ++i) {
    const int64_t v = centre + ((int64_t(i - centre) * gain + 16384) >> 15);
    lut[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  return lut;
}

// The row length comes from dst, so both images must share width and format; the pitches may
// differ.
void copy_rows(const Image* dst, const Image* src, int32_t p, int32_t r0, int32_t r1) {
  const DenoisePlane d = denoise_plane(dst, p), s = denoise_plane(src, p);
  const uint32_t bytes = uint32_t(image_row_bytes(dst->width, dst->format, p));
  for (int32_t r = r0; r < r1; ++r) custom_memcpy(d.at(0, r), s.at(0, r), bytes);
}

// One curve serves each byte of the row, so interleaved chroma pairs need no knowledge of their
// order. Input and output may be the same row, since each byte is read before it is written.
void map_rows(const Image* dst, const Image* src, int32_t p, int32_t r0, int32_t r1, const uint8_t* lut) {
  const DenoisePlane d = denoise_plane(dst, p), s = denoise_plane(src, p);
  const int32_t bytes = int32_t(image_row_bytes(dst->width, dst->format, p));
  for (int32_t r = r0; r < r1; ++r) {
    const uint8_t* in = s.at(0, r);
    uint8_t* out = d.at(0, r);
    for (int32_t i = 0; i < bytes; ++i) out[i] = lut[in[i]];
  }
}

int32_t enhance_band(Image* dst, Image* src, const uint8_t* lumaCurve, const uint8_t* chromaCurve,
                     int32_t threshold, int32_t weight, const Rect* band, int32_t kind, bool planar) {
  if (dst == nullptr || src == nullptr || band == nullptr) return int32_t(VNR_ERROR_PARAM);
  const int32_t w = dst->width, h = dst->height;
  const int32_t y0 = band->top < 0 ? 0 : band->top, y1 = band->bottom > h ? h : band->bottom;
  if (y1 <= y0 || w <= 0) return VNR_OK;
  // Chroma rows of the band; the last band of an odd height also takes the last chroma row.
  const int32_t c0 = y0 >> 1;
  const int32_t c1 = y1 == h ? int32_t(image_plane_rows(h, dst->format, 1)) : c0 + ((y1 - y0) >> 1);
  const int32_t chromaPlanes = planar ? 2 : 1;
  switch (kind) {
    case 1:
    case 2:
      if (lumaCurve == nullptr || chromaCurve == nullptr) return int32_t(VNR_ERROR_PARAM);
      // Kind 2 writes the curved luma back into src because the detail pass that follows takes its
      // neighbourhoods from there; dst luma is left to that pass.
      map_rows(kind == 1 ? dst : src, src, 0, y0, y1, lumaCurve);
      for (int32_t p = 1; p <= chromaPlanes; ++p) map_rows(dst, src, p, c0, c1, chromaCurve);
      return VNR_OK;
    case 3:
    case 4:
      if (kind == 3) copy_rows(dst, src, 0, y0, y1);
      for (int32_t p = 1; p <= chromaPlanes; ++p) copy_rows(dst, src, p, c0, c1);
      return VNR_OK;
    case 0:
      break;
    default:
      return int32_t(VNR_ERROR_PARAM);
  }
  const DenoisePlane dy = denoise_plane(dst, 0), sy = denoise_plane(src, 0);
  // Rows y0 + 2 to y1 - 3 have their full 5 x 5 neighbourhood inside the band; a band of four rows
  // or fewer has none.
  if (y1 - y0 > 4) {
    for (int32_t r = y0 + 2; r < y1 - 2; ++r) {
      // Copying the whole row first gives the two outermost columns on each side their source
      // values, as detail_row covers only x = 2 to w - 3.
      custom_memcpy(dy.at(0, r), sy.at(0, r), uint32_t(w));
      uint8_t* out = dy.at(0, r);
      detail_row(sy, r, w, true, [&](int32_t x, int32_t blur, int32_t d) {
        int64_t v = blur;
        // A quarter of the detail is weighted in Q8. Blur 100, detail 40, threshold 10 and weight
        // 512 give (10 * 512 + 25600 + 128) >> 8 = 120. Detail within the threshold leaves the
        // plain blurred value, so flat areas are smoothed.
        if (d > threshold || d < -threshold) v = (int64_t(d >> 2) * weight + 256 * int64_t(blur) + 128) >> 8;
        out[x] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
      });
    }
  }
  // The frame's first and last two rows have no full neighbourhood and are copied; the bounds keep
  // this valid for images of one row.
  if (y0 == 0) copy_rows(dst, src, 0, 0, h < 2 ? h : 2);
  if (y1 == h) copy_rows(dst, src, 0, h - 2 < 0 ? 0 : h - 2, h);
  return VNR_OK;
}

// The luma curve of a gamma above 0: a percentile stretch measured on a shrunk copy of the luma.
ErrorCode stretch_curve(DeNoise* o, Image* src, uint8_t** out) {
  Environment* env = o->environment;
  const int32_t w = src->width, h = src->height;
  const int32_t m = w > h ? w : h;
  // Keeps the measured copy small: a longer side up to 1440 is used as it is, 4000 gives factor 2
  // and 5760 gives 4.
  const int32_t f = m <= 1440 ? 1 : (m / 1440 > 2 ? m / 1440 : 2);
  Image small;
  construct_Image(&small, env);
  const Rect all{0, 0, w, h};
  ErrorCode st = Image_toYUint8Shrink(&small, src, &all, f);
  if (st == VNR_OK && small.dat0 == nullptr && int64_t(small.width) * small.height > 0) st = VNR_ERROR_MALLOC;
  if (st != VNR_OK) {
    Image_init(&small, 0, 0, nullptr, 255);
    return st;
  }
  auto* hist = static_cast<uint32_t*>(env_alloc(env, 256 * 4));
  if (hist == nullptr) {
    Image_init(&small, 0, 0, nullptr, 255);
    return VNR_ERROR_MALLOC;
  }
  custom_memset(hist, 0, 256 * 4);
  const DenoisePlane sp = denoise_plane(&small, 0);
  for (int32_t y = 0; y < small.height; ++y)
    for (int32_t x = 0; x < small.width; ++x) ++hist[sp.get(x, y)];
  const double N = double(small.width) * double(small.height);
  const int64_t lowCount = int64_t(N * o->lowPercentile / 100.0 + 0.5);
  const int64_t highCount = int64_t(N * o->highPercentile / 100.0 + 0.5);
  int32_t lo = 0, hi = 255;
  bool hiFound = false;
  int64_t t = 0;
  for (int32_t v = 0; v < 256; ++v) {
    t += hist[v];
    // lo ends as the last level whose running count is still below lowCount, or 0; hi is the first
    // level to reach highCount, or 255.
    if (t < lowCount) lo = v;
    if (!hiFound && t >= highCount) {
      hi = v;
      hiFound = true;
    }
  }
  env_release(env, hist);
  Image_init(&small, 0, 0, nullptr, 255);
  const int32_t span = hi - lo;
  // A narrow range gets the plain gain curve instead of a stretch. This also catches hi at or
  // below lo, so the division by span further down never sees zero or a negative number.
  if (span <= 110) {
    *out = linear_curve(env, 0, o->lumaGain);
    return *out == nullptr ? VNR_ERROR_MALLOC : VNR_OK;
  }
  auto* lut = static_cast<uint8_t*>(env_alloc(env, 256));
  if (lut == nullptr) return VNR_ERROR_MALLOC;
  // The caller comes here only with gamma above 0. Gamma 200 gives exponent 0.5: with lo 20 and hi
  // 220, level 70 lies at 0.25 of the span and maps to about 128.
  const double exponent = 100.0 / o->gamma;
  for (int32_t i = 0; i <= lo; ++i) lut[i] = 0;
  for (int32_t i = 1; i <= span; ++i) {
    const double v = 255.0 * RawDouble_incomplete_pow(double(i) / span, exponent) + 0.5;
    lut[lo + i] = uint8_t(v <= 0.0 ? 0 : v >= 255.0 ? 255 : int32_t(v));
  }
  for (int32_t i = hi + 1; i < 256; ++i) lut[i] = 255;
  *out = lut;
  return VNR_OK;
}

}  // namespace

#if defined(VNR_INSTANCE_sr)
uint8_t* Denoise_makeLinearLut(int32_t centre, int32_t gain) {
  return linear_curve(nullptr, centre, gain);
}
#else
// A null object yields null, which the caller cannot tell from a failed allocation.
uint8_t* Denoise_makeLinearLut(DeNoise* object, int32_t centre, int32_t gain) {
  return object == nullptr ? nullptr : linear_curve(object->environment, centre, gain);
}
#endif

// Planar form: chroma work runs over planes 1 and 2.
int32_t Denoise_enhaceImage_Yuv420P(Image* dst, Image* src, const uint8_t* lumaCurve,
                                    const uint8_t* chromaCurve, int32_t threshold, int32_t weight,
                                    const Rect* band, int32_t kind) {
  return enhance_band(dst, src, lumaCurve, chromaCurve, threshold, weight, band, kind, true);
}

// Semi-planar form: plane 1 holds both chroma components, so one chroma plane is processed.
int32_t Denoise_enhaceImage_Yuv420SP(Image* dst, Image* src, const uint8_t* lumaCurve,
                                     const uint8_t* chromaCurve, int32_t threshold, int32_t weight,
                                     const Rect* band, int32_t kind) {
  return enhance_band(dst, src, lumaCurve, chromaCurve, threshold, weight, band, kind, false);
}

int32_t Denoise_enhanceImage_task(void* record) {
  auto* t = static_cast<Denoise_enhanceImage_record*>(record);
  const Rect* r = t->rect;
  Rect band = *r;
  if (t->parts > 1) {
    // An even band height keeps luma and chroma rows aligned, and the last band takes the
    // remainder. 30 rows in four bands give q = 6 and bands 0-6, 6-12, 12-18 and 18-30. In the
    // detail pass they write rows 2-4, 4-10, 10-16 and 16-28, which meet without gaps.
    const int32_t q = ((r->bottom - r->top) / t->parts) & ~1;
    band.top = r->top + t->part * q;
    band.bottom = t->part == t->parts - 1 ? r->bottom : r->top + (t->part + 1) * q;
    // The detail pass writes two rows inside its band: the later bands start four rows early.
    if (t->kind == 0 && t->part > 0) band.top -= 4;
  }
  return t->worker(t->dst, t->src, t->lumaCurve, t->chromaCurve, t->threshold, t->weight, &band, t->kind);
}

ErrorCode Denoise_enhanceImage(DeNoise* object, Image* dst, Image* src) {
  if (object == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const int32_t f = src->format;
  if (f != 25 && f != 26 && f != 28) return VNR_ERROR_UNSUPPORTED;
  if (dst->format != f || dst->width != src->width || dst->height != src->height) return VNR_ERROR_PARAM;
  if (dst->dat0 == nullptr || src->dat0 == nullptr || dst->dat1 == nullptr || src->dat1 == nullptr ||
      (f == 25 && (dst->dat2 == nullptr || src->dat2 == nullptr)))
    return VNR_ERROR_PARAM;
  Environment* env = object->environment;
  // Both curves are built before any image row is written, so a failure here leaves src and dst
  // unchanged. They are built even for a neutral tone setting, whose copy passes ignore them.
  uint8_t* chroma = linear_curve(env, 128, object->chromaGain);
  if (chroma == nullptr) return VNR_ERROR_MALLOC;
  uint8_t* luma = nullptr;
  ErrorCode st = VNR_OK;
  if (object->gamma <= 0) {
    luma = linear_curve(env, 0, object->lumaGain);
    if (luma == nullptr) st = VNR_ERROR_MALLOC;
  } else {
    st = stretch_curve(object, src, &luma);
  }
  if (st != VNR_OK) {
    env_release(env, chroma);
    env_release(env, luma);
    return st;
  }
  // The percentages and gamma decide whether the curves apply at all; when neutral, lumaGain and
  // chromaGain have no effect.
  const bool neutral = object->lumaPercent == 100 && object->gamma == 0 && object->chromaPercent == 100;
  const bool detail = object->unsharpMaskWeight != 256;
  const Rect rect{0, 0, src->width, src->height};
  // Images too low for the detail pass's bands (whose later bands start four rows early) run as one band.
  const int32_t parts = src->height < 4 * kBands ? 1 : kBands;
  // The first pass is 3 (copy all) or 1 (curves into dst) without a detail pass, and 4 (copy
  // chroma) or 2 (luma curve in src) before one, as the detail pass then writes all of dst's luma.
  Denoise_enhanceImage_record task{0,
                                   dst,
                                   src,
                                   luma,
                                   chroma,
                                   object->unsharpMaskThreshold,
                                   object->unsharpMaskWeight,
                                   &rect,
                                   neutral ? (detail ? 4 : 3) : (detail ? 2 : 1),
                                   f == 25 ? Denoise_enhaceImage_Yuv420P : Denoise_enhaceImage_Yuv420SP,
                                   parts};
  // A band that cannot be forked runs on the calling thread, so no rows are skipped. The join ends
  // the pass before the next one starts: detail bands read rows across band borders, which must
  // already carry the luma curve.
  auto pass = [&](int32_t kind) {
    task.kind = kind;
    int32_t forked = 0;
    for (int32_t k = 0; k < parts; ++k) {
      task.part = k;
      if (ParallelExecutor_fork(&object->executor, Denoise_enhanceImage_task, &task, int32_t(sizeof(task))) ==
          VNR_OK) {
        ++forked;
      } else {
        Denoise_enhanceImage_task(&task);
      }
    }
    if (forked > 0) ParallelExecutor_join(&object->executor);
  };
  pass(task.kind);
  if (detail) pass(0);
  // The forked bands borrow the curves through the record, so they are released only after the
  // last join.
  env_release(env, luma);
  env_release(env, chroma);
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#endif
