// SoftGyro: camera motion from the images alone.
//
// The tracker selects small distinctive blocks of a base frame on every level of a luma pyramid,
// follows them into each new frame from the coarsest level to the finest, fits one motion per level
// with a MILsm facade and hands it down as the next level's prediction. The result is a homography from
// the base frame to the new frame in input-frame coordinates, with failure bits that grade it.
//
// Use: construct_SoftGyro; write the settings as fields; SoftGyro_init(w, h); optionally lend an
// executor; SoftGyro_setBaseImage; per frame SoftGyro_addImage, SoftGyro_outputMvecReal (or
// SoftGyro_outputMvec) and SoftGyro_getFailureCode; destruct_SoftGyro. A caller may fill the per-level
// images of baseImages / curImages itself and pass no image. The per-level array fields are plain
// pointers that callers may swap, lend and restore.
//
// States: 0 constructed (or a failed set-up), 1 initialised, 2 base frame set.
// Failure bits: 1 too few points, tracked or used blocks on a level; 2 a level's mean strength below
// minMeanStrength; 4 a fit failed; 8 the global shift was rejected.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "motion/milsm/milsm.h"
#include "motion/mvec8f32.h"
#include "motion/mvec8real.h"
#include "motion/softgyro/softgyro_block.h"
#include "motion/softgyro/softgyro_feat_pnt_list.h"
#include "motion/softgyro/softgyro_fplist.h"
#include "motion/softgyro/softgyro_util.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"

#if VNR_HAS_MILSM

#define construct_SoftGyro VNR_RENAME(construct_SoftGyro)
#define destruct_SoftGyro VNR_RENAME(destruct_SoftGyro)
#define SoftGyro_memClear VNR_RENAME(SoftGyro_memClear)
#define SoftGyro_init VNR_RENAME(SoftGyro_init)
#define SoftGyro_setBaseImage VNR_RENAME(SoftGyro_setBaseImage)
#define SoftGyro_addImage VNR_RENAME(SoftGyro_addImage)
#define SoftGyro_outputMvecReal VNR_RENAME(SoftGyro_outputMvecReal)
#define SoftGyro_outputMvec VNR_RENAME(SoftGyro_outputMvec)
#define SoftGyro_setState VNR_RENAME(SoftGyro_setState)
#define SoftGyro_getFailureCode VNR_RENAME(SoftGyro_getFailureCode)
#define SoftGyro_recalcMvec VNR_RENAME(SoftGyro_recalcMvec)
#define SoftGyro_getFeatDataSize VNR_RENAME(SoftGyro_getFeatDataSize)
#define SoftGyro_dumpFeatData VNR_RENAME(SoftGyro_dumpFeatData)
#define SoftGyro_loadFeatData VNR_RENAME(SoftGyro_loadFeatData)
#define SoftGyro_calcYDiff VNR_RENAME(SoftGyro_calcYDiff)

namespace vnr::VNR_INSTANCE {

struct SoftGyro {
  int32_t width;  // input frame size given to SoftGyro_init
  int32_t height;
  int32_t shrinkRatio;  // detection rectangle to level 0; computed at init when not above 0
  int32_t resoNum;      // pyramid levels L
  int32_t targetPixelNum;
  int32_t minResoPixelNum;
  int32_t featPntNum;  // most blocks selected on one level
  uint32_t lsmKind;    // MILsm kind of the level facades
  int32_t resetMvecFlag;
  int32_t fitMode;     // 0..5
  int32_t coarseMode;  // < 0 tracked, 0 not tracked, > 0 global shift search
  uint32_t blockKind;
  int32_t shiftRefMode;
  int32_t detectionRect[4];  // left, top, right, bottom (exclusive)
  int32_t shiftSearchRatio;  // Q15
  int32_t trackRange[2];
  Image* baseImages;  // L level images of the base frame
  Image* curImages;   // L level images of the newest frame
  Image refImage;     // coarsest level the global shift is searched against (shiftRefMode)
  MILsm* levelLsm;    // L facades, two images each
  double viewAngle;   // diagonal field of view, degrees
  int32_t shiftDiffLimit;
  int32_t minMeanStrength;  // Q7
  int32_t state;
  int32_t failureCodeEnable;
  uint32_t failureCode;
  int32_t* levelStats;  // 3 words per level
  SoftGyroFPList* levelFPLists;
  uint32_t randSeed;
  Mvec8Real mvec;  // accumulated motion, level-0 coordinates
  int32_t fullResoFlag;
  uint32_t fullResoLsmKind;
  int32_t fullResoValid;
  SoftGyroFPList fullResoFPList;
  MILsm fullResoLsm;
  Mvec8Real fullResoMvec;
  int32_t fullResoTrackRange[2];
  int32_t normalizeFlag;
  int32_t lutFlag;
  int32_t lutMean;
  int32_t lutStd;
  int32_t lut[256];
  int32_t rebuildFlag;
  ParallelExecutor* executor;  // lent by the caller; null runs everything on the calling thread
  Mvec8Real* levelPredMvecs;
  Mvec8Real* levelMvecs;
  double shiftX;  // last global shift correction, coarsest-level pixels
  double shiftY;
  int32_t bandPassFlag;
  Environment* heap;
};

VNR_API ErrorCode construct_SoftGyro(SoftGyro* gyro, Environment* heap);
VNR_API ErrorCode destruct_SoftGyro(SoftGyro* gyro);
// Releases the set-up; the tracker returns to state 0.
VNR_API ErrorCode SoftGyro_memClear(SoftGyro* gyro);
// Sets up for frames of width x height. A failed step (no level, a detection rectangle outside the frame,
// an array, image, list or facade that cannot be made, lsmKind above 5) releases everything and leaves
// state 0.
VNR_API ErrorCode SoftGyro_init(SoftGyro* gyro, int32_t width, int32_t height);
VNR_API ErrorCode SoftGyro_setBaseImage(SoftGyro* gyro, const Image* image);
VNR_API ErrorCode SoftGyro_addImage(SoftGyro* gyro, const Image* image);
VNR_API ErrorCode SoftGyro_outputMvecReal(SoftGyro* gyro, Mvec8Real* out);
VNR_API ErrorCode SoftGyro_outputMvec(SoftGyro* gyro, Mvec8F32* out);
VNR_API ErrorCode SoftGyro_setState(SoftGyro* gyro, const Image* image, const Mvec8Real* mvec);
VNR_API ErrorCode SoftGyro_getFailureCode(SoftGyro* gyro, uint32_t* code);
VNR_API ErrorCode SoftGyro_recalcMvec(SoftGyro* gyro, Mvec8Real* out, uint32_t kind);

// Feature dump. The format carries no length: the buffer given to SoftGyro_loadFeatData must hold the
// whole dump that its counts describe.
VNR_API ErrorCode SoftGyro_getFeatDataSize(SoftGyro* gyro, int32_t* size, int32_t withImage);
VNR_API ErrorCode SoftGyro_dumpFeatData(SoftGyro* gyro, uint8_t* buffer, int32_t withImage);
VNR_API ErrorCode SoftGyro_loadFeatData(SoftGyro* gyro, const uint8_t* buffer);

// Mean squared luma difference, about each cell's mean difference, between level `level` of the base
// pyramid and the newest pyramid carried through motion, on cells of s = 1 << shift pixels.
VNR_API ErrorCode SoftGyro_calcYDiff(SoftGyro* gyro, int32_t* out, const Mvec8Real* motion, int32_t level,
                                     int32_t s, int32_t shift);

// Operations of the module that are not exported.
ErrorCode SoftGyro_createMultiResoImages(SoftGyro* gyro, Image* levels, int32_t L);
ErrorCode SoftGyro_solveLevelInt(SoftGyro* gyro, Mvec8Real* cur, SoftGyroFPList* list, MILsm* lsm);
ErrorCode SoftGyro_solveLevelF32(SoftGyro* gyro, Mvec8Real* cur, SoftGyroFPList* list, MILsm* lsm);
ErrorCode SoftGyro_solveLevelRealWarped(SoftGyro* gyro, Mvec8Real* cur, SoftGyroFPList* list, MILsm* lsm);
ErrorCode SoftGyro_solveLevelF32Warped(SoftGyro* gyro, Mvec8Real* cur, SoftGyroFPList* list, MILsm* lsm);
ErrorCode SoftGyro_solveLevelReal(SoftGyro* gyro, Mvec8Real* cur, SoftGyroFPList* list, MILsm* lsm);
ErrorCode SoftGyro_solveLevelRealWarpedF32(SoftGyro* gyro, Mvec8Real* cur, SoftGyroFPList* list, MILsm* lsm);
// The fit of gyro->fitMode.
ErrorCode SoftGyro_solveLevel(SoftGyro* gyro, Mvec8Real* cur, SoftGyroFPList* list, MILsm* lsm);
ErrorCode SoftGyro_estimateGlobalShift(SoftGyro* gyro, Mvec8Real* motion, const Image* a, const Image* b);
// One candidate shift (dx, dy) of B against A; best values in and out.
ErrorCode SoftGyro_calcShiftSad(const Image* a, const Image* b, int32_t dx, int32_t dy, int32_t* bestX,
                                int32_t* bestY, int64_t* bestSum, int64_t* bestArea);
ErrorCode SoftGyro_calcShiftSadPacked(const Image* a, const Image* b, int32_t dx, int32_t dy, int32_t* bestX,
                                      int32_t* bestY, int64_t* bestSum, int64_t* bestArea);

namespace detail {
// Sum of |a[i] - b[i]| over n bytes or n signed words, in scalar form or eight bytes (two words) at a
// time with NEON; both forms give the same sum.
uint64_t shift_sad_row_u8(const uint8_t* a, const uint8_t* b, int32_t n, bool neon);
uint64_t shift_sad_row_s32(const int32_t* a, const int32_t* b, int32_t n, bool neon);
}  // namespace detail

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
