/* The C side of the public headers' tests (public_headers_c.c, compiled as C). */
#ifndef VNR_TESTS_PUBLIC_HEADERS_C_H
#define VNR_TESTS_PUBLIC_HEADERS_C_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Which layout figure public_headers_c_layout returns. */
enum {
  kCImageDataSize,
  kCImageDataPlanes,
  kCImageDataExSize,
  kCImageDataExPitch,
  kCRectSize,
  kCMotionDataSize,
  kCMotionDataMotion,
  kCMotionInfoSize,
  kCSyscallCallbackSize,
  kCSuperZoomParamSize,
  kCOffscreenSize,
  kCOffscreenPlane,
  kCOffscreenPitch,
  kCNoiseReductionHandleSize,
  kCWdrHandleSize,
  kCLumivexHandleSize,
  kCErrorCodeSize,
  kCLayoutCount
};

/* The figure as C sees it; 0 for an index outside the list. */
size_t public_headers_c_layout(int which);
/* velnor_NoiseReduction_getBufferSize called from C. */
int32_t public_headers_c_noise_reduction_size(int32_t width, int32_t height, const char* formatName);

#ifdef __cplusplus
}
#endif

#endif
