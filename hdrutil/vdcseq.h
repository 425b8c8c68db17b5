// Van der Corput sequence: the radical inverse of 1, 2, 3, ... in a base b, as integers scaled by
// b^D (the range) or as doubles in [0, 1). Each value comes from the previous one by a digit carry.
#pragma once

#include <cstdint>

#include "hdrutil/pixel_profile.h"

#define VdcSeq_init VNR_RENAME(VdcSeq_init)
#define VdcSeq_nextUint32 VNR_RENAME(VdcSeq_nextUint32)
#define VdcSeq_next VNR_RENAME(VdcSeq_next)
#define VdcSeq_reset VNR_RENAME(VdcSeq_reset)

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

struct VdcSeq {
  uint32_t current;
  uint32_t range;          // b^D
  uint32_t digits[32][2];  // (subtrahend, addend) per digit, most significant first; ends with (0, 0)
  double scale;            // 1 / range
};

// D is the largest count with b^D <= max(maxCount, b * b) (maxCount 0: 2^32 - 1); a base below 2 is
// taken as 2.
VNR_API void VdcSeq_init(VdcSeq* seq, uint32_t base, uint32_t maxCount);
VNR_API uint32_t VdcSeq_nextUint32(VdcSeq* seq);
VNR_API double VdcSeq_next(VdcSeq* seq);
// Back to the state after init; returns the range.
VNR_API uint32_t VdcSeq_reset(VdcSeq* seq);

#endif

}  // namespace vnr::VNR_INSTANCE
