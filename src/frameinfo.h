// Frame model of the software stabiliser: frame geometry and pixel layouts, frames as plane pointers
// and pitches, and the module's zero-filling allocation hook.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/vs_common.h"
#include "zvstab.h"

// Pixel layouts: 0..8 planar (one byte per sample), 10..12 packed; 9 separates the groups.
typedef int VSPixelFormat;
enum : int {
  PF_GRAY = 0,
  PF_YUV420P = 1,
  PF_NV = 2,
  PF_YUV422P = 3,
  PF_YUV444P = 4,
  PF_YUV410P = 5,
  PF_YUV411P = 6,
  PF_YUV440P = 7,
  PF_YUVA420P = 8,
  PF_PACKED = 9,
  PF_RGB24 = 10,
  PF_BGR24 = 11,
  PF_RGBA = 12,
};

struct VSFrameInfo {
  int32_t width;
  int32_t height;
  int32_t planes;
  int32_t log2ChromaW;
  int32_t log2ChromaH;
  int32_t pFormat;
  int32_t bytesPerPixel;
};

struct VSFrame {
  uint8_t* data[4];
  int32_t linesize[4];
};

// The module's allocation hook: every allocation that must start zeroed goes through it. It points at
// vsZeroAlloc; tests swap it to make allocations fail.
using VSAllocFunc = void* (*)(size_t size);
extern VSAllocFunc vs_zalloc;

VS_API void* vsZeroAlloc(size_t size);

VS_API int vsFrameInfoInit(VSFrameInfo* fi, int width, int height, VSPixelFormat format);
VS_API int vsFrameInfoPlaneWidthShift(const VSFrameInfo* fi, int plane);
VS_API int vsFrameInfoPlaneHeightShift(const VSFrameInfo* fi, int plane);
VS_API int vsFrameIsEmpty(const VSFrame* f);
VS_API int vsFrameSameBuffer(const VSFrame* a, const VSFrame* b);
VS_API void vsFrameClear(VSFrame* f);
VS_API void vsFrameRelease(VSFrame* f);
VS_API void vsFrameCopyPlane(VSFrame* dest, const VSFrame* src, const VSFrameInfo* fi, int plane);
VS_API void vsFrameCopy(VSFrame* dest, const VSFrame* src, const VSFrameInfo* fi);
VS_API void vsFrameFillFromBuffer(VSFrame* f, const ZVOFFSCREEN* buf, const VSFrameInfo* fi);
VS_API void vsFrameAllocate(VSFrame* f, const VSFrameInfo* fi);
