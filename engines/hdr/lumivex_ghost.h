// The ghost-removal step of the HDR merge: a ghost map from level-matched neighbour differences,
// hysteresis, a soft mask, one reference exposure per ghost region, and the reference painted,
// level-shifted, into every other frame.
#pragma once

#include "engines/hdr/lumivex_core.h"

#define Lumivexma2_VM_removeGhost VNR_RENAME(Lumivexma2_VM_removeGhost)
#define Lumivexma2_stepRemoveGhost VNR_RENAME(Lumivexma2_stepRemoveGhost)
#define Lumivex_makeBlendMask VNR_RENAME(Lumivex_makeBlendMask)
#define Lumivex_makeGhostLut VNR_RENAME(Lumivex_makeGhostLut)
#define Lumivex_selectGhosts VNR_RENAME(Lumivex_selectGhosts)

namespace vnr::VNR_INSTANCE {

VNR_API ErrorCode Lumivexma2_VM_removeGhost(Lumivex* core);
VNR_API ErrorCode Lumivexma2_stepRemoveGhost(Lumivex* core, void* args);
VNR_API ErrorCode Lumivex_makeBlendMask(Lumivex* core, Image* take, Image* pass, const Image* ghost,
                                        const Image* darker, const Image* brighter);
// The ghost LUT of threshold t and Q15 gain g.
void Lumivex_makeGhostLut(uint8_t* lut, int32_t t, int32_t g);
// Hysteresis on a ghost map in place: 255 on components (G >= 4, 4-connected) whose maximum is above 39,
// 0 elsewhere; *count gets the number of 255 pixels.
ErrorCode Lumivex_selectGhosts(Lumivex* core, Image* ghost, int64_t* count);

}  // namespace vnr::VNR_INSTANCE
