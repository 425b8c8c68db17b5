// Thresholded sharpening of YUV 4:2:0 images after noise reduction (photo engines).
#include "denoise/denoise.h"

#if VNR_DENOISE_HAS_SHARPEN

#include "denoise/denoise_detail.h"
#include "denoise/denoise_planes.h"
#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Sharpens the luma of a YUV 4:2:0 image into a second image of the same size and copies its
// chroma unchanged. Denoise_enhanceImage checks both images and divides the height into four
// overlapping strips, forked as tasks or run in place when a fork fails. sharpen_task works out
// one strip and hands it to the planar or semi-planar worker, both of which end in sharpen_strip.
// There detail_row supplies a base and a difference for each sample, and sharpen_sample keeps the
// source value while the difference lies within the threshold, else adds the weighted difference
// to the base.
int32_t sharpen_sample(int32_t c, int32_t base, int32_t d, int32_t threshold, int64_t weight) {
  if (d >= -threshold && d <= threshold) return c;
  const int64_t out = (weight * d + 256 * int64_t(base) + 128) >> 8;
  return out < 0 ? 0 : out > 255 ? 255 : int32_t(out);
}

void copy_row(const DenoisePlane& dst, const DenoisePlane& src, int32_t row, int32_t bytes) {
  custom_memcpy(dst.at(0, row), src.at(0, row), uint32_t(bytes));
}

// The strip [y0, y1): its chroma rows, then its luma rows (copied at weight 1.0, else the rows two
// inside the strip computed and the image's two outer rows copied).
int32_t sharpen_strip(Image* dst, Image* src, int32_t threshold, uint32_t weight, const Rect* strip,
                      bool planar) {
  const int32_t w = dst->width, h = dst->height;
  // The strip is clipped to the image here, so an empty one returns VNR_OK with dst untouched.
  const int32_t y0 = strip->top < 0 ? 0 : strip->top, y1 = strip->bottom > h ? h : strip->bottom;
  const int32_t n = y1 - y0;
  if (n <= 0 || w <= 0) return VNR_OK;
  const int32_t chromaRows = (h + 1) >> 1;
  if (n >= 2 || y1 == h) {
    // Luma rows 12 to 32 give chroma rows 6 to 16. Overlapping strips copy some chroma rows twice,
    // with the same bytes.
    int32_t c0 = y0 >> 1, c1 = (y0 >> 1) + (n >> 1);
    if (y1 == h) c1 = chromaRows;  // an odd height's last chroma row too
    const int32_t planes = planar ? 2 : 1;
    for (int32_t p = 1; p <= planes; ++p) {
      const DenoisePlane d = denoise_plane(dst, p), s = denoise_plane(src, p);
      const int32_t bytes = int32_t(image_row_bytes(w, dst->format, p));
      for (int32_t r = c0; r < c1; ++r) copy_row(d, s, r, bytes);
    }
  }
  const DenoisePlane dy = denoise_plane(dst, 0), sy = denoise_plane(src, 0);
  // The weight is in 1/256 units, so 256 is 1.0.
  if (weight == 256) {
    for (int32_t r = y0; r < y1; ++r) copy_row(dy, sy, r, w);
    return VNR_OK;
  }
  if (n > 4) {
    for (int32_t r = y0 + 2; r < y1 - 2; ++r) {
      // The row is copied first so that columns for which detail_row makes no call still hold the
      // source sample.
      copy_row(dy, sy, r, w);
      uint8_t* out = dy.at(0, r);
      const uint8_t* in = sy.at(0, r);
      detail_row(sy, r, w, true, [&](int32_t x, int32_t base, int32_t d) {
        out[x] = uint8_t(sharpen_sample(in[x], base, d, threshold, weight));
      });
    }
  }
  if (y0 == 0) {
    for (int32_t r = 0; r < 2 && r < h; ++r) copy_row(dy, sy, r, w);
  }
  if (y1 == h) {
    for (int32_t r = h - 2 < 0 ? 0 : h - 2; r < h; ++r) copy_row(dy, sy, r, w);
  }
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

struct SharpenTask {
  DeNoise* object;
  int32_t part;
  Image dst;
  Image src;
  int32_t threshold;
  uint32_t weight;
  // Borrowed: the rectangle must outlive every task that points to it.
  const Rect* rect;
  int32_t (*worker)(Image*, Image*, int32_t, uint32_t, const Rect*);
  int32_t parts;
};

int32_t sharpen_task(void* data) {
  auto* t = static_cast<SharpenTask*>(data);
  const Rect* r = t->rect;
  Rect strip = *r;
  if (t->parts > 1) {
    // Strips of s rows (the height over four, even); each after the first starts four rows early so that
    // its computed rows meet those of the strip above.
    const int32_t s = ((r->bottom - r->top) >> 2) & ~1;
    // With 64 rows s is 16: part 0 is rows 0 to 16 and computes 2 to 13, part 1 is rows 12 to 32
    // and computes 14 to 29. Without the four rows of overlap, rows 14 to 17 would be left
    // unwritten.
    strip.top = t->part == 0 ? r->top : r->top + t->part * s - 4;
    // The last part runs to the bottom and takes the rows lost in rounding: 70 rows still give s =
    // 16, and part 3 covers 44 to 70.
    strip.bottom = t->part == 3 ? r->bottom : r->top + (t->part + 1) * s;
  }
  return t->worker(&t->dst, &t->src, t->threshold, t->weight, &strip);
}

}  // namespace

ErrorCode Denoise_enhanceImage(DeNoise* object, Image* dst, Image* src) {
  if (object == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const int32_t f = src->format;
  if (f != 25 && f != 26 && f != 28) return VNR_ERROR_UNSUPPORTED;
  // sharpen_strip takes the size and row bytes from dst alone and reads src with them, so the two
  // must agree.
  if (dst->format != f || dst->width != src->width || dst->height != src->height) return VNR_ERROR_PARAM;
  if (dst->dat0 == nullptr || src->dat0 == nullptr || dst->dat1 == nullptr || src->dat1 == nullptr ||
      (f == 25 && (dst->dat2 == nullptr || src->dat2 == nullptr)))
    return VNR_ERROR_PARAM;
  const Rect rect{0, 0, src->width, src->height};
  SharpenTask task{object,
                   0,
                   *dst,
                   *src,
                   object->unSharpMaskThreshold,
                   uint32_t(object->unSharpMaskWeight),
                   &rect,
                   f == 25 ? Denoise_enhaceImage_Yuv420P : Denoise_enhaceImage_Yuv420SP,
                   4};
  // Below 16 rows the later strips would start above row 0: one strip does the image.
  if (src->height < 16) {
    task.parts = 1;
    sharpen_task(&task);
    return VNR_OK;
  }
  int32_t forked = 0;
  for (int32_t k = 0; k < 4; ++k) {
    task.part = k;
    if (ParallelExecutor_fork(&object->executor, sharpen_task, &task, int32_t(sizeof(task))) == VNR_OK) {
      ++forked;
    } else {
      // A part that could not be forked is done on the calling thread, so no strip is skipped.
      sharpen_task(&task);
    }
  }
  // The join must come before the return, since the tasks point to the local rect.
  if (forked > 0) ParallelExecutor_join(&object->executor);
  return VNR_OK;
}

#endif

}  // namespace vnr::VNR_INSTANCE

#endif
