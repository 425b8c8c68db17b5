// The single-frame road gives the same bytes on every run: through the interface (all its workers) in
// fresh contexts, in a reused buffer and after a multi-frame context, and through its steps (chroma
// enlargement, learned or table enlargement of the luma, in-place sharpening) on any number of workers,
// equal to the steps run on the calling thread.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "engines/expander/expander.h"
#include "imageproc/imageproc_sharpen.h"
#include "velnor_superresolution.h"

using namespace vnr::VNR_INSTANCE;

namespace {

// A semi-planar frame in two caller buffers of exactly its plane sizes.
struct Frame {
  Frame(int32_t w, int32_t h) : w(w), h(h), y(size_t(w) * h), uv(size_t(w) * h / 2) {}
  velnor_ImageData data() {
    velnor_ImageData d{w, h, {}};
    d.planes.semiplanar = {y.data(), uv.data()};
    return d;
  }
  int32_t w, h;
  std::vector<uint8_t> y, uv;
};

// Texture with edges in every direction and fine noise, so that the learned expander meets many classes;
// a textured chroma for the chroma enlargement.
Frame textured(int32_t w, int32_t h, uint32_t seed) {
  Frame f(w, h);
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t bars = ((x / 3 + y / 5) & 1) != 0 ? 60 : -60;
      const int32_t v = 128 + bars + int32_t(rng() % 41) - 20;
      f.y[size_t(y) * w + x] = uint8_t(v);
    }
  for (auto& v : f.uv) v = uint8_t(64 + rng() % 128);
  return f;
}

struct Case {
  const char* name;
  int32_t w, h, outW, outH;
  float zoom, threshold;
  int32_t mx, my, chromaRow;  // the centred crop of the input the road enlarges
  bool learned;               // zoom above the threshold: learned enlargement, else table interpolation
  int32_t strength;           // sharpening: 512 per whole zoom step
};

// Widths that are no multiple of 8 reach the per-pixel tails of every step.
const Case kCases[] = {
    {"learned doubling", 70, 46, 140, 92, 2.0f, 1.0f, 0, 0, 0, true, 1024},
    {"table doubling", 70, 46, 140, 92, 2.0f, 2.0f, 0, 0, 0, false, 1024},
    {"learned tripling", 70, 46, 210, 138, 3.0f, 1.0f, 0, 0, 0, true, 1536},
    {"centre crop doubled", 96, 64, 96, 64, 2.0f, 1.0f, 24, 16, 8, true, 1024},
};

// The road's steps on an expander and ImageProc object of their own; workers 0: no executor, all on the
// calling thread.
Frame steps(const Case& c, Frame& in, int32_t workers) {
  Environment env;
  EXPECT_EQ(construct_Environment(&env, nullptr, 0), VNR_OK);
  SuperResolutionExpander e;
  ImageProc proc;
  ParallelExecutor ex;
  EXPECT_EQ(construct_SuperResolutionExpander(&e, &env), VNR_OK);
  EXPECT_EQ(SuperResolutionExpander_init(&e), VNR_OK);
  EXPECT_EQ(construct_ImageProc(&proc, &env), VNR_OK);
  if (workers > 0) {
    EXPECT_EQ(construct_ParallelExecutor(&ex, &env), VNR_OK);
    ex.settings.requestedWorkers = workers;
    EXPECT_EQ(ParallelExecutor_init(&ex, 16, 16), VNR_OK);
    SuperResolutionExpander_setParallelExecutor(&e, &ex);
    ImageProc_setParallelExecutor(&proc, &ex);
  }
  const SuperResolutionExpanderParam lanczos3{3, 0.0f, 0.0f};
  SuperResolutionExpander_setParam(&e, &lanczos3);

  Frame out(c.outW, c.outH);
  Image src, dst;
  construct_Image(&src, &env);
  construct_Image(&dst, &env);
  const ImageSemiplanarPlanes sp{
      {in.y.data() + size_t(c.my) * in.w + c.mx, in.uv.data() + size_t(c.chromaRow) * in.w + (c.mx & ~1)},
      {in.w, in.w}};
  const ImageSemiplanarPlanes dp{{out.y.data(), out.uv.data()}, {out.w, out.w}};
  EXPECT_EQ(Image_initWithPitch(&src, in.w - 2 * c.mx, in.h - 2 * c.my, &sp, IMAGE_FORMAT_YVU420_SEMIPLANAR),
            VNR_OK);
  EXPECT_EQ(Image_initWithPitch(&dst, out.w, out.h, &dp, IMAGE_FORMAT_YVU420_SEMIPLANAR), VNR_OK);
  ErrorCode s = SuperResolutionExpander_expandUV(&e, &dst, &src);
  s |= c.learned ? SuperResolutionExpander_expand(&e, &dst, &src)
                 : SuperResolutionExpander_bicexpand(&e, &dst, &src);
  s |= ImageProc_filterSharpen(&proc, &dst, &dst, c.strength);
  EXPECT_EQ(s, VNR_OK) << c.name << ", " << workers << " workers";

  Image_init(&src, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  Image_init(&dst, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  EXPECT_EQ(destruct_SuperResolutionExpander(&e), VNR_OK);
  EXPECT_EQ(destruct_ImageProc(&proc), VNR_OK);
  if (workers > 0) {
    EXPECT_EQ(destruct_ParallelExecutor(&ex), VNR_OK);
  }
  EXPECT_EQ(destruct_Environment(&env), VNR_OK);
  return out;
}

// One frame through the interface in the given buffer; the frame stays alive until the output is made.
Frame through_interface(const Case& c, Frame& in, uint8_t* buffer, int32_t size) {
  Frame out(c.outW, c.outH);
  velnor_SuperResolution h{nullptr};
  EXPECT_EQ(velnor_SuperResolution_initialize(&h, buffer, size, c.w, c.h, c.outW, c.outH, 1, c.zoom,
                                              c.threshold, "YVU420_SEMIPLANAR"),
            VNR_OK);
  const velnor_ImageData d = in.data();
  EXPECT_EQ(velnor_SuperResolution_addImage(&h, &d), VNR_OK);
  const velnor_ImageData o = out.data();
  EXPECT_EQ(velnor_SuperResolution_getOutputImage(&h, &o), VNR_OK);
  EXPECT_EQ(velnor_SuperResolution_finalize(&h), VNR_OK);
  return out;
}

int32_t buffer_size(const Case& c, int32_t frames) {
  return velnor_SuperResolution_getBufferSize(c.w, c.h, c.outW, c.outH, frames, c.zoom, c.threshold,
                                              "YVU420_SEMIPLANAR");
}

// Two shifted frames through the multi-frame road, which leaves the platform heap in another state.
void multi_frame_run(const Case& c) {
  const int32_t size = buffer_size(c, 2);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(size)]);
  velnor_SuperResolution h{nullptr};
  ASSERT_EQ(velnor_SuperResolution_initialize(&h, buffer.get(), size, c.w, c.h, c.w * 2, c.h * 2, 2, 2.0f,
                                              1.0f, "YVU420_SEMIPLANAR"),
            VNR_OK);
  Frame a = textured(c.w, c.h, 11), b = textured(c.w, c.h, 12);
  const velnor_ImageData da = a.data(), db = b.data();
  velnor_SuperResolution_addImage(&h, &da);
  velnor_SuperResolution_addImage(&h, &db);
  Frame out(c.w * 2, c.h * 2);
  const velnor_ImageData o = out.data();
  velnor_SuperResolution_getOutputImage(&h, &o);
  EXPECT_EQ(velnor_SuperResolution_finalize(&h), VNR_OK);
}

void expect_same(const Frame& ref, const Frame& got, const char* what) {
  EXPECT_TRUE(ref.y == got.y) << what << ": luma differs";
  EXPECT_TRUE(ref.uv == got.uv) << what << ": chroma differs";
}

}  // namespace

TEST(SuperResolutionSingleFrame, StepsGiveTheCallingThreadsBytesOnAnyWorkerCount) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Frame in = textured(c.w, c.h, 7);
    const Frame ref = steps(c, in, 0);
    // A picture, not a constant: many grey levels in the luma and in the chroma.
    EXPECT_GT(std::set<uint8_t>(ref.y.begin(), ref.y.end()).size(), 100u);
    EXPECT_GT(std::set<uint8_t>(ref.uv.begin(), ref.uv.end()).size(), 60u);
    for (int32_t workers : {1, 2, 3, 7, 16})
      for (int rep = 0; rep < 3; ++rep) {
        const Frame got = steps(c, in, workers);
        expect_same(ref, got, "workers");
      }
  }
}

TEST(SuperResolutionSingleFrame, InterfaceGivesTheCallingThreadsBytesOnEveryRun) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Frame in = textured(c.w, c.h, 7);
    const Frame ref = steps(c, in, 0);
    const int32_t size = buffer_size(c, 1);
    // Fresh contexts in buffers of their own.
    for (int rep = 0; rep < 3; ++rep) {
      std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(size)]);
      expect_same(ref, through_interface(c, in, buffer.get(), size), "fresh context");
    }
    // One buffer initialised again after each finalize, with a multi-frame context run in between.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(size)]);
    for (int rep = 0; rep < 3; ++rep) {
      expect_same(ref, through_interface(c, in, buffer.get(), size), "reused buffer");
      multi_frame_run(c);
    }
    // The input frame is only read.
    EXPECT_TRUE(in.y == textured(c.w, c.h, 7).y);
  }
}
