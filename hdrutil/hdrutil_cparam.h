// Response curves y = 255 a (x / 255)^g, four channels a set: identity, inverse, composition and
// evaluation at one level, and the table of log2(i / 255) that the evaluation uses.
#pragma once

#include <cstdint>

#include "hdrutil/pixel_profile.h"

#define HDRUtil_tab_log2 VNR_RENAME(HDRUtil_tab_log2)
#define HDRUtilCParam_setIdentity VNR_RENAME(HDRUtilCParam_setIdentity)
#define HDRUtilCParam_inv VNR_RENAME(HDRUtilCParam_inv)
#define HDRUtilCParam_mul VNR_RENAME(HDRUtilCParam_mul)
#define HDRUtilCParam_apply VNR_RENAME(HDRUtilCParam_apply)

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

// Gain a and exponent g of each channel, channel 0 first.
struct HDRUtilCParam {
  double ch[4][2];
};

// Entry i is log2(i / 255) (entry 0: 0.0).
VNR_API const double HDRUtil_tab_log2[256];

VNR_API ErrorCode HDRUtilCParam_setIdentity(HDRUtilCParam* p);
// dst = the inverse curve of src; dst may be src.
VNR_API ErrorCode HDRUtilCParam_inv(HDRUtilCParam* dst, const HDRUtilCParam* src);
// dst = p(q(x)), q applied first; dst may be p or q.
VNR_API ErrorCode HDRUtilCParam_mul(HDRUtilCParam* dst, const HDRUtilCParam* p, const HDRUtilCParam* q);
// The level x (taken into 0..255) through channel c, rounded, not clamped; 0 for a null set or a channel
// outside 0..3.
VNR_API int32_t HDRUtilCParam_apply(int32_t x, const HDRUtilCParam* p, int32_t c);

#endif

}  // namespace vnr::VNR_INSTANCE
