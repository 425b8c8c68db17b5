/*
 * Fills three-plane YUV 4:2:0 images row by row, and hands the RGB conversions to shared yuv420
 * templates, with PlanarChroma as the argument that fixes the plane layout at compile time.
 */
#include "image/image_yuv420_planar.h"

#if VNR_HAS_YUV420_CLASSES

#include "image/yuv420_convert.h"
#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {

ErrorCode ImageYuv420Planar_clear(Image* image, int32_t y, int32_t u, int32_t v) {
  if (image == nullptr) return VNR_ERROR_PARAM;
  if (!yuv420::PlanarChroma::accepts(image->format)) return VNR_ERROR_UNSUPPORTED;
  if (image->width <= 0 || image->height <= 0) return VNR_OK;
  const int64_t chroma_rows = planes::rows(*image, 1);
  const int64_t chroma_bytes = planes::row_bytes(*image, 1);
  // All three planes are checked before the first write, so an image that is refused here keeps
  // its contents.
  if (!planes::fits(*image, 0, image->height, image->width) ||
      !planes::fits(*image, 1, chroma_rows, chroma_bytes) ||
      !planes::fits(*image, 2, chroma_rows, chroma_bytes))
    return VNR_ERROR_PARAM;
  // The casts keep the low 8 bits without clamping, so 256 fills with 0 and -1 with 255. Filling
  // row by row leaves any padding between rows untouched.
  for (int64_t r = 0; r < image->height; ++r)
    mem_set(planes::row(*image, 0, r), uint8_t(y), uint32_t(image->width));
  for (int64_t r = 0; r < chroma_rows && chroma_bytes > 0; ++r) {
    mem_set(planes::row(*image, 1, r), uint8_t(u), uint32_t(chroma_bytes));
    mem_set(planes::row(*image, 2, r), uint8_t(v), uint32_t(chroma_bytes));
  }
  return VNR_OK;
}

ErrorCode ImageYuv420Planar_toRgb888(Image* dst, const Image* src) {
  return yuv420::to_rgb888<yuv420::PlanarChroma>(dst, src);
}

ErrorCode ImageYuv420Planar_toRgb888_withRect(Image* dst, const Image* src, Rect* rect) {
  return yuv420::to_rgb888<yuv420::PlanarChroma>(dst, src, rect);
}

#if VNR_HAS_YUV420_TO_UINT8888
ErrorCode ImageYuv420Planar_toUint8888(Image* dst, const Image* src) {
  return yuv420::to_uint8888<yuv420::PlanarChroma>(dst, src);
}
#endif

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_YUV420_CLASSES
