/*
 * Routes a luma shrink to the function of the source format's image class. Only the factor, the
 * source pointer and the source format are checked here; the arguments then go on unchanged, and
 * the destination and rectangle are left to the chosen function. Two filters must both accept a
 * format: the instance profile's bit mask and the table of the classes built in.
 */
#include "image/image_shrink_dispatcher.h"

#if VNR_HAS_LUMA_SHRINK_DISPATCHER

#include "image/image_bayer10m8l2packed.h"
#include "image/image_bayer8.h"
#include "image/image_bayer_unpacked.h"
#include "image/image_rgb565.h"
#include "image/image_rgb888.h"
#include "image/image_simple.h"
#include "image/image_uint8888.h"
#include "image/image_yuv422_interleaved.h"
#include "image/image_yuv444_interleaved.h"
#include "image/image_yuv_planar_semiplanar.h"

namespace vnr::VNR_INSTANCE {

namespace {

using ShrinkFn = ErrorCode (*)(Image*, const Image*, const Rect*, int32_t);

struct ClassShrink {
  int32_t first, last;  // source format ids served, inclusive
  ShrinkFn shrink;
};

// The class shrinks by source format. Which of these ids an instance serves is its profile's
// luma_shrink_formats; an id served there but missing here is refused like an unserved one.
constexpr ClassShrink kClassShrinks[] = {
#if VNR_HAS_IMAGE_RGB565
    {0, 0, &ImageRgb565_toYUint8Shrink},
#endif
#if VNR_HAS_IMAGE_RGB888
    {1, 1, &ImageRgb888_toYUint8Shrink},
#endif
#if VNR_HAS_IMAGE_UINT8888
    {3, 14, &ImageUint8888_toYUint8Shrink},
#endif
#if VNR_HAS_IMAGE_BAYER8_SHRINK
    {36, 39, &ImageBayer8_toYUint8Shrink},
#endif
#if VNR_HAS_IMAGE_BAYER
    {40, 43, &ImageBayer10Unpacked_toYUint8Shrink},
    {44, 47, &ImageBayer10M8L2Packed_toYUint8Shrink},
    {48, 51, &ImageBayer12Unpacked_toYUint8Shrink},
    {52, 55, &ImageBayer16_toYUint8Shrink},
#endif
    {15, 22, &ImageYuv422Interleaved_toYUint8Shrink},
    {23, 28, &ImageYuvPlanarSemiplanar_toYUint8Shrink},
#if VNR_HAS_YUV444_INTERLEAVED
    {29, 34, &ImageYuv444Interleaved_toYUint8Shrink},
#endif
    {35, 35, &ImageYuvPlanarSemiplanar_toYUint8Shrink},
    {56, 56, &ImageUint8_toYUint8Shrink},
};

}  // namespace

ErrorCode Image_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k) {
  if (k < 1) return VNR_ERROR_PARAM;
  if (src == nullptr) return VNR_ERROR_PARAM;
  const int32_t format = src->format;
  // The range test has to come first, since shifting by a negative count or by 64 and more is
  // undefined. Id 15 is then served only if bit 15 of the mask is set.
  if (format < 0 || format > 63 || !((kClassProfile.luma_shrink_formats >> format) & 1))
    return VNR_ERROR_UNSUPPORTED;
  // The ranges do not overlap, so the order of the entries does not matter; id 35 has its own
  // entry because ids 29 to 34 lie between it and 23 to 28.
  for (const ClassShrink& c : kClassShrinks) {
    if (format >= c.first && format <= c.last) return c.shrink(dst, src, rect, k);
  }
  return VNR_ERROR_UNSUPPORTED;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_LUMA_SHRINK_DISPATCHER
