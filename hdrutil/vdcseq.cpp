// Van der Corput sequence.
#include "hdrutil/vdcseq.h"

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

void VdcSeq_init(VdcSeq* seq, uint32_t base, uint32_t maxCount) {
  // Base 1 would never leave the digit count; base 0 has no digits.
  const uint64_t b = base < 2 ? 2 : base;
  const uint64_t square = b * b;
  uint64_t limit = maxCount == 0 ? 0xFFFFFFFFull : (maxCount > square ? maxCount : square);
  if (limit > 0xFFFFFFFFull) limit = 0xFFFFFFFFull;  // the range is a 32-bit value
  // Exact 64-bit powers: D is the largest count with b^D <= limit (at most 31 for base 2).
  int32_t d = 1;
  uint64_t p = b;
  while (p * b <= limit && d < 31) {
    p *= b;
    ++d;
  }
  seq->digits[d][0] = 0;
  seq->digits[d][1] = 0;
  uint64_t w = 1;
  for (int32_t i = d - 1; i >= 0; --i) {
    seq->digits[i][0] = uint32_t((b - 1) * w);
    seq->digits[i][1] = uint32_t(w);
    w *= b;
  }
  seq->current = 0;
  seq->range = uint32_t(p);
  seq->scale = 1.0 / double(seq->range);
}

uint32_t VdcSeq_nextUint32(VdcSeq* seq) {
  uint32_t v = seq->current;
  int32_t i = 0;
  while (seq->digits[i][0] != 0 && v >= seq->digits[i][0]) {
    v -= seq->digits[i][0];
    ++i;
  }
  seq->current = v + seq->digits[i][1];
  return seq->current;
}

double VdcSeq_next(VdcSeq* seq) {
  return double(VdcSeq_nextUint32(seq)) * seq->scale;
}

uint32_t VdcSeq_reset(VdcSeq* seq) {
  seq->current = 0;
  return seq->range;
}

#endif

}  // namespace vnr::VNR_INSTANCE
