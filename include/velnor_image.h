/* Image descriptors and format names of the engine interfaces.
 *
 * Format names. An engine takes the pixel layout of its frames as one of the names below, compared byte
 * for byte: case matters and nothing is trimmed, so the camera names "NV21", "nv21" or "NV12" are no
 * format and are refused like any unknown name (see each engine's header for how). The camera name
 * beside each is the usual name of the same bytes. Plane sizes are those of a W x H frame with W and H
 * even; "pairs U, V" means the interleaved chroma plane holds U then V of each 2x2 (4:2:0) or 2x1 (4:2:2)
 * pixel block.
 *
 *   name                  camera name     planes (velnor_ImageData.planes)
 *   "YUV420_SEMIPLANAR"   NV12            semiplanar.y W x H luma; semiplanar.uv W x H/2 bytes, pairs U, V
 *   "YVU420_SEMIPLANAR"   NV21            semiplanar.y W x H luma; semiplanar.uv W x H/2 bytes, pairs V, U
 *   "YUV420_PLANAR"       I420            planar.y W x H; planar.u and planar.v W/2 x H/2 each (a YV12
 *                                         frame, whose V plane comes first, is passed with u and v
 *                                         pointing at its U and V planes)
 *   "YUV422_SEMIPLANAR"   NV16            semiplanar.y W x H; semiplanar.uv W x H bytes, pairs U, V
 *   "YVU422_SEMIPLANAR"   NV61            semiplanar.y W x H; semiplanar.uv W x H bytes, pairs V, U
 *   "YUV422_PLANAR"       I422            planar.y W x H; planar.u and planar.v W/2 x H each
 *   "YUV422_YUYV"         YUYV, YUY2      pixels: 2W bytes a row, each pixel pair Y0 U Y1 V
 *   "YUV422_YVYU"         YVYU            pixels: each pixel pair Y0 V Y1 U
 *   "YUV422_UYVY"         UYVY            pixels: each pixel pair U Y0 V Y1
 *   "YUV422_VYUY"         VYUY            pixels: each pixel pair V Y0 U Y1
 *   "YUV422_YYUV", "YUV422_YYVU", "YUV422_VUYY", "YUV422_UVYY"
 *                                         pixels: the four bytes of a pair in the named order
 *   "BAYER8_RGGB", "BAYER8_GRBG", "BAYER8_GBRG", "BAYER8_BGGR"
 *                         8-bit raw       pixels: one byte a sample; the suffix gives the colours of the
 *                                         top-left 2x2 cell row by row
 *   "BAYER10_UNPACKED_<cell>", "BAYER12_UNPACKED_<cell>", "BAYER16_<cell>"
 *                         RAW10/12/16     pixels: one little-endian 16-bit word a sample (0..1023,
 *                                         0..4095, 0..65535)
 *   "BAYER10_M8L2PACKED_<cell>"
 *                         MIPI RAW10      pixels: four samples in five bytes, the four high bytes then
 *                                         one byte of their low bits
 *
 * Rows follow each other without padding in a velnor_ImageData; the Ex descriptor adds a row pitch per
 * plane for the calls that take it. */
#ifndef VELNOR_IMAGE_H
#define VELNOR_IMAGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A caller's frame: its size and the plane pointers, read by the format that comes with it: planar
 * layouts use y, u and v; semi-planar layouts y and the interleaved chroma plane uv; every other layout
 * the one pixel pointer. 20 bytes on the 32-bit target. */
typedef struct velnor_ImageData {
  int32_t width;  /* pixels */
  int32_t height; /* rows */
  union {
    uint8_t* plane[3];
    struct {
      uint8_t* y;
      uint8_t* u;
      uint8_t* v;
    } planar;
    struct {
      uint8_t* y;
      uint8_t* uv;
    } semiplanar;
    uint8_t* pixels;
  } planes;
} velnor_ImageData;

/* A frame with padded rows: the descriptor followed by the row pitch in bytes of each plane, in the
 * plane order above (only the pitches of the planes the format uses are read). 32 bytes on the 32-bit
 * target. */
typedef struct velnor_ImageDataEx {
  velnor_ImageData data;
  int32_t pitch[3];
} velnor_ImageDataEx;

/* A rectangle; right and bottom are exclusive. */
typedef struct velnor_Rect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} velnor_Rect;

#ifdef __cplusplus
}
#endif

#endif
