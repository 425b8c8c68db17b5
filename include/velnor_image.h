/* Image descriptors of the engine interfaces. */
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
