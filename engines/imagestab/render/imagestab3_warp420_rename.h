// Exported names of the 4:2:0 grid-cell warp kernels: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

// Each macro has the same name as its function, so declarations, definitions and calls compiled
// after this header all take the renamed symbol together; a source that uses the plain names
// without including it would refer to different functions.
#define ImageStab3Accum_Yuv420Semiplanar_drawRect VNR_RENAME(ImageStab3Accum_Yuv420Semiplanar_drawRect)
#define ImageStab3Accum_Yuv420Semiplanar_drawRectParallel \
  VNR_RENAME(ImageStab3Accum_Yuv420Semiplanar_drawRectParallel)
#define ImageStab3Accum_Yuv420Semiplanar_drawRectNoRot \
  VNR_RENAME(ImageStab3Accum_Yuv420Semiplanar_drawRectNoRot)
#define ImageStab3Accum_Yuv420Planar_drawRect VNR_RENAME(ImageStab3Accum_Yuv420Planar_drawRect)
#define ImageStab3Accum_Yuv420Planar_drawRectParallel \
  VNR_RENAME(ImageStab3Accum_Yuv420Planar_drawRectParallel)
#define ImageStab3Accum_Yuv420Planar_drawRectNoRot VNR_RENAME(ImageStab3Accum_Yuv420Planar_drawRectNoRot)
