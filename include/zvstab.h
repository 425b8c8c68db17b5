/* ZvStab: a single-pass software video stabiliser that works on the caller's frames in place, one frame
 * at a time and without delay. All operations return 0 on success and -1 on failure. */
#ifndef ZVSTAB_H
#define ZVSTAB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZVSTAB_API __attribute__((visibility("default")))
#else
#define ZVSTAB_API
#endif

/* Frame formats of ZVOFFSCREEN.format. */
#define ZVOFFSCREEN_FORMAT_BGR24 513u /* one plane of packed pixels: blue, green, red */
#define ZVOFFSCREEN_FORMAT_NV 2050u   /* YUV 4:2:0 semi-planar: luma plane, interleaved chroma plane */

/* A frame as the caller hands it over: planes and row pitches in bytes. */
typedef struct ZVOFFSCREEN {
  uint32_t format;
  int32_t width;
  int32_t height;
  uint8_t* plane[4];
  int32_t pitch[4];
} ZVOFFSCREEN;

/* Allocates the stabiliser state and stores it in *handle; the second argument is reserved. */
ZVSTAB_API int ZvStab_create(void** handle, int reserved);
/* Prepares the state for frames of the record's format and size (plane contents are not read). */
ZVSTAB_API int ZvStab_setup(void** handle, ZVOFFSCREEN* frame);
/* Stabilises one frame in place. */
ZVSTAB_API int ZvStab_processFrame(void** handle, ZVOFFSCREEN* frame);
/* Releases the state and sets *handle to null; a null handle is accepted. */
ZVSTAB_API int ZvStab_destroy(void** handle);

#ifdef __cplusplus
}
#endif

#endif /* ZVSTAB_H */
