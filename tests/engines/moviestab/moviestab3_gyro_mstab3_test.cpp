// Gyro sample handling: focal length, exposure offset, window integration, angle limits and the rotation
// homography.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engines/moviestab/core/moviestab3_gyro.h"
#include "moviestab_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

struct Gyro {
  test::Env env;
  MovieStab3_Gyro g;
  Gyro() { EXPECT_EQ(construct_MovieStab3_Gyro(&g, env.get()), VNR_OK); }
  ~Gyro() {
    EXPECT_EQ(destruct_MovieStab3_Gyro(&g), VNR_OK);
    EXPECT_TRUE(env.clean());
  }
  // count samples of constant rates, dt microseconds apart, continuing from `next`.
  void feed(double rx, double ry, double rz, int32_t count, int32_t dt, int32_t* next) {
    std::vector<double> x(size_t(count), rx), y(size_t(count), ry), z(size_t(count), rz);
    std::vector<int32_t> t(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) t[size_t(i)] = *next + i * dt;
    *next += count * dt;
    ASSERT_EQ(MovieStab3_Gyro_updateGyroData(&g, x.data(), y.data(), z.data(), t.data(), count), VNR_OK);
  }
};

TEST(MovieStab3Gyro, DefaultViewAngleGivesTheFocalLengthOfTheWidth) {
  Gyro G;
  EXPECT_EQ(G.g.frameRate, 30);
  EXPECT_EQ(G.g.rollingShutterCoeff, 0.0);
  EXPECT_NEAR(G.g.invHalfTan, 2.414213562373095, 1e-12);
  EXPECT_GT(G.g.focalLength, 0.0);
  // Before init the homography is still finite.
  Mvec8Real m;
  ASSERT_EQ(MovieStab3_Gyro_outputMvec(&G.g, &m), VNR_OK);
  for (double v : m.m) EXPECT_TRUE(std::isfinite(v));
  ASSERT_EQ(MovieStab3_Gyro_init(&G.g, 1920, 1080), VNR_OK);
  EXPECT_NEAR(G.g.focalLength, 1920 * 2.414213562373095 * 0.5, 1e-6);
  EXPECT_NEAR(G.g.focalLength, 2317.6, 0.1);
  EXPECT_EQ(G.g.exposureOffset, 33333);
}

TEST(MovieStab3Gyro, ViewAngleDimensionsAndRefusals) {
  Gyro G;
  ASSERT_EQ(MovieStab3_Gyro_setViewAngle(&G.g, 60.0, 1), VNR_OK);
  ASSERT_EQ(MovieStab3_Gyro_init(&G.g, 1280, 720), VNR_OK);
  EXPECT_NEAR(G.g.focalLength, 720 / std::tan(M_PI / 6.0) * 0.5, 1e-6);
  ASSERT_EQ(MovieStab3_Gyro_setViewAngle(&G.g, 70.0, 2), VNR_OK);
  ASSERT_EQ(MovieStab3_Gyro_init(&G.g, 1280, 720), VNR_OK);
  EXPECT_NEAR(G.g.focalLength, std::hypot(1280.0, 720.0) / std::tan(35.0 * M_PI / 180.0) * 0.5, 1e-6);
  // Below about 1.15 degrees the half-angle tangent is under 0.01: refused, inverse tangent 2.0.
  EXPECT_EQ(MovieStab3_Gyro_setViewAngle(&G.g, 1.0, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(G.g.invHalfTan, 2.0);
  EXPECT_EQ(G.g.viewAngleDimension, 2);
  EXPECT_EQ(MovieStab3_Gyro_setViewAngle(&G.g, NAN, 0), VNR_ERROR_PARAM);
  // A dimension outside 0..2 keeps the last focal length, which stays usable.
  const double f = G.g.focalLength;
  ASSERT_EQ(MovieStab3_Gyro_setViewAngle(&G.g, 50.0, 3), VNR_OK);
  EXPECT_EQ(MovieStab3_Gyro_init(&G.g, 640, 480), VNR_ERROR_PARAM);
  EXPECT_EQ(G.g.focalLength, f);
  // So does a frame without pixels.
  ASSERT_EQ(MovieStab3_Gyro_setViewAngle(&G.g, 50.0, 0), VNR_OK);
  EXPECT_EQ(MovieStab3_Gyro_init(&G.g, 0, 480), VNR_ERROR_PARAM);
  EXPECT_EQ(G.g.focalLength, f);
  Mvec8Real m;
  ASSERT_EQ(MovieStab3_Gyro_outputMvec(&G.g, &m), VNR_OK);
  for (double v : m.m) EXPECT_TRUE(std::isfinite(v));
}

TEST(MovieStab3Gyro, ExposureOffsetFromFrameRateCoefficientAndLag) {
  const struct {
    int32_t fps, lag;
    double c;
    int32_t offset;
  } cases[] = {{30, 0, 0.0, 33333}, {30, 100, 1.0, 16766}, {60, 0, 0.0, 16666}, {24, -500, 0.5, 30749}};
  for (const auto& c : cases) {
    Gyro G;
    ASSERT_EQ(MovieStab3_Gyro_setFrameRate(&G.g, c.fps), VNR_OK);
    ASSERT_EQ(MovieStab3_Gyro_setImageGyroTimeLag(&G.g, c.lag), VNR_OK);
    ASSERT_EQ(MovieStab3_Gyro_setRollingShutterCoeff(&G.g, c.c), VNR_OK);
    ASSERT_EQ(MovieStab3_Gyro_init(&G.g, 640, 480), VNR_OK);
    EXPECT_EQ(G.g.exposureOffset, c.offset) << c.fps << " " << c.lag << " " << c.c;
  }
  Gyro G;
  EXPECT_EQ(MovieStab3_Gyro_setFrameRate(&G.g, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(G.g.frameRate, 30);
  // A coefficient far outside [0, 1] saturates instead of overflowing the conversion.
  ASSERT_EQ(MovieStab3_Gyro_setRollingShutterCoeff(&G.g, 1e300), VNR_OK);
  ASSERT_EQ(MovieStab3_Gyro_init(&G.g, 640, 480), VNR_OK);
  EXPECT_EQ(G.g.exposureOffset, INT32_MIN);
}

TEST(MovieStab3Gyro, ConstantRateIntegratesOverOneFramePeriod) {
  Gyro G;
  ASSERT_EQ(MovieStab3_Gyro_init(&G.g, 640, 480), VNR_OK);
  int32_t next = 1000000;
  for (int f = 0; f < 6; ++f) G.feed(0.3, -0.6, 0.9, 33, 1010, &next);
  // The window spans twice the half period, 33332 µs, and lies inside the samples by now; the mean rate
  // divides by the period 33333.
  const double w = 33332e-6;
  EXPECT_NEAR(G.g.angleX, 0.3 * w, 1e-12);
  EXPECT_NEAR(G.g.angleY, -0.6 * w, 1e-12);
  EXPECT_NEAR(G.g.angleZ, 0.9 * w, 1e-12);
  EXPECT_NEAR(G.g.rateZ, 0.9 * 33332.0 / 33333.0, 1e-12);
  // The rotation is by the reversed angle vector: a small roll about z.
  const double a = 0.9 * w;
  EXPECT_NEAR(G.g.rotation[1], std::sin(a), 2e-4);
  // The bias is subtracted once updateOffset has taken the mean rates.
  ASSERT_EQ(MovieStab3_Gyro_updateOffset(&G.g), VNR_OK);
  EXPECT_NEAR(G.g.biasZ, 0.9 * 33332.0 / 33333.0, 1e-12);
  G.feed(0.3, -0.6, 0.9, 33, 1010, &next);
  EXPECT_NEAR(G.g.angleZ, 0.9 / 33333.0 * w, 1e-12);
  EXPECT_NEAR(G.g.rotation[0], 1.0, 1e-12);
}

TEST(MovieStab3Gyro, WindowBetweenTwoSamplesGivesNoRotation) {
  Gyro G;
  ASSERT_EQ(MovieStab3_Gyro_init(&G.g, 640, 480), VNR_OK);
  // Two frames of one sample each, a second apart: the second window (one frame period around the time
  // blended from the sample and the prediction, less the offset) lies between the two samples.
  const double x[2] = {5.0, 5.0}, y[2] = {1.0, 1.0}, z[2] = {-2.0, -2.0};
  const int32_t t[2] = {0, 1000000};
  ASSERT_EQ(MovieStab3_Gyro_updateGyroData(&G.g, x, y, z, t, 1), VNR_OK);
  ASSERT_EQ(MovieStab3_Gyro_updateGyroData(&G.g, x + 1, y + 1, z + 1, t + 1, 1), VNR_OK);
  EXPECT_EQ(G.g.angleX, 0.0);
  EXPECT_EQ(G.g.angleZ, 0.0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(G.g.rotation[i], i % 4 == 0 ? 1.0 : 0.0);
  // No samples at all: zero integrals too.
  ASSERT_EQ(MovieStab3_Gyro_updateGyroData(&G.g, x, y, z, t, 0), VNR_OK);
  EXPECT_EQ(G.g.angleY, 0.0);
}

TEST(MovieStab3Gyro, LargeAnglesAreLimitedAndNotANumberCountsAsTheLowerLimit) {
  Gyro G;
  ASSERT_EQ(MovieStab3_Gyro_init(&G.g, 640, 480), VNR_OK);
  int32_t next = 0;
  // 15 rad/s over the 33332 µs window is about 0.5 rad about z: the rotation is limited to 0.2.
  for (int f = 0; f < 6; ++f) G.feed(0.0, 0.0, 15.0, 33, 1010, &next);
  EXPECT_NEAR(G.g.angleZ, 15.0 * 33332e-6, 1e-12);
  EXPECT_NEAR(G.g.rotation[0], std::cos(0.2), 1e-9);
  EXPECT_NEAR(G.g.rotation[1], std::sin(0.2), 1e-9);
  EXPECT_NEAR(G.g.rotation[3], -std::sin(0.2), 1e-9);
  for (int f = 0; f < 6; ++f) G.feed(0.0, 0.0, NAN, 33, 1010, &next);
  EXPECT_NEAR(G.g.rotation[1], std::sin(-0.2), 1e-9);
}

TEST(MovieStab3Gyro, ZeroCoefficientGivesThePureRotationHomography) {
  Gyro G;
  ASSERT_EQ(MovieStab3_Gyro_init(&G.g, 640, 480), VNR_OK);
  int32_t next = 0;
  for (int f = 0; f < 6; ++f) G.feed(0.1, 0.2, 0.3, 33, 1010, &next);
  Mvec8Real m;
  ASSERT_EQ(MovieStab3_Gyro_outputMvec(&G.g, &m), VNR_OK);
  const double* R = G.g.rotation;
  const double f = G.g.focalLength;
  const double expect[9] = {R[0], R[1], R[2] * f, R[3], R[4], R[5] * f, R[6] / f, R[7] / f, R[8]};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], expect[i], 1e-12 * (1.0 + std::fabs(expect[i]))) << i;
  // With a coefficient the shutter shear enters.
  ASSERT_EQ(MovieStab3_Gyro_setRollingShutterCoeff(&G.g, 0.8), VNR_OK);
  Mvec8Real s;
  ASSERT_EQ(MovieStab3_Gyro_outputMvec(&G.g, &s), VNR_OK);
  EXPECT_NE(s.m[1], m.m[1]);
}

TEST(MovieStab3Gyro, TimestampsAndArgumentChecks) {
  Gyro G;
  ASSERT_EQ(MovieStab3_Gyro_addImageTimestamp(&G.g, 500000), VNR_OK);
  EXPECT_EQ(G.g.imageTime, 500000 - 16666);
  EXPECT_EQ(G.g.timestampFlag, 1);
  const double v[1] = {0.0};
  const int32_t t[1] = {0};
  EXPECT_EQ(MovieStab3_Gyro_updateGyroData(&G.g, v, v, v, t, 1), VNR_ERROR_STATE);  // before init
  ASSERT_EQ(MovieStab3_Gyro_init(&G.g, 640, 480), VNR_OK);
  EXPECT_EQ(G.g.timestampFlag, 0);
  EXPECT_EQ(MovieStab3_Gyro_updateGyroData(&G.g, nullptr, v, v, t, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_Gyro_updateGyroData(&G.g, v, v, v, t, -1), VNR_ERROR_PARAM);
  EXPECT_EQ(MovieStab3_Gyro_outputMvec(&G.g, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(construct_MovieStab3_Gyro(nullptr, G.env.get()), VNR_ERROR_PARAM);
  // A timestamped frame closes the window at the image time.
  ASSERT_EQ(MovieStab3_Gyro_addImageTimestamp(&G.g, 100000), VNR_OK);
  ASSERT_EQ(MovieStab3_Gyro_updateGyroData(&G.g, v, v, v, t, 1), VNR_OK);
  EXPECT_EQ(G.g.frameTime, 100000 - 16666);
  EXPECT_EQ(G.g.timestampFlag, 0);
  // init may be repeated: it takes fresh rings.
  ASSERT_EQ(MovieStab3_Gyro_init(&G.g, 640, 480), VNR_OK);
  EXPECT_EQ(G.g.writeIndex, 0);
  EXPECT_EQ(G.g.ringT[5], -1);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
