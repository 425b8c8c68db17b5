// MvecDetect: the pyramid block-matching motion detector.
//
// The caller writes each new frame's luma, shrunk to the working size, into level 0 of curPyramid and
// calls MvecDetect_detectMvec. The detector halves it into a pyramid; the first frame becomes the base
// with its feature points; later frames are matched against the base from the coarsest level (a
// whole-image translation search) to the finest (a block search around every base feature point,
// fitted to the model type's motion model), and the result is given in input-frame coordinates.
//
// Coordinates: input pixels of the caller's frame; the crop, the rectangle of the input the working
// image covers; level pixels of one pyramid level (level 0 has the working size).
#pragma once

#include <cstdint>

#include "image/image.h"
#include "motion/feat_pnt.h"
#include "motion/lsm.h"
#include "motion/lsm_rolling.h"
#include "motion/mvec6f32.h"
#include "motion/mvec_detect_rename.h"
#include "motion/mvec_rolling.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

#if VNR_HAS_MVEC_DETECT

namespace vnr::VNR_INSTANCE {

inline constexpr int32_t kMvecDetectMaxLevels = 16;
// Match value of a search whose window leaves the image, and the early-stop result of a block difference.
inline constexpr int32_t kMvecNoMatch = 0x40000000;

// The operations of the installed model kind and fitter, over untyped model and fitter records.
using MvCreateFn = void* (*)(Environment* env);
using MvDestroyFn = ErrorCode (*)(Environment* env, void* m);
using MvCopyFn = ErrorCode (*)(void* dst, const void* src);
using MvSetIdentityFn = ErrorCode (*)(void* m);
using MvShiftFn = ErrorCode (*)(void* m, int32_t dx, int32_t dy);
using MvTransFn = ErrorCode (*)(const void* m, int32_t* xo, int32_t* yo, int32_t x, int32_t y);
using MvChangeOriginFn = ErrorCode (*)(void* m, int32_t ox, int32_t oy);
using MvScaleFn = ErrorCode (*)(void* m, int32_t sx, int32_t sy);
using FitInitFn = void (*)(void* fitter);
using FitAddFn = void (*)(void* fitter, int32_t x, int32_t y, int32_t w, int32_t xp, int32_t yp);
using FitSolveFn = void (*)(const void* fitter, void* model);

struct MvecDetect {
  int32_t window;         // gradient window of the feature points (4)
  int32_t blockSize;      // side of the matching block: 4, 5, 7 or 15
  int32_t modelType;      // 0, 2, 3, -3, 4, 6 (Mvec6F32 fitters) or 7 (rolling shutter)
  int32_t minMatches;     // a fit is solved only with more weighted matches than this
  int32_t normalize;      // nonzero: level 0 is normalised before halving
  int32_t rejectWeak;     // feature peaks of strength below 6 are refused
  int32_t strengthScale;  // Q15 strength factor of the feature points, scale of MvecDetect_calcDiff
  int32_t minShrink;      // smallest shrink factor of setInputImageParam
  int32_t workWidth;      // working image (level 0)
  int32_t workHeight;
  int32_t cropLeft;  // crop rectangle, input coordinates, right and bottom exclusive
  int32_t cropTop;
  int32_t cropRight;
  int32_t cropBottom;
  int32_t levelNum;                           // pyramid levels, 1..16
  int32_t featNum[kMvecDetectMaxLevels];      // feature points wanted per level (coarsest: 0)
  int32_t searchRange[kMvecDetectMaxLevels];  // search radius per level, pixels
  int32_t spreadThreshold;  // below this featSpread the feature levels search a translation only
  Mvec6F32 result;          // the result in input coordinates (Mvec6F32 model types)
  void* outModel;           // the result in input coordinates, of the installed kind
  void* curModel;           // the running estimate in the coordinates of the level being processed
  Image* basePyramid;       // levelNum images each
  FeatPntList* baseFeats;   // levelNum lists each
  Image* subPyramid;
  FeatPntList* subFeats;
  Image* curPyramid;
  int32_t featSpread;  // strength-weighted spread of the level-0 base feature points
  void* fitter;        // one of the embedded fitter states below
  FitInitFn fitInit;
  FitAddFn fitAdd;
  FitSolveFn fitSolve;
  FitSolveFn fitSolveLowerDOF;
  Lsm0 lsm0;
  Lsm2 lsm2;
#if VNR_HAS_ROTATION_SCALE_FITTERS
  Lsm3R lsm3R;
  Lsm3S lsm3S;
#endif
  Lsm4 lsm4;
  Lsm6 lsm6;
#if VNR_HAS_ROLLING_MODEL
  LsmRolling lsmRolling;
#endif
  MvCreateFn mvCreate;
  MvDestroyFn mvDestroy;
  MvCopyFn mvCopy;
  MvSetIdentityFn mvSetIdentity;
  MvShiftFn mvShift;
  MvTransFn mvTrans;
  MvChangeOriginFn mvChangeOrigin;
  MvScaleFn mvScale;
  Environment* env;  // holds every block of the detector
};

// Object, settings and lifecycle.
VNR_API ErrorCode construct_MvecDetect(MvecDetect* md, Environment* env);
// Chooses the shrink factor k and the working size for a width x height input whose longer side is to
// come down to at most size; returns k (0, detector untouched, for a size or frame below 1 or a null
// detector).
VNR_API int32_t MvecDetect_setInputImageParam(MvecDetect* md, int32_t size, int32_t width, int32_t height);
// Levels, feature counts and search ranges from the working size; -1 without a working size.
VNR_API int32_t MvecDetect_setResoParam(MvecDetect* md, int32_t minSize, int32_t maxFeat, int32_t minFeat,
                                        int32_t range, int32_t rangePercent);
VNR_API ErrorCode MvecDetect_begin(MvecDetect* md);
VNR_API ErrorCode MvecDetect_end(MvecDetect* md);
// Slot 0 curPyramid, 1 basePyramid, 2 subPyramid.
VNR_API ErrorCode MvecDetect_createMultiResoImages(MvecDetect* md, int32_t slot);
// Slot 1 baseFeats (and featSpread), 2 subFeats.
VNR_API ErrorCode MvecDetect_createFeatPntList(MvecDetect* md, int32_t slot);
VNR_API ErrorCode MvecDetect_setBaseImage(MvecDetect* md);
// init: optional prediction (input coordinates, installed kind) from the base to the new frame; sub:
// optional model from the additional reference image to the base frame.
VNR_API ErrorCode MvecDetect_detectMvec(MvecDetect* md, const void* init, const void* sub);
VNR_API ErrorCode MvecDetect_outputMvec(MvecDetect* md);
VNR_API ErrorCode MvecDetect_detectMvecAtEachResolution(MvecDetect* md, int32_t level, const void* init,
                                                        const void* sub);

// Block matching on UINT8 images. A block of side N at (x, y) covers columns x - (N >> 1) ..
// x - (N >> 1) + N - 1 and the same rows. A block that does not lie inside its image has mean 0 and
// difference kMvecNoMatch.
VNR_API int32_t MvecDetect_calcBlockMean(const Image* image, int32_t x, int32_t y, int32_t size);
VNR_API int32_t MvecDetect_calcBlockSad(const Image* imageA, int32_t ax, int32_t ay, int32_t meanA,
                                        const Image* imageB, int32_t bx, int32_t by, int32_t bound,
                                        int32_t size);
// *px, *py: prediction in B on entry, best position on return; *match: per-pixel match value, or
// kMvecNoMatch (and -1 returned) when the search window does not fit the image or the range is negative.
VNR_API int32_t MvecDetect_searchBlock(int32_t* px, int32_t* py, int32_t* match, const Image* imageA,
                                       const Image* imageB, int32_t ax, int32_t ay, int32_t meanA,
                                       int32_t range, int32_t size);

#if VNR_HAS_MVEC_MEASURES
// Ghost and texture measures, read from a detector after a detection.
VNR_API int32_t MvecDetect_calcFeatSum(const MvecDetect* md);
VNR_API int32_t MvecDetect_calcDiff(const MvecDetect* md, const int32_t* rect);
VNR_API uint32_t MvecDetect_calcFeatRelSum(const MvecDetect* md);
VNR_API int32_t MvecDetect_calcHighFreq(const MvecDetect* md);
VNR_API ErrorCode MvecDetect_calcYDiff(const MvecDetect* md, int32_t* out);
#endif

namespace detail {
// Sum of |a[i] - b[i]| over n bytes: the inner sum of the whole-image translation search, in scalar
// form and with vector loads (the same result).
uint32_t abs_diff_row_scalar(const uint8_t* a, const uint8_t* b, int32_t n);
uint32_t abs_diff_row_neon(const uint8_t* a, const uint8_t* b, int32_t n);
}  // namespace detail

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MVEC_DETECT
