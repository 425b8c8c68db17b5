// RGB888 (id 1, bytes R, G, B) and BGR888 (id 2, bytes B, G, R) images: byte positions, clear, luma
// shrink, Bayer mosaics, four-channel, RGB565 and 16-bit outputs, and the conversions to every YUV layout.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "runtime/instance.h"

#if VNR_HAS_IMAGE_RGB888

#define ImageRgb888_getRgbIndex VNR_RENAME(ImageRgb888_getRgbIndex)
#define ImageRgb888_clear VNR_RENAME(ImageRgb888_clear)
#define ImageRgb888_toYUint8Shrink VNR_RENAME(ImageRgb888_toYUint8Shrink)
#define ImageRgb888_toBayer8 VNR_RENAME(ImageRgb888_toBayer8)
#define ImageRgb888_toBayer16 VNR_RENAME(ImageRgb888_toBayer16)
#define ImageRgb888_toUint8888 VNR_RENAME(ImageRgb888_toUint8888)
#define ImageRgb888_toUint8888_withRect VNR_RENAME(ImageRgb888_toUint8888_withRect)
#define ImageRgb888_toRgb565 VNR_RENAME(ImageRgb888_toRgb565)
#define ImageRgb888_toRgb565_withRect VNR_RENAME(ImageRgb888_toRgb565_withRect)
#define ImageRgb888_toRgb161616 VNR_RENAME(ImageRgb888_toRgb161616)
#define ImageRgb888_toYuv422Interleaved VNR_RENAME(ImageRgb888_toYuv422Interleaved)
#define ImageRgb888_toYuv422Interleaved_withRect VNR_RENAME(ImageRgb888_toYuv422Interleaved_withRect)
#define ImageRgb888_toYuv422Planar VNR_RENAME(ImageRgb888_toYuv422Planar)
#define ImageRgb888_toYuv422Planar_withRect VNR_RENAME(ImageRgb888_toYuv422Planar_withRect)
#define ImageRgb888_toYuv422Semiplanar VNR_RENAME(ImageRgb888_toYuv422Semiplanar)
#define ImageRgb888_toYuv422Semiplanar_withRect VNR_RENAME(ImageRgb888_toYuv422Semiplanar_withRect)
#define ImageRgb888_toYvu422Semiplanar VNR_RENAME(ImageRgb888_toYvu422Semiplanar)
#define ImageRgb888_toYvu422Semiplanar_withRect VNR_RENAME(ImageRgb888_toYvu422Semiplanar_withRect)
#define ImageRgb888_toYuv420Planar VNR_RENAME(ImageRgb888_toYuv420Planar)
#define ImageRgb888_toYuv420Planar_withRect VNR_RENAME(ImageRgb888_toYuv420Planar_withRect)
#define ImageRgb888_toYuv420Semiplanar VNR_RENAME(ImageRgb888_toYuv420Semiplanar)
#define ImageRgb888_toYuv420Semiplanar_withRect VNR_RENAME(ImageRgb888_toYuv420Semiplanar_withRect)
#define ImageRgb888_toYvu420Semiplanar VNR_RENAME(ImageRgb888_toYvu420Semiplanar)
#define ImageRgb888_toYvu420Semiplanar_withRect VNR_RENAME(ImageRgb888_toYvu420Semiplanar_withRect)
#define ImageRgb888_toYuv444Interleaved VNR_RENAME(ImageRgb888_toYuv444Interleaved)
#define ImageRgb888_toYuv444Planar VNR_RENAME(ImageRgb888_toYuv444Planar)

namespace vnr::VNR_INSTANCE {

// Byte positions of R, G and B for the image's id: (0, 1, 2) for RGB888, (2, 1, 0) for BGR888; any other
// id (in istab3 also BGR888) stores 0, 0, 0 and gives VNR_ERROR_UNSUPPORTED.
VNR_API ErrorCode ImageRgb888_getRgbIndex(const Image* image, int32_t* r, int32_t* g, int32_t* b);
VNR_API ErrorCode ImageRgb888_clear(Image* image, uint8_t r, uint8_t g, uint8_t b);
// Shrinks a rectangle to a new UINT8 image of the green byte.
VNR_API ErrorCode ImageRgb888_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k);

// YUV outputs. The planar and semi-planar rectangle forms round the caller's rectangle in place: left
// down to even, right down to even unless it equals the destination's width.
VNR_API ErrorCode ImageRgb888_toYuv422Planar(Image* dst, const Image* src);
VNR_API ErrorCode ImageRgb888_toYuv422Semiplanar(Image* dst, const Image* src);
VNR_API ErrorCode ImageRgb888_toYvu422Semiplanar(Image* dst, const Image* src);
VNR_API ErrorCode ImageRgb888_toYuv420Planar(Image* dst, const Image* src);
VNR_API ErrorCode ImageRgb888_toYuv420Semiplanar(Image* dst, const Image* src);
VNR_API ErrorCode ImageRgb888_toYvu420Semiplanar(Image* dst, const Image* src);
#if VNR_RGB888_HAS_RECT_FORMS
VNR_API ErrorCode ImageRgb888_toYuv422Interleaved(Image* dst, const Image* src);
// Packed 4:2:2 of a rectangle (or the whole source for a null one), back to back from plane 0's start.
VNR_API ErrorCode ImageRgb888_toYuv422Interleaved_withRect(Image* dst, const Image* src, const Rect* rect);
VNR_API ErrorCode ImageRgb888_toYuv422Planar_withRect(Image* dst, const Image* src, Rect* rect);
VNR_API ErrorCode ImageRgb888_toYuv422Semiplanar_withRect(Image* dst, const Image* src, Rect* rect);
VNR_API ErrorCode ImageRgb888_toYvu422Semiplanar_withRect(Image* dst, const Image* src, Rect* rect);
VNR_API ErrorCode ImageRgb888_toYuv420Planar_withRect(Image* dst, const Image* src, Rect* rect);
VNR_API ErrorCode ImageRgb888_toYuv420Semiplanar_withRect(Image* dst, const Image* src, Rect* rect);
VNR_API ErrorCode ImageRgb888_toYvu420Semiplanar_withRect(Image* dst, const Image* src, Rect* rect);
#else
// Packed 4:2:2 of a rectangle (or the whole source for a null one), back to back from plane 0's start.
VNR_API ErrorCode ImageRgb888_toYuv422Interleaved(Image* dst, const Image* src, const Rect* rect);
#endif

#if VNR_RGB_HAS_FULL_CLASSES
VNR_API ErrorCode ImageRgb888_toYuv444Interleaved(Image* dst, const Image* src);
VNR_API ErrorCode ImageRgb888_toYuv444Planar(Image* dst, const Image* src);
// Samples the image into the 8-bit (ids 36-39) or 16-bit (ids 52-55) mosaic of the destination's id;
// the destination is re-initialised to the source's size rounded down to even.
VNR_API ErrorCode ImageRgb888_toBayer8(Image* dst, const Image* src);
VNR_API ErrorCode ImageRgb888_toBayer16(Image* dst, const Image* src);
VNR_API ErrorCode ImageRgb888_toUint8888(Image* dst, const Image* src);
VNR_API ErrorCode ImageRgb888_toRgb565(Image* dst, const Image* src);
#if VNR_RGB888_HAS_RECT_FORMS
VNR_API ErrorCode ImageRgb888_toUint8888_withRect(Image* dst, const Image* src, const Rect* rect);
VNR_API ErrorCode ImageRgb888_toRgb565_withRect(Image* dst, const Image* src, const Rect* rect);
// Each channel byte becomes the 16-bit sample byte << 8, over the destination's width and height.
VNR_API ErrorCode ImageRgb888_toRgb161616(Image* dst, const Image* src);
#endif
#endif

}  // namespace vnr::VNR_INSTANCE

#endif
