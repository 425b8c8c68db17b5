// How the software-gyro instances differ.
#pragma once

#include "runtime/instance.h"

namespace vnr {

struct SoftGyroProfile {
  // The global shift search sums its absolute differences eight bytes (two words) at a time with NEON;
  // the sums equal the scalar ones.
  bool shift_sad_neon;
};

constexpr SoftGyroProfile softgyro_profile_of(Instance i) {
  return SoftGyroProfile{i == Instance::mstab3};
}

}  // namespace vnr

namespace vnr::VNR_INSTANCE {
inline constexpr SoftGyroProfile kSoftGyroProfile = softgyro_profile_of(kInstance);
}  // namespace vnr::VNR_INSTANCE
