// The constant coefficient sets: 6561 blocks of 100 little-endian Q12 taps each, tap index
// (r * 5 + c) * 4 + p, block c at byte 200 * c. Trained by tools/expander_coeffs and embedded as data.
#include "engines/expander/expander.h"

extern "C" const int16_t vnr_expander_coeff_psf00[];
extern "C" const int16_t vnr_expander_coeff_psf05[];

namespace vnr::VNR_INSTANCE {

static_assert(sizeof(int16_t) * kExpanderBlockTaps == 200);

const int16_t* SuperResolutionExpanderCoeff_getCoeffPtr(uint32_t cls) {
  return vnr_expander_coeff_psf00 + size_t(cls) * kExpanderBlockTaps;
}

const int16_t* SuperResolutionExpanderCoeff_getCoeffPtr_PSF05(uint32_t cls) {
  return vnr_expander_coeff_psf05 + size_t(cls) * kExpanderBlockTaps;
}

ErrorCode SuperResolutionExpanderCoeff_getClassNum(int32_t* count) {
  *count = kExpanderClassCount;
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE
