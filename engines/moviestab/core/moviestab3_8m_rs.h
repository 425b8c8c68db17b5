// MovieStab3_8M_RS: the rolling-shutter stabiliser variant (number 0 of the core).
//
// Three feature trackers take turns holding the newest frame as their base, so that every frame has a
// tracked motion from the previous frame and one from the frame before; a three-image least-squares
// solve fuses them. The rolling shutter is modelled by a shear per frame and a motion that changes along
// the rows: block positions are moved to the time of their row and the solve repeated until the frame
// motion settles. The path is smoothed by Deshaker type 0 and the output lattice is bent row by row.
// Motions are Mvec8Real homographies with the origin at the centre of the rendering rectangle unless a
// field says otherwise.
#pragma once

#include <cstdint>

#include "engines/moviestab/core/moviestab3.h"
#include "engines/moviestab/core/moviestab3_8m_rs_rename.h"
#include "engines/moviestab/core/moviestab3_gyro.h"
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

inline constexpr int32_t kRsTableSize = 2048;

// Six-parameter motion: translation (pixels), roll (radians), focal change (pixels), tilt and tilt
// direction (radians).
struct MovieStab3_8M_RS_Params {
  double tx, ty, roll, focalChange, tilt, tiltDirection;
};

struct MovieStab3_8M_RS {
  Environment* heap;
  int32_t width;  // input frame
  int32_t height;
  int32_t initOutputWidth;  // output window in input pixels
  int32_t initOutputHeight;
  int32_t outputImageWidth;  // -1 until set or init
  int32_t outputImageHeight;
  ParallelExecutor* executor;
  MovieStab3_Gyro gyro;
  Deshaker smoother;
  MovieStab3_Renderer renderer;
  MovieStab3_RendererParams renderGrid;
  SoftGyro trackers[3];
  int32_t currentTracker;  // the tracker whose base is the newest frame
  MILsm solver;            // images: frames t - 2, t - 1, t
  double centreX;
  double centreY;
  Mvec8Real correction;       // the smoother's output
  Mvec8Real outputScale;      // output-image pixels to the input pixels of the uncorrected window
  Mvec8Real outputTransform;  // render correction
  Mvec8Real accumulated;      // product of the stability ring
  Mvec8Real gyroMotion;
  Mvec8Real previousMotionCorrection;  // new over old estimate of frame t - 1's motion
  Mvec8Real previousCorrected;         // corrected motion of frame t - 1 before refinement
  Mvec8Real shear[3];                  // frames t, t - 1, t - 2
  Mvec8Real oneFrame;                  // tracked t - 1 to t
  Mvec8Real previousOneFrame;
  Mvec8Real twoFrame;  // tracked t - 2 to t
  double validFraction;
  int32_t imageCount;
  int32_t delayFrameNum;
  uint32_t failureBits;
  int32_t gyroFlag;
  Mvec8Real* pseudoHistory;  // 3 entries
  int32_t pseudoIndex;
  Mvec8Real* stabilityRing;
  int32_t stabilityRingLength;
  int32_t stabilityIndex;
  Mvec8Real* motionRing;  // 8 entries
  int32_t motionRingLength;
  int32_t motionIndex;
  Mvec8Real* correctedRing;  // 8 entries
  int32_t correctedRingLength;
  int32_t correctedIndex;
  double clippingQuadr[8];
  Rect inputRect;
  Rect outputRect;
  Rect detectionRect;
  Rect renderingRect;
  double rollingShutterCoeff;
  int32_t scanlineOrientation;
  int32_t frameRate;
  double movingSubjectThresh;
  double stabilityRatio;
  double noMovementThresh;
  double featurelessThresh;
  double gyroOffsetLimit;
  int32_t holdCounter;
  int32_t holdLength;
  uint32_t registerN;
  uint32_t registerB;
  uint32_t registerA;
  uint32_t registerMask;
  // Point sets: slots 0 and 1 alternate for the one-frame pairs, slot 2 the two-frame pairs.
  double* xNow[3];
  double* yNow[3];
  double* xRef[3];
  double* yRef[3];
  int32_t* weight[3];
  int32_t count[3];
  int32_t pointSetSlot;
  int32_t firstFrame;
  double* sinTable;
  double* cosTable;
  int32_t pointCapacity;  // entries per point-set array
  int32_t stabilityRingCapacity;
};

struct MovieStab3_8M_RS_TrackTask {
  SoftGyro* target;
  SoftGyro* current;
};
struct MovieStab3_8M_RS_AccumulateTask {
  MovieStab3_8M_RS* obj;
  double* out;
};
struct MovieStab3_8M_RS_PairTask {
  MovieStab3_8M_RS* obj;
  int32_t part;
  int32_t parts;
};
struct MovieStab3_8M_RS_RenderTask {
  MovieStab3_RendererParams* grid;
  const MovieStab3_8M_RS_Params* pa;
  const MovieStab3_8M_RS_Params* pb;
  int32_t first, end;
  double halfW, halfH;
  double rowTime;  // coefficient / h: frame periods per row (0 without a rolling shutter)
  double focal;
  const double* sinTable;
  const double* cosTable;
  const Mvec8Real* shear;
  double* left;
  double* right;
  double* top;
  double* bottom;
};

// 4 x the work bytes of the trackers for w x h and n frames, in 64 bits; VNR_ERROR_PARAM (as int32) for a
// mode outside 0..2, -1 for a frame too small for one level or a size that does not fit.
VNR_API int32_t MovieStab3_8M_RS_getBufferSize(int32_t w, int32_t h, int32_t n, int32_t mode);
VNR_API ErrorCode construct_MovieStab3_8M_RS(MovieStab3_8M_RS* obj, Environment* heap);
VNR_API ErrorCode destruct_MovieStab3_8M_RS(MovieStab3_8M_RS* obj);
VNR_API ErrorCode MovieStab3_8M_RS_setDetectionRect(MovieStab3_8M_RS* obj, const velnor_Rect* rect);
VNR_API ErrorCode MovieStab3_8M_RS_setRenderingRect(MovieStab3_8M_RS* obj, const velnor_Rect* rect);
VNR_API ErrorCode MovieStab3_8M_RS_setDelayFrameNum(MovieStab3_8M_RS* obj, int32_t n);
VNR_API ErrorCode MovieStab3_8M_RS_setOutputImageSize(MovieStab3_8M_RS* obj, int32_t w, int32_t h);
VNR_API ErrorCode MovieStab3_8M_RS_setRollingShutterCoeff(MovieStab3_8M_RS* obj, double c);
VNR_API ErrorCode MovieStab3_8M_RS_setScanlineOrientation(MovieStab3_8M_RS* obj, int32_t o);
VNR_API ErrorCode MovieStab3_8M_RS_setFrameRate(MovieStab3_8M_RS* obj, int32_t fps);
VNR_API ErrorCode MovieStab3_8M_RS_setFixLevel(MovieStab3_8M_RS* obj, int32_t level);
VNR_API ErrorCode MovieStab3_8M_RS_setMovingSubjectThresh(MovieStab3_8M_RS* obj, double t);
VNR_API ErrorCode MovieStab3_8M_RS_setNoMovementThresh(MovieStab3_8M_RS* obj, double t);
VNR_API ErrorCode MovieStab3_8M_RS_setFeaturelessThresh(MovieStab3_8M_RS* obj, double t);
VNR_API ErrorCode MovieStab3_8M_RS_setViewAngle(MovieStab3_8M_RS* obj, double angle, int32_t dimension);
VNR_API ErrorCode MovieStab3_8M_RS_setParallelExecutor(MovieStab3_8M_RS* obj, ParallelExecutor* executor);
VNR_API ErrorCode MovieStab3_8M_RS_init(MovieStab3_8M_RS* obj, int32_t w, int32_t h, int32_t ow, int32_t oh,
                                        int32_t format, int32_t n, int32_t mode);
VNR_API ErrorCode MovieStab3_8M_RS_addImage(MovieStab3_8M_RS* obj, const Image* image);
VNR_API ErrorCode MovieStab3_8M_RS_updateGyroData(MovieStab3_8M_RS* obj, const double* x, const double* y,
                                                  const double* z, const int32_t* t, int32_t count);
VNR_API ErrorCode MovieStab3_8M_RS_setVerticalDirection(MovieStab3_8M_RS* obj, double x, double y);
VNR_API ErrorCode MovieStab3_8M_RS_stabilize(MovieStab3_8M_RS* obj);
VNR_API ErrorCode MovieStab3_8M_RS_outputMvec(MovieStab3_8M_RS* obj, Mvec8Real* m);
VNR_API ErrorCode MovieStab3_8M_RS_render(MovieStab3_8M_RS* obj, Image* output, const Image* input,
                                          const Mvec8Real* transform);
VNR_API ErrorCode MovieStab3_8M_RS_getFailureCode(MovieStab3_8M_RS* obj, uint32_t* bits);
VNR_API ErrorCode MovieStab3_8M_RS_getClippingQuadr(MovieStab3_8M_RS* obj, double* quad);
VNR_API ErrorCode MovieStab3_8M_RS_setRenderEffect(MovieStab3_8M_RS* obj, int32_t effect);

// The motion helpers of the row model.
VNR_API ErrorCode MovieStab3_8M_RS_normalizeMatrix(Mvec8Real* out, const Mvec8Real* in);
// Sine and cosine from the half-period tables with linear interpolation; (0, 1) for an angle that is not
// finite.
VNR_API ErrorCode MovieStab3_8M_RS_lookupSinCos(const double* sinTable, const double* cosTable, double* s,
                                                double* c, double angle);
VNR_API ErrorCode MovieStab3_8M_RS_decomposeMvec(const Mvec8Real* m, MovieStab3_8M_RS_Params* p,
                                                 double focal);
VNR_API ErrorCode MovieStab3_8M_RS_composeMvec(Mvec8Real* out, const MovieStab3_8M_RS_Params* p,
                                               const double* sinTable, const double* cosTable, double focal);
// R = 0: no rolling shutter, identity shears and out = M_f.
VNR_API ErrorCode MovieStab3_8M_RS_estimateShear(Mvec8Real* out, Mvec8Real* shearF, const Mvec8Real* motionF,
                                                 const Mvec8Real* motionPrev, Mvec8Real* shearPrev, int32_t R,
                                                 double focal);

VNR_API int32_t MovieStab3_8M_RS_softGyroAddImageTask(void* task);
VNR_API int32_t MovieStab3_8M_RS_lsmAccumulateTask1(void* task);
VNR_API int32_t MovieStab3_8M_RS_lsmAccumulateTask2(void* task);
VNR_API int32_t MovieStab3_8M_RS_addCorrectedPairsTask02(void* task);
VNR_API int32_t MovieStab3_8M_RS_addCorrectedPairsTask12(void* task);
VNR_API int32_t MovieStab3_8M_RS_addCorrectedPairsTask01(void* task);
VNR_API int32_t MovieStab3_8M_RS_rsTransformTask(void* task);

// Moves the lattice back inside the frame after the row pass: a lattice overshooting one side is shifted
// back, one overshooting both sides of an axis is replaced by the unstabilised lattice; failure bit 0
// either way. Returns the status of the replacement.
ErrorCode rs_apply_overshoot(MovieStab3_8M_RS* obj, double left, double right, double top, double bottom);

void rs8m_install_slots(MovieStab3* ms);

}  // namespace vnr::VNR_INSTANCE
