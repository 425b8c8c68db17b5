#include "image/image_yuv_planar_semiplanar.h"

#include "image/image_simple.h"

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_YUV_PLANAR_SHRINK
// The luma plane is an 8-bit plane at plane 0's pitch (in the record without pitches, rows of width
// bytes), so its shrink is that of an 8-bit image, vector loops included where the build has them.
ErrorCode ImageYuvPlanarSemiplanar_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k) {
  return ImageUint8_toYUint8Shrink(dst, src, rect, k);
}
#endif

}  // namespace vnr::VNR_INSTANCE
