/*
 * Checks motion detection from the field grids up to the single transform computed for a frame.
 * Detection tests build synthetic scenes, feed them frame by frame into a VSDetectState and
 * compare the resulting field motions with the known movement. The state remembers earlier input,
 * so the first frame yields no motions and the order of calls matters. Other tests call the
 * building blocks directly, such as subsampling, contrast, block difference and trimmed means, or
 * pass handmade motions to the transform estimate. Motion vectors own their elements and are
 * released with vs_vector_del.
 */
#include "src/motiondetect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/src/zvstab_test_support.h"

namespace {

using zvstab_test::cut;
using zvstab_test::make_scene;

// Printed at the start of the detector's messages, so the expected texts below depend on it.
const char* kName = "Pellandrock Stab";

// Holds a detector for single-plane frames of format code 0 and ties its lifetime to the test
// scope. Only shakiness and accuracy can be changed, because the configuration is handed over
// inside the constructor.
struct Detector {
  VSDetectState md{};
  VSFrameInfo fi{};
  Detector(int w, int h, int shakiness = 5, int accuracy = 10) {
    vsFrameInfoInit(&fi, w, h, 0);
    VSDetectConfig conf;
    vsDetectConfigDefaults(&conf, kName);
    conf.shakiness = shakiness;
    conf.accuracy = accuracy;
    EXPECT_EQ(vsDetectInit(&md, &conf, &fi), 0);
  }
  ~Detector() { vsDetectRelease(&md); }
  // Runs one frame through the threaded or the plain entry point. The pixels are wrapped without a
  // copy and must have a pitch equal to the frame width. The caller owns the returned motions.
  VSVector detect(std::vector<uint8_t>& pix, bool threaded = true) {
    VSFrame f{};
    f.data[0] = pix.data();
    f.linesize[0] = fi.width;
    VSVector m{};
    EXPECT_EQ(threaded ? vsDetectFrameThreaded(&md, &m, &f) : vsDetectFrame(&md, &m, &f), 0);
    return m;
  }
};

TEST(VsDetectInit, LaysOutThe640x480Grids) {
  Detector d(640, 480);
  const VSFieldGrid& g = d.md.fullGrid;
  EXPECT_EQ(g.fieldSize, 24);
  EXPECT_EQ(g.maxShift, 24);
  EXPECT_EQ(g.stepSize, 8);
  EXPECT_EQ(g.fieldNum, 24);
  // The default accuracy of 10 allows 16 of the 24 fields to be measured; with accuracy 5 a later
  // test gets 8.
  EXPECT_EQ(g.maxFields, 16);
  EXPECT_EQ(g.fields[0].x, 48);
  EXPECT_EQ(g.fields[0].y, 48);
  // Fields are numbered row by row, 8 columns by 3 rows. Columns are 72 pixels apart and rows 152,
  // so field 23 sits at x = 48 + 7 x 72 = 552 and y = 48 + 2 x 152 = 352.
  EXPECT_EQ(g.fields[1].x, 48 + 72);
  EXPECT_EQ(g.fields[7].x, 48 + 7 * 72);
  EXPECT_EQ(g.fields[8].y, 48 + 152);
  EXPECT_EQ(g.fields[23].y, 48 + 2 * 152);
  const VSFieldGrid& q = d.md.quarterGrid;
  EXPECT_EQ(q.fieldSize, 6);
  EXPECT_EQ(q.maxShift, 6);
  EXPECT_EQ(q.stepSize, 4);
  // The quarter grid is the full grid divided by 4, index for index: field 1 goes from x = 120 to
  // 30, and the size from 24 to 6. A field therefore keeps its number across both scales.
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(q.fields[i].x, g.fields[i].x >> 2);
    EXPECT_EQ(q.fields[i].y, g.fields[i].y >> 2);
    EXPECT_EQ(q.fields[i].size, 6);
  }
  EXPECT_EQ(d.md.fiQuarter.width, 160);
  EXPECT_EQ(d.md.initialized, 2);
}

TEST(VsDetectInit, FramesUnder320Use16PixelFields) {
  Detector d(400, 300);
  EXPECT_EQ(d.md.fullGrid.fieldSize, 16);
  // A side of exactly 320 still gets the small fields.
  Detector e(320, 320);
  EXPECT_EQ(e.md.fullGrid.fieldSize, 16);
}

TEST(VsDetectInit, LowAccuracyIsRaisedToHalfTheShakiness) {
  testing::internal::CaptureStdout();
  // Shakiness 10 requires an accuracy of at least 10 / 2 = 5, so the given 2 is raised to 5. The
  // constructor prints the message, which is why the capture starts before it.
  Detector d(640, 480, 10, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Pellandrock Stab Accuracy should not be lower than shakiness/2 -- fixed\n");
  EXPECT_EQ(d.md.conf.accuracy, 5);
  EXPECT_EQ(d.md.fullGrid.maxFields, 8);
}

TEST(VsDetectInit, RefusesPackedSeparatorAndNullArguments) {
  VSDetectState md{};
  VSDetectConfig conf;
  vsDetectConfigDefaults(&conf, kName);
  VSFrameInfo fi{};
  vsFrameInfoInit(&fi, 640, 480, 0);
  // vsFrameInfoInit would refuse code 9 and leave 0 behind, so the code is written in afterwards
  // to reach the detector's own format check.
  fi.pFormat = 9;
  testing::internal::CaptureStdout();
  EXPECT_EQ(vsDetectInit(&md, &conf, &fi), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Pellandrock Stab unsupported Pixel Format (9)\n");
  vsDetectRelease(&md);
  // Null arguments are reported as 2, apart from the -1 for a configuration that cannot be used.
  EXPECT_EQ(vsDetectInit(nullptr, &conf, &fi), 2);
  EXPECT_EQ(vsDetectInit(&md, nullptr, &fi), 2);
}

TEST(VsDetectInit, FailedFrameAllocationFails) {
  VSDetectState md{};
  VSDetectConfig conf;
  vsDetectConfigDefaults(&conf, kName);
  VSFrameInfo fi{};
  vsFrameInfoInit(&fi, 640, 480, 0);
  testing::internal::CaptureStdout();
  {
    // One allocation succeeds and the next fails. The frame allocator prints its message first,
    // then the detector adds its own, with no newline between them.
    zvstab_test::FailingAlloc fail(1);
    EXPECT_EQ(vsDetectInit(&md, &conf, &fi), -1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Quorvix: out of memory: cannot allocated bufferPellandrock Stab,malloc failed");
  EXPECT_NE(md.initialized, 2);
  // Release must also cope with a state whose setup stopped halfway, and free what it already
  // holds.
  vsDetectRelease(&md);
}

TEST(VsSubsamplePlane, AveragesFourByFourBlocksRowByRow) {
  std::mt19937 rng(7);
  // Neither side is a multiple of 4, and the pitch exceeds the width. The 4 x 3 output uses 16
  // columns and 12 rows, so the last two columns and the last row are ignored.
  const int sw = 18, sh = 13, sp = 21;
  std::vector<uint8_t> src(static_cast<size_t>(sp) * sh);
  for (uint8_t& v : src) v = static_cast<uint8_t>(rng());
  // Two guard bytes follow the 12 output bytes, and the first of them is checked at the end.
  std::vector<uint8_t> dst(4 * 3 + 2, 0xAA);
  vsSubsamplePlane(src.data(), sw, sh, sp, dst.data(), 4, 3, 4, 2);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      int total = 0;
      for (int j = 0; j < 4; ++j) {
        int row = 0;
        for (int k = 0; k < 4; ++k) row += src[(r * 4 + j) * sp + c * 4 + k];
        // Each row of four is truncated before the rows are averaged, which is not the same as
        // dividing the block sum by 16. Row sums 7, 7, 3, 3 give 1 + 1 + 0 + 0 = 2 and then 0,
        // whereas 20 / 16 would give 1.
        total += row / 4;
      }
      EXPECT_EQ(dst[r * 4 + c], total / 4) << r << "," << c;
    }
  }
  EXPECT_EQ(dst[12], 0xAA);
}

TEST(VsFieldContrast, SamplesEverySecondPixelOfEverySecondRow) {
  std::vector<uint8_t> p(20 * 20, 100);
  const VSMeasureField f{10, 10, 8};  // square 6..13
  p[7 * 20 + 7] = 250;                // odd position: not sampled
  p[6 * 20 + 8] = 40;                 // sampled
  p[12 * 20 + 12] = 200;              // sampled
  // The contrast is (max - min) / (max + 0.1). Had the 250 at the odd position been sampled, it
  // would have replaced 200 as the maximum.
  EXPECT_DOUBLE_EQ(vsFieldContrast(p.data(), &f, 20, 20, 1), (200 - 40) / (200 + 0.1));
  std::vector<uint8_t> zero(20 * 20, 0);
  // The added 0.1 keeps the divisor above zero for an all-black field, so the result is 0 and not
  // NaN.
  EXPECT_EQ(vsFieldContrast(zero.data(), &f, 20, 20, 1), 0.0);
}

TEST(VsBlockDifference, SumsAbsoluteDifferencesAndStopsAfterTheRowOverThreshold) {
  std::mt19937 rng(3);
  const int w = 40;
  std::vector<uint8_t> a(w * w), b(w * w);
  for (uint8_t& v : a) v = static_cast<uint8_t>(rng());
  for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
  // Centre 20 and size 10 cover pixels 15 to 24. The shift applies to the second frame only, whose
  // block spans columns 18 to 27 and rows 13 to 22.
  const VSMeasureField f{20, 20, 10};
  const int dx = 3, dy = -2;
  std::vector<uint32_t> rows;
  for (int j = 0; j < 10; ++j) {
    uint32_t s = 0;
    for (int k = 0; k < 10; ++k) s += std::abs(a[(15 + j) * w + 15 + k] - b[(15 + j + dy) * w + 15 + k + dx]);
    rows.push_back(s);
  }
  uint32_t total = 0;
  for (uint32_t r : rows) total += r;
  EXPECT_EQ(vsBlockDifference(a.data(), b.data(), &f, w, w, w, 1, dx, dy, UINT32_MAX), total);
  // The threshold is compared after whole rows. It lies one below the sum of three rows, so the
  // third row is still added in full and the remaining seven are skipped.
  const uint32_t threshold = rows[0] + rows[1] + rows[2] - 1;  // exceeded after the third row
  EXPECT_EQ(vsBlockDifference(a.data(), b.data(), &f, w, w, w, 1, dx, dy, threshold),
            rows[0] + rows[1] + rows[2]);
}

TEST(VsSelectFields, TakesTheMostContrastedFieldsAboveZero) {
  Detector d(640, 480);
  // Quarter frame: all flat except fields 5 (strong) and 17 (weak).
  uint8_t* q = d.md.currQuarter.data[0];
  const int qp = d.md.currQuarter.linesize[0];
  // The test writes straight into the quarter-size frame, so no frame has to be detected first. On
  // a flat background the 22 untouched fields have zero contrast and are not selected, although
  // the grid would allow more than two.
  std::memset(q, 90, static_cast<size_t>(qp) * d.md.fiQuarter.height);
  const VSMeasureField& f5 = d.md.quarterGrid.fields[5];
  const VSMeasureField& f17 = d.md.quarterGrid.fields[17];
  // The field is 6 pixels wide, so centre minus 3 is its top left pixel, which is among those
  // sampled.
  q[(f5.y - 3) * qp + f5.x - 3] = 250;
  q[(f17.y - 3) * qp + f17.x - 3] = 120;
  VSVector sel = vsSelectFields(&d.md, &d.md.quarterGrid, vsFieldContrastPlanar);
  ASSERT_EQ(vs_vector_size(&sel), 2);
  EXPECT_EQ(static_cast<VSRankedField*>(vs_vector_get(&sel, 0))->index, 5);
  EXPECT_EQ(static_cast<VSRankedField*>(vs_vector_get(&sel, 1))->index, 17);
  vs_vector_del(&sel);
}

TEST(VsDetectFrame, IdenticalFramesGiveZeroShifts) {
  auto scene = make_scene(640, 480, 11);
  Detector d(640, 480);
  // The first frame has nothing to be compared with, so it is only remembered and the call still
  // succeeds.
  VSVector first = d.detect(scene);
  EXPECT_EQ(vs_vector_size(&first), 0);
  vs_vector_del(&first);
  VSVector m = d.detect(scene);
  ASSERT_GE(vs_vector_size(&m), 10);
  for (int i = 0; i < vs_vector_size(&m); ++i) {
    const VSFieldMotion* lm = static_cast<VSFieldMotion*>(vs_vector_get(&m, i));
    EXPECT_EQ(lm->x, 0);
    EXPECT_EQ(lm->y, 0);
    // match measures difference, so 0 is a perfect match and larger values are worse.
    EXPECT_EQ(lm->match, 0.0);
    EXPECT_EQ(lm->f.size, 24);  // refined on the full-resolution field
  }
  const VSFrameTransform t = vsMotionsToTransformSimple(d.fi, kName, &m);
  EXPECT_EQ(t.x, 0.0);
  EXPECT_EQ(t.y, 0.0);
  EXPECT_EQ(t.alpha, 0.0);
  vs_vector_del(&m);
}

// Frame size, and how far the scene content moves between the two frames, in pixels.
struct MoveCase {
  int w, h, dx, dy;
};

TEST(VsDetectFrame, ContentMovingRightAndDownGivesNegativeShifts) {
  const MoveCase cases[] = {{640, 480, 3, 2}, {640, 480, 11, 7}, {1280, 720, -9, 5}, {200, 160, -6, 4}};
  for (const MoveCase& c : cases) {
    // The margin is larger than the biggest movement of 11 pixels, so both cuts stay inside the
    // scene.
    const int margin = 40;
    auto scene = make_scene(c.w + 2 * margin, c.h + 2 * margin, 5);
    auto f0 = cut(scene, c.w + 2 * margin, margin, margin, c.w, c.h);
    // The next frame shows the scene moved by (dx, dy): its pixel p was at p - (dx, dy).
    auto f1 = cut(scene, c.w + 2 * margin, margin - c.dx, margin - c.dy, c.w, c.h);
    Detector d(c.w, c.h);
    VSVector m0 = d.detect(f0);
    vs_vector_del(&m0);
    VSVector m = d.detect(f1);
    ASSERT_GT(vs_vector_size(&m), 4) << c.w;
    // Small fields may match a look-alike elsewhere; the trimmed mean is there for them.
    int exact = 0;
    for (int i = 0; i < vs_vector_size(&m); ++i) {
      const VSFieldMotion* lm = static_cast<VSFieldMotion*>(vs_vector_get(&m, i));
      exact += (lm->x == -c.dx && lm->y == -c.dy) ? 1 : 0;
    }
    // At least 80 percent of the motions must be exact. With 16 motions that means 13, since 130
    // >= 128 but 120 is not.
    EXPECT_GE(exact * 10, vs_vector_size(&m) * 8) << c.w;
    const VSFrameTransform t = vsMotionsToTransformSimple(d.fi, kName, &m);
    // The result is the shift from the new frame back to the old one, hence the opposite sign of
    // the movement.
    EXPECT_EQ(t.x, -c.dx);
    EXPECT_EQ(t.y, -c.dy);
    EXPECT_EQ(t.alpha, 0.0);
    vs_vector_del(&m);
  }
}

TEST(VsDetectFrame, FlatFrameReportsTooLowContrastWithItsNumber) {
  std::vector<uint8_t> flat(320 * 240, 77);
  Detector d(320, 240);
  // The capture spans three calls. The first prints nothing because it has no predecessor. Frames
  // count from 0, so the threaded call reports frame 1 and the plain one frame 2, and only the
  // threaded text contains the tabs.
  testing::internal::CaptureStdout();
  VSVector m0 = d.detect(flat);
  VSVector m1 = d.detect(flat);
  VSVector m2 = d.detect(flat, false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Pellandrock Stab too low contrast. \t\t\t\t   (no translations are detected in frame 1)\n"
            "Pellandrock Stab too low contrast. (no translations are detected in frame 2)\n");
  EXPECT_EQ(vs_vector_size(&m1), 0);
  // An empty motion list is valid input and gives a transform without shift or rotation.
  const VSFrameTransform t = vsMotionsToTransformSimple(d.fi, kName, &m1);
  EXPECT_EQ(t.x, 0.0);
  EXPECT_EQ(t.alpha, 0.0);
  for (VSVector* v : {&m0, &m1, &m2}) vs_vector_del(v);
}

TEST(VsDetectFrame, TripodKeepsTheReferenceFrame) {
  const int w = 320, h = 240, margin = 20;
  auto scene = make_scene(w + 2 * margin, h + 2 * margin, 9);
  auto f0 = cut(scene, w + 2 * margin, margin, margin, w, h);
  auto f1 = cut(scene, w + 2 * margin, margin - 2, margin, w, h);
  auto f2 = cut(scene, w + 2 * margin, margin - 4, margin, w, h);
  VSFrameInfo fi;
  vsFrameInfoInit(&fi, w, h, 0);
  VSDetectConfig conf;
  vsDetectConfigDefaults(&conf, kName);
  // This has to be set before vsDetectInit, so the Detector helper cannot be used. The content
  // moves 2 pixels per frame: comparing with the previous frame would give -2 for the last one,
  // while the fixed reference gives -4.
  conf.virtualTripod = 1;
  VSDetectState md{};
  ASSERT_EQ(vsDetectInit(&md, &conf, &fi), 0);
  std::vector<uint8_t>* frames[3] = {&f0, &f1, &f2};
  int expected[3] = {0, -2, -4};  // always measured against frame 0
  for (int i = 0; i < 3; ++i) {
    VSFrame f{};
    f.data[0] = frames[i]->data();
    f.linesize[0] = w;
    VSVector m{};
    ASSERT_EQ(vsDetectFrameThreaded(&md, &m, &f), 0);
    if (i > 0) {
      EXPECT_EQ(vsMotionsToTransformSimple(fi, kName, &m).x, expected[i]);
    }
    vs_vector_del(&m);
  }
  vsDetectRelease(&md);
}

TEST(VsDetectFrame, RefusedWhenNotInitialised) {
  VSDetectState md{};
  VSVector m{};
  // The zeroed state is refused with 2 before the frame matters, so a null frame is fine here.
  EXPECT_EQ(vsDetectFrameThreaded(&md, &m, nullptr), 2);
}

// Local motions of fields laid out as a grid, with the given shifts.
VSVector motions_of(const std::vector<std::pair<int, int>>& shifts, int size = 16) {
  VSVector v{};
  int i = 0;
  for (auto [x, y] : shifts) {
    VSFieldMotion m{};
    m.x = x;
    m.y = y;
    // Eight fields per row, 60 pixels apart, with rows 100 pixels apart. Field 9, for example,
    // lies at (160, 200).
    m.f = VSMeasureField{100 + (i % 8) * 60, 100 + (i / 8) * 100, size};
    // The increment comes last because the position above is computed from the old i.
    m.index = i++;
    vs_vector_append_dup(&v, &m, sizeof m);
  }
  return v;
}

TEST(VsMotionsToTransform, FiveMotionsCutOneAndEstimateNoRotation) {
  // x and y are sorted and trimmed separately. Dropping one value at each end removes -50 and 10
  // from x, and -40 and 9 from y, although these belong to different fields.
  VSVector v = motions_of({{10, 1}, {1, -40}, {2, 2}, {3, 3}, {-50, 9}});
  VSFrameInfo fi;
  vsFrameInfoInit(&fi, 640, 480, 0);
  const VSFrameTransform t = vsMotionsToTransformSimple(fi, kName, &v);
  EXPECT_EQ(t.x, 2.0);  // (1 + 2 + 3) / 3
  EXPECT_EQ(t.y, 2.0);  // (1 + 2 + 3) / 3
  EXPECT_EQ(t.alpha, 0.0);
  vs_vector_del(&v);
}

TEST(VsMotionsToTransform, TwentyFourMotionsCutFourAndTruncateTowardZero) {
  std::vector<std::pair<int, int>> s;
  // The four values of -1000 and the four of 1000 are cut. That leaves -17 and fifteen zeros,
  // whose mean would be -2 if it were rounded down.
  for (int i = 0; i < 24; ++i) s.push_back({i < 4 ? -1000 : (i >= 20 ? 1000 : (i == 4 ? -17 : 0)), i - 12});
  VSVector v = motions_of(s);
  VSFieldMotion mean;
  vsLocalMotionsTrimmedMean(&mean, &v);
  EXPECT_EQ(mean.x, -1);  // -17 / 16 truncated
  // y: -12..11, positions 4..19 are -8..7, sum -8, / 16 -> 0
  EXPECT_EQ(mean.y, 0);
  vs_vector_del(&v);
}

TEST(VsMotionsToTransform, RotationOfTheFieldsIsMeasuredWithOppositeSign) {
  const double theta = 0.03;
  std::vector<std::pair<int, int>> s;
  VSVector v{};
  const int cx = 320, cy = 240;
  int i = 0;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 8; ++c, ++i) {
      const int fx = 60 + c * 74, fy = 60 + r * 180;
      const double dx = fx - cx, dy = fy - cy;
      VSFieldMotion m{};
      // Each shift is the rotated position minus the original one, rounded to whole pixels as the
      // detector reports them.
      m.x = static_cast<int>(std::lround(std::cos(theta) * dx - std::sin(theta) * dy - dx));
      m.y = static_cast<int>(std::lround(std::sin(theta) * dx + std::cos(theta) * dy - dy));
      m.f = VSMeasureField{fx, fy, 16};
      m.index = i;
      vs_vector_append_dup(&v, &m, sizeof m);
    }
  }
  VSFrameInfo fi;
  vsFrameInfoInit(&fi, 640, 480, 0);
  const VSFrameTransform t = vsMotionsToTransformSimple(fi, kName, &v);
  // The tolerance covers that rounding: half a pixel at a distance of 259 pixels is already about
  // 0.002 radians.
  EXPECT_NEAR(t.alpha, -theta, 0.004);
  // The field centre is the frame centre here up to rounding, so the shift stays small.
  EXPECT_LT(std::fabs(t.x), 2.0);
  vs_vector_del(&v);
}

TEST(VsMotionsToTransform, InconsistentAnglesGiveNoRotationAndAMessage) {
  std::vector<std::pair<int, int>> s;
  // Neighbouring fields move 300 pixels in opposite directions, which no single rotation can
  // explain.
  for (int i = 0; i < 12; ++i) s.push_back(i % 2 ? std::pair{300, 0} : std::pair{-300, 0});
  VSVector v = motions_of(s);
  VSFrameInfo fi;
  vsFrameInfoInit(&fi, 640, 480, 0);
  testing::internal::CaptureStdout();
  const VSFrameTransform t = vsMotionsToTransformSimple(fi, kName, &v);
  const std::string out = testing::internal::GetCapturedStdout();
  // Only the start of the message is compared, because a measured angle follows it.
  EXPECT_EQ(out.rfind("Pellandrock Stab too large variation in angle(", 0), 0u) << out;
  EXPECT_EQ(t.alpha, 0.0);
  vs_vector_del(&v);
}

TEST(VsFieldAngle, ZeroNearTheCentreElseTheAtan2Difference) {
  VSFieldMotion m{};
  m.f = VSMeasureField{110, 100, 16};
  m.x = 0;
  m.y = 5;
  EXPECT_EQ(vsFieldAngle(&m, 100, 100), 0.0);  // |dx| + |dy| = 10 < 32
  // The field now lies 100 pixels from the centre, past the limit of 32, so its angle is computed.
  m.f.x = 200;
  EXPECT_DOUBLE_EQ(vsFieldAngle(&m, 100, 100), std::atan2(5.0, 100.0));
  // Across the negative x axis the difference is brought back into -pi..pi.
  m.f = VSMeasureField{0, 99, 16};
  m.x = 0;
  m.y = 2;
  // The field goes from (-100, -1) to (-100, 1) relative to the centre. The plain difference is
  // about 6.26, nearly a full turn, and subtracting 2 pi leaves the true small angle of about
  // -0.02.
  const double expected = std::atan2(1.0, -100.0) - std::atan2(-1.0, -100.0) - 2 * M_PI;
  EXPECT_NEAR(vsFieldAngle(&m, 100, 100), expected, 1e-15);
  EXPECT_LT(vsFieldAngle(&m, 100, 100), 0.0);
}

TEST(VsTrimmedMeanDouble, GivesTheKeptRange) {
  double v[6] = {5.0, -1.0, 0.5, 2.0, 100.0, 1.0};
  double lo = 0, hi = 0;
  const double mean = vsTrimmedMeanDouble(v, 6, &lo, &hi);  // cut 1: -1 and 100 dropped
  EXPECT_DOUBLE_EQ(mean, (0.5 + 1.0 + 2.0 + 5.0) / 4);
  EXPECT_EQ(lo, 0.5);
  EXPECT_EQ(hi, 5.0);
}

TEST(VsLocalMotions, MatchQualityAndShiftArrays) {
  VSVector v = motions_of({{1, 2}, {3, 4}});
  // motions_of leaves match at 0, so one element is changed in place to tell the entries apart.
  static_cast<VSFieldMotion*>(vs_vector_get(&v, 1))->match = 2.5;
  VSArray q = vsLocalMotionsMatchQuality(&v);
  ASSERT_EQ(q.len, 2);
  EXPECT_EQ(q.dat[1], 2.5);
  int* xs = vsLocalMotionsX(&v);
  int* ys = vsLocalMotionsY(&v);
  EXPECT_EQ(xs[1], 3);
  EXPECT_EQ(ys[0], 2);
  VSFieldMotion off;
  // The offset is the first motion minus the second, (3, 4) - (1, 2), and it keeps the index of
  // the first.
  vsLocalMotionOffset(&off, static_cast<VSFieldMotion*>(vs_vector_get(&v, 1)),
                      static_cast<VSFieldMotion*>(vs_vector_get(&v, 0)));
  EXPECT_EQ(off.x, 2);
  EXPECT_EQ(off.y, 2);
  EXPECT_EQ(off.index, 1);
  std::free(xs);
  std::free(ys);
  std::free(q.dat);
  vs_vector_del(&v);
}

}  // namespace
