// Sub-images and copies.
//
// A sub-image is an external view of a rectangle of another image: Image_initSubImage keeps the source's
// format and pitches and moves the plane pointers to the rectangle's corner (rounded down to the chroma
// sample in subsampled layouts); the plane views expose one plane of a YUV image as a UINT8 image, or the
// chroma pairs of a semi-planar image as a UINT88 image. A view is valid while the source's planes are.
//
// Image_partialCopy copies a rectangle to a position of another image of the same format, one memory
// copy per row and plane, with the alignment that keeps chroma samples whole; Image_copy copies a whole
// image, re-initialising an owned destination of another size. Copies never read or write past a row of
// either image: where a layout's row is shorter than the bytes a rectangle's last sample group would
// take (odd widths of exactly sized rows), the copy stops at the row's end.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "image/image_copy_rename.h"

namespace vnr::VNR_INSTANCE {

#if VNR_IMAGE_HAS_SUBIMAGE
VNR_API ErrorCode Image_initSubImage(Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                                     int32_t height);
#endif
#if VNR_IMAGE_HAS_PLANE_VIEWS
VNR_API ErrorCode Image_initSubImageY(Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                                      int32_t height);
VNR_API ErrorCode Image_initSubImageU(Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                                      int32_t height);
VNR_API ErrorCode Image_initSubImageV(Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                                      int32_t height);
VNR_API ErrorCode Image_initSubImageUV(Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                                       int32_t height);
#endif
#if VNR_IMAGE_HAS_PITCHES
VNR_API ErrorCode Image_partialCopy(Image* dst, const Image* src, int32_t dx, int32_t dy, const Rect* rect);
#endif
VNR_API ErrorCode Image_copy(Image* dst, const Image* src);

}  // namespace vnr::VNR_INSTANCE
