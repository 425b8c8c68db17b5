// MovieStab3: the core of the video stabiliser. It owns one stabiliser variant, chosen by number at
// construction, and the table of that variant's operations; every MovieStab3_* operation checks its
// arguments and forwards to the table.
//
// Variants by number: 0 8M_RS, 1 Ver4, 2 Ver3, 3 Ver4H, 4 Ver3H, 5 Ver4G.
//
// Failure bits of getFailureCode, common to the variants: 1 the smoother limited the correction,
// 2 featureless or not trusted, 4 moving subject, 8 no movement, 32 tracker or solver failure.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "motion/mvec6f32.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"
#include "velnor_image.h"

#include "engines/moviestab/core/moviestab3_rename.h"

namespace vnr::VNR_INSTANCE {

// Variant numbers.
enum MovieStab3Variant : int32_t {
  MOVIESTAB3_8M_RS = 0,
  MOVIESTAB3_VER4 = 1,
  MOVIESTAB3_VER3 = 2,
  MOVIESTAB3_VER4H = 3,
  MOVIESTAB3_VER3H = 4,
  MOVIESTAB3_VER4G = 5,
};

// Failure bits.
inline constexpr uint32_t kMovieStab3FailSmoother = 1;
inline constexpr uint32_t kMovieStab3FailFeatureless = 2;
inline constexpr uint32_t kMovieStab3FailMovingSubject = 4;
inline constexpr uint32_t kMovieStab3FailNoMovement = 8;
inline constexpr uint32_t kMovieStab3FailTracker = 32;

// The record: the heap, the variant object and its 30 operation slots in slot order. An empty slot is
// null; the forwarders answer for it (setImageGyroTimeLag VNR_OK, every other VNR_ERROR_UNSUPPORTED).
struct MovieStab3 {
  Environment* heap;
  void* object;
  ErrorCode (*construct)(void* obj, Environment* heap);               // 1
  ErrorCode (*destruct)(void* obj);                                   // 2
  ErrorCode (*setDetectionRect)(void* obj, const velnor_Rect* rect);  // 3
  ErrorCode (*setRenderingRect)(void* obj, const velnor_Rect* rect);  // 4
  ErrorCode (*setDelayFrameNum)(void* obj, int32_t n);                // 5
  ErrorCode (*setOutputImageSize)(void* obj, int32_t w, int32_t h);   // 6
  ErrorCode (*setRollingShutterCoeff)(void* obj, double c);           // 7
  ErrorCode (*setScanlineOrientation)(void* obj, int32_t o);          // 8
  ErrorCode (*setFrameRate)(void* obj, int32_t fps);                  // 9
  ErrorCode (*setFixLevel)(void* obj, int32_t level);                 // 10
  ErrorCode (*setErrorSuppressionLevel)(void* obj, int32_t level);    // 11
  ErrorCode (*setMovingSubjectThresh)(void* obj, double t);           // 12
  ErrorCode (*setNoMovementThresh)(void* obj, double t);              // 13
  ErrorCode (*setFeaturelessThresh)(void* obj, double t);             // 14
  ErrorCode (*setViewAngle)(void* obj, double angle, int32_t dim);    // 15
  ErrorCode (*setImageGyroTimeLag)(void* obj, int32_t lag);           // 16
  ErrorCode (*setParallelExecutor)(void* obj, ParallelExecutor* ex);  // 17
  ErrorCode (*init)(void* obj, int32_t width, int32_t height, int32_t outWidth, int32_t outHeight,
                    int32_t format, int32_t imageCount, int32_t mode);  // 18
  ErrorCode (*addImage)(void* obj, const Image* image);                 // 19
  ErrorCode (*addImageTimestamp)(void* obj, int32_t timestamp);         // 20
  ErrorCode (*updateGyroData)(void* obj, const double* x, const double* y, const double* z,
                              const int32_t* timestamps, int32_t count);                          // 21
  ErrorCode (*setVerticalDirection)(void* obj, double x, double y);                               // 22
  ErrorCode (*stabilize)(void* obj);                                                              // 23
  ErrorCode (*outputMvec)(void* obj, Mvec8Real* m);                                               // 24
  ErrorCode (*outputMvec6F32)(void* obj, Mvec6F32* m);                                            // 25
  ErrorCode (*outputRawMvec)(void* obj, void* m, void* spare);                                    // 26
  ErrorCode (*render)(void* obj, Image* output, const Image* input, const Mvec8Real* transform);  // 27
  ErrorCode (*getFailureCode)(void* obj, uint32_t* bits);                                         // 28
  ErrorCode (*getClippingQuadr)(void* obj, double* quad);                                         // 29
  ErrorCode (*setRenderEffect)(void* obj, int32_t effect);                                        // 30
};

// Work-memory bytes of a variant (beyond its object); -1 for a variant number outside 0..5.
VNR_API int32_t MovieStab3_getBufferSize(int32_t width, int32_t height, int32_t imageCount, int32_t mode,
                                         int32_t variant);
VNR_API ErrorCode construct_MovieStab3(MovieStab3* ms, Environment* heap, int32_t variant);
VNR_API ErrorCode destruct_MovieStab3(MovieStab3* ms);

VNR_API ErrorCode MovieStab3_setDetectionRect(MovieStab3* ms, const velnor_Rect* rect);
VNR_API ErrorCode MovieStab3_setRenderingRect(MovieStab3* ms, const velnor_Rect* rect);
VNR_API ErrorCode MovieStab3_setDelayFrameNum(MovieStab3* ms, int32_t n);
VNR_API ErrorCode MovieStab3_setOutputImageSize(MovieStab3* ms, int32_t width, int32_t height);
VNR_API ErrorCode MovieStab3_setRollingShutterCoeff(MovieStab3* ms, double c);
VNR_API ErrorCode MovieStab3_setScanlineOrientation(MovieStab3* ms, int32_t o);
VNR_API ErrorCode MovieStab3_setFrameRate(MovieStab3* ms, int32_t fps);
VNR_API ErrorCode MovieStab3_setFixLevel(MovieStab3* ms, int32_t level);
VNR_API ErrorCode MovieStab3_setErrorSuppressionLevel(MovieStab3* ms, int32_t level);
VNR_API ErrorCode MovieStab3_setMovingSubjectThresh(MovieStab3* ms, double t);
VNR_API ErrorCode MovieStab3_setNoMovementThresh(MovieStab3* ms, double t);
VNR_API ErrorCode MovieStab3_setFeaturelessThresh(MovieStab3* ms, double t);
VNR_API ErrorCode MovieStab3_setViewAngle(MovieStab3* ms, double angle, int32_t dimension);
VNR_API ErrorCode MovieStab3_setImageGyroTimeLag(MovieStab3* ms, int32_t lag);
VNR_API ErrorCode MovieStab3_setParallelExecutor(MovieStab3* ms, ParallelExecutor* executor);
VNR_API ErrorCode MovieStab3_init(MovieStab3* ms, int32_t width, int32_t height, int32_t outWidth,
                                  int32_t outHeight, int32_t format, int32_t imageCount, int32_t mode);
VNR_API ErrorCode MovieStab3_addImage(MovieStab3* ms, const Image* image);
VNR_API ErrorCode MovieStab3_addImageTimestamp(MovieStab3* ms, int32_t timestamp);
VNR_API ErrorCode MovieStab3_updateGyroData(MovieStab3* ms, const double* x, const double* y, const double* z,
                                            const int32_t* timestamps, int32_t count);
VNR_API ErrorCode MovieStab3_setVerticalDirection(MovieStab3* ms, double x, double y);
VNR_API ErrorCode MovieStab3_stabilize(MovieStab3* ms);
VNR_API ErrorCode MovieStab3_outputMvec(MovieStab3* ms, Mvec8Real* m);
VNR_API ErrorCode MovieStab3_outputMvec6F32(MovieStab3* ms, Mvec6F32* m);
// m: an Mvec6F32 for variants 2 and 4, an Mvec8Real for 1, 3 and 5; spare is passed on unread.
VNR_API ErrorCode MovieStab3_outputRawMvec(MovieStab3* ms, void* m, void* spare);
VNR_API ErrorCode MovieStab3_render(MovieStab3* ms, Image* output, const Image* input,
                                    const Mvec8Real* transform);
VNR_API ErrorCode MovieStab3_getFailureCode(MovieStab3* ms, uint32_t* bits);
VNR_API ErrorCode MovieStab3_getClippingQuadr(MovieStab3* ms, double* quad);
VNR_API ErrorCode MovieStab3_setRenderEffect(MovieStab3* ms, int32_t effect);

}  // namespace vnr::VNR_INSTANCE
