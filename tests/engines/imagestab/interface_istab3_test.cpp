// The photo stabiliser's public interface: buffer size, context and guard, settings with their ranges and
// state rule, the state machine and the refusals of the run calls.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engines/imagestab/interface/image_stabilizer3.h"
#include "velnor_imagestabilizer3.h"

namespace vnr::VNR_INSTANCE {
namespace {

// A caller's frame: planes allocated separately with exactly the bytes of the layout.
struct HostFrame {
  // d points into p. A copied HostFrame has its own bytes, but its d still points at the planes of
  // the original, so a copy serves only for comparing p.
  velnor_ImageData d{};
  std::vector<uint8_t> p[3];
  HostFrame(const char* format, int32_t w, int32_t h, uint8_t fill = 100) {
    d.width = w;
    d.height = h;
    const int32_t id = Image_getImageFormat(format);
    // Planes beyond the layout's count keep a null pointer and an empty vector, which lets tests
    // compare all three vectors whatever the layout.
    for (int i = 0; i < image_plane_count(id); ++i) {
      p[i].assign(size_t(image_row_bytes(w, id, i) * image_plane_rows(h, id, i)), fill);
      d.planes.plane[i] = p[i].data();
    }
  }
};

// An initialised stabiliser with the buffer its context lives in. The interface refuses a handle
// at another address, so an Engine must stay where it was built, and buf must not be resized after
// initialize.
struct Engine {
  velnor_ImageStabilizer3 h{};
  std::vector<uint8_t> buf;
  // The arguments only size the buffer. A test still has to set the format itself, and it may
  // start with a smaller frame or fewer frames than given here.
  explicit Engine(int32_t w = 64, int32_t hgt = 48, int32_t n = 4, const char* fmt = "YUV420_SEMIPLANAR") {
    const int32_t size = velnor_ImageStabilizer3_getBufferSize(w, hgt, n, fmt);
    EXPECT_GT(size, 0);
    buf.assign(size_t(size), 0);
    EXPECT_EQ(velnor_ImageStabilizer3_initialize(&h, buf.data(), size), VNR_OK);
  }
  ~Engine() {
    // finalize clears the context, so a test that has finalised the handle itself isn't followed
    // by a second call.
    if (h.context != nullptr) velnor_ImageStabilizer3_finalize(&h);
  }
};

// A size of 0 is how the query reports a refusal: there is no separate error code, so callers must
// test for it before allocating.
TEST(ImageStabilizer3Interface, BufferSizeRefusalsAndFrameTerm) {
  EXPECT_EQ(velnor_ImageStabilizer3_getBufferSize(64, 48, 17, "YUV420_SEMIPLANAR"), 0);
  EXPECT_EQ(velnor_ImageStabilizer3_getBufferSize(64, 48, 0, "YUV420_SEMIPLANAR"), 0);
  EXPECT_EQ(velnor_ImageStabilizer3_getBufferSize(0, 48, 4, "YUV420_SEMIPLANAR"), 0);
  EXPECT_EQ(velnor_ImageStabilizer3_getBufferSize(64, 48, 4, "NV12_PLEASE"), 0);
  EXPECT_EQ(velnor_ImageStabilizer3_getBufferSize(64, 48, 4, nullptr), 0);
  EXPECT_EQ(velnor_ImageStabilizer3_getBufferSize(64, 48, 4, "UINT8"), 0);
  // 4:2:0 chroma covers 2x2 pixels, so an odd width or an odd height is refused.
  EXPECT_EQ(velnor_ImageStabilizer3_getBufferSize(63, 48, 4, "YUV420_SEMIPLANAR"), 0);
  EXPECT_EQ(velnor_ImageStabilizer3_getBufferSize(64, 47, 4, "YUV420_SEMIPLANAR"), 0);
  // Sizes whose terms pass a signed 32-bit count.
  EXPECT_EQ(velnor_ImageStabilizer3_getBufferSize(46342, 46342, 4, "YUV420_SEMIPLANAR"), 0);
  const int32_t a = velnor_ImageStabilizer3_getBufferSize(64, 48, 4, "YUV420_SEMIPLANAR");
  const int32_t b = velnor_ImageStabilizer3_getBufferSize(64, 48, 5, "YUV420_SEMIPLANAR");
  // Only the frame count differs between the two queries, so 513 bytes is the cost of going from 4
  // to 5 frames. In the sum below, the count enters through the core's term alone.
  EXPECT_EQ(b - a, 513);
  // The sum of its terms.
  const int32_t id = Image_getImageFormat("YUV420_SEMIPLANAR");
  // Added in 64 bits, so the expected value itself can't wrap. A new block taken from the engine's
  // buffer needs its term both in the query and here.
  const int64_t sum = int64_t(sizeof(ImageStabilizer3Context)) + ImageStab3_getBufferSize(64, 48, 4, id) +
                      64 * 48 + Image_getSize(64, 48, id, 0) + DeNoise_getBufferSize(64, 48) +
                      ImageProc_getBufferSize(64, 48, id);
  EXPECT_EQ(a, sum);
}

TEST(ImageStabilizer3Interface, InitializeRefusals) {
  // Exactly the size of the context, so one byte less is the largest size that can't hold it.
  std::vector<uint8_t> buf(sizeof(ImageStabilizer3Context));
  // A context that isn't null beforehand, so the null seen after the failed call proves that
  // initialize cleared it.
  velnor_ImageStabilizer3 h{reinterpret_cast<void*>(1)};
  EXPECT_EQ(velnor_ImageStabilizer3_initialize(&h, buf.data(), 1), VNR_ERROR_SYSTEM);
  EXPECT_EQ(h.context, nullptr);
  EXPECT_EQ(velnor_ImageStabilizer3_initialize(&h, buf.data(), int32_t(buf.size()) - 1), VNR_ERROR_SYSTEM);
  // A null pointer or a size of 0 is a parameter error, while a positive size that is too small is
  // a system error, as above.
  EXPECT_EQ(velnor_ImageStabilizer3_initialize(nullptr, buf.data(), 100), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_ImageStabilizer3_initialize(&h, nullptr, 100), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_ImageStabilizer3_initialize(&h, buf.data(), 0), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_ImageStabilizer3_finalize(nullptr), VNR_ERROR_PARAM);
  // The failed initialisations left the context null, and finalize refuses such a handle.
  EXPECT_EQ(velnor_ImageStabilizer3_finalize(&h), VNR_ERROR_PARAM);
}

using Set = ErrorCode (*)(velnor_ImageStabilizer3*, int32_t);
using Get = ErrorCode (*)(velnor_ImageStabilizer3*, int32_t*);
// One row for each setting that takes a single integer. def is the value before any call. The last
// entry of good is what the setting must still hold after the bad values, so the order within good
// matters.
struct SingleSetting {
  const char* name;
  Set set;
  Get get;
  int32_t def;
  std::vector<int32_t> good, bad;
};

TEST(ImageStabilizer3Interface, SingleValueSettingsDefaultsRangesAndStateRule) {
  // Some rules aren't plain ranges. DoF takes 2, 4 and 6 but not 3. Block size and shrink ratio
  // start at 0, yet their setters refuse 0, so the default can't be restored once another value is
  // set. Gain may be 0, while saturation starts at 1.
  const SingleSetting table[] = {
      {"DoF", velnor_ImageStabilizer3_setDoF, velnor_ImageStabilizer3_getDoF, 6, {2, 4, 6}, {3, 0, 8, -2}},
      {"ObjBlurLevel",
       velnor_ImageStabilizer3_setObjBlurLevel,
       velnor_ImageStabilizer3_getObjBlurLevel,
       0,
       {0, 7},
       {-1, 8}},
      {"RotationLevel",
       velnor_ImageStabilizer3_setRotationLevel,
       velnor_ImageStabilizer3_getRotationLevel,
       0,
       {0, 7},
       {-1, 8}},
      {"HighFreqLevel",
       velnor_ImageStabilizer3_setHighFreqLevel,
       velnor_ImageStabilizer3_getHighFreqLevel,
       0,
       {0, 7},
       {-1, 8}},
      {"FeaturelessLevel",
       velnor_ImageStabilizer3_setFeaturelessLevel,
       velnor_ImageStabilizer3_getFeaturelessLevel,
       0,
       {0, 7},
       {-1, 8}},
      {"Gain",
       velnor_ImageStabilizer3_setGain,
       velnor_ImageStabilizer3_getGain,
       100,
       {0, 25500},
       {-1, 25501}},
      {"Saturation",
       velnor_ImageStabilizer3_setSaturationCorrection,
       velnor_ImageStabilizer3_getSaturationCorrection,
       100,
       {1, 25500},
       {0, 25501}},
      {"ObjBlurCorrection",
       velnor_ImageStabilizer3_setObjBlurCorrectionLevel,
       velnor_ImageStabilizer3_getObjBlurCorrectionLevel,
       3,
       {0, 7},
       {-1, 8}},
      {"ObjBlurBlockSize",
       velnor_ImageStabilizer3_setObjBlurBlockSize,
       velnor_ImageStabilizer3_getObjBlurBlockSize,
       0,
       {4, 8, 16},
       {0, 12, 32}},
      {"ShrinkRatio",
       velnor_ImageStabilizer3_setShrinkRatio,
       velnor_ImageStabilizer3_getShrinkRatio,
       0,
       {1, 254},
       {0, 255}},
      {"LumaNRLevel",
       velnor_ImageStabilizer3_setLumaNoiseReductionLevel,
       velnor_ImageStabilizer3_getLumaNoiseReductionLevel,
       1,
       {0, 4},
       {-1, 5}},
      {"ChromaNRLevel",
       velnor_ImageStabilizer3_setChromaNoiseReductionLevel,
       velnor_ImageStabilizer3_getChromaNoiseReductionLevel,
       1,
       {0, 3},
       {-1, 4}},
      {"LumaNRType",
       velnor_ImageStabilizer3_setLumaNoiseReductionType,
       velnor_ImageStabilizer3_getLumaNoiseReductionType,
       3,
       {0, 3},
       {-1, 4}},
      {"ChromaNRType",
       velnor_ImageStabilizer3_setChromaNoiseReductionType,
       velnor_ImageStabilizer3_getChromaNoiseReductionType,
       3,
       {0, 3},
       {-1, 4}},
      {"RemoveSpike",
       velnor_ImageStabilizer3_setRemoveSpikeNoise,
       velnor_ImageStabilizer3_getRemoveSpikeNoise,
       0,
       {0, 1},
       {-1, 2}},
      {"UnSharp",
       velnor_ImageStabilizer3_setUnSharpMaskWeight,
       velnor_ImageStabilizer3_getUnSharpMaskWeight,
       100,
       {0, 1200},
       {-1, 1201}},
      {"AutoScaling",
       velnor_ImageStabilizer3_setAutoScaling,
       velnor_ImageStabilizer3_getAutoScaling,
       0,
       {0, 1},
       {-1, 2}},
  };
  Engine e;
  for (const SingleSetting& s : table) {
    SCOPED_TRACE(s.name);
    // -99 is no setting's default, so a getter that reports success without writing is noticed.
    int32_t v = -99;
    EXPECT_EQ(s.get(&e.h, &v), VNR_OK);
    EXPECT_EQ(v, s.def);
    EXPECT_EQ(s.get(&e.h, nullptr), VNR_ERROR_PARAM);
    for (int32_t g : s.good) {
      EXPECT_EQ(s.set(&e.h, g), VNR_OK);
      EXPECT_EQ(s.get(&e.h, &v), VNR_OK);
      EXPECT_EQ(v, g);
    }
    for (int32_t b : s.bad) {
      EXPECT_EQ(s.set(&e.h, b), VNR_ERROR_PARAM);
      EXPECT_EQ(s.get(&e.h, &v), VNR_OK);
      // A refused value must leave the last accepted one in place.
      EXPECT_EQ(v, s.good.back());
    }
    EXPECT_EQ(s.set(nullptr, s.good[0]), VNR_ERROR_PARAM);
  }
  // After start every setter is refused and leaves its value; the getters still answer.
  Engine f;
  // A second engine is used because the loop above changed every setting of the first, and the
  // checks after start compare with the defaults.
  HostFrame base("YUV420_SEMIPLANAR", 64, 48);
  ASSERT_EQ(velnor_ImageStabilizer3_setImageFormat(&f.h, "YUV420_SEMIPLANAR"), VNR_OK);
  ASSERT_EQ(velnor_ImageStabilizer3_start(&f.h, &base.d, 4), VNR_OK);
  for (const SingleSetting& s : table) {
    SCOPED_TRACE(s.name);
    // The value is one the setter accepts before start, so the state alone causes the refusal.
    EXPECT_EQ(s.set(&f.h, s.good[0]), VNR_ERROR_STATE);
    int32_t v = -99;
    EXPECT_EQ(s.get(&f.h, &v), VNR_OK);
    EXPECT_EQ(v, s.def);
  }
  EXPECT_EQ(velnor_ImageStabilizer3_setImageFormat(&f.h, "YUV420_PLANAR"), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_ImageStabilizer3_setGammaCorrection(&f.h, 100, 0, 100), VNR_ERROR_STATE);
  // Before start a null rectangle is valid and clears the setting; here the state check wins.
  EXPECT_EQ(velnor_ImageStabilizer3_setDetectionRect(&f.h, nullptr), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_ImageStabilizer3_setFinestSize(&f.h, 10, 10), VNR_ERROR_STATE);
}

TEST(ImageStabilizer3Interface, RectanglesAreSnappedInwards) {
  Engine e;
  // Left and right snap to multiples of 4, top and bottom to multiples of 2, each towards the
  // inside: 1 to 10 becomes 4 to 8 across, and 1 to 9 becomes 2 to 8 down.
  velnor_Rect r{1, 1, 10, 9}, out{};
  EXPECT_EQ(velnor_ImageStabilizer3_setDetectionRect(&e.h, &r), VNR_OK);
  EXPECT_EQ(velnor_ImageStabilizer3_getDetectionRect(&e.h, &out), VNR_OK);
  EXPECT_EQ(out.left, 4);
  EXPECT_EQ(out.top, 2);
  EXPECT_EQ(out.right, 8);
  EXPECT_EQ(out.bottom, 8);
  // thin snaps to left 4 and right 4, so nothing remains of it. The other one starts left of the
  // image.
  const velnor_Rect thin{1, 1, 4, 9}, negative{-8, 0, 16, 16};
  EXPECT_EQ(velnor_ImageStabilizer3_setDetectionRect(&e.h, &thin), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_ImageStabilizer3_setMarginOfMotion(&e.h, &negative), VNR_ERROR_PARAM);
  // The refused rectangle must not replace the stored one, so right is still 8.
  EXPECT_EQ(velnor_ImageStabilizer3_getDetectionRect(&e.h, &out), VNR_OK);
  EXPECT_EQ(out.right, 8);
  // Null removes the rectangle, which then reads back as four zeros.
  EXPECT_EQ(velnor_ImageStabilizer3_setDetectionRect(&e.h, nullptr), VNR_OK);
  EXPECT_EQ(velnor_ImageStabilizer3_getDetectionRect(&e.h, &out), VNR_OK);
  EXPECT_EQ(out.left | out.top | out.right | out.bottom, 0);
  // The margin follows the same snapping. out was zeroed by the previous getter, so the 4 comes
  // from this one.
  EXPECT_EQ(velnor_ImageStabilizer3_setMarginOfMotion(&e.h, &r), VNR_OK);
  EXPECT_EQ(velnor_ImageStabilizer3_getMarginOfMotion(&e.h, &out), VNR_OK);
  EXPECT_EQ(out.left, 4);
  EXPECT_EQ(velnor_ImageStabilizer3_getMarginOfMotion(&e.h, nullptr), VNR_ERROR_PARAM);
}

TEST(ImageStabilizer3Interface, GammaFinestSizeAndFormatSettings) {
  Engine e;
  int32_t g, s, h;
  EXPECT_EQ(velnor_ImageStabilizer3_getGammaCorrection(&e.h, &g, &s, &h), VNR_OK);
  // Gamma 0, shadow 0 and highlight 100 are the defaults.
  EXPECT_EQ(g, 0);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(h, 100);
  // The shadow ratio must be below the highlight ratio, so equal values are refused. The next two
  // calls each exceed one upper limit by one: 500 for gamma and 100 for the highlight.
  EXPECT_EQ(velnor_ImageStabilizer3_setGammaCorrection(&e.h, 100, 50, 50), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_ImageStabilizer3_setGammaCorrection(&e.h, 501, 0, 100), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_ImageStabilizer3_setGammaCorrection(&e.h, 100, 0, 101), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_ImageStabilizer3_setGammaCorrection(&e.h, 500, 0, 100), VNR_OK);
  EXPECT_EQ(velnor_ImageStabilizer3_setGammaCorrection(&e.h, 120, 3, 97), VNR_OK);
  EXPECT_EQ(velnor_ImageStabilizer3_getGammaCorrection(&e.h, &g, &s, &h), VNR_OK);
  EXPECT_EQ(g, 120);
  EXPECT_EQ(s, 3);
  EXPECT_EQ(h, 97);
  // One null output among the three is enough for a refusal.
  EXPECT_EQ(velnor_ImageStabilizer3_getGammaCorrection(&e.h, &g, nullptr, &h), VNR_ERROR_PARAM);

  int32_t w, hh;
  EXPECT_EQ(velnor_ImageStabilizer3_getFinestSize(&e.h, &w, &hh), VNR_OK);
  EXPECT_EQ(w | hh, 0);
  // 0 by 0 is what the getter reports while no size is set, but the setter doesn't take a zero
  // width.
  EXPECT_EQ(velnor_ImageStabilizer3_setFinestSize(&e.h, 0, 10), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_ImageStabilizer3_setFinestSize(&e.h, 320, 240), VNR_OK);
  EXPECT_EQ(velnor_ImageStabilizer3_getFinestSize(&e.h, &w, &hh), VNR_OK);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(hh, 240);

  char name[100];
  // There is no default format, so asking before one is set is a system error rather than an empty
  // name.
  EXPECT_EQ(velnor_ImageStabilizer3_getImageFormat(&e.h, name, sizeof name), VNR_ERROR_SYSTEM);
  EXPECT_EQ(velnor_ImageStabilizer3_setImageFormat(&e.h, nullptr), VNR_ERROR_PARAM);
  // A null name is a parameter error; a name that can't be used as the image format is an
  // unsupported one.
  EXPECT_EQ(velnor_ImageStabilizer3_setImageFormat(&e.h, "UINT8"), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(velnor_ImageStabilizer3_setImageFormat(&e.h, "NONSENSE"), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(velnor_ImageStabilizer3_setImageFormat(&e.h, "YUV420_SEMIPLANAR"), VNR_OK);
  // The filler makes it visible which bytes the getter touches.
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(velnor_ImageStabilizer3_getImageFormat(&e.h, name, 100), VNR_OK);
  EXPECT_STREQ(name, "YUV420_SEMIPLANAR");
  std::memset(name, 'x', sizeof name);
  // The size includes the terminator: 4 leaves room for three characters, and the byte after them
  // must keep its filler. A shortened name still counts as success, so callers must pass a large
  // enough buffer.
  EXPECT_EQ(velnor_ImageStabilizer3_getImageFormat(&e.h, name, 4), VNR_OK);
  EXPECT_STREQ(name, "YUV");
  EXPECT_EQ(name[4], 'x');
  std::memset(name, 'x', sizeof name);
  // With room for one byte only the terminator is written.
  EXPECT_EQ(velnor_ImageStabilizer3_getImageFormat(&e.h, name, 1), VNR_OK);
  EXPECT_EQ(name[0], '\0');
  EXPECT_EQ(name[1], 'x');
  std::memset(name, 'x', sizeof name);
  // With no room even for the terminator the call is refused and writes nothing.
  EXPECT_EQ(velnor_ImageStabilizer3_getImageFormat(&e.h, name, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(name[0], 'x');
  EXPECT_EQ(velnor_ImageStabilizer3_getImageFormat(&e.h, nullptr, 8), VNR_ERROR_PARAM);
}

TEST(ImageStabilizer3Interface, CopiedHandleWordIsRefused) {
  Engine e;
  // The copy holds the same context word and differs only in its address, so the refusals below
  // show that an engine is tied to the handle it was initialised with.
  velnor_ImageStabilizer3 copy = e.h;
  int32_t v;
  EXPECT_EQ(velnor_ImageStabilizer3_getDoF(&copy, &v), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_ImageStabilizer3_setDoF(&copy, 4), VNR_ERROR_STATE);
  // The refused finalize must leave the engine alive; the next call through the original handle
  // checks that.
  EXPECT_EQ(velnor_ImageStabilizer3_finalize(&copy), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_ImageStabilizer3_getDoF(&e.h, &v), VNR_OK);
  EXPECT_EQ(v, 6);
  // The version and the queries without a guard still answer.
  EXPECT_NE(std::strstr(velnor_ImageStabilizer3_getVersion(), "ImageStabilizer3"), nullptr);
  // This query reports that it is unsupported before it looks at the handle or at the null
  // outputs.
  EXPECT_EQ(velnor_ImageStabilizer3_getSharpness(&copy, nullptr, nullptr), VNR_ERROR_UNSUPPORTED);
}

TEST(ImageStabilizer3Interface, StateMachineOfARun) {
  // Sized for four frames, while the run below uses two; a run may be shorter than the buffer
  // allows.
  Engine e;
  HostFrame base("YUV420_SEMIPLANAR", 64, 48), frame("YUV420_SEMIPLANAR", 64, 48);
  velnor_ImageStabilizer3MotionInfo mi{};
  // Before start.
  EXPECT_EQ(velnor_ImageStabilizer3_start(&e.h, &base.d, 4), VNR_ERROR_UNSUPPORTED);  // no format
  EXPECT_EQ(velnor_ImageStabilizer3_detectMotion(&e.h, &frame.d, &mi), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_ImageStabilizer3_render(&e.h, &frame.d, &mi), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_ImageStabilizer3_reduceNoise(&e.h), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_ImageStabilizer3_enhanceImage(&e.h, &base.d), VNR_ERROR_STATE);
  int32_t bs, bx, by;
  EXPECT_EQ(velnor_ImageStabilizer3_getAccumBlockSizeAndNum(&e.h, &bs, &bx, &by), VNR_ERROR_STATE);
  ASSERT_EQ(velnor_ImageStabilizer3_setImageFormat(&e.h, "YUV420_SEMIPLANAR"), VNR_OK);
  // Descriptor refusals: n, size, a missing chroma plane, odd size.
  EXPECT_EQ(velnor_ImageStabilizer3_start(&e.h, &base.d, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_ImageStabilizer3_start(&e.h, &base.d, 17), VNR_ERROR_PARAM);
  // The copied descriptor shares the planes of base; only its own chroma pointer is cleared, so
  // base stays usable for the later start.
  velnor_ImageData noChroma = base.d;
  noChroma.planes.semiplanar.uv = nullptr;
  EXPECT_EQ(velnor_ImageStabilizer3_start(&e.h, &noChroma, 4), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_ImageStabilizer3_start(&e.h, nullptr, 4), VNR_ERROR_PARAM);
  HostFrame odd("YUV420_SEMIPLANAR", 63, 48);
  EXPECT_EQ(velnor_ImageStabilizer3_start(&e.h, &odd.d, 4), VNR_ERROR_PARAM);
  // The refused starts above leave the engine ready, so a correct start still succeeds.
  ASSERT_EQ(velnor_ImageStabilizer3_start(&e.h, &base.d, 2), VNR_OK);
  EXPECT_EQ(velnor_ImageStabilizer3_start(&e.h, &base.d, 2), VNR_ERROR_STATE);
  // Source and destination have the same size here. The answer is a parameter error and not a
  // state error, although a run has started.
  EXPECT_EQ(velnor_ImageStabilizer3_shrinkImage(&e.h, &frame.d, &base.d), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_ImageStabilizer3_getAccumBlockSizeAndNum(&e.h, &bs, &bx, &by), VNR_OK);
  // With the default block setting the block is 4 pixels, so 64 by 48 gives 16 by 12 blocks.
  EXPECT_EQ(bs, 4);
  EXPECT_EQ(bx, 16);
  EXPECT_EQ(by, 12);
  EXPECT_EQ(velnor_ImageStabilizer3_reduceNoise(&e.h), VNR_ERROR_STATE);  // nothing merged yet
  // A frame of another size.
  HostFrame other("YUV420_SEMIPLANAR", 32, 48);
  // Half the width of the base. Both run calls compare the frame with the size given at start, not
  // with the size the engine was allocated for.
  EXPECT_EQ(velnor_ImageStabilizer3_detectMotion(&e.h, &other.d, &mi), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_ImageStabilizer3_render(&e.h, &other.d, &mi), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_ImageStabilizer3_detectMotion(&e.h, &base.d, nullptr), VNR_ERROR_PARAM);
  // A frame with a rejection flag is skipped.
  velnor_ImageStabilizer3MotionInfo flagged{};
  // render returns OK for such a frame without merging it, so the return value doesn't tell
  // whether a frame was used. reduceNoise still finds nothing merged, and the two renders below
  // still fit into the run of two.
  flagged.flags = 4;
  EXPECT_EQ(velnor_ImageStabilizer3_render(&e.h, &base.d, &flagged), VNR_OK);
  EXPECT_EQ(velnor_ImageStabilizer3_reduceNoise(&e.h), VNR_ERROR_STATE);
  // Base frame, then one more; a third render is past the run.
  ASSERT_EQ(velnor_ImageStabilizer3_detectMotion(&e.h, &base.d, &mi), VNR_OK);
  ASSERT_EQ(mi.flags, 0);
  ASSERT_EQ(velnor_ImageStabilizer3_render(&e.h, &base.d, &mi), VNR_OK);
  ASSERT_EQ(velnor_ImageStabilizer3_detectMotion(&e.h, &base.d, &mi), VNR_OK);
  ASSERT_EQ(velnor_ImageStabilizer3_render(&e.h, &base.d, &mi), VNR_OK);
  EXPECT_EQ(velnor_ImageStabilizer3_render(&e.h, &base.d, &mi), VNR_ERROR_STATE);
  // Noise reduction closes the merging phase: detection and rendering are refused from here on,
  // while reduceNoise itself may be called again.
  EXPECT_EQ(velnor_ImageStabilizer3_reduceNoise(&e.h), VNR_OK);
  EXPECT_EQ(velnor_ImageStabilizer3_detectMotion(&e.h, &base.d, &mi), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_ImageStabilizer3_render(&e.h, &base.d, &mi), VNR_ERROR_STATE);
  EXPECT_EQ(velnor_ImageStabilizer3_reduceNoise(&e.h), VNR_OK);
  EXPECT_EQ(velnor_ImageStabilizer3_enhanceImage(&e.h, &other.d), VNR_ERROR_PARAM);
  // Enhancement can be repeated, into the base frame itself or into another frame of the same
  // size.
  EXPECT_EQ(velnor_ImageStabilizer3_enhanceImage(&e.h, &base.d), VNR_OK);
  EXPECT_EQ(velnor_ImageStabilizer3_enhanceImage(&e.h, &frame.d), VNR_OK);
  // One byte for each block, 16 * 12 = 192 here. The call takes no size, so the caller must take
  // the counts from getAccumBlockSizeAndNum.
  std::vector<uint8_t> map(size_t(bx * by));
  // A null map gives the generic error, not the parameter error used for null pointers elsewhere
  // in this test.
  EXPECT_EQ(velnor_ImageStabilizer3_outputAccumMap(&e.h, nullptr), VNR_ERROR_GENERIC);
  EXPECT_EQ(velnor_ImageStabilizer3_outputAccumMap(&e.h, map.data()), VNR_OK);
  // Two frames were merged, so each block reads 1 or 2.
  for (uint8_t m : map) EXPECT_EQ(m == 1 || m == 2, true);
  EXPECT_EQ(velnor_ImageStabilizer3_finalize(&e.h), VNR_OK);
  // The cleared context also tells the Engine destructor that there is nothing left to finalise.
  EXPECT_EQ(e.h.context, nullptr);
}

TEST(ImageStabilizer3Interface, FailedStartsReuseTheirMaskBuffer) {
  Engine e(320, 240, 4);
  HostFrame base("YUV420_SEMIPLANAR", 320, 240);
  ASSERT_EQ(velnor_ImageStabilizer3_setImageFormat(&e.h, "YUV420_SEMIPLANAR"), VNR_OK);
  // A detection rectangle outside the frame: the core refuses the run after the buffers were taken.
  const velnor_Rect outside{0, 0, 640, 480};
  // The setter accepts this because the frame size isn't known until start; the mismatch only
  // shows there.
  ASSERT_EQ(velnor_ImageStabilizer3_setDetectionRect(&e.h, &outside), VNR_OK);
  ASSERT_EQ(velnor_ImageStabilizer3_start(&e.h, &base.d, 4), VNR_ERROR_GENERIC);
  auto* c = static_cast<ImageStabilizer3Context*>(e.h.context);
  // The failed start keeps its mask in the context. The address is recorded to see whether later
  // attempts take another one.
  const uint8_t* mask = c->maskBuffer;
  ASSERT_NE(mask, nullptr);
  // Twenty retries would use up the engine heap little by little if each attempt took a new mask
  // and left the old one behind.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(velnor_ImageStabilizer3_start(&e.h, &base.d, 4), VNR_ERROR_GENERIC);
  EXPECT_EQ(c->maskBuffer, mask);
  // The settings have been mapped but the run hasn't started, which is why start can be called
  // again.
  EXPECT_EQ(c->status & (kIs3Reflected | kIs3Started), kIs3Reflected);
  // Refusals come before anything is taken: an odd frame and a refused layout leave no buffer behind.
  Engine f(64, 48, 2);
  HostFrame odd("YUV420_SEMIPLANAR", 63, 48);
  ASSERT_EQ(velnor_ImageStabilizer3_setImageFormat(&f.h, "YUV420_SEMIPLANAR"), VNR_OK);
  EXPECT_EQ(velnor_ImageStabilizer3_start(&f.h, &odd.d, 2), VNR_ERROR_PARAM);
  // The check of the descriptor comes first, so the mask was never taken.
  EXPECT_EQ(static_cast<ImageStabilizer3Context*>(f.h.context)->maskBuffer, nullptr);
}

// A start retried with a larger base after a failed one blends through a mask of the new base's size:
// the smaller mask the failed start took would be written past its block, inside the engine heap.
TEST(ImageStabilizer3Interface, RetriedStartWithALargerBaseTakesAMaskOfItsSize) {
  Engine e(128, 96, 2);
  ASSERT_EQ(velnor_ImageStabilizer3_setImageFormat(&e.h, "YUV420_SEMIPLANAR"), VNR_OK);
  // The rectangle fits the large base exactly and exceeds the small one, so the same setting makes
  // the first start fail and the second succeed.
  const velnor_Rect whole{0, 0, 128, 96};
  ASSERT_EQ(velnor_ImageStabilizer3_setDetectionRect(&e.h, &whole), VNR_OK);
  // The small base has 64 * 48 = 3072 luma samples and the large one 12288, so a mask kept from
  // the first start would cover a quarter of the second.
  HostFrame small("YUV420_SEMIPLANAR", 64, 48), base("YUV420_SEMIPLANAR", 128, 96, 90),
      frame("YUV420_SEMIPLANAR", 128, 96, 110);
  // The rectangle lies outside the small base: the core refuses the run after the mask was taken.
  ASSERT_EQ(velnor_ImageStabilizer3_start(&e.h, &small.d, 2), VNR_ERROR_GENERIC);
  ASSERT_EQ(velnor_ImageStabilizer3_start(&e.h, &base.d, 2), VNR_OK);
  velnor_ImageStabilizer3MotionInfo mi{};
  for (HostFrame* f : {&base, &frame}) {
    ASSERT_EQ(velnor_ImageStabilizer3_detectMotion(&e.h, &f->d, &mi), VNR_OK);
    mi.flags = 0;  // merged whatever the motion tests found
    ASSERT_EQ(velnor_ImageStabilizer3_render(&e.h, &f->d, &mi), VNR_OK);
  }
  auto* c = static_cast<ImageStabilizer3Context*>(e.h.context);
  // 1 means that the heap's own check passed. It has to run after both renders, because the
  // blending is what would write past a mask that is too small.
  EXPECT_EQ(Heap2_checks(&c->env.heap), 1);
}

TEST(ImageStabilizer3Interface, AccumBlockSizeAndCountAtFullHd) {
  // The counts round up so that a partial block at the edge is included: 1080 / 16 = 67.5 gives 68
  // rows, while 1920 / 16 = 120 and 1080 / 4 = 270 are exact. Setting 0 behaves as a block of 4.
  struct Case {
    int32_t blockSetting, size, bx, by;
  } cases[] = {{0, 4, 480, 270}, {16, 16, 120, 68}};
  for (const Case& c : cases) {
    // A new engine for each case, since the block size can't be changed after start.
    Engine e(1920, 1080, 2);
    HostFrame base("YUV420_SEMIPLANAR", 1920, 1080);
    ASSERT_EQ(velnor_ImageStabilizer3_setImageFormat(&e.h, "YUV420_SEMIPLANAR"), VNR_OK);
    // 0 stands for the default here and the setter would refuse it, so the call is left out for
    // that case.
    if (c.blockSetting) {
      ASSERT_EQ(velnor_ImageStabilizer3_setObjBlurBlockSize(&e.h, c.blockSetting), VNR_OK);
    }
    ASSERT_EQ(velnor_ImageStabilizer3_start(&e.h, &base.d, 2), VNR_OK);
    int32_t bs, bx, by;
    EXPECT_EQ(velnor_ImageStabilizer3_getAccumBlockSizeAndNum(&e.h, &bs, &bx, &by), VNR_OK);
    EXPECT_EQ(bs, c.size);
    EXPECT_EQ(bx, c.bx);
    EXPECT_EQ(by, c.by);
    EXPECT_EQ(velnor_ImageStabilizer3_getAccumBlockSizeAndNum(&e.h, nullptr, &bx, &by), VNR_ERROR_PARAM);
  }
}

TEST(ImageStabilizer3Interface, PlanarAndSemiplanar422NeedNeutralToneAndCoreNoiseTypes) {
  // The tone mapping refuses these three layouts, so start accepts them only with settings that
  // leave the tone unchanged. The test removes one obstacle at a time and expects a refusal until
  // the last is gone.
  for (const char* fmt : {"YUV422_PLANAR", "YUV422_SEMIPLANAR", "YVU422_SEMIPLANAR"}) {
    SCOPED_TRACE(fmt);
    Engine e(64, 48, 2, fmt);
    HostFrame base(fmt, 64, 48);
    ASSERT_EQ(velnor_ImageStabilizer3_setImageFormat(&e.h, fmt), VNR_OK);
    EXPECT_EQ(velnor_ImageStabilizer3_start(&e.h, &base.d, 2), VNR_ERROR_UNSUPPORTED);  // gamma 0, type 3
    // Gamma 100 without clipping is the identity curve; the default gamma 0 isn't accepted for
    // these layouts.
    ASSERT_EQ(velnor_ImageStabilizer3_setGammaCorrection(&e.h, 100, 0, 100), VNR_OK);
    EXPECT_EQ(velnor_ImageStabilizer3_start(&e.h, &base.d, 2), VNR_ERROR_UNSUPPORTED);  // type 3
    ASSERT_EQ(velnor_ImageStabilizer3_setLumaNoiseReductionType(&e.h, 0), VNR_OK);
    ASSERT_EQ(velnor_ImageStabilizer3_setChromaNoiseReductionType(&e.h, 2), VNR_OK);
    // A gain other than 100 is enough for a refusal, even though gamma is set to 100.
    ASSERT_EQ(velnor_ImageStabilizer3_setGain(&e.h, 120), VNR_OK);
    EXPECT_EQ(velnor_ImageStabilizer3_start(&e.h, &base.d, 2), VNR_ERROR_UNSUPPORTED);
    ASSERT_EQ(velnor_ImageStabilizer3_setGain(&e.h, 100), VNR_OK);
    ASSERT_EQ(velnor_ImageStabilizer3_start(&e.h, &base.d, 2), VNR_OK);
    // A whole run ends with the merged frame copied into the output.
    velnor_ImageStabilizer3MotionInfo mi{};
    ASSERT_EQ(velnor_ImageStabilizer3_detectMotion(&e.h, &base.d, &mi), VNR_OK);
    ASSERT_EQ(velnor_ImageStabilizer3_render(&e.h, &base.d, &mi), VNR_OK);
    ASSERT_EQ(velnor_ImageStabilizer3_reduceNoise(&e.h), VNR_OK);
    // Filled with 7 while the base holds 100, so equal planes can only come from the copy.
    HostFrame out(fmt, 64, 48, 7);
    ASSERT_EQ(velnor_ImageStabilizer3_enhanceImage(&e.h, &out.d), VNR_OK);
    // The semi-planar layouts have two planes; their third vectors are both empty and compare
    // equal.
    for (int p = 0; p < 3; ++p) EXPECT_EQ(out.p[p], base.p[p]);
  }
}

TEST(ImageStabilizer3Interface, ShrinkImageBeforeStart) {
  Engine e;
  ASSERT_EQ(velnor_ImageStabilizer3_setImageFormat(&e.h, "YUV420_SEMIPLANAR"), VNR_OK);
  // The 4x4 example: luma rows 10 20 30 40 / 50 60 70 80 / 0 0 1 1 / 0 1 2 1, chroma (100, 200) (110, 210)
  // and (104, 204) (110, 210).
  HostFrame large("YUV420_SEMIPLANAR", 4, 4), small("YUV420_SEMIPLANAR", 2, 2, 0);
  const uint8_t y[16] = {10, 20, 30, 40, 50, 60, 70, 80, 0, 0, 1, 1, 0, 1, 2, 1};
  const uint8_t c[8] = {100, 200, 110, 210, 104, 204, 110, 210};
  std::memcpy(large.p[0].data(), y, 16);
  std::memcpy(large.p[1].data(), c, 8);
  ASSERT_EQ(velnor_ImageStabilizer3_shrinkImage(&e.h, &small.d, &large.d), VNR_OK);
  EXPECT_EQ(small.p[0], (std::vector<uint8_t>{35, 55, 0, 1}));
  EXPECT_EQ(small.p[1], (std::vector<uint8_t>{106, 206}));
  // A width of 5 is odd and isn't twice the 2 pixels of the destination.
  HostFrame wide("YUV420_SEMIPLANAR", 5, 4);
  EXPECT_EQ(velnor_ImageStabilizer3_shrinkImage(&e.h, &small.d, &wide.d), VNR_ERROR_PARAM);
  EXPECT_EQ(velnor_ImageStabilizer3_shrinkImage(&e.h, &small.d, nullptr), VNR_ERROR_PARAM);
}

TEST(ImageStabilizer3Interface, NoiseLevelsZeroChangeNothing) {
  Engine e;
  HostFrame base("YUV420_SEMIPLANAR", 64, 48);
  // 37 is odd, so the pattern runs through all 256 byte values before it repeats, and a change of
  // any luma level would show.
  for (size_t i = 0; i < base.p[0].size(); ++i) base.p[0][i] = uint8_t(i * 37);
  // A snapshot of the bytes for the comparisons below; its descriptor still points at base, so
  // only its vectors may be used.
  const HostFrame before = base;
  ASSERT_EQ(velnor_ImageStabilizer3_setImageFormat(&e.h, "YUV420_SEMIPLANAR"), VNR_OK);
  ASSERT_EQ(velnor_ImageStabilizer3_setLumaNoiseReductionLevel(&e.h, 0), VNR_OK);
  ASSERT_EQ(velnor_ImageStabilizer3_setChromaNoiseReductionLevel(&e.h, 0), VNR_OK);
  // A run of one frame: the base is merged with nothing else, so with both levels at 0 the result
  // must equal the input.
  ASSERT_EQ(velnor_ImageStabilizer3_start(&e.h, &base.d, 1), VNR_OK);
  velnor_ImageStabilizer3MotionInfo mi{};
  ASSERT_EQ(velnor_ImageStabilizer3_detectMotion(&e.h, &base.d, &mi), VNR_OK);
  ASSERT_EQ(velnor_ImageStabilizer3_render(&e.h, &base.d, &mi), VNR_OK);
  ASSERT_EQ(velnor_ImageStabilizer3_reduceNoise(&e.h), VNR_OK);
  EXPECT_EQ(base.p[0], before.p[0]);
  EXPECT_EQ(base.p[1], before.p[1]);
  // Neutral tone, weight 100, no scaling: the output is the result, in place too.
  HostFrame out("YUV420_SEMIPLANAR", 64, 48, 9);
  ASSERT_EQ(velnor_ImageStabilizer3_enhanceImage(&e.h, &out.d), VNR_OK);
  EXPECT_EQ(out.p[0], before.p[0]);
  EXPECT_EQ(out.p[1], before.p[1]);
  // The base is now the output as well, and must keep its bytes.
  ASSERT_EQ(velnor_ImageStabilizer3_enhanceImage(&e.h, &base.d), VNR_OK);
  EXPECT_EQ(base.p[0], before.p[0]);
}

// Every setter after start is refused with the state status, and the run that follows reads and writes
// only the caller's planes (each allocated to its exact size) with the settings start mapped: its result
// and enhanced output equal those of a run without the refused calls.
TEST(ImageStabilizer3Interface, SettersAfterStartAreRefusedAndTheRunKeepsItsSettings) {
  using H = velnor_ImageStabilizer3*;
  // One late call: its name for the failure message and a function that makes it on a given
  // handle.
  struct Late {
    const char* what;
    ErrorCode (*set)(H);
  };
  // Static, so that the lambdas below can use it without a capture; only lambdas without captures
  // convert to the plain function pointer in Late.
  static const velnor_Rect inner{8, 8, 56, 40};
  // Each value is valid before start, so a refusal can only come from the state, and each differs
  // from what the run uses, so a call that took effect despite its error code could change the
  // output.
  const Late rows[] = {
      {"format", [](H h) { return velnor_ImageStabilizer3_setImageFormat(h, "YUV420_PLANAR"); }},
      {"DoF", [](H h) { return velnor_ImageStabilizer3_setDoF(h, 2); }},
      {"object blur", [](H h) { return velnor_ImageStabilizer3_setObjBlurLevel(h, 5); }},
      {"rotation", [](H h) { return velnor_ImageStabilizer3_setRotationLevel(h, 3); }},
      {"high frequency", [](H h) { return velnor_ImageStabilizer3_setHighFreqLevel(h, 3); }},
      {"featureless", [](H h) { return velnor_ImageStabilizer3_setFeaturelessLevel(h, 3); }},
      {"gain", [](H h) { return velnor_ImageStabilizer3_setGain(h, 200); }},
      {"detection rectangle", [](H h) { return velnor_ImageStabilizer3_setDetectionRect(h, &inner); }},
      {"margin", [](H h) { return velnor_ImageStabilizer3_setMarginOfMotion(h, &inner); }},
      {"saturation", [](H h) { return velnor_ImageStabilizer3_setSaturationCorrection(h, 150); }},
      {"gamma", [](H h) { return velnor_ImageStabilizer3_setGammaCorrection(h, 100, 10, 90); }},
      {"ghost correction", [](H h) { return velnor_ImageStabilizer3_setObjBlurCorrectionLevel(h, 0); }},
      {"ghost block", [](H h) { return velnor_ImageStabilizer3_setObjBlurBlockSize(h, 16); }},
      {"shrink ratio", [](H h) { return velnor_ImageStabilizer3_setShrinkRatio(h, 2); }},
      {"finest size", [](H h) { return velnor_ImageStabilizer3_setFinestSize(h, 32, 24); }},
      {"luma level", [](H h) { return velnor_ImageStabilizer3_setLumaNoiseReductionLevel(h, 4); }},
      {"chroma level", [](H h) { return velnor_ImageStabilizer3_setChromaNoiseReductionLevel(h, 3); }},
      {"luma type", [](H h) { return velnor_ImageStabilizer3_setLumaNoiseReductionType(h, 0); }},
      {"chroma type", [](H h) { return velnor_ImageStabilizer3_setChromaNoiseReductionType(h, 0); }},
      {"spike removal", [](H h) { return velnor_ImageStabilizer3_setRemoveSpikeNoise(h, 1); }},
      {"unsharp weight", [](H h) { return velnor_ImageStabilizer3_setUnSharpMaskWeight(h, 400); }},
      {"auto scaling", [](H h) { return velnor_ImageStabilizer3_setAutoScaling(h, 1); }},
  };
  const auto textured = [](HostFrame& f, uint32_t seed) {
    for (std::vector<uint8_t>& plane : f.p)
      for (size_t i = 0; i < plane.size(); ++i) plane[i] = uint8_t(((i * 2654435761u) ^ seed) >> 11);
  };
  // One complete run on a new engine, with the late call, if there is one, placed between start
  // and the first detection. Everything else is identical, so any difference in the returned
  // planes comes from that call.
  const auto run = [&](const Late* late) {
    Engine e(64, 48, 2);
    HostFrame base("YUV420_SEMIPLANAR", 64, 48), frame("YUV420_SEMIPLANAR", 64, 48),
        out("YUV420_SEMIPLANAR", 64, 48, 0);
    textured(base, 1);
    textured(frame, 2);
    EXPECT_EQ(velnor_ImageStabilizer3_setImageFormat(&e.h, "YUV420_SEMIPLANAR"), VNR_OK);
    // A weight other than the neutral 100, so that the enhanced output isn't just a copy of the
    // merged result.
    EXPECT_EQ(velnor_ImageStabilizer3_setUnSharpMaskWeight(&e.h, 200), VNR_OK);
    EXPECT_EQ(velnor_ImageStabilizer3_start(&e.h, &base.d, 2), VNR_OK);
    if (late != nullptr) {
      EXPECT_EQ(late->set(&e.h), VNR_ERROR_STATE) << late->what;
    }
    velnor_ImageStabilizer3MotionInfo mi{};
    for (HostFrame* f : {&base, &frame}) {
      EXPECT_EQ(velnor_ImageStabilizer3_detectMotion(&e.h, &f->d, &mi), VNR_OK);
      mi.flags = 0;  // merged whatever the motion tests found
      EXPECT_EQ(velnor_ImageStabilizer3_render(&e.h, &f->d, &mi), VNR_OK);
    }
    EXPECT_EQ(velnor_ImageStabilizer3_reduceNoise(&e.h), VNR_OK);
    EXPECT_EQ(velnor_ImageStabilizer3_enhanceImage(&e.h, &out.d), VNR_OK);
    // The base planes hold the result after noise reduction and the out planes the enhanced
    // picture; returning both shows at which stage a late setting got through.
    return std::vector<std::vector<uint8_t>>{base.p[0], base.p[1], out.p[0], out.p[1]};
  };
  // The reference run makes no late call. Each row is then compared with it on its own, so a
  // failure names the setter responsible.
  const std::vector<std::vector<uint8_t>> control = run(nullptr);
  for (const Late& late : rows) EXPECT_EQ(run(&late), control) << late.what;
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
