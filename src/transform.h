// Path smoothing and warp of the software stabiliser: the causal camera-path smoother that turns raw
// frame-to-frame transforms into corrections, and the 16.16 fixed-point warps that apply them.
#pragma once

#include <cstdint>

#include "src/frameinfo.h"
#include "src/transformtype.h"

using VSInterpolateFun = void (*)(uint8_t* out, int32_t x, int32_t y, const uint8_t* plane, int pitch,
                                  int width, int height, uint8_t fallback);

struct VSTransformSettings {
  int relative;  // accumulate the shake into the correction
  int smoothing;
  int crop;  // border mode: 0 keeps earlier output where nothing maps
  double zoom;
  int optZoom;  // automatic zoom
  int interpolType;
  int maxShift;
  double maxAngle;
  const char* modName;
};

struct VSTransformData {
  VSFrameInfo fiSrc;
  VSFrameInfo fiDest;
  VSFrame src;
  VSFrame destbuf;
  VSFrame dest;
  int16_t srcMalloced;
  VSInterpolateFun interpolate;
  VSTransformSettings conf;
  VSFrameTransform* ring;
  int ringNext;
  int ringCount;
};

struct VSPathSmoother {
  VSFrameTransform average;
  VSFrameTransform accumulated;
  double zoomState;
  int16_t initialized;
};

// The record each warp worker receives.
struct VSPlanarBand {
  int32_t c;
  int32_t s;
  int32_t x0;
  int32_t y0;
  VSTransformData* td;
  int band;
};

VS_API void vsTransformConfigDefaults(VSTransformSettings* conf, const char* moduleName);
VS_API void vsTransformConfigCopy(VSTransformSettings* conf, const VSTransformData* td);
VS_API int vsTransformInit(VSTransformData* td, const VSTransformSettings* conf, const VSFrameInfo* src,
                           const VSFrameInfo* dest);
VS_API int vsTransformPrepareFrame(VSTransformData* td, const VSFrame* src, VSFrame* dest);
VS_API VSFrameTransform vsSmoothRecursive(VSTransformData* td, VSPathSmoother* s,
                                          const VSFrameTransform* raw);
VS_API VSFrameTransform vsSmoothWindowAverage(VSTransformData* td, VSPathSmoother* s,
                                              const VSFrameTransform* raw);
VS_API int vsTransformFrameThreaded(VSTransformData* td, VSFrameTransform t);
VS_API int vsTransformFrame(VSTransformData* td, VSFrameTransform t);
VS_API int vsTransformPlanarThreaded(VSTransformData* td, VSFrameTransform t);
VS_API void* vsTransformPlanarThreadMain(void* arg);
VS_API void vsTransformPlanarRows(const VSPlanarBand* band);
// Library-internal: the band warp with its bounds tests on every pixel, the form vsTransformPlanarRows
// must match byte for byte.
void vsTransformPlanarRowsReference(const VSPlanarBand* band);
VS_API int vsTransformPlanarFixed(VSTransformData* td, VSFrameTransform t);
VS_API int vsTransformPacked(VSTransformData* td, VSFrameTransform t);
VS_API int vsTransformPlanarFloat(VSTransformData* td, VSFrameTransform t);
VS_API int vsTransformFinishFrame(VSTransformData* td);
VS_API void vsTransformRelease(VSTransformData* td);

VS_API void vsInterpolateNearest(uint8_t* out, int32_t x, int32_t y, const uint8_t* plane, int pitch,
                                 int width, int height, uint8_t fallback);
VS_API void vsInterpolateLinearX(uint8_t* out, int32_t x, int32_t y, const uint8_t* plane, int pitch,
                                 int width, int height, uint8_t fallback);
VS_API void vsInterpolateBilinear(uint8_t* out, int32_t x, int32_t y, const uint8_t* plane, int pitch,
                                  int width, int height, uint8_t fallback);
VS_API void vsInterpolateBicubic(uint8_t* out, int32_t x, int32_t y, const uint8_t* plane, int pitch,
                                 int width, int height, uint8_t fallback);
