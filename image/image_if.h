// The image-data interface: between the callers' velnor_ImageData / velnor_ImageDataEx descriptors and
// Image records. Frames become external images over the caller's planes without a copy; images fill
// descriptors; plane sizes are answered for a format given by its name; image sizes sort into display
// modes.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "image/image_if_rename.h"
#include "velnor_image.h"

namespace vnr::VNR_INSTANCE {

#if VNR_POINTER_IS_32BIT
static_assert(sizeof(velnor_ImageData) == 20);
static_assert(sizeof(velnor_ImageDataEx) == 32);
#endif
static_assert(sizeof(velnor_Rect) == sizeof(Rect));

// Display mode 0..22 of a size by the pixel-count table; 23 below its last entry (zero and negative
// counts included), 24 above its first.
VNR_API int32_t IF_getDisplayMode(int32_t width, int32_t height);
// Pixel count of a display mode 0..22; 0 for every other mode.
VNR_API int32_t IF_getPixelSize(int32_t mode);

// Bytes of the image, of plane 0, of the planar U and V planes and of the semi-planar chroma plane of a
// format given by name; 0 for an unknown name, a plane the format lacks and a size past 32 bits.
VNR_API int32_t IF_getImageSize(int32_t width, int32_t height, const char* formatName);
VNR_API int32_t IF_getImageSizeY(int32_t width, int32_t height, const char* formatName);
VNR_API int32_t IF_getImageSizeU(int32_t width, int32_t height, const char* formatName);
VNR_API int32_t IF_getImageSizeV(int32_t width, int32_t height, const char* formatName);
VNR_API int32_t IF_getImageSizeUV(int32_t width, int32_t height, const char* formatName);

// Makes image a view of the descriptor's planes (status of Image_init). A planar or semi-planar frame
// needs all its planes; a single-plane frame with no pixels gets an owned block.
VNR_API ErrorCode IF_initImage(Image* image, const velnor_ImageData* data, int32_t format);
// Fills a descriptor's size and the plane words that the image's format uses.
VNR_API ErrorCode IF_initImageData(velnor_ImageData* data, const Image* image);
#if VNR_IF_HAS_AVAILABLE_IMAGE
VNR_API int32_t IF_isAvailableImage(const velnor_ImageData* data, int32_t format);
#endif
#if VNR_IF_HAS_IMAGE_EX
// As IF_initImage with the descriptor's row pitches (status of Image_initWithPitch).
VNR_API ErrorCode IF_initImageEx(Image* image, const velnor_ImageDataEx* data, int32_t format);
// 1 when every plane that the format uses has a pitch of at least 1 and at least its row bytes.
VNR_API int32_t IF_isAvailableImageEx(const velnor_ImageDataEx* data, int32_t format);
#endif

}  // namespace vnr::VNR_INSTANCE
