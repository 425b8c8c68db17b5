// The Image record, the pixel-format ids with their names and families, and the geometry of every
// layout.
//
// An Image is either empty (no planes), an owner of one heap block of its Environment (plane 0 at the
// block's start, the other planes inside it) or an external view of planes that belong to someone else.
// There is no destructor: Image_init(image, 0, 0, NULL, IMAGE_FORMAT_NONE) releases an owned block.
//
// Geometry: image_size() answers every size question by meaning (ImageSizeQuery), the same in every
// instance; Image_getSize() is the exported form that takes the query kinds in the instance's own
// numbering. Sizes are computed in 64 bits; a size that does not fit a signed 32-bit count is reported
// as kImageSizeTooBig by image_size() and as 0 by Image_getSize().
#pragma once

#include <cstdint>

#include "runtime/instance.h"
#include "image/image_rename.h"

namespace vnr::VNR_INSTANCE {

struct Environment;

// Format ids; the names are those of ImageFormatStrings.
enum ImageFormatId : int32_t {
  IMAGE_FORMAT_RGB565 = 0,
  IMAGE_FORMAT_RGB888 = 1,
  IMAGE_FORMAT_BGR888 = 2,
  IMAGE_FORMAT_BGRA8888 = 3,
  IMAGE_FORMAT_BRGA8888 = 4,
  IMAGE_FORMAT_GBRA8888 = 5,
  IMAGE_FORMAT_GRBA8888 = 6,
  IMAGE_FORMAT_RBGA8888 = 7,
  IMAGE_FORMAT_RGBA8888 = 8,
  IMAGE_FORMAT_ABGR8888 = 9,
  IMAGE_FORMAT_ABRG8888 = 10,
  IMAGE_FORMAT_AGBR8888 = 11,
  IMAGE_FORMAT_AGRB8888 = 12,
  IMAGE_FORMAT_ARBG8888 = 13,
  IMAGE_FORMAT_ARGB8888 = 14,
  IMAGE_FORMAT_YUV422_YUYV = 15,
  IMAGE_FORMAT_YUV422_YVYU = 16,
  IMAGE_FORMAT_YUV422_YYUV = 17,
  IMAGE_FORMAT_YUV422_YYVU = 18,
  IMAGE_FORMAT_YUV422_VYUY = 19,
  IMAGE_FORMAT_YUV422_UYVY = 20,
  IMAGE_FORMAT_YUV422_VUYY = 21,
  IMAGE_FORMAT_YUV422_UVYY = 22,
  IMAGE_FORMAT_YUV422_PLANAR = 23,
  IMAGE_FORMAT_YUV422_SEMIPLANAR = 24,
  IMAGE_FORMAT_YUV420_PLANAR = 25,
  IMAGE_FORMAT_YUV420_SEMIPLANAR = 26,
  IMAGE_FORMAT_YVU422_SEMIPLANAR = 27,
  IMAGE_FORMAT_YVU420_SEMIPLANAR = 28,
  IMAGE_FORMAT_YUV444_YUV = 29,
  IMAGE_FORMAT_YUV444_YVU = 30,
  IMAGE_FORMAT_YUV444_UYV = 31,
  IMAGE_FORMAT_YUV444_VYU = 32,
  IMAGE_FORMAT_YUV444_UVY = 33,
  IMAGE_FORMAT_YUV444_VUY = 34,
  IMAGE_FORMAT_YUV444_PLANAR = 35,
  IMAGE_FORMAT_BAYER8_RGGB = 36,
  IMAGE_FORMAT_BAYER8_GRBG = 37,
  IMAGE_FORMAT_BAYER8_GBRG = 38,
  IMAGE_FORMAT_BAYER8_BGGR = 39,
  IMAGE_FORMAT_BAYER10_UNPACKED_RGGB = 40,
  IMAGE_FORMAT_BAYER10_UNPACKED_GRBG = 41,
  IMAGE_FORMAT_BAYER10_UNPACKED_GBRG = 42,
  IMAGE_FORMAT_BAYER10_UNPACKED_BGGR = 43,
  IMAGE_FORMAT_BAYER10_M8L2PACKED_RGGB = 44,
  IMAGE_FORMAT_BAYER10_M8L2PACKED_GRBG = 45,
  IMAGE_FORMAT_BAYER10_M8L2PACKED_GBRG = 46,
  IMAGE_FORMAT_BAYER10_M8L2PACKED_BGGR = 47,
  IMAGE_FORMAT_BAYER12_UNPACKED_RGGB = 48,
  IMAGE_FORMAT_BAYER12_UNPACKED_GRBG = 49,
  IMAGE_FORMAT_BAYER12_UNPACKED_GBRG = 50,
  IMAGE_FORMAT_BAYER12_UNPACKED_BGGR = 51,
  IMAGE_FORMAT_BAYER16_RGGB = 52,
  IMAGE_FORMAT_BAYER16_GRBG = 53,
  IMAGE_FORMAT_BAYER16_GBRG = 54,
  IMAGE_FORMAT_BAYER16_BGGR = 55,
  IMAGE_FORMAT_UINT8 = 56,
  IMAGE_FORMAT_INT32 = 57,
  IMAGE_FORMAT_HSV = 58,
  IMAGE_FORMAT_LAB = 59,
  IMAGE_FORMAT_UINT16 = 60,
  IMAGE_FORMAT_RGB161616 = 61,
  IMAGE_FORMAT_FLOAT = 62,
  IMAGE_FORMAT_UINT88 = 63,
  IMAGE_FORMAT_INT16 = 64,
  IMAGE_FORMAT_NONE = 255,
};

// The image record. Single-plane formats use plane 0; semi-planar formats plane 0 (luma) and plane 1
// (interleaved chroma pairs); planar formats planes 0, 1, 2 (Y, U, V). Without pitches (istab3) the
// rows of a plane follow one another at the plane's row bytes (image_pitch gives them).
struct Image {
  int32_t width;
  int32_t height;
  int32_t format;    // an ImageFormatId; IMAGE_FORMAT_NONE = none
  int32_t external;  // 1: the planes belong to the caller; 0: plane 0 is an owned block (or NULL)
  uint8_t* dat0;
#if VNR_IMAGE_HAS_PITCHES
  int32_t pitch0;
#endif
  uint8_t* dat1;
#if VNR_IMAGE_HAS_PITCHES
  int32_t pitch1;
#endif
  uint8_t* dat2;
#if VNR_IMAGE_HAS_PITCHES
  int32_t pitch2;
#endif
  Environment* env;  // whose heap supplies and takes back the owned block
};

#if VNR_POINTER_IS_32BIT
static_assert(sizeof(Image) == (VNR_IMAGE_HAS_PITCHES ? 44 : 32));
#endif

// Plane argument records of Image_initWithPitch, by the family of the format: the plane pointers, then
// one row pitch in bytes per plane.
struct ImagePlanarPlanes {
  uint8_t* dat[3];  // Y, U, V
  int32_t pitch[3];
};
struct ImageSemiplanarPlanes {
  uint8_t* dat[2];  // Y, interleaved chroma
  int32_t pitch[2];
};
struct ImagePackedPlanes {
  uint8_t* dat;
  int32_t pitch;
};

// Rectangle {left, top, right, bottom}, right and bottom exclusive (the layout of velnor_Rect).
struct Rect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// Size questions by meaning. The values are the kinds of the newer numbering; image_size_kind() gives
// the instance's own kind for a query.
enum ImageSizeQuery : int32_t {
  IMAGE_SIZE_BYTES = 0,          // total bytes of all planes
  IMAGE_SIZE_ROWS = 1,           // rows of the image
  IMAGE_SIZE_Y_BYTES = 2,        // bytes of plane 0 of a planar or semi-planar format
  IMAGE_SIZE_Y_ROWS = 3,         // rows of plane 0
  IMAGE_SIZE_Y_ROW_BYTES = 4,    // row bytes of plane 0 of a planar or semi-planar format
  IMAGE_SIZE_U_BYTES = 5,        // bytes of plane 1 of a planar format
  IMAGE_SIZE_U_ROWS = 6,         // rows of plane 1
  IMAGE_SIZE_U_ROW_BYTES = 7,    // row bytes of plane 1 of a planar format
  IMAGE_SIZE_V_BYTES = 8,        // bytes of plane 2 of a planar format
  IMAGE_SIZE_V_ROWS = 9,         // rows of plane 2
  IMAGE_SIZE_V_ROW_BYTES = 10,   // row bytes of plane 2 of a planar format
  IMAGE_SIZE_UV_BYTES = 11,      // bytes of the chroma plane of a semi-planar format
  IMAGE_SIZE_UV_ROWS = 12,       // rows of the chroma plane
  IMAGE_SIZE_UV_ROW_BYTES = 13,  // row bytes of the chroma plane of a semi-planar format
};

// Reported by image_size() for a size that does not fit a signed 32-bit count.
inline constexpr int64_t kImageSizeTooBig = int64_t(1) << 40;

// Format families. The istab3 instance knows a reduced set (RGB888 and the YUV ids up to 28).
constexpr bool image_in(int32_t f, int32_t lo, int32_t hi) {
  return f >= lo && f <= hi;
}
constexpr bool image_is_rgb(int32_t f) {
  return kImageProfile.reduced_formats ? f == IMAGE_FORMAT_RGB888 : image_in(f, 0, 2);
}
constexpr bool image_is_uint8888(int32_t f) {
  return !kImageProfile.reduced_formats && image_in(f, 3, 14);
}
constexpr bool image_is_yuv(int32_t f) {
  return image_in(f, 15, kImageProfile.reduced_formats ? 28 : 35);
}
constexpr bool image_is_yuv422_interleaved(int32_t f) {
  return image_in(f, 15, 22);
}
constexpr bool image_is_yuv422(int32_t f) {
  return image_in(f, 15, 24);
}
constexpr bool image_is_yvu422(int32_t f) {
  return f == IMAGE_FORMAT_YVU422_SEMIPLANAR;
}
constexpr bool image_is_yuv420(int32_t f) {
  return image_in(f, 25, 26);
}
constexpr bool image_is_yvu420(int32_t f) {
  return f == IMAGE_FORMAT_YVU420_SEMIPLANAR;
}
constexpr bool image_is_yuv444_interleaved(int32_t f) {
  return !kImageProfile.reduced_formats && image_in(f, 29, 34);
}
constexpr bool image_is_yuv444(int32_t f) {
  return !kImageProfile.reduced_formats && image_in(f, 29, 35);
}
constexpr bool image_is_yuv_planar(int32_t f) {
  return f == IMAGE_FORMAT_YUV422_PLANAR || f == IMAGE_FORMAT_YUV420_PLANAR ||
         (!kImageProfile.reduced_formats && f == IMAGE_FORMAT_YUV444_PLANAR);
}
constexpr bool image_is_yuv_semiplanar(int32_t f) {
  return f == IMAGE_FORMAT_YUV422_SEMIPLANAR || f == IMAGE_FORMAT_YUV420_SEMIPLANAR;
}
constexpr bool image_is_yvu_semiplanar(int32_t f) {
  return image_in(f, 27, 28);
}
constexpr bool image_is_bayer8(int32_t f) {
  return !kImageProfile.reduced_formats && image_in(f, 36, 39);
}
constexpr bool image_is_bayer10_unpacked(int32_t f) {
  return !kImageProfile.reduced_formats && image_in(f, 40, 43);
}
constexpr bool image_is_bayer10_m8l2packed(int32_t f) {
  return !kImageProfile.reduced_formats && image_in(f, 44, 47);
}
constexpr bool image_is_bayer12_unpacked(int32_t f) {
  return !kImageProfile.reduced_formats && image_in(f, 48, 51);
}
constexpr bool image_is_bayer16(int32_t f) {
  return !kImageProfile.reduced_formats && image_in(f, 52, 55);
}
constexpr bool image_is_bayer_unpacked(int32_t f) {
  return image_is_bayer10_unpacked(f) || image_is_bayer12_unpacked(f) || image_is_bayer16(f);
}
// Either chroma order of the semi-planar layouts.
constexpr bool image_is_any_semiplanar(int32_t f) {
  return image_is_yuv_semiplanar(f) || image_is_yvu_semiplanar(f);
}
// Planes a format uses: 3 planar, 2 semi-planar, 1 otherwise.
constexpr int image_plane_count(int32_t f) {
  return image_is_yuv_planar(f) ? 3 : image_is_any_semiplanar(f) ? 2 : 1;
}
// Whether a format id is in a mask of the profile (bit i = id i).
constexpr bool image_format_in(uint64_t mask, int32_t f) {
  return f >= 0 && f < 64 && ((mask >> f) & 1u);
}

// The answer to a size question, in bytes or rows; kImageSizeTooBig when it does not fit a signed 32-bit
// count, 0 where the question does not apply to the format or for a negative width or height.
int64_t image_size(int32_t width, int32_t height, int32_t format, ImageSizeQuery query);
// The instance's own kind number of a query, or -1 where its numbering has none (the row-bytes queries
// of the older numbering, which are asked as the bytes of a plane one row high).
int32_t image_size_kind(ImageSizeQuery query);
// Default row pitch of plane `plane` of an image `width` pixels wide, and its rows for `height`.
int64_t image_row_bytes(int32_t width, int32_t format, int plane);
int64_t image_plane_rows(int32_t height, int32_t format, int plane);

// Plane `plane` (0..2) of an image and its row pitch (the record's, or the row bytes without pitches).
inline uint8_t* image_plane(const Image* im, int plane) {
  return plane == 0 ? im->dat0 : plane == 1 ? im->dat1 : im->dat2;
}
inline int32_t image_pitch(const Image* im, int plane) {
#if VNR_IMAGE_HAS_PITCHES
  return plane == 0 ? im->pitch0 : plane == 1 ? im->pitch1 : im->pitch2;
#else
  const int64_t p = image_row_bytes(im->width, im->format, plane);
  return p > INT32_MAX ? 0 : int32_t(p);
#endif
}

// Format names, indexed by id; kProfile.image_format_count entries.
VNR_API const char* const ImageFormatStrings[kProfile.image_format_count];

VNR_API ErrorCode construct_Image(Image* image, Environment* env);
VNR_API int32_t Image_getImageFormat(const char* name);
VNR_API const char* Image_getImageFormatStr(int32_t id);

VNR_API int32_t Image_isRgb(int32_t id);
VNR_API int32_t Image_isUint8888(int32_t id);
VNR_API int32_t Image_isYuv(int32_t id);
VNR_API int32_t Image_isYuv422Interleaved(int32_t id);
VNR_API int32_t Image_isYuv422(int32_t id);
VNR_API int32_t Image_isYvu422(int32_t id);
VNR_API int32_t Image_isYuv420(int32_t id);
VNR_API int32_t Image_isYvu420(int32_t id);
VNR_API int32_t Image_isYuvPlanar(int32_t id);
VNR_API int32_t Image_isYuvSemiplanar(int32_t id);
VNR_API int32_t Image_isYvuSemiplanar(int32_t id);
#if VNR_IMAGE_HAS_444_BAYER_PREDICATES
VNR_API int32_t Image_isYuv444Interleaved(int32_t id);
VNR_API int32_t Image_isYuv444(int32_t id);
VNR_API int32_t Image_isBayer8(int32_t id);
VNR_API int32_t Image_isBayer10Unpacked(int32_t id);
VNR_API int32_t Image_isBayer10M8L2Packed(int32_t id);
VNR_API int32_t Image_isBayer12Unpacked(int32_t id);
VNR_API int32_t Image_isBayer16(int32_t id);
VNR_API int32_t Image_isBayerUnpacked(int32_t id);
#endif

// A byte or row count in the instance's numbering of kinds; 0 where the kind does not apply, for a kind
// past the numbering and for a size that does not fit a signed 32-bit count.
VNR_API int32_t Image_getSize(int32_t width, int32_t height, int32_t format, int32_t kind);

// planes: NULL (own block), or for planar formats a pointer to three plane pointers, for semi-planar
// formats a pointer to two, for every other format the pixel pointer itself.
VNR_API ErrorCode Image_init(Image* image, int32_t width, int32_t height, void* planes, int32_t format);
#if VNR_IMAGE_HAS_PITCHES
// planes: an ImagePlanarPlanes, ImageSemiplanarPlanes or ImagePackedPlanes by the family of the format;
// a NULL plane 0 asks for an own block laid out by the given pitches.
VNR_API ErrorCode Image_initWithPitch(Image* image, int32_t width, int32_t height, const void* planes,
                                      int32_t format);
#endif

}  // namespace vnr::VNR_INSTANCE
