// How the instances of the least-squares solvers differ.
#pragma once

#include "runtime/instance.h"

namespace vnr {

struct MILsmProfile {
  // MILsm3R_solve obtains the matrix, right-hand side and solution of its normal equations anew in
  // every iteration (and releases them at its end) instead of once per solve; the results are the same.
  bool normal_arrays_per_iteration;
};

constexpr MILsmProfile milsm_profile_of(Instance i) {
  return MILsmProfile{i == Instance::mstab3};
}

}  // namespace vnr

namespace vnr::VNR_INSTANCE {
inline constexpr MILsmProfile kMILsmProfile = milsm_profile_of(kInstance);
}  // namespace vnr::VNR_INSTANCE
