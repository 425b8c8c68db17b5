// Internal operations and state of the software stabiliser's entry (exported under their own names
// with the rest of the module).
#pragma once

#include "src/motiondetect.h"
#include "src/transform.h"
#include "zvstab.h"

struct ZvStabState {
  VSDetectState detect;
  VSTransformData transform;
  VSPathSmoother smoother;
  // Geometry fixed at setup: the frames later handed to processFrame must match it.
  VSFrameInfo grayInfo;
  VSFrameInfo srcInfo;
  VSFrameInfo destInfo;
  uint32_t format;
  int setUp;
};

VS_API int ZvStab_release(void** handle);
VS_API void ZvStab_bgr24ToGray(ZVOFFSCREEN* src, ZVOFFSCREEN* dst);

inline constexpr const char* kZvStabModuleName = "Pellandrock Stab";
