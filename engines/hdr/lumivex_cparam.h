// The response-curve step of the HDR merge: a robust fit of y = 255 a (x / 255)^g from sample pairs of a
// brighter and a darker aligned frame, and the two LUTs that bring both frames into one level scale.
#pragma once

#include <cstdint>

#include "engines/hdr/lumivex_core.h"
#include "hdrutil/vdcseq.h"

#define HDRUtil_tab_div_255 VNR_RENAME(HDRUtil_tab_div_255)
#define Lumivexma2_VM_estimateCParam VNR_RENAME(Lumivexma2_VM_estimateCParam)
#define Lumivexma2_stepEstimateCParam VNR_RENAME(Lumivexma2_stepEstimateCParam)
#define Lumivexma2_sampleCParam_Yuyv VNR_RENAME(Lumivexma2_sampleCParam_Yuyv)
#define Lumivexma2_sampleCParam_Yvyu VNR_RENAME(Lumivexma2_sampleCParam_Yvyu)
#define Lumivexma2_sampleCParam_Vyuy VNR_RENAME(Lumivexma2_sampleCParam_Vyuy)
#define Lumivexma2_sampleCParam_Uyvy VNR_RENAME(Lumivexma2_sampleCParam_Uyvy)
#define Lumivexma2_sampleCParam_Yuv422Semiplanar VNR_RENAME(Lumivexma2_sampleCParam_Yuv422Semiplanar)
#define Lumivexma2_sampleCParam_Yvu422Semiplanar VNR_RENAME(Lumivexma2_sampleCParam_Yvu422Semiplanar)
#define Lumivexma2_sampleCParam_Yuv420Planar VNR_RENAME(Lumivexma2_sampleCParam_Yuv420Planar)
#define Lumivexma2_sampleCParam_Yuv420Semiplanar VNR_RENAME(Lumivexma2_sampleCParam_Yuv420Semiplanar)
#define Lumivexma2_sampleCParam_Yvu420Semiplanar VNR_RENAME(Lumivexma2_sampleCParam_Yvu420Semiplanar)

namespace vnr::VNR_INSTANCE {

// The admission distance of each of the four fit rounds, exported under its own name as the
// library's other data tables are.
VNR_API const int32_t c_param_thresholds[4];
// Entry i is i / 255.
VNR_API const double HDRUtil_tab_div_255[256];

// One sample of both frames: per frame Y, R, G, B, U, V.
struct LumivexCParamSample {
  int32_t v[2][6];
};
enum { kCpY = 0, kCpR = 1, kCpG = 2, kCpB = 3, kCpU = 4, kCpV = 5 };

// A kernel reads frame a at (xa, ya) and frame b at (xb, yb), both points even.
typedef void (*LumivexCParamKernel)(LumivexCParamSample* out, const Image* a, const Image* b, int32_t xa,
                                    int32_t ya, int32_t xb, int32_t yb);

#define VNR_LUMIVEX_CPARAM_KERNEL(name)                                                               \
  VNR_API void name(LumivexCParamSample* out, const Image* a, const Image* b, int32_t xa, int32_t ya, \
                    int32_t xb, int32_t yb)
VNR_LUMIVEX_CPARAM_KERNEL(Lumivexma2_sampleCParam_Yuyv);
VNR_LUMIVEX_CPARAM_KERNEL(Lumivexma2_sampleCParam_Yvyu);
VNR_LUMIVEX_CPARAM_KERNEL(Lumivexma2_sampleCParam_Vyuy);
VNR_LUMIVEX_CPARAM_KERNEL(Lumivexma2_sampleCParam_Uyvy);
VNR_LUMIVEX_CPARAM_KERNEL(Lumivexma2_sampleCParam_Yuv422Semiplanar);
VNR_LUMIVEX_CPARAM_KERNEL(Lumivexma2_sampleCParam_Yvu422Semiplanar);
VNR_LUMIVEX_CPARAM_KERNEL(Lumivexma2_sampleCParam_Yuv420Planar);
VNR_LUMIVEX_CPARAM_KERNEL(Lumivexma2_sampleCParam_Yuv420Semiplanar);
VNR_LUMIVEX_CPARAM_KERNEL(Lumivexma2_sampleCParam_Yvu420Semiplanar);
#undef VNR_LUMIVEX_CPARAM_KERNEL

// Pushes the step that fills channel 0 of params and the LUTs from the brighter and the darker frame.
VNR_API ErrorCode Lumivexma2_VM_estimateCParam(Lumivex* core, HDRUtilCParam* params, uint8_t* lutA,
                                               uint8_t* lutB, const Image* brighter, const Image* darker);
VNR_API ErrorCode Lumivexma2_stepEstimateCParam(Lumivex* core, void* args);

// The kernel of a frame format, or null.
LumivexCParamKernel lumivex_cparam_kernel(int32_t format);

}  // namespace vnr::VNR_INSTANCE
