// Sub-images and copies.
#include "image/image_copy.h"

#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {

namespace {

#if VNR_IMAGE_HAS_PITCHES

// 0 <= pos <= limit and 0 <= extent <= limit - pos, without forming pos + extent.
bool span_inside(int32_t pos, int32_t extent, int32_t limit) {
  // With limit 10 and pos 10 only extent 0 passes. A huge extent is compared with limit - pos, so
  // it is refused without any sum that could overflow.
  return pos >= 0 && pos <= limit && extent >= 0 && extent <= limit - pos;
}

// Bytes per pixel of the single-plane layouts that views and copies address pixel by pixel; 0 for others.
int32_t packed_pixel_bytes(int32_t f) {
  if (f == IMAGE_FORMAT_UINT8 || image_in(f, 36, 39)) return 1;
  // Ids 44 to 47 are left out because four of their samples share five bytes, which gives no whole
  // number of bytes per pixel. They yield 0 and have a branch of their own in Image_partialCopy.
  if (f == IMAGE_FORMAT_RGB565 || f == IMAGE_FORMAT_UINT16 || image_in(f, 40, 43) || image_in(f, 48, 55))
    return 2;
  if (image_in(f, 1, 2) || image_in(f, 29, 34)) return 3;
  if (image_in(f, 3, 14) || f == IMAGE_FORMAT_INT32 || f == IMAGE_FORMAT_FLOAT) return 4;
  if (f == IMAGE_FORMAT_RGB161616) return 6;
  return 0;
}

#if VNR_IMAGE_HAS_SUBIMAGE
// The argument checks that every view operation makes first.
bool view_arguments_valid(const Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                          int32_t height) {
  if (dst == nullptr || src == nullptr) return false;
  if (!span_inside(x, width, src->width) || !span_inside(y, height, src->height)) return false;
  if (width < 1 || height < 1) return false;
  // Only plane 0 is tested here. Operations that use plane 1 or 2 test those with plane_present
  // before building the view.
  return src->dat0 != nullptr && src->pitch0 >= 1;
}

bool plane_present(const Image* im, int plane) {
  return image_plane(im, plane) != nullptr && image_pitch(im, plane) >= 1;
}

// Start of the view of plane `plane` at (col, row) of that plane, in bytes.
uint8_t* plane_at(const Image* im, int plane, int32_t col_bytes, int32_t row) {
  // The row is widened to 64 bits before the multiplication, so row times pitch cannot overflow 32
  // bits in a large image. The column is already in bytes, so callers scale it by the pixel size
  // first.
  return image_plane(im, plane) + int64_t(row) * image_pitch(im, plane) + col_bytes;
}

#if VNR_IMAGE_HAS_PLANE_VIEWS
// A single-plane view of one plane of src.
ErrorCode plane_view(Image* dst, const Image* src, int plane, uint8_t* start, int32_t width, int32_t height,
                     int32_t format) {
  if (!plane_present(src, plane)) return VNR_ERROR_PARAM;
  // The view takes over the source plane's pitch, so one row down in the view is one row down in
  // the source, however narrow the view is.
  const ImagePackedPlanes pp = {start, image_pitch(src, plane)};
  return Image_initWithPitch(dst, width, height, &pp, format);
}
#endif
#endif

#endif  // VNR_IMAGE_HAS_PITCHES

}  // namespace

#if VNR_IMAGE_HAS_SUBIMAGE
ErrorCode Image_initSubImage(Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                             int32_t height) {
  if (!view_arguments_valid(dst, src, x, y, width, height)) return VNR_ERROR_PARAM;
  const int32_t f = src->format;
  const int planes = image_plane_count(f);
  // Plane 0 has passed the argument check. The other planes are tested before the format, so a
  // missing plane gives a parameter error even when the format is unsupported too.
  for (int i = 1; i < planes; ++i) {
    if (!plane_present(src, i)) return VNR_ERROR_PARAM;
  }
  if (!image_format_in(kImageProfile.subimage_formats, f)) return VNR_ERROR_UNSUPPORTED;

  uint8_t* start[3] = {nullptr, nullptr, nullptr};
  if (const int32_t bpp = packed_pixel_bytes(f); bpp > 0) {
    // Whole-byte pixels need only a scaled column: x = 10 in a format of three bytes per pixel
    // starts at byte 30.
    start[0] = plane_at(src, 0, bpp * x, y);
  } else if (image_is_yuv422_interleaved(f)) {
    // Two pixels share a group of four bytes, so the view starts at the group that holds x: x = 5
    // gives byte 8, the group of pixels 4 and 5.
    start[0] = plane_at(src, 0, 4 * (x >> 1), y);
  } else {
    start[0] = plane_at(src, 0, x, y);
    // In 4:2:0 one chroma row serves two luma rows, so y = 7 maps to chroma row 3; the other
    // layouts have a chroma row for every luma row.
    const int32_t crow = image_is_yuv420(f) || image_is_yvu420(f) ? y >> 1 : y;
    if (planes == 3) {
      const int32_t ccol = f == IMAGE_FORMAT_YUV444_PLANAR ? x : x >> 1;
      start[1] = plane_at(src, 1, ccol, crow);
      start[2] = plane_at(src, 2, ccol, crow);
    } else {
      // Each chroma pair takes two bytes and covers two luma columns, so the byte offset is x
      // rounded down to even. For x = 5 that is byte 4, the start of the third pair; an odd offset
      // would swap the two components.
      start[1] = plane_at(src, 1, x & ~1, crow);
    }
  }
  // Each plane count has its own struct of pointers and pitches, so the one built here has to
  // agree with the plane count of f.
  switch (planes) {
    case 3: {
      const ImagePlanarPlanes pp = {{start[0], start[1], start[2]}, {src->pitch0, src->pitch1, src->pitch2}};
      return Image_initWithPitch(dst, width, height, &pp, f);
    }
    case 2: {
      const ImageSemiplanarPlanes pp = {{start[0], start[1]}, {src->pitch0, src->pitch1}};
      return Image_initWithPitch(dst, width, height, &pp, f);
    }
    default: {
      const ImagePackedPlanes pp = {start[0], src->pitch0};
      return Image_initWithPitch(dst, width, height, &pp, f);
    }
  }
}
#endif

#if VNR_IMAGE_HAS_PLANE_VIEWS
ErrorCode Image_initSubImageY(Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                              int32_t height) {
  if (!view_arguments_valid(dst, src, x, y, width, height)) return VNR_ERROR_PARAM;
  if (!image_format_in(kImageProfile.view_y_formats, src->format)) return VNR_ERROR_UNSUPPORTED;
  // The chroma planes are not looked at, so a source with only its first plane set can still give
  // a luma view.
  return plane_view(dst, src, 0, plane_at(src, 0, x, y), width, height, IMAGE_FORMAT_UINT8);
}

namespace {
// Serves the U and V views, which pass plane 1 or 2. The rectangle arrives in luma pixels and is
// scaled to the plane: 4:4:4 keeps it, 4:2:2 halves x and width, and the remaining formats halve
// both directions. Halving rounds down, so in 4:2:0 a 9 by 5 rectangle at (6, 4) becomes a 4 by 2
// view at (3, 2).
ErrorCode planar_chroma_view(Image* dst, const Image* src, int plane, int32_t x, int32_t y, int32_t width,
                             int32_t height) {
  if (!view_arguments_valid(dst, src, x, y, width, height)) return VNR_ERROR_PARAM;
  const int32_t f = src->format;
  if (!image_format_in(kImageProfile.view_uv_planar_formats, f)) return VNR_ERROR_UNSUPPORTED;
  if (!plane_present(src, plane)) return VNR_ERROR_PARAM;
  if (f == IMAGE_FORMAT_YUV444_PLANAR) {
    return plane_view(dst, src, plane, plane_at(src, plane, x, y), width, height, IMAGE_FORMAT_UINT8);
  }
  if (f == IMAGE_FORMAT_YUV422_PLANAR) {
    return plane_view(dst, src, plane, plane_at(src, plane, x >> 1, y), width >> 1, height,
                      IMAGE_FORMAT_UINT8);
  }
  return plane_view(dst, src, plane, plane_at(src, plane, x >> 1, y >> 1), width >> 1, height >> 1,
                    IMAGE_FORMAT_UINT8);
}
}  // namespace

ErrorCode Image_initSubImageU(Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                              int32_t height) {
  return planar_chroma_view(dst, src, 1, x, y, width, height);
}

ErrorCode Image_initSubImageV(Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                              int32_t height) {
  return planar_chroma_view(dst, src, 2, x, y, width, height);
}

ErrorCode Image_initSubImageUV(Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                               int32_t height) {
  if (!view_arguments_valid(dst, src, x, y, width, height)) return VNR_ERROR_PARAM;
  const int32_t f = src->format;
  if (!image_format_in(kImageProfile.view_chroma_formats, f)) return VNR_ERROR_UNSUPPORTED;
  if (!plane_present(src, 1)) return VNR_ERROR_PARAM;
  const bool half_height = image_is_yuv420(f) || image_is_yvu420(f);
  // The view's width counts chroma pairs while the start column counts bytes, hence the two
  // different scalings of x and width. For x = 7 and width 10 the view starts at byte 6 and is 5
  // pairs wide.
  return plane_view(dst, src, 1, plane_at(src, 1, x & ~1, half_height ? y >> 1 : y), width >> 1,
                    half_height ? height >> 1 : height, IMAGE_FORMAT_UINT88);
}
#endif

#if VNR_IMAGE_HAS_PITCHES

namespace {

// One plane of a partial copy: `rows` rows of `bytes` bytes, from byte column `scol` of row `srow` of
// src to byte column `dcol` of row `drow` of dst. Each row stops at the end of the shorter of the two
// rows, so a last sample group that a row cannot hold is cut off rather than read or written past it.
void copy_plane(Image* dst, const Image* src, int plane, int32_t bytes, int32_t rows, int32_t scol,
                int32_t srow, int32_t dcol, int32_t drow) {
  const int32_t spitch = image_pitch(src, plane), dpitch = image_pitch(dst, plane);
  int64_t srow_bytes = image_row_bytes(src->width, src->format, plane);
  int64_t drow_bytes = image_row_bytes(dst->width, dst->format, plane);
  // Rows lie pitch bytes apart, so a computed row length above the pitch is cut to it; a longer
  // copy would run into the next row.
  if (srow_bytes > spitch) srow_bytes = spitch;
  if (drow_bytes > dpitch) drow_bytes = dpitch;
  int64_t n = bytes;
  // The start column uses up part of the row, so the limit is what remains after it: a request for
  // 6 bytes at column 8 of a 13-byte row is cut to 5.
  if (n > srow_bytes - scol) n = srow_bytes - scol;
  if (n > drow_bytes - dcol) n = drow_bytes - dcol;
  // A start at or past the end of a row leaves nothing to copy. Returning here also keeps a
  // negative count from becoming a huge unsigned one in the call below.
  if (n <= 0) return;
  const uint8_t* s = image_plane(src, plane) + int64_t(srow) * spitch + scol;
  uint8_t* d = image_plane(dst, plane) + int64_t(drow) * dpitch + dcol;
  for (int32_t r = 0; r < rows; ++r, s += spitch, d += dpitch) mem_copy(d, s, uint32_t(n));
}

}  // namespace

ErrorCode Image_partialCopy(Image* dst, const Image* src, int32_t dx, int32_t dy, const Rect* rect) {
  if (dst == nullptr || src == nullptr || rect == nullptr) return VNR_ERROR_PARAM;
  const int32_t l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
  if (l < 0 || t < 0 || l > r || t > b || r > src->width || b > src->height) return VNR_ERROR_PARAM;
  const int32_t w = r - l, h = b - t;  // both within [0, src size]
  if (!span_inside(dx, w, dst->width) || !span_inside(dy, h, dst->height)) return VNR_ERROR_PARAM;
  if (dst->format != src->format) return VNR_ERROR_PARAM;
  // An empty rectangle succeeds once the bounds and the equal formats are confirmed. The tests for
  // supported format, alignment and present planes come later and do not apply to it.
  if (w == 0 || h == 0) return VNR_OK;

  const int32_t f = src->format;
  if (!image_format_in(kImageProfile.copy_formats, f)) return VNR_ERROR_UNSUPPORTED;
  const bool i420 = image_is_yuv420(f) || image_is_yvu420(f);
  const bool subsampled_x = image_is_yuv422(f) || image_is_yvu422(f) || i420;
  // OR-ing the two columns tests both at once: l = 4 and dx = 3 give 7, whose low bit is set, so
  // the copy is refused. An odd start would split a chroma sample shared by two pixels. An odd
  // width is allowed and is rounded up below.
  if (subsampled_x && ((l | dx) & 1)) return VNR_ERROR_PARAM;
  if (i420 && ((t | dy) & 1)) return VNR_ERROR_PARAM;
  // Four samples share five bytes, so both columns must be multiples of four to start on a group.
  // Even rows keep the two-row Bayer pattern in phase between source and destination.
  if (image_in(f, 44, 47) && (((l | dx) & 3) || ((t | dy) & 1))) return VNR_ERROR_PARAM;

  // Every plane that the copy touches must exist in both images.
  const int planes = image_plane_count(f);
  for (int i = 0; i < planes; ++i) {
    if (image_plane(src, i) == nullptr || image_plane(dst, i) == nullptr) return VNR_ERROR_PARAM;
  }

  // An odd width is rounded up so that the chroma pair of the last column is copied whole: 5
  // becomes 6, and 6 stays 6.
  const int32_t w_even = int32_t((int64_t(w) + 1) & ~int64_t(1));
  if (const int32_t bpp = packed_pixel_bytes(f); bpp > 0) {
    copy_plane(dst, src, 0, bpp * w, h, bpp * l, t, bpp * dx, dy);
  } else if (image_is_yuv422_interleaved(f)) {
    // A width of 5 needs three groups, 12 bytes. Both columns are even by now, so halving them
    // loses nothing.
    copy_plane(dst, src, 0, 4 * ((w + 1) >> 1), h, 4 * (l >> 1), t, 4 * (dx >> 1), dy);
  } else if (image_in(f, 44, 47)) {
    // A width of 6 needs two groups, 10 bytes. With l a multiple of four, l + l / 4 is exactly the
    // first byte of its group: l = 8 gives byte 10.
    copy_plane(dst, src, 0, 5 * ((w + 3) >> 2), h, l + l / 4, t, dx + dx / 4, dy);
  } else if (f == IMAGE_FORMAT_YUV444_PLANAR) {
    for (int i = 0; i < 3; ++i) copy_plane(dst, src, i, w, h, l, t, dx, dy);
  } else if (planes == 3) {  // planar 4:2:2 and 4:2:0
    copy_plane(dst, src, 0, w, h, l, t, dx, dy);
    // Chroma rows round up while the start rows halve exactly, having been checked as even. A
    // height of 5 from row 4 copies three chroma rows from row 2.
    const int32_t crows = i420 ? (h + 1) >> 1 : h, ct = i420 ? t >> 1 : t, cdy = i420 ? dy >> 1 : dy;
    for (int i = 1; i < 3; ++i) copy_plane(dst, src, i, (w + 1) >> 1, crows, l >> 1, ct, dx >> 1, cdy);
  } else {  // semi-planar
    copy_plane(dst, src, 0, i420 ? w_even : w, h, l, t, dx, dy);
    const int32_t crows = i420 ? (h + 1) >> 1 : h, ct = i420 ? t >> 1 : t, cdy = i420 ? dy >> 1 : dy;
    // A pair is two bytes for two luma columns, so the luma columns serve as byte columns
    // unchanged. In the subsampled layouts the parity test above has made them even, so a copy
    // starts on the first byte of a pair.
    copy_plane(dst, src, 1, w_even, crows, l, ct, dx, cdy);
  }
  return VNR_OK;
}

ErrorCode Image_copy(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr || dst == src) return VNR_ERROR_PARAM;
  const bool same_size = dst->width == src->width && dst->height == src->height;
  // An external destination has planes that belong to someone else, so it cannot be laid out again
  // for another size.
  if (!same_size && dst->external) return VNR_ERROR_PARAM;
  // An owned destination of another size, or one left without planes, is laid out again for src.
  if (!same_size || (!dst->external && dst->dat0 == nullptr)) {
    // Only size and missing planes lead here. An owned destination of the same size that has
    // planes but another format keeps its layout, and Image_partialCopy then refuses the pair with
    // a parameter error.
    const ErrorCode status = Image_init(dst, src->width, src->height, nullptr, src->format);
    if (status != VNR_OK) return status;
  }
  const Rect whole = {0, 0, src->width, src->height};
  return Image_partialCopy(dst, src, 0, 0, &whole);
}

#else  // Images without pitches: whole planes are copied, each with one memory copy.

ErrorCode Image_copy(Image* dst, const Image* src) {
  if (dst == nullptr || src == nullptr || dst == src) return VNR_ERROR_PARAM;
  const bool same_geometry =
      dst->width == src->width && dst->height == src->height && dst->format == src->format;
  // An external destination that has planes must match in size and format. One without a first
  // plane passes and is laid out by Image_init below.
  if (dst->dat0 != nullptr && !same_geometry && dst->external) return VNR_ERROR_PARAM;
  if (dst->dat0 == nullptr || !same_geometry) {
    const ErrorCode status = Image_init(dst, src->width, src->height, nullptr, src->format);
    // An allocation failure is let through to the next test, so it gives the same code whether it
    // shows in the status or only as a null plane.
    if (status != VNR_OK && status != VNR_ERROR_MALLOC) return status;
    if (dst->dat0 == nullptr) return VNR_ERROR_MALLOC;
  }
  const int32_t w = src->width, h = src->height, f = src->format;
  const int planes = image_plane_count(f);
  // A missing destination plane counts as an allocation failure, whereas a missing source plane,
  // tested next, is a parameter error.
  for (int i = 1; i < planes; ++i) {
    if (image_plane(dst, i) == nullptr) return VNR_ERROR_MALLOC;
  }
  for (int i = 0; i < planes; ++i) {
    if (image_plane(src, i) == nullptr) return VNR_ERROR_PARAM;
  }
  const ImageSizeQuery planar[3] = {IMAGE_SIZE_Y_BYTES, IMAGE_SIZE_U_BYTES, IMAGE_SIZE_V_BYTES};
  const ImageSizeQuery semi[2] = {IMAGE_SIZE_Y_BYTES, IMAGE_SIZE_UV_BYTES};
  int64_t bytes[3] = {0, 0, 0};
  for (int i = 0; i < planes; ++i) {
    // The query follows the plane count: three planes ask for Y, U and V bytes in turn, two ask
    // for Y and then UV, and a single plane asks for the whole image.
    bytes[i] = image_size(w, h, f, planes == 3 ? planar[i] : planes == 2 ? semi[i] : IMAGE_SIZE_BYTES);
    if (bytes[i] > INT32_MAX) return VNR_ERROR_PARAM;
  }
  // The copies start only after every size has been accepted, so a plane that is too large cannot
  // leave the destination half written.
  for (int i = 0; i < planes; ++i) mem_copy(image_plane(dst, i), image_plane(src, i), uint32_t(bytes[i]));
  return VNR_OK;
}

#endif

}  // namespace vnr::VNR_INSTANCE
