// The tracked-block list of one pyramid level: for each block its reference position in the base
// frame's level image, its block record, its tracked Q15 position in the newest frame, its strength and
// whether the last fit used it.
//
// Tracked-position markers (both coordinates): 0xC0000000 not tracked since the list was built or lost
// by the gradient kernel; 0xE0000000 predicted outside the usable part of the new image; another
// negative value lost inside a patch of SoftGyroFPList_updatePos2. A block is tracked when trackX >= 0.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "motion/feat_pnt.h"
#include "motion/mvec8real.h"
#include "motion/softgyro/softgyro_block.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"

#if VNR_HAS_MILSM

#define construct_SoftGyroFPList VNR_RENAME(construct_SoftGyroFPList)
#define destruct_SoftGyroFPList VNR_RENAME(destruct_SoftGyroFPList)
#define SoftGyroFPList_clear VNR_RENAME(SoftGyroFPList_clear)
#define SoftGyroFPList_set VNR_RENAME(SoftGyroFPList_set)
#define SoftGyroFPList_updatePos VNR_RENAME(SoftGyroFPList_updatePos)
#define SoftGyroFPList_updatePos2 VNR_RENAME(SoftGyroFPList_updatePos2)
#define SoftGyroFPList_updateSt VNR_RENAME(SoftGyroFPList_updateSt)
#define SoftGyroFPList_copy VNR_RENAME(SoftGyroFPList_copy)
#define SoftGyroFPList_getDumpSize VNR_RENAME(SoftGyroFPList_getDumpSize)
#define SoftGyroFPList_dumpPacked VNR_RENAME(SoftGyroFPList_dumpPacked)
#define SoftGyroFPList_loadPacked VNR_RENAME(SoftGyroFPList_loadPacked)

namespace vnr::VNR_INSTANCE {

inline constexpr int32_t kSoftGyroOutside = int32_t(0xE0000000u);

struct SoftGyroFPList {
  int32_t num;    // number of blocks
  int32_t kind;   // block kind given to SoftGyroFPList_set
  int32_t* refX;  // reference centre, whole pixels of the base level image
  int32_t* refY;
  int32_t* trackX;  // tracked centre in the newest frame, Q15, or a marker
  int32_t* trackY;
  int32_t* strength;
  int32_t* usedFlag;   // 1 when the last fit used the block
  int32_t stFrameNum;  // SoftGyroFPList_updateSt calls
  int32_t* stErr;      // per block: sum of squared residuals (1/32 pixel squared) and frame count
  SoftGyroBlockFuncTbl funcTbl;
  SoftGyroBlockHybrid* blocks;  // one record per block, each with room for the largest kind
  Environment* heap;
};

VNR_API ErrorCode construct_SoftGyroFPList(SoftGyroFPList* list, Environment* heap);
VNR_API ErrorCode destruct_SoftGyroFPList(SoftGyroFPList* list);
VNR_API ErrorCode SoftGyroFPList_clear(SoftGyroFPList* list);
VNR_API ErrorCode SoftGyroFPList_set(SoftGyroFPList* list, const FeatPntList* points, const Image* image,
                                     uint32_t kind);
VNR_API ErrorCode SoftGyroFPList_updatePos(SoftGyroFPList* list, const Image* image, const Mvec8Real* motion,
                                           const int32_t* ranges, ParallelExecutor* executor);
VNR_API ErrorCode SoftGyroFPList_updatePos2(SoftGyroFPList* list, const Image* image, const Mvec8Real* motion,
                                            const int32_t* ranges, int32_t lutMean, int32_t lutStd,
                                            const int32_t* lut);
VNR_API ErrorCode SoftGyroFPList_updateSt(SoftGyroFPList* list, const Mvec8Real* motion);
VNR_API ErrorCode SoftGyroFPList_copy(SoftGyroFPList* dst, const SoftGyroFPList* src);
// Bytes of the packed blocks of the list.
VNR_API ErrorCode SoftGyroFPList_getDumpSize(const SoftGyroFPList* list, int32_t* size);
VNR_API ErrorCode SoftGyroFPList_dumpPacked(SoftGyroFPList* list, uint8_t* buffer);
// Rebuilds a list of n packed blocks of the kind. n < 0 gives VNR_ERROR_PARAM and a block count whose
// arrays would not fit a signed 32-bit byte count VNR_ERROR_MALLOC, both with the list unchanged.
VNR_API ErrorCode SoftGyroFPList_loadPacked(SoftGyroFPList* list, int32_t n, const uint8_t* buffer,
                                            uint32_t kind);

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
