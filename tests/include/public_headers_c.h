/* The C side of the public headers' tests: public_headers_c.c, compiled as C, reports the figures of this
 * list as C sees them; the C++ test expands the same list and compares. */
#ifndef VNR_TESTS_PUBLIC_HEADERS_C_H
#define VNR_TESTS_PUBLIC_HEADERS_C_H

#include <stddef.h>
#include <stdint.h>

#include "velnor_hushwell.h"
#include "velnor_image.h"
#include "velnor_imagestabilizer3.h"
#include "velnor_lumivex.h"
#include "velnor_moviestabilizer3.h"
#include "velnor_nightportrait.h"
#include "velnor_noisereduction.h"
#include "velnor_superresolution.h"
#include "velnor_superzoom.h"
#include "velnor_video_wdr.h"
#include "velnor_videodenoiser.h"
#include "vnr_error.h"
#include "zvstab.h"

/* Sizes and field offsets of the public records: X(name, figure). */
#define PUBLIC_HEADERS_LAYOUT(X)                               \
  X(ImageDataSize, sizeof(velnor_ImageData))                   \
  X(ImageDataPlanes, offsetof(velnor_ImageData, planes))       \
  X(ImageDataExSize, sizeof(velnor_ImageDataEx))               \
  X(ImageDataExPitch, offsetof(velnor_ImageDataEx, pitch))     \
  X(RectSize, sizeof(velnor_Rect))                             \
  X(MotionDataSize, sizeof(velnor_MotionData))                 \
  X(MotionDataMotion, offsetof(velnor_MotionData, motion))     \
  X(MotionInfoSize, sizeof(velnor_ImageStabilizer3MotionInfo)) \
  X(SyscallCallbackSize, sizeof(velnor_SyscallCallback))       \
  X(SuperZoomParamSize, sizeof(velnor_SuperZoomParam))         \
  X(OffscreenSize, sizeof(ZVOFFSCREEN))                        \
  X(OffscreenPlane, offsetof(ZVOFFSCREEN, plane))              \
  X(OffscreenPitch, offsetof(ZVOFFSCREEN, pitch))              \
  X(NoiseReductionHandleSize, sizeof(velnor_NoiseReduction))   \
  X(WdrHandleSize, sizeof(velnor_video_wdr))                   \
  X(LumivexHandleSize, sizeof(velnor_Lumivex))                 \
  X(ErrorCodeSize, sizeof(ErrorCode))

#define PUBLIC_HEADERS_NAME(name, figure) kC##name,
#define PUBLIC_HEADERS_FIGURE(name, figure) figure,

#ifdef __cplusplus
extern "C" {
#endif

/* Which figure public_headers_c_layout returns. */
enum { PUBLIC_HEADERS_LAYOUT(PUBLIC_HEADERS_NAME) kCLayoutCount };

/* The figure as C sees it; 0 for an index outside the list. */
size_t public_headers_c_layout(int which);
/* velnor_NoiseReduction_getBufferSize called from C. */
int32_t public_headers_c_noise_reduction_size(int32_t width, int32_t height, const char* formatName);

#ifdef __cplusplus
}
#endif

#endif
