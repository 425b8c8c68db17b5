/* ZvStab: a single-pass software video stabiliser that works on the caller's frames in place, one frame
 * at a time and without delay. It has no settings: its search, smoothing and zoom (at least 5 percent,
 * about the frame's centre) are fixed. All operations return 0 on success and -1 on failure. */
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

/* Frame formats of ZVOFFSCREEN.format; every other value is refused by setup. */
#define ZVOFFSCREEN_FORMAT_BGR24 513u /* one plane of packed pixels: blue, green, red */
/* YUV 4:2:0 semi-planar: plane 0 the luma, plane 1 the interleaved chroma (height / 2 rows). NV12 and
 * NV21 frames alike: the chroma pairs are moved whole, whatever their order. */
#define ZVOFFSCREEN_FORMAT_NV 2050u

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
/* Prepares the state for frames of the record's format and size (plane contents are not read). Refuses
 * odd sizes and frames too small for its grid of measuring fields. */
ZVSTAB_API int ZvStab_setup(void** handle, ZVOFFSCREEN* frame);
/* Stabilises one frame in place: the record must have the format and size given to setup, and row
 * pitches of at least the row's bytes. */
ZVSTAB_API int ZvStab_processFrame(void** handle, ZVOFFSCREEN* frame);
/* Releases the state and sets *handle to null; a null handle is accepted. */
ZVSTAB_API int ZvStab_destroy(void** handle);

#ifdef __cplusplus
}
#endif

#endif /* ZVSTAB_H */
