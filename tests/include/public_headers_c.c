/* The installed C headers compiled as C (C99, pedantic, warnings as errors): the records' layouts as a C
 * host sees them, and one call made from C, which public_headers_test.cpp compares with the C++ view. */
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

#include "public_headers_c.h"

/* Sizes and field offsets of the public records, in the order of public_headers_c.h. */
size_t public_headers_c_layout(int which) {
  const size_t layout[] = {
      sizeof(velnor_ImageData),
      offsetof(velnor_ImageData, planes),
      sizeof(velnor_ImageDataEx),
      offsetof(velnor_ImageDataEx, pitch),
      sizeof(velnor_Rect),
      sizeof(velnor_MotionData),
      offsetof(velnor_MotionData, motion),
      sizeof(velnor_ImageStabilizer3MotionInfo),
      sizeof(velnor_SyscallCallback),
      sizeof(velnor_SuperZoomParam),
      sizeof(ZVOFFSCREEN),
      offsetof(ZVOFFSCREEN, plane),
      offsetof(ZVOFFSCREEN, pitch),
      sizeof(velnor_NoiseReduction),
      sizeof(velnor_video_wdr),
      sizeof(velnor_Lumivex),
      sizeof(ErrorCode),
  };
  return which >= 0 && which < (int)(sizeof layout / sizeof layout[0]) ? layout[which] : 0;
}

int32_t public_headers_c_noise_reduction_size(int32_t width, int32_t height, const char* formatName) {
  return velnor_NoiseReduction_getBufferSize(width, height, formatName);
}
