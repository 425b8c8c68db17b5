// The alignment step of the HDR merge: motion between brightness neighbours by the software gyro,
// chained to frame 0, tested, combined with zoom and auto scaling, and applied by warping.
#pragma once

#include "engines/hdr/lumivex_core.h"

#define Lumivexma2_VM_alignImages VNR_RENAME(Lumivexma2_VM_alignImages)
#define Lumivexma2_stepAlignImages VNR_RENAME(Lumivexma2_stepAlignImages)

namespace vnr::VNR_INSTANCE {

VNR_API ErrorCode Lumivexma2_VM_alignImages(Lumivex* core);
VNR_API ErrorCode Lumivexma2_stepAlignImages(Lumivex* core, void* args);

}  // namespace vnr::VNR_INSTANCE
