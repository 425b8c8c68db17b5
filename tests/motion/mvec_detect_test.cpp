#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

#include "motion/mvec_detect.h"
#include "runtime/numconv.h"
#include "tests/motion/detect_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

constexpr int32_t kOne = 32768;

// An affine motion in real numbers: (x, y) -> (a x + b y + tx, c x + d y + ty).
struct Affine {
  double a, b, tx, c, d, ty;
  void map(double x, double y, double* u, double* v) const {
    *u = a * x + b * y + tx;
    *v = c * x + d * y + ty;
  }
  Affine inverse() const {
    const double det = a * d - b * c;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, -(ia * tx + ib * ty), ic, id, -(ic * tx + id * ty)};
  }
  // The same motion for coordinates scaled by 1/k (input to working pixels).
  Affine shrunk(double k) const { return {a, b, tx / k, c, d, ty / k}; }
};

Affine about_centre(double angle_deg, double scale, double cx, double cy, double tx, double ty) {
  const double t = angle_deg * 3.14159265358979323846 / 180.0;
  const double a = scale * std::cos(t), b = -scale * std::sin(t);
  const double c = scale * std::sin(t), d = scale * std::cos(t);
  return {a, b, cx - a * cx - b * cy + tx, c, d, cy - c * cx - d * cy + ty};
}

const Mvec6F32 kIdentity{kOne, 0, 0, 0, kOne, 0};

::testing::AssertionResult Equal(const Mvec6F32& p, const Mvec6F32& q) {
  if (std::memcmp(&p, &q, sizeof(p)) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "[" << p.a << ", " << p.b << ", " << p.tx << ", " << p.c << ", " << p.d << ", " << p.ty << "]";
}

class MvecDetectTest : public DetectEnvTest {
 protected:
  // Input 320 x 240, shrink 2: working image 160 x 120, four levels.
  static constexpr int32_t kW = 160, kH = 120;

  void SetUp() override {
    DetectEnvTest::SetUp();
    ASSERT_EQ(construct_MvecDetect(&md_, &env_), VNR_OK);
  }
  void TearDown() override {
    MvecDetect_end(&md_);
    EXPECT_TRUE(heap_clean());
    DetectEnvTest::TearDown();
  }
  void size_and_begin(int32_t modelType, int32_t range = 2, int32_t rangePercent = 10) {
    md_.modelType = modelType;
    ASSERT_EQ(MvecDetect_setInputImageParam(&md_, 160, 320, 240), 2);
    ASSERT_EQ(MvecDetect_setResoParam(&md_, 24, 48, 24, range, rangePercent), 0);
    ASSERT_EQ(MvecDetect_begin(&md_), VNR_OK);
  }
  void write_frame(const std::vector<uint8_t>& pixels) { fill_uint8(&md_.curPyramid[0], kW, kH, pixels); }
  // Base frame of the texture, then a frame moved by `motion` (input coordinates).
  ErrorCode detect_pair(const Texture& t, const Affine& motion, const void* init = nullptr) {
    write_frame(render_still(t, kW, kH));
    EXPECT_EQ(MvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_OK);
    const Affine inv = motion.shrunk(2).inverse();
    write_frame(render(t, kW, kH, [&](double x, double y, double* u, double* v) { inv.map(x, y, u, v); }));
    return MvecDetect_detectMvec(&md_, init, nullptr);
  }
  // Largest distance, over the crop's corners and centre, between the result and the true motion.
  double result_error(const Affine& truth) const {
    double worst = 0;
    const bool rows = md_.modelType == 7;
    const std::vector<std::pair<double, double>> corners = {
        {0, 0}, {319, 0}, {0, 239}, {319, 239}, {160, 120}};
    const std::vector<std::pair<double, double>> inner = {
        {40, 48}, {280, 48}, {160, 120}, {40, 192}, {280, 192}};
    for (auto [x, y] : rows ? inner : corners) {
      double u, v, ru, rv;
      truth.map(x, y, &u, &v);
      model_map(x, y, &ru, &rv);
      worst = std::max(worst, std::hypot(u - ru, v - rv));
    }
    return worst;
  }
  void model_map(double x, double y, double* u, double* v) const {
#if VNR_HAS_ROLLING_MODEL
    if (md_.modelType == 7) {
      const auto* m = static_cast<const MvecRolling*>(md_.outModel);
      auto d = [](Double p) { return std::bit_cast<double>(p); };
      *u = x + d(m->ax) * y * y + d(m->bx) * y + d(m->cx);
      *v = d(m->ay) * y * y + d(m->by) * y + d(m->cy);
      return;
    }
#endif
    const Mvec6F32& r = md_.result;
    *u = (r.a * x + r.b * y + r.tx) / 32768.0;
    *v = (r.c * x + r.d * y + r.ty) / 32768.0;
  }

  MvecDetect md_;
};

TEST_F(MvecDetectTest, Construct_SetsTheDefaults) {
  EXPECT_EQ(md_.window, 4);
  EXPECT_EQ(md_.blockSize, 15);
  EXPECT_EQ(md_.modelType, 6);
  EXPECT_EQ(md_.minMatches, 4);
  EXPECT_EQ(md_.normalize, 1);
  EXPECT_EQ(md_.rejectWeak, 1);
  EXPECT_EQ(md_.strengthScale, 32768);
  EXPECT_EQ(md_.minShrink, 2);
  EXPECT_EQ(md_.workWidth, 0);
  EXPECT_EQ(md_.levelNum, 0);
  EXPECT_EQ(md_.featSpread, 65535);
  EXPECT_EQ(md_.curPyramid, nullptr);
  EXPECT_EQ(md_.outModel, nullptr);
  EXPECT_EQ(md_.env, &env_);
  EXPECT_EQ(construct_MvecDetect(nullptr, &env_), VNR_ERROR_PARAM);
}

TEST_F(MvecDetectTest, SetInputImageParam_SizingExamples) {
  struct Case {
    int32_t size, w, h, minShrink, k, ww, wh, l, t, r, b;
  };
  const Case cases[] = {
      {160, 640, 480, 2, 4, 160, 120, 0, 0, 640, 480},
      {160, 1920, 1080, 2, 12, 160, 90, 0, 0, 1920, 1080},
      {160, 100, 50, 2, 2, 50, 25, 0, 0, 100, 50},        // small frames still shrink by minShrink
      {100, 1001, 333, 2, 10, 100, 33, 0, 1, 1000, 331},  // centred crop of whole shrink blocks
      {160, 480, 640, 1, 4, 120, 160, 0, 0, 480, 640},
      {200, 300, 200, 1, 1, 200, 133, 50, 33, 250, 166},  // the long side brought down to size
      {160, 640, 480, 0, 4, 160, 120, 0, 0, 640, 480},    // minShrink 0 written by a caller
      {700, 640, 480, 0, 1, 640, 480, 0, 0, 640, 480},    // ... never a factor below 1
  };
  for (const Case& c : cases) {
    md_.minShrink = c.minShrink;
    EXPECT_EQ(MvecDetect_setInputImageParam(&md_, c.size, c.w, c.h), c.k) << c.w << "x" << c.h;
    EXPECT_EQ(md_.workWidth, c.ww);
    EXPECT_EQ(md_.workHeight, c.wh);
    EXPECT_EQ(md_.cropLeft, c.l);
    EXPECT_EQ(md_.cropTop, c.t);
    EXPECT_EQ(md_.cropRight, c.r);
    EXPECT_EQ(md_.cropBottom, c.b);
  }
}

TEST_F(MvecDetectTest, SetInputImageParam_RefusesSizesBelowOneWithoutTouchingTheDetector) {
  ASSERT_EQ(MvecDetect_setInputImageParam(&md_, 160, 640, 480), 4);
  const MvecDetect before = md_;
  for (auto [s, w, h] :
       {std::tuple{0, 640, 480}, {-5, 640, 480}, {160, 0, 480}, {160, 640, 0}, {160, -1, -1}}) {
    EXPECT_EQ(MvecDetect_setInputImageParam(&md_, s, w, h), 0);
    EXPECT_EQ(std::memcmp(&before, &md_, sizeof(md_)), 0);
  }
  EXPECT_EQ(MvecDetect_setInputImageParam(nullptr, 160, 640, 480), 0);
}

TEST_F(MvecDetectTest, SetResoParam_LevelsFeaturesAndRanges) {
  EXPECT_EQ(MvecDetect_setResoParam(&md_, 24, 48, 24, 2, 10), -1);  // no working size
  EXPECT_EQ(md_.levelNum, 0);
  md_.workWidth = 160, md_.workHeight = 120;
  ASSERT_EQ(MvecDetect_setResoParam(&md_, 24, 48, 24, 2, 10), 0);
  EXPECT_EQ(md_.levelNum, 4);
  const int32_t feats[] = {48, 24, 24, 0}, ranges[] = {2, 2, 2, 1};
  for (int32_t l = 0; l < 4; ++l) {
    EXPECT_EQ(md_.featNum[l], feats[l]) << l;
    EXPECT_EQ(md_.searchRange[l], ranges[l]) << l;
  }
  ASSERT_EQ(MvecDetect_setResoParam(&md_, 24, 96, 20, 3, 20), 0);
  const int32_t feats2[] = {96, 48, 24, 0};
  for (int32_t l = 0; l < 4; ++l) EXPECT_EQ(md_.featNum[l], feats2[l]);
  EXPECT_EQ(md_.searchRange[3], 20 * isqrt(18 * 13) / 100);
  // A shorter side at most minSize: one level, a whole-image search over the working image.
  md_.workWidth = 30, md_.workHeight = 20;
  ASSERT_EQ(MvecDetect_setResoParam(&md_, 24, 48, 24, 2, 10), 0);
  EXPECT_EQ(md_.levelNum, 1);
  EXPECT_EQ(md_.featNum[0], 0);
  EXPECT_EQ(md_.searchRange[0], 10 * isqrt(600) / 100);
  // Never more than 16 levels.
  md_.workWidth = md_.workHeight = 1 << 20;
  ASSERT_EQ(MvecDetect_setResoParam(&md_, 0, 48, 24, 2, 10), 0);
  EXPECT_EQ(md_.levelNum, 16);
  EXPECT_EQ(md_.featNum[15], 0);
  EXPECT_EQ(MvecDetect_setResoParam(nullptr, 24, 48, 24, 2, 10), -1);
}

TEST_F(MvecDetectTest, Begin_InstallsTheModelKindAndFitterOfEachType) {
  struct Case {
    int32_t type;
    const void* state;
  };
  const Case cases[] = {
    {0, &md_.lsm0},
    {2, &md_.lsm2},
    {4, &md_.lsm4},
    {6, &md_.lsm6},
#if VNR_HAS_ROTATION_SCALE_FITTERS
    {3, &md_.lsm3R},
    {-3, &md_.lsm3S},
#endif
#if VNR_HAS_ROLLING_MODEL
    {7, &md_.lsmRolling},
#endif
  };
  for (const Case& c : cases) {
    size_and_begin(c.type);
    EXPECT_EQ(md_.fitter, c.state) << c.type;
    EXPECT_NE(md_.outModel, nullptr);
    EXPECT_NE(md_.curModel, nullptr);
    ASSERT_NE(md_.curPyramid, nullptr);
    EXPECT_EQ(md_.curPyramid[0].format, IMAGE_FORMAT_NONE);
    EXPECT_EQ(md_.baseFeats[0].capacity, 96);
    EXPECT_EQ(md_.baseFeats[3].capacity, 0);
    EXPECT_EQ(md_.subFeats[1].capacity, 48);
    EXPECT_EQ(MvecDetect_begin(&md_), VNR_ERROR_STATE);  // twice
    EXPECT_EQ(MvecDetect_end(&md_), VNR_OK);
    EXPECT_EQ(md_.curPyramid, nullptr);
    EXPECT_EQ(md_.outModel, nullptr);
    EXPECT_EQ(md_.levelNum, 4);  // settings stay
    EXPECT_TRUE(heap_clean());
  }
  for (int32_t type : {1, 5, 8, -1, -2}) {
    md_.modelType = type;
    EXPECT_EQ(MvecDetect_begin(&md_), VNR_ERROR_UNSUPPORTED) << type;
    EXPECT_EQ(md_.curPyramid, nullptr);
    EXPECT_EQ(md_.outModel, nullptr);
    EXPECT_TRUE(heap_clean());
  }
  EXPECT_EQ(MvecDetect_end(&md_), VNR_OK);  // never begun
}

TEST_F(MvecDetectTest, Begin_RefusesWithoutWorkingSizeOrLevels) {
  EXPECT_EQ(MvecDetect_begin(&md_), VNR_ERROR_STATE);
  md_.workWidth = 160, md_.workHeight = 120;
  EXPECT_EQ(MvecDetect_begin(&md_), VNR_ERROR_STATE);  // no levels
  md_.levelNum = 17;
  EXPECT_EQ(MvecDetect_begin(&md_), VNR_ERROR_STATE);
  EXPECT_TRUE(heap_clean());
}

TEST_F(MvecDetectTest, Begin_OutOfMemoryLeavesNothingAllocated) {
  // A heap too small for the arrays: begin fails with out of memory and is back in the levelled state.
  Environment small;
  std::vector<uint8_t> buf(400);
  ASSERT_EQ(construct_Environment(&small, buf.data(), int32_t(buf.size())), VNR_OK);
  MvecDetect md;
  construct_MvecDetect(&md, &small);
  md.workWidth = 160, md.workHeight = 120;
  ASSERT_EQ(MvecDetect_setResoParam(&md, 24, 48, 24, 2, 10), 0);
  EXPECT_EQ(MvecDetect_begin(&md), VNR_ERROR_MALLOC);
  EXPECT_EQ(md.curPyramid, nullptr);
  EXPECT_EQ(md.basePyramid, nullptr);
  EXPECT_EQ(md.outModel, nullptr);
#if VNR_HEAP_HEAP2
  EXPECT_EQ(destruct_Heap2(&small.heap), VNR_OK);
#endif
}

TEST_F(MvecDetectTest, DetectMvec_StateChecks) {
  EXPECT_EQ(MvecDetect_detectMvec(nullptr, nullptr, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(MvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_ERROR_STATE);  // before begin
  size_and_begin(6);
  EXPECT_EQ(MvecDetect_setBaseImage(&md_), VNR_ERROR_STATE);  // no frame written
  EXPECT_EQ(MvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_ERROR_STATE);
  ASSERT_EQ(Image_init(&md_.curPyramid[0], kW, kH, nullptr, IMAGE_FORMAT_INT32), VNR_OK);
  EXPECT_EQ(MvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_ERROR_STATE);  // not UINT8
  // UINT8 but not the working size: refused before any level is halved from it.
  fill_uint8(&md_.curPyramid[0], kW - 2, kH, std::vector<uint8_t>(size_t(kW - 2) * kH, 100));
  EXPECT_EQ(MvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_ERROR_STATE);
  EXPECT_EQ(md_.curPyramid[1].format, IMAGE_FORMAT_NONE);
  EXPECT_EQ(MvecDetect_createMultiResoImages(&md_, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(MvecDetect_createMultiResoImages(nullptr, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(MvecDetect_createFeatPntList(&md_, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(MvecDetect_setBaseImage(nullptr), VNR_ERROR_PARAM);
}

TEST_F(MvecDetectTest, FirstFrame_GivesIdentityAndBecomesTheBase) {
  size_and_begin(6);
  md_.result = Mvec6F32{1, 2, 3, 4, 5, 6};
  const Texture t(1);
  write_frame(render_still(t, kW, kH));
  ASSERT_EQ(MvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_OK);
  const Mvec6F32& r = md_.result;
  EXPECT_TRUE(Equal(r, kIdentity));
  // The pyramid now is the base: level sizes by the halving, feature points on the feature levels.
  const int32_t widths[] = {160, 79, 38, 18}, heights[] = {120, 59, 28, 13};
  for (int32_t l = 0; l < 4; ++l) {
    EXPECT_EQ(md_.basePyramid[l].width, widths[l]);
    EXPECT_EQ(md_.basePyramid[l].height, heights[l]);
  }
  EXPECT_EQ(md_.curPyramid[0].format, IMAGE_FORMAT_NONE);
  EXPECT_GT(md_.baseFeats[0].count, 20);
  EXPECT_LE(md_.baseFeats[0].count, 48);
  EXPECT_GT(md_.baseFeats[2].count, 0);
  EXPECT_EQ(md_.baseFeats[3].count, 0);
  for (int32_t i = 0; i < md_.baseFeats[0].count; ++i) {
    const FeatPnt& f = md_.baseFeats[0].points[i];
    EXPECT_EQ(f.mean, MvecDetect_calcBlockMean(&md_.basePyramid[0], f.x, f.y, 15));
  }
  // The spread by its definition, in 64-bit arithmetic.
  const FeatPntList& f0 = md_.baseFeats[0];
  const int64_t q = (int64_t(1) << 25) / (160 * 120);
  int64_t s = 0;
  for (int32_t i = 1; i < f0.count; ++i)
    for (int32_t j = 0; j < i; ++j) {
      const int64_t dx = f0.points[i].x - f0.points[j].x, dy = f0.points[i].y - f0.points[j].y;
      s += (int64_t(f0.points[i].strength) * f0.points[j].strength * (((dx * dx + dy * dy) * q) >> 10)) >> 15;
    }
  EXPECT_EQ(md_.featSpread, int32_t(s / (int64_t(f0.count) * (f0.count - 1) / 2)));
}

// The model types of the affine kind in this build.
std::vector<int32_t> affine_model_types() {
  std::vector<int32_t> t = {0, 2, 4, 6};
#if VNR_HAS_ROTATION_SCALE_FITTERS
  t.push_back(3);
  t.push_back(-3);
#endif
  return t;
}

TEST_F(MvecDetectTest, IdenticalFrames_GiveTheIdentity) {
  // Every feature matches at its own position, and every fitter gives the identity exactly.
  for (int32_t type : affine_model_types()) {
    SCOPED_TRACE(type);
    size_and_begin(type);
    ASSERT_EQ(detect_pair(Texture(2), Affine{1, 0, 0, 0, 1, 0}), VNR_OK);
    EXPECT_TRUE(Equal(md_.result, kIdentity));
    for (int32_t i = 0; i < md_.baseFeats[0].count; ++i) {
      const FeatPnt& f = md_.baseFeats[0].points[i];
      EXPECT_EQ(f.matchX, f.x);
      EXPECT_EQ(f.matchY, f.y);
    }
    MvecDetect_end(&md_);
  }
}

TEST_F(MvecDetectTest, WholePixelShift_GivesTheExactTranslation) {
  // Content moved by (3, -2) working pixels, (6, -4) input pixels: every fitter finds that translation
  // in exact words.
  const Mvec6F32 want{kOne, 0, 6 * kOne, 0, kOne, -4 * kOne};
  for (int32_t type : affine_model_types()) {
    if (type == 0) continue;
    SCOPED_TRACE(type);
    for (uint32_t seed : {3u, 4u}) {
      size_and_begin(type);
      ASSERT_EQ(detect_pair(Texture(seed), Affine{1, 0, 6, 0, 1, -4}), VNR_OK);
      EXPECT_TRUE(Equal(md_.result, want)) << seed;
      MvecDetect_end(&md_);
    }
  }
}

TEST_F(MvecDetectTest, RecoversKnownMotionAtEveryModelType) {
  struct Case {
    int32_t type;
    Affine motion;
    double tolerance;  // input pixels (two per working pixel)
  };
  const Case cases[] = {
    {2, {1, 0, 7, 0, 1, -5}, 1.0},
    {2, {1, 0, -10.5, 0, 1, 3.25}, 1.0},
    {6, {1, 0, 6, 0, 1, 4}, 1.0},
    {6, {1.01, 0.02, 4, -0.015, 0.99, 3}, 1.0},
    {4, about_centre(1.5, 1.02, 160, 120, 3, -2), 1.0},
    {4, about_centre(-1.0, 0.98, 160, 120, -5, 1), 1.0},
#if VNR_HAS_ROTATION_SCALE_FITTERS
    {3, about_centre(2.0, 1.0, 160, 120, 4, -2), 1.0},
    {-3, about_centre(0.0, 1.03, 160, 120, -3, 2), 1.0},
#endif
#if VNR_HAS_ROLLING_MODEL
    {7, {1, 0, 6, 0, 1, 4}, 1.0},
    // Each row shifted by its own amount. The fitted quadratic bends away from the line in the upper
    // rows, where few features are (about 0.6 working pixels at row 24).
    {7, {1, 0.02, -4, 0, 1, 2}, 1.5},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    size_and_begin(c.type);
    ASSERT_EQ(detect_pair(Texture(uint32_t(40 + c.type)), c.motion), VNR_OK);
    EXPECT_LE(result_error(c.motion), c.tolerance);
    MvecDetect_end(&md_);
  }
}

TEST_F(MvecDetectTest, ModelTypeZeroAlwaysGivesTheIdentity) {
  size_and_begin(0);
  ASSERT_EQ(detect_pair(Texture(3), Affine{1, 0, 8, 0, 1, 6}), VNR_OK);
  EXPECT_LE(result_error(Affine{1, 0, 0, 0, 1, 0}), 1e-9);
}

TEST_F(MvecDetectTest, Prediction_CentresTheCoarseSearchOnIt) {
  // Search ranges of 1 everywhere reach about 1 x 8 + 1 x 4 + 1 x 2 + 1 = 15 working pixels: a motion of
  // 20 x -15 working pixels (40 x -30 input pixels) is out of reach without a prediction.
  const Affine motion{1, 0, 40, 0, 1, -30};
  size_and_begin(2, 1, 7);
  ASSERT_EQ(md_.searchRange[3], 1);
  ASSERT_EQ(detect_pair(Texture(4), motion), VNR_OK);
  EXPECT_GT(result_error(motion), 4.0);
  MvecDetect_end(&md_);

  for (auto [px, py] : {std::pair{40, -30}, {36, -26}, {44, -33}}) {
    SCOPED_TRACE(px);
    size_and_begin(2, 1, 7);
    Mvec6F32 init{kOne, 0, px * kOne, 0, kOne, py * kOne};
    ASSERT_EQ(detect_pair(Texture(4), motion, &init), VNR_OK);
    EXPECT_LE(result_error(motion), 1.0);
    MvecDetect_end(&md_);
  }
}

TEST_F(MvecDetectTest, FlatFrames_GiveTheIdentityOfTheBorderStructure) {
  // No texture: no feature points, so the coarsest search decides. Its local-contrast image of a flat
  // frame is 129 inside and 128 within two pixels of the edges (the clipped windows divide exactly), and
  // that border pattern lines up only at offset (0, 0): every other offset has a larger mean difference.
  size_and_begin(6);
  write_frame(std::vector<uint8_t>(size_t(kW) * kH, 90));
  ASSERT_EQ(MvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_OK);
  EXPECT_EQ(md_.baseFeats[0].count, 0);
  EXPECT_EQ(md_.featSpread, 0);
  write_frame(std::vector<uint8_t>(size_t(kW) * kH, 90));
  ASSERT_EQ(MvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_OK);
  const Mvec6F32& r = md_.result;
  EXPECT_TRUE(Equal(r, kIdentity));
  // Without the local-contrast step a flat pair compares equal at every offset, and the first offset of
  // the window wins: (-1, -1) at the coarsest level, doubled to level 0 and scaled by the shrink
  // factor, (-1) x 2^3 x 2 = -16 input pixels.
  const int32_t coarse = md_.levelNum - 1;
  Image* base = &md_.basePyramid[coarse];
  Image* cur = &md_.curPyramid[coarse];
  for (Image* im : {base, cur}) {
    for (int32_t y = 0; y < im->height; ++y)
      for (int32_t x = 0; x < im->width; ++x) im->dat0[int64_t(y) * image_pitch(im, 0) + x] = 128;
  }
  for (int32_t level = coarse; level >= 0; --level)
    ASSERT_EQ(MvecDetect_detectMvecAtEachResolution(&md_, level, nullptr, nullptr), VNR_OK);
  ASSERT_EQ(MvecDetect_outputMvec(&md_), VNR_OK);
  EXPECT_EQ(r.tx, -16 * kOne);
  EXPECT_EQ(r.ty, -16 * kOne);
  EXPECT_EQ(r.a, kOne);
}

TEST_F(MvecDetectTest, ClusteredFeatures_UseTheTranslationMap) {
  // A spread threshold above any spread sends the feature levels to the translation map.
  size_and_begin(6);
  md_.spreadThreshold = INT32_MAX;
  const Affine motion{1, 0, 8, 0, 1, -6};  // whole working pixels: the map finds them exactly
  ASSERT_EQ(detect_pair(Texture(6), motion), VNR_OK);
  EXPECT_EQ(md_.result.tx, 8 * kOne);
  EXPECT_EQ(md_.result.ty, -6 * kOne);
  EXPECT_EQ(md_.result.a, kOne);
  EXPECT_EQ(md_.result.b, 0);
  // The map's weights: strength / 4 below 128, else 32.
  for (int32_t i = 0; i < md_.baseFeats[0].count; ++i) {
    const FeatPnt& f = md_.baseFeats[0].points[i];
    if (f.weight != 0) {
      EXPECT_EQ(f.weight, f.strength < 128 ? f.strength / 4 : 32);
    }
  }
}

TEST_F(MvecDetectTest, FeatureWeights_FollowStrengthAndMatchQuality) {
  size_and_begin(2);
  ASSERT_EQ(detect_pair(Texture(7), Affine{1, 0, 4, 0, 1, 2}), VNR_OK);
  // A perfect match keeps min(strength, 32) >> 1 after re-weighting (d2 = 0).
  int32_t full = 0;
  for (int32_t i = 0; i < md_.baseFeats[0].count; ++i) {
    const FeatPnt& f = md_.baseFeats[0].points[i];
    EXPECT_GE(f.weight, 0);
    EXPECT_LE(f.weight, 16);
    if (f.matchX == f.x + 2 && f.matchY == f.y + 1 && f.weight == 16) ++full;
  }
  EXPECT_GT(full, 0);
}

TEST_F(MvecDetectTest, AdditionalReference_JoinsTheFit) {
  // The additional reference is the base frame itself (sub = identity): its features join the fit with
  // four times the weight scale, and the result is the same motion.
  size_and_begin(6);
  const Texture t(8);
  const auto base = render_still(t, kW, kH);
  write_frame(base);
  ASSERT_EQ(MvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_OK);
  const Affine motion{1, 0, 6.4, 0, 1, -3.6};
  const Affine inv = motion.shrunk(2).inverse();
  write_frame(render(t, kW, kH, [&](double x, double y, double* u, double* v) { inv.map(x, y, u, v); }));
  fill_uint8(&md_.subPyramid[0], kW, kH, base);
  Mvec6F32 sub{kOne, 0, 0, 0, kOne, 0};
  ASSERT_EQ(MvecDetect_detectMvec(&md_, nullptr, &sub), VNR_OK);
  EXPECT_LE(result_error(motion), 1.0);
  ASSERT_GT(md_.subFeats[0].count, 0);
  int32_t heavy = 0;
  for (int32_t i = 0; i < md_.subFeats[0].count; ++i) {
    EXPECT_LE(md_.subFeats[0].points[i].weight, 64);
    if (md_.subFeats[0].points[i].weight > 16) ++heavy;
  }
  EXPECT_GT(heavy, 0);
  // A sub model without a reference image of the working size is refused.
  Image_init(&md_.subPyramid[0], 0, 0, nullptr, IMAGE_FORMAT_NONE);
  EXPECT_EQ(MvecDetect_detectMvec(&md_, nullptr, &sub), VNR_ERROR_STATE);
}

TEST_F(MvecDetectTest, WholeImageSearch_RangeIsKeptInsideTheLevel) {
  // A coarsest range far beyond the level's size compares only the offsets whose overlap is not empty:
  // the same as the largest range inside the 18 x 13 level, and nothing outside the images is read.
  const Affine motion{1, 0, 12, 0, 1, 8};
  Mvec6F32 results[2];
  for (int32_t k = 0; k < 2; ++k) {
    size_and_begin(6, 2, 10);
    md_.searchRange[3] = k == 0 ? 1000 : 17;
    ASSERT_EQ(detect_pair(Texture(9), motion), VNR_OK);
    results[k] = md_.result;
    MvecDetect_end(&md_);
  }
  EXPECT_EQ(std::memcmp(&results[0], &results[1], sizeof(Mvec6F32)), 0);
}

TEST_F(MvecDetectTest, SingleLevel_IsOneWholeImageSearch) {
  // A 20 x 15 working image is one level without feature points.
  md_.workWidth = 20, md_.workHeight = 15;
  md_.cropLeft = 0, md_.cropTop = 0, md_.cropRight = 40, md_.cropBottom = 30;
  ASSERT_EQ(MvecDetect_setResoParam(&md_, 24, 48, 24, 2, 20), 0);
  ASSERT_EQ(md_.levelNum, 1);
  ASSERT_EQ(MvecDetect_begin(&md_), VNR_OK);
  const Texture t(10, 3.0);
  fill_uint8(&md_.curPyramid[0], 20, 15, render_still(t, 20, 15));
  ASSERT_EQ(MvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_OK);
  fill_uint8(&md_.curPyramid[0], 20, 15, render_shifted(t, 20, 15, 2, -1));
  ASSERT_EQ(MvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_OK);
  EXPECT_EQ(md_.result.tx, 4 * kOne);
  EXPECT_EQ(md_.result.ty, -2 * kOne);
}

// The level steps recomputed from their definitions: the whole-image search by its cross-multiplied
// mean differences, and on the feature levels every feature's search (full mean-removed differences,
// nearest-then-row-major ties), its weight, the fit, the re-weighting and the second fit.
class LevelOracle {
 public:
  static int32_t px(const Image& im, int32_t x, int32_t y) {
    return im.dat0[int64_t(y) * image_pitch(&im, 0) + x];
  }
  static int32_t mean15(const Image& im, int32_t x, int32_t y) {
    int32_t s = 0;
    for (int32_t j = -7; j <= 7; ++j)
      for (int32_t i = -7; i <= 7; ++i) s += px(im, x + i, y + j);
    return (291 * s) >> 16;
  }
  static int32_t sad15(const Image& a, int32_t ax, int32_t ay, int32_t meanA, const Image& b, int32_t bx,
                       int32_t by) {
    const int32_t off = meanA - mean15(b, bx, by);
    int32_t s = 0;
    for (int32_t j = -7; j <= 7; ++j)
      for (int32_t i = -7; i <= 7; ++i) s += std::abs(px(a, ax + i, ay + j) - px(b, bx + i, by + j) - off);
    return s;
  }
  // Best offset of the whole-image search around (tx, ty).
  static std::pair<int32_t, int32_t> whole(const Image& b, const Image& c, int32_t tx, int32_t ty,
                                           int32_t r) {
    const int32_t W = b.width, H = b.height;
    const uint32_t area = uint32_t(W * H);
    int s = 0;
    if (area > 2896) {
      s = 1;
      while ((2896u << s) < area) ++s;
    }
    uint32_t bestSum = 256 * area, bestArea = area;
    std::pair<int32_t, int32_t> best{0, 0};
    for (int32_t dy = ty - r; dy <= ty + r; ++dy)
      for (int32_t dx = tx - r; dx <= tx + r; ++dx) {
        uint32_t sum = 0, overlap = 0;
        for (int32_t y = 0; y < H; ++y)
          for (int32_t x = 0; x < W; ++x)
            if (x + dx >= 0 && x + dx < W && y + dy >= 0 && y + dy < H) {
              sum += uint32_t(std::abs(px(b, x, y) - px(c, x + dx, y + dy)));
              ++overlap;
            }
        if (overlap == 0) continue;
        if ((bestArea >> s) * (sum >> s) < (bestSum >> s) * (overlap >> s)) {
          bestSum = sum, bestArea = overlap, best = {dx, dy};
        }
      }
    return best;
  }
};

class MvecDetectLevelTest : public MvecDetectTest {
 protected:
  // Detects `motion` level by level after a base frame of texture `seed`, and checks each level's
  // estimate: the coarsest against the whole-image search, the feature levels against
  // feature_level(level, prediction), the level's doubled carried estimate.
  void check_levels(uint32_t seed, const Affine& motion,
                    const std::function<Mvec6F32(int32_t, const Mvec6F32&)>& feature_level) {
    const Texture t(seed);
    write_frame(render_still(t, kW, kH));
    ASSERT_EQ(MvecDetect_detectMvec(&md_, nullptr, nullptr), VNR_OK);
    const Affine inv = motion.shrunk(2).inverse();
    write_frame(render(t, kW, kH, [&](double x, double y, double* u, double* v) { inv.map(x, y, u, v); }));
    ASSERT_EQ(MvecDetect_createMultiResoImages(&md_, 0), VNR_OK);
    auto* cur = static_cast<Mvec6F32*>(md_.curModel);
    Mvec6F32 prev = kIdentity;
    for (int32_t level = md_.levelNum - 1; level >= 0; --level) {
      SCOPED_TRACE(level);
      Mvec6F32 pred = prev;
      Mvec6F32_scale(&pred, 65536, 65536);
      ASSERT_EQ(MvecDetect_detectMvecAtEachResolution(&md_, level, nullptr, nullptr), VNR_OK);
      Mvec6F32 expect = kIdentity;
      if (md_.featNum[level] == 0) {
        const auto [bx, by] = LevelOracle::whole(md_.basePyramid[level], md_.curPyramid[level], pred.tx >> 15,
                                                 pred.ty >> 15, md_.searchRange[level]);
        expect.tx = bx * kOne, expect.ty = by * kOne;
      } else {
        expect = feature_level(level, pred);
      }
      EXPECT_TRUE(Equal(*cur, expect));
      prev = *cur;
    }
    ASSERT_EQ(MvecDetect_outputMvec(&md_), VNR_OK);
  }
  // Whether the search window of radius r around (x, y) keeps every 15 x 15 block inside the level.
  static bool window_inside(const Image& im, int32_t x, int32_t y, int32_t r) {
    return x - r >= 7 && x + r < im.width - 7 && y - r >= 7 && y + r < im.height - 7;
  }
};

TEST_F(MvecDetectLevelTest, FeatureFit_AgreesWithAnIndependentRecomputation) {
  size_and_begin(6);
  const Affine motion{1.01, 0.015, 9.3, -0.01, 0.995, -5.6};
  check_levels(12, motion, [&](int32_t level, const Mvec6F32& pred) {
    const Image& B = md_.basePyramid[level];
    const Image& C = md_.curPyramid[level];
    const int32_t r = md_.searchRange[level];
    const FeatPntList& feats = md_.baseFeats[level];
    EXPECT_GT(feats.count, md_.minMatches);
    std::vector<int32_t> mx(size_t(feats.count)), my(size_t(feats.count)), w(size_t(feats.count));
    Lsm6 fit;
    Lsm6_init(&fit);
    int32_t count = 0;
    for (int32_t i = 0; i < feats.count; ++i) {
      const FeatPnt& f = feats.points[i];
      int32_t x0, y0;
      Mvec6F32_trans(&pred, &x0, &y0, f.x, f.y);
      int32_t m = 0x40000000;
      mx[i] = x0, my[i] = y0;
      if (window_inside(B, x0, y0, r)) {
        int32_t best = INT32_MAX, bestDist = INT32_MAX;
        for (int32_t y = y0 - r; y <= y0 + r; ++y)
          for (int32_t x = x0 - r; x <= x0 + r; ++x) {
            const int32_t sad = LevelOracle::sad15(B, f.x, f.y, f.mean, C, x, y);
            const int32_t dist = std::abs(x - x0) + std::abs(y - y0);
            if (sad < best || (sad == best && dist < bestDist))
              best = sad, bestDist = dist, mx[i] = x, my[i] = y;
          }
        m = (291 * best) >> 16;
      }
      EXPECT_EQ(f.matchX, mx[i]) << i;
      EXPECT_EQ(f.matchY, my[i]) << i;
      w[i] = std::min<int32_t>(f.strength * 4 / (m + 4), 32) >> 1;
      if (w[i] != 0) ++count, Lsm6_add(&fit, f.x, f.y, w[i], mx[i], my[i]);
    }
    Mvec6F32 first = pred;
    if (count > md_.minMatches) Lsm6_solve(&fit, &first);
    // Re-weighting by the distance of each match from the first fit.
    Lsm6_init(&fit);
    int32_t recount = 0;
    for (int32_t i = 0; i < feats.count; ++i) {
      const FeatPnt& f = feats.points[i];
      int32_t qx, qy;
      Mvec6F32_trans(&first, &qx, &qy, f.x, f.y);
      const int32_t d2 = (qx - mx[i]) * (qx - mx[i]) + (qy - my[i]) * (qy - my[i]);
      w[i] = std::max(0, (w[i] * (256 - 64 * d2)) >> 8);
      EXPECT_EQ(f.weight, w[i]) << i;
      if (w[i] != 0) ++recount, Lsm6_add(&fit, f.x, f.y, w[i], mx[i], my[i]);
    }
    Mvec6F32 second = pred;
    if (recount > md_.minMatches) Lsm6_solve(&fit, &second);
    return second;
  });
  EXPECT_LE(result_error(motion), 1.0);
}

TEST_F(MvecDetectLevelTest, TranslationMap_AgreesWithAnIndependentRecomputation) {
  // Clustered features (a spread threshold above any spread): each feature level adds to its prediction
  // the offset whose summed mean-removed differences are least, ties to the nearest then the first.
  size_and_begin(6);
  md_.spreadThreshold = INT32_MAX;
  check_levels(13, about_centre(0.8, 1.0, 160, 120, 7.4, -4.7), [&](int32_t level, const Mvec6F32& pred) {
    const Image& B = md_.basePyramid[level];
    const Image& C = md_.curPyramid[level];
    const int32_t r = md_.searchRange[level];
    const FeatPntList& feats = md_.baseFeats[level];
    std::vector<int64_t> map(size_t((2 * r + 1) * (2 * r + 1)), 0);
    int32_t used = 0;
    for (int32_t i = 0; i < feats.count; ++i) {
      const FeatPnt& f = feats.points[i];
      int32_t x0, y0;
      Mvec6F32_trans(&pred, &x0, &y0, f.x, f.y);
      EXPECT_EQ(f.matchX, x0) << i;
      EXPECT_EQ(f.matchY, y0) << i;
      const bool inside = window_inside(B, x0, y0, r);
      EXPECT_EQ(f.weight, !inside ? 0 : f.strength < 128 ? f.strength / 4 : 32) << i;
      if (!inside) continue;
      ++used;
      for (int32_t dy = -r, k = 0; dy <= r; ++dy)
        for (int32_t dx = -r; dx <= r; ++dx, ++k)
          map[size_t(k)] += LevelOracle::sad15(B, f.x, f.y, f.mean, C, x0 + dx, y0 + dy);
    }
    EXPECT_GT(used, 0);
    int64_t best = 0x40000000;
    int32_t bestDist = 0, bx = 0, by = 0;
    for (int32_t dy = -r, k = 0; dy <= r; ++dy)
      for (int32_t dx = -r; dx <= r; ++dx, ++k) {
        const int32_t dist = std::abs(dx) + std::abs(dy);
        if (map[size_t(k)] < best || (map[size_t(k)] == best && dist < bestDist))
          best = map[size_t(k)], bestDist = dist, bx = dx, by = dy;
      }
    Mvec6F32 shifted = pred;
    shifted.tx += bx * kOne, shifted.ty += by * kOne;
    return shifted;
  });
  EXPECT_LE(result_error(Affine{1, 0, 7.4, 0, 1, -4.7}), 2.5);
}

TEST_F(MvecDetectTest, OutputMvec_ScalesToCropAndMovesToInputOrigin) {
  // Working image 100 x 33 of a 1001 x 333 frame, shrink 10, crop origin (0, 1).
  ASSERT_EQ(MvecDetect_setInputImageParam(&md_, 100, 1001, 333), 10);
  ASSERT_EQ(MvecDetect_setResoParam(&md_, 24, 48, 24, 2, 10), 0);
  ASSERT_EQ(MvecDetect_begin(&md_), VNR_OK);
  auto* cur = static_cast<Mvec6F32*>(md_.curModel);
  *cur = Mvec6F32{kOne, 0, 3 * kOne, 0, kOne, -2 * kOne};
  ASSERT_EQ(MvecDetect_outputMvec(&md_), VNR_OK);
  EXPECT_EQ(md_.result.tx, 30 * kOne);
  EXPECT_EQ(md_.result.ty, -20 * kOne);
  // A scale about the working origin becomes a scale about the crop origin in input pixels.
  *cur = Mvec6F32{2 * kOne, 0, 0, 0, 2 * kOne, 0};
  ASSERT_EQ(MvecDetect_outputMvec(&md_), VNR_OK);
  EXPECT_EQ(md_.result.a, 2 * kOne);
  EXPECT_EQ(md_.result.tx, 0);
  EXPECT_EQ(md_.result.ty, -1 * kOne);  // (0, 1) stays put: 2 * 1 + ty = 1
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
