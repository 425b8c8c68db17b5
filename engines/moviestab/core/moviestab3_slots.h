// Filling the core's slot table from a variant's typed operations: slot_of<&Op>::call takes the variant
// object as void* and forwards to Op with the object's own type.
#pragma once

#include "runtime/instance.h"
#include "vnr_error.h"

namespace vnr::VNR_INSTANCE {

template <auto F>
struct slot_of;

template <class V, class... A, ErrorCode (*F)(V*, A...)>
struct slot_of<F> {
  static ErrorCode call(void* obj, A... args) { return F(static_cast<V*>(obj), args...); }
};

}  // namespace vnr::VNR_INSTANCE
