// Luma preparation for motion detection: the operations on 8-bit luma images (UINT8, format 56) with
// which the motion detector builds its image pyramids.
//
// normForMvecDetect stretches the grey levels so that the image's mean becomes 128 and two standard
// deviations reach the ends of the byte range; shrink2ForMvecDetect halves an image with a sparse kernel
// of six taps and total weight 8; calcLocalY replaces every pixel by its difference from the mean of its
// (border-clipped) 5 x 5 window, offset by 128.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "image/image_uint8_mvec_rename.h"
#include "runtime/instance.h"

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_MVEC_LUMA
// dst may be src (in place); otherwise dst is re-initialised as an owned UINT8 image of src's size.
// VNR_ERROR_PARAM for null records, a source that is not UINT8, has no pixels or is empty, or lies in a
// block of dst that the re-initialisation would release; the status of
// Image_init; VNR_ERROR_MALLOC when the 256-entry work table cannot be allocated.
VNR_API ErrorCode ImageUint8_normForMvecDetect(Image* dst, const Image* src);
// dst (not src) becomes an owned UINT8 image of ((w - 2) >> 1) x ((h - 2) >> 1). VNR_ERROR_PARAM for
// null records, dst == src, a source that is not UINT8 or lies in a block of dst that the
// re-initialisation would release; otherwise the status of Image_init, or VNR_OK.
VNR_API ErrorCode ImageUint8_shrink2ForMvecDetect(Image* dst, const Image* src);
// dst is src (in place, through a temporary copy) or a UINT8 image at least as large as src, which is
// not re-initialised. VNR_ERROR_PARAM for null records, images that are not UINT8, a destination
// smaller than the source or an image without pixels; the status of Image_copy when the in-place
// case cannot copy the source.
VNR_API ErrorCode ImageUint8_calcLocalY(Image* dst, const Image* src);

namespace detail {
// The kernels behind the three operations, in scalar form (neon false) or with vector loads and
// stores (neon true); both forms give the same bytes. Rows are `pitch` bytes apart.
uint64_t mvec_row_sum(const uint8_t* r, int32_t w, bool neon);
// Sum over the row of (sample - m)^2; table[v] holds (v - m)^2 for the scalar form.
uint64_t mvec_row_square_deviation(const uint8_t* r, int32_t w, int32_t m, const int32_t* table, bool neon);
// Output row of shrink2ForMvecDetect: w outputs from the four source rows starting at s.
void mvec_shrink2_row(uint8_t* d, const uint8_t* s, int32_t pitch, int32_t w, bool neon);
// Output row y of calcLocalY for a source of w x h pixels at s.
void mvec_local_y_row(uint8_t* d, const uint8_t* s, int32_t pitch, int32_t w, int32_t h, int32_t y,
                      bool neon);
}  // namespace detail
#endif

}  // namespace vnr::VNR_INSTANCE
