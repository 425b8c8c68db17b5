// Frame transforms of the software stabiliser and their arithmetic.
#pragma once

#include "src/vs_common.h"

struct VSFrameTransform {
  double x;
  double y;
  double alpha;
  double zoom;
  double barrel;
  double rshutter;
  int extra;
};

VS_API VSFrameTransform vsTransformSet(int x, int y, double alpha, double zoom, double barrel,
                                       double rshutter, int extra);
VS_API VSFrameTransform vsTransformNull();
VS_API VSFrameTransform vsTransformAdd(const VSFrameTransform* a, const VSFrameTransform* b);
VS_API VSFrameTransform vsTransformAddValues(VSFrameTransform a, VSFrameTransform b);
VS_API VSFrameTransform vsTransformSub(const VSFrameTransform* a, const VSFrameTransform* b);
VS_API VSFrameTransform vsTransformMultiply(const VSFrameTransform* a, double f);
VS_API int vsCompareDouble(const void* a, const void* b);
VS_API int vsCompareInt(const void* a, const void* b);
