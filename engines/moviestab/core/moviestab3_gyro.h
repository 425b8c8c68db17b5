// MovieStab3_Gyro: turns gyroscope rate samples into the camera rotation of one video frame and into
// the homography that rotation causes for the camera's focal length, corrected for the rolling shutter.
//
// The latest 128 samples are kept in rings. Per frame an exposure window of one frame period is placed on
// the sample time axis, the rates (less a bias) are integrated over it into three angles, and the
// rotation of those angles (each limited to ±0.2 rad) is built in eight equal steps. Times are
// microseconds, rates radians per second, angles radians. Every operation returns VNR_ERROR_PARAM for a
// null record.
#pragma once

#include <cstdint>

#include "motion/mvec8real.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

#define construct_MovieStab3_Gyro VNR_RENAME(construct_MovieStab3_Gyro)
#define destruct_MovieStab3_Gyro VNR_RENAME(destruct_MovieStab3_Gyro)
#define MovieStab3_Gyro_setImageGyroTimeLag VNR_RENAME(MovieStab3_Gyro_setImageGyroTimeLag)
#define MovieStab3_Gyro_setFrameRate VNR_RENAME(MovieStab3_Gyro_setFrameRate)
#define MovieStab3_Gyro_setRollingShutterCoeff VNR_RENAME(MovieStab3_Gyro_setRollingShutterCoeff)
#define MovieStab3_Gyro_setViewAngle VNR_RENAME(MovieStab3_Gyro_setViewAngle)
#define MovieStab3_Gyro_init VNR_RENAME(MovieStab3_Gyro_init)
#define MovieStab3_Gyro_addImageTimestamp VNR_RENAME(MovieStab3_Gyro_addImageTimestamp)
#define MovieStab3_Gyro_updateGyroData VNR_RENAME(MovieStab3_Gyro_updateGyroData)
#define MovieStab3_Gyro_outputMvec VNR_RENAME(MovieStab3_Gyro_outputMvec)
#define MovieStab3_Gyro_updateOffset VNR_RENAME(MovieStab3_Gyro_updateOffset)

namespace vnr::VNR_INSTANCE {

inline constexpr int32_t kGyroRingSize = 128;

struct MovieStab3_Gyro {
  Environment* heap;  // for the four rings
  int32_t width, height;
  int32_t timeLag;    // microseconds between image time and gyro time
  int32_t frameRate;  // frames per second
  double biasX, biasY, biasZ;
  double angleX, angleY, angleZ;  // integral over the last window / 1e6, before limiting
  double rateX, rateY, rateZ;     // integral over the last window / window length
  double* ringX;
  double* ringY;
  double* ringZ;
  int32_t* ringT;  // timestamps; -1 where empty
  int32_t writeIndex;
  int32_t exposureOffset;      // frame time to the middle of its exposure
  int32_t firstWindow;         // 1 after init until the first updateGyroData
  int32_t imageTime;           // given timestamp, half a frame period earlier
  int32_t frameTime;           // time of the last frame as estimated
  double rotation[9];          // rotation of the last window, row by row
  double prevM2, prevM5;       // translation terms of the last outputMvec
  Mvec8Real prevShutter;       // rolling-shutter matrix of the previous outputMvec
  int32_t viewAngleDimension;  // 0 width, 1 height, 2 diagonal
  double invHalfTan;           // 1 / tan(view angle / 2)
  double focalLength;          // pixels
  double rollingShutterCoeff;  // fraction of a frame period over which the rows are exposed
  int32_t timestampFlag;       // an image timestamp waits for the next updateGyroData
};

// Clears the record with frame rate 30, coefficient 0, and the view angle of 45 degrees on the width; the
// focal length is that of a frame one pixel wide until init sets the real one, so it is never 0.
VNR_API ErrorCode construct_MovieStab3_Gyro(MovieStab3_Gyro* g, Environment* heap);
VNR_API ErrorCode destruct_MovieStab3_Gyro(MovieStab3_Gyro* g);
VNR_API ErrorCode MovieStab3_Gyro_setImageGyroTimeLag(MovieStab3_Gyro* g, int32_t lag);
// fps >= 1, else VNR_ERROR_PARAM with the rate unchanged.
VNR_API ErrorCode MovieStab3_Gyro_setFrameRate(MovieStab3_Gyro* g, int32_t fps);
VNR_API ErrorCode MovieStab3_Gyro_setRollingShutterCoeff(MovieStab3_Gyro* g, double c);
// angle in degrees on dimension 0 (width), 1 (height) or 2 (diagonal). A half-angle tangent below 0.01
// stores 2.0 as the inverse tangent and is refused with VNR_ERROR_PARAM.
VNR_API ErrorCode MovieStab3_Gyro_setViewAngle(MovieStab3_Gyro* g, double angle, int32_t dimension);
// Takes fresh rings, restarts the window estimate and sets the focal length. A dimension other than 0..2,
// or a frame without pixels on it, keeps the previous focal length and gives VNR_ERROR_PARAM.
VNR_API ErrorCode MovieStab3_Gyro_init(MovieStab3_Gyro* g, int32_t width, int32_t height);
VNR_API ErrorCode MovieStab3_Gyro_addImageTimestamp(MovieStab3_Gyro* g, int32_t timestamp);
// count samples of the three rates with their timestamps; VNR_ERROR_STATE before init.
VNR_API ErrorCode MovieStab3_Gyro_updateGyroData(MovieStab3_Gyro* g, const double* x, const double* y,
                                                 const double* z, const int32_t* timestamps, int32_t count);
VNR_API ErrorCode MovieStab3_Gyro_outputMvec(MovieStab3_Gyro* g, Mvec8Real* m);
VNR_API ErrorCode MovieStab3_Gyro_updateOffset(MovieStab3_Gyro* g);

}  // namespace vnr::VNR_INSTANCE
