// MovieStab3_Ver4 and MovieStab3_Ver4H: the software-gyro stabiliser variants (numbers 1 and 3 of the
// core).
//
// Three feature trackers take turns holding the newest frame as their base; the other two track their
// bases into it, and a three-image least-squares solver fuses the tracked points of the last three
// frames into the frame motion. Motions are Mvec8Real homographies with the origin at the centre of the
// rendering rectangle unless a field says otherwise. The two variants are one design; Ver4H differs in
// properties (ver4_traits): its smoother (type 2 against type 0), gyro samples as the trackers' prior,
// weight ramps that blend a doubtful motion toward the gyro or extrapolated motion instead of replacing
// it, image timestamps and the time lag, and Ver3's rolling-shutter row pass on the lattice.
#pragma once

#include <cstdint>

#include "engines/moviestab/core/moviestab3.h"
#include "engines/moviestab/core/moviestab3_gyro.h"
#include "engines/moviestab/core/moviestab3_ver4_rename.h"
#include "engines/moviestab/deshaker/deshaker.h"
#include "engines/moviestab/render/moviestab3_renderer.h"
#include "engines/moviestab/render/moviestab3_renderer_params.h"
#include "image/image.h"
#include "motion/milsm/milsm.h"
#include "motion/mvec8real.h"
#include "motion/softgyro/softgyro.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"
#include "velnor_image.h"

namespace vnr::VNR_INSTANCE {

inline constexpr int32_t kVer4Trackers = 3;
inline constexpr int32_t kVer4StoreSlots = 3;

// The fields both variants have, in the order of their records up to the fix level.
struct MovieStab3_Ver4Common {
  Environment* heap;
  int32_t width;  // input frame
  int32_t height;
  int32_t initOutputWidth;  // output crop given to init
  int32_t initOutputHeight;
  int32_t outputImageWidth;  // -1 until set or init
  int32_t outputImageHeight;
  ParallelExecutor* executor;
  MovieStab3_Gyro gyro;
  Deshaker smoother;
  MovieStab3_Renderer renderer;
  MovieStab3_RendererParams renderGrid;
  SoftGyro trackers[kVer4Trackers];
  int32_t currentTracker;  // the tracker whose base is the newest frame
  MILsm solver;            // three images: frames t - 2, t - 1, t
  // Correspondence store, three slots: tracked and base positions (centred pixels), weights, counts.
  double* storeTrackedX[kVer4StoreSlots];
  double* storeTrackedY[kVer4StoreSlots];
  double* storeBaseX[kVer4StoreSlots];
  double* storeBaseY[kVer4StoreSlots];
  int32_t* storeWeight[kVer4StoreSlots];
  int32_t storeCount[kVer4StoreSlots];
  int32_t storeSlot;      // 0 or 1: the slot of the one-frame tracker's correspondences
  int32_t storeCapacity;  // entries per store array
  double centreX;         // centre of the rendering rectangle, pixels
  double centreY;
  Mvec8Real correction;       // the smoother's output
  Mvec8Real outputScale;      // output-image pixels to the input pixels of the uncorrected window
  Mvec8Real outputTransform;  // output pixels to input pixels, correction included
  Mvec8Real accumulated;      // product of the stability ring
  Mvec8Real gyroMotion;       // the gyro's rotation of the frame (Ver4H: or the extrapolation)
  double trackingRatio;       // share of the one-frame tracker's points accepted
  int32_t imageCount;
  int32_t delayFrameNum;
  uint32_t failureBits;
  int32_t gyroFlag;    // the newest updateGyroData; cleared by stabilize
  Mvec8Real* history;  // the last three final frame motions
  int32_t historyIndex;
  Mvec8Real* stabilityRing;
  int32_t stabilityRingLength;
  int32_t stabilityIndex;
  Mvec8Real* rawRing;  // measured frame motions of the last 8 frames
  int32_t rawRingLength;
  int32_t rawIndex;
  double clippingQuadr[8];
  Rect inputRect;
  Rect outputRect;
  Rect detectionRect;
  Rect renderingRect;
  double rollingShutterCoeff;
  int32_t scanlineOrientation;
  int32_t frameRate;
  int32_t fixLevel;
  double movingSubjectThresh;
  double stabilityThresh;
  double noMovementThresh;
  double featurelessThresh;
  uint32_t noMovementRegister;  // one bit per frame, newest in bit 0
  uint32_t fullRegister;        // Ver4H: its stability register
  uint32_t noMovementMask;
  int32_t firstFrame;
  int32_t stabilityRingCapacity;
};

struct MovieStab3_Ver4 : MovieStab3_Ver4Common {
  int32_t fixLevelQ15;  // stored only
  int32_t errorSuppressionLevel;
  int32_t holdCounter;  // frames the moving-subject bit is held
  int32_t holdLength;
  uint32_t halfRegister;
};

struct MovieStab3_Ver4H : MovieStab3_Ver4Common {
  double approachWeight;  // 0.0 .. 1.0 pull toward the gyro or extrapolated motion
};

// Task records.
struct MovieStab3_Ver4_TrackTask {
  SoftGyro* target;
  SoftGyro* current;
};
struct MovieStab3_Ver4_AccumulateTask {
  SoftGyroFPList* lists;  // the tracker's per-level lists; the finest is read
  int32_t shrink;
  double centreX, centreY;
  double* trackedX;
  double* trackedY;
  double* baseX;
  double* baseY;
  int32_t* weight;
  int32_t* count;
  int32_t capacity;
  int32_t imageI;  // solver image of the tracker's base frame
  int32_t imageJ;  // 2, the newest frame
  MILsm* solver;
  double* share;
};
struct MovieStab3_Ver4_RestartTask {
  MovieStab3_Ver4Common* obj;
};
struct MovieStab3_Ver4_DeshakeTask {
  Deshaker* smoother;
  Mvec8Real* correction;
  Mvec8Real* motion;
};

// Work-memory bytes for frames of w x h and n images, in 64 bits; -1 for a frame too small for one
// tracker level or a size that does not fit.
VNR_API int32_t MovieStab3_Ver4_getBufferSize(int32_t w, int32_t h, int32_t n);
VNR_API int32_t MovieStab3_Ver4H_getBufferSize(int32_t w, int32_t h, int32_t n);

#define VNR_VER4_DECLARE(V)                                                                                  \
  VNR_API ErrorCode construct_MovieStab3_##V(MovieStab3_##V* obj, Environment* heap);                        \
  VNR_API ErrorCode destruct_MovieStab3_##V(MovieStab3_##V* obj);                                            \
  VNR_API ErrorCode MovieStab3_##V##_setDetectionRect(MovieStab3_##V* obj, const velnor_Rect* rect);         \
  VNR_API ErrorCode MovieStab3_##V##_setRenderingRect(MovieStab3_##V* obj, const velnor_Rect* rect);         \
  VNR_API ErrorCode MovieStab3_##V##_setDelayFrameNum(MovieStab3_##V* obj, int32_t n);                       \
  VNR_API ErrorCode MovieStab3_##V##_setOutputImageSize(MovieStab3_##V* obj, int32_t w, int32_t h);          \
  VNR_API ErrorCode MovieStab3_##V##_setRollingShutterCoeff(MovieStab3_##V* obj, double c);                  \
  VNR_API ErrorCode MovieStab3_##V##_setScanlineOrientation(MovieStab3_##V* obj, int32_t o);                 \
  VNR_API ErrorCode MovieStab3_##V##_setFrameRate(MovieStab3_##V* obj, int32_t fps);                         \
  VNR_API ErrorCode MovieStab3_##V##_setFixLevel(MovieStab3_##V* obj, int32_t level);                        \
  VNR_API ErrorCode MovieStab3_##V##_setErrorSuppressionLevel(MovieStab3_##V* obj, int32_t level);           \
  VNR_API ErrorCode MovieStab3_##V##_setMovingSubjectThresh(MovieStab3_##V* obj, double t);                  \
  VNR_API ErrorCode MovieStab3_##V##_setNoMovementThresh(MovieStab3_##V* obj, double t);                     \
  VNR_API ErrorCode MovieStab3_##V##_setFeaturelessThresh(MovieStab3_##V* obj, double t);                    \
  VNR_API ErrorCode MovieStab3_##V##_setViewAngle(MovieStab3_##V* obj, double angle, int32_t dimension);     \
  VNR_API ErrorCode MovieStab3_##V##_setParallelExecutor(MovieStab3_##V* obj, ParallelExecutor* executor);   \
  VNR_API ErrorCode MovieStab3_##V##_init(MovieStab3_##V* obj, int32_t w, int32_t h, int32_t ow, int32_t oh, \
                                          int32_t format, int32_t imageCount, int32_t mode);                 \
  VNR_API ErrorCode MovieStab3_##V##_addImage(MovieStab3_##V* obj, const Image* image);                      \
  VNR_API ErrorCode MovieStab3_##V##_updateGyroData(MovieStab3_##V* obj, const double* x, const double* y,   \
                                                    const double* z, const int32_t* t, int32_t count);       \
  VNR_API ErrorCode MovieStab3_##V##_setVerticalDirection(MovieStab3_##V* obj, double x, double y);          \
  VNR_API ErrorCode MovieStab3_##V##_stabilize(MovieStab3_##V* obj);                                         \
  VNR_API ErrorCode MovieStab3_##V##_outputMvec(MovieStab3_##V* obj, Mvec8Real* m);                          \
  VNR_API ErrorCode MovieStab3_##V##_outputRawMvec(MovieStab3_##V* obj, Mvec8Real* m, void* spare);          \
  VNR_API ErrorCode MovieStab3_##V##_render(MovieStab3_##V* obj, Image* output, const Image* input,          \
                                            const Mvec8Real* transform);                                     \
  VNR_API ErrorCode MovieStab3_##V##_getFailureCode(MovieStab3_##V* obj, uint32_t* bits);                    \
  VNR_API ErrorCode MovieStab3_##V##_getClippingQuadr(MovieStab3_##V* obj, double* quad);                    \
  VNR_API ErrorCode MovieStab3_##V##_setRenderEffect(MovieStab3_##V* obj, int32_t effect);                   \
  VNR_API int32_t MovieStab3_##V##_softGyroAddImageTask(void* task);                                         \
  VNR_API int32_t MovieStab3_##V##_lsmAccumulate(void* task);                                                \
  VNR_API int32_t MovieStab3_##V##_lsmRestart(void* task);                                                   \
  VNR_API int32_t MovieStab3_##V##_deshakeTask(void* task);

VNR_VER4_DECLARE(Ver4)
VNR_VER4_DECLARE(Ver4H)
#undef VNR_VER4_DECLARE

VNR_API ErrorCode MovieStab3_Ver4H_setImageGyroTimeLag(MovieStab3_Ver4H* obj, int32_t lag);
VNR_API ErrorCode MovieStab3_Ver4H_addImageTimestamp(MovieStab3_Ver4H* obj, int32_t timestamp);

// Ver4H's weight ramps (0 .. 1; a result that is not a number counts as 0): the moving subject at
// tracking ratio rho against threshold M, and the featureless test at texture m (Q15) against threshold f.
double ver4h_moving_subject_weight(double rho, double M);
double ver4h_featureless_weight(double m, double f);

void ver4_install_slots(MovieStab3* ms);
void ver4h_install_slots(MovieStab3* ms);

}  // namespace vnr::VNR_INSTANCE
