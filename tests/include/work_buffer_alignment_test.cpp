// Every engine interface that takes a work buffer, over a buffer of exactly the size it asks for whose
// first byte lies 0 to 15 bytes past a 16-byte boundary: initialise, one small run and finalise succeed
// at every distance, and the run writes the same bytes as in the 16-aligned buffer. The engines keep
// records with 64-bit fields in the buffer, so a record placed at the buffer's first byte would be
// misaligned there (the sanitizer's alignment check, and an alignment fault on the phone's processor for
// its paired and multiple loads and stores).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "include/host_buffers.h"
#include "velnor_hushwell.h"
#include "velnor_image.h"
#include "velnor_imagestabilizer3.h"
#include "velnor_lumivex.h"
#include "velnor_moviestabilizer3.h"
#include "velnor_nightportrait.h"
#include "velnor_noisereduction.h"
#include "velnor_superresolution.h"
#include "velnor_superzoom.h"
#include "velnor_video_wdr.h"
#include "velnor_videodenoiser.h"

namespace {

using host_buffers::Frame;
using host_buffers::OffsetBuffer;

// Drives each engine's C interface through a small run function with one shared signature, from
// buffer offset to output bytes, so a single parameterised test can treat them alike. A run asks
// for the buffer size, builds a buffer of that size at the given offset, initialises a handle on
// it, feeds in fixed frames and finalises before it returns the result. The test takes the bytes
// of offset 0 as its reference and compares those of offsets 1 to 15 with them. This works only
// while a run's input is the same on each call, hence the constant third arguments to Frame.
constexpr const char* kNv12 = "YUV420_SEMIPLANAR";

// Copies the luma and then the chroma to the end of the vector, so a caller may reuse or destroy
// the frame afterwards without changing what was collected.
void append(std::vector<uint8_t>* bytes, const Frame& f) {
  bytes->insert(bytes->end(), f.y.begin(), f.y.end());
  bytes->insert(bytes->end(), f.uv.begin(), f.uv.end());
}

std::vector<uint8_t> bytes_of(const Frame& f) {
  std::vector<uint8_t> bytes;
  append(&bytes, f);
  return bytes;
}

// Each run takes the distance of its buffer from a 16-byte boundary and returns the bytes its outputs
// received; every status on the way is expected to be VNR_OK (or the engine's "more steps" answer).

std::vector<uint8_t> movie_stabilizer(uint32_t offset) {
  const int32_t W = 320, H = 240, OW = 256, OH = 192;
  const int32_t size = velnor_MovieStabilizer3_getBufferSize(W, H, 0);
  OffsetBuffer b(size, offset);
  velnor_MovieStabilizer3 h{};
  // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros need a function returning void.
  // A failed status is therefore recorded and the run goes on to the later calls.
  EXPECT_EQ(velnor_MovieStabilizer3_initialize(&h, b.p, size, W, H, OW, OH, kNv12, 0), VNR_OK);
  EXPECT_EQ(velnor_MovieStabilizer3_start(&h), VNR_OK);
  std::vector<uint8_t> bytes;
  Frame out(OW, OH, 0);
  for (uint32_t i = 0; i < 3; ++i) {
    // The inputs differ from pass to pass (11, 12, 13) but repeat from run to run. This frame is
    // gone at the end of the pass, whereas out is shared by all three, so its bytes are collected
    // before the next call receives it.
    Frame in(W, H, 11 + i);
    uint32_t flags = 0;
    EXPECT_EQ(velnor_MovieStabilizer3_process(&h, &in.d, &out.d, &flags), VNR_OK);
    append(&bytes, out);
  }
  EXPECT_EQ(velnor_MovieStabilizer3_finalize(&h), VNR_OK);
  return bytes;
}

std::vector<uint8_t> video_denoiser(uint32_t offset) {
  const int32_t W = 128, H = 128;
  const uint32_t size = velnor_VideoDenoiser_getBufferSize(W, H, kNv12);
  OffsetBuffer b(size, offset);
  velnor_VideoDenoiser h{};
  EXPECT_EQ(velnor_VideoDenoiser_initialize(&h, b.p, int32_t(size), W, H, kNv12), VNR_OK);
  EXPECT_EQ(velnor_VideoDenoiser_setTemporalNRLevel(&h, 2), VNR_OK);
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < 2; ++i) {
    Frame f(W, H, 21 + i);
    // The same descriptor is passed twice, so the frame is denoised in place and f holds the
    // result afterwards.
    EXPECT_EQ(velnor_VideoDenoiser_reduceNoise(&h, &f.d, &f.d), VNR_OK);
    append(&bytes, f);
  }
  EXPECT_EQ(velnor_VideoDenoiser_finalize(&h), VNR_OK);
  return bytes;
}

std::vector<uint8_t> video_wdr(uint32_t offset) {
  const int32_t W = 160, H = 120;
  const uint32_t size = velnor_video_wdr_getBufferSize(W, H, kNv12);
  OffsetBuffer b(size, offset);
  velnor_video_wdr h = nullptr;
  EXPECT_EQ(velnor_video_wdr_initialize(&h, b.p, int32_t(size), W, H, kNv12), VNR_OK);
  EXPECT_EQ(velnor_video_wdr_start(&h), VNR_OK);
  Frame in(W, H, 31), out(W, H, 0);
  EXPECT_EQ(velnor_video_wdr_process(&h, &in.d, &out.d), VNR_OK);
  EXPECT_EQ(velnor_video_wdr_finalize(&h), VNR_OK);
  return bytes_of(out);
}

std::vector<uint8_t> image_stabilizer(uint32_t offset) {
  const int32_t W = 64, H = 48, n = 2;
  const int32_t size = velnor_ImageStabilizer3_getBufferSize(W, H, n, kNv12);
  OffsetBuffer b(size, offset);
  velnor_ImageStabilizer3 h{};
  EXPECT_EQ(velnor_ImageStabilizer3_initialize(&h, b.p, size), VNR_OK);
  EXPECT_EQ(velnor_ImageStabilizer3_setImageFormat(&h, kNv12), VNR_OK);
  Frame base(W, H, 41), other(W, H, 42);
  EXPECT_EQ(velnor_ImageStabilizer3_start(&h, &base.d, n), VNR_OK);
  // The base frame goes through detection and rendering as well, ahead of the other one, which
  // makes the two frames announced to start as n. Each pass has its own zeroed motion record,
  // which carries what detectMotion found to render.
  for (Frame* f : {&base, &other}) {
    velnor_ImageStabilizer3MotionInfo motion{};
    EXPECT_EQ(velnor_ImageStabilizer3_detectMotion(&h, &f->d, &motion), VNR_OK);
    EXPECT_EQ(velnor_ImageStabilizer3_render(&h, &f->d, &motion), VNR_OK);
  }
  EXPECT_EQ(velnor_ImageStabilizer3_reduceNoise(&h), VNR_OK);
  // base serves as input and as output: its descriptor is handed over here, and its bytes are what
  // the run returns.
  EXPECT_EQ(velnor_ImageStabilizer3_enhanceImage(&h, &base.d), VNR_OK);
  EXPECT_EQ(velnor_ImageStabilizer3_finalize(&h), VNR_OK);
  return bytes_of(base);
}

std::vector<uint8_t> hdr(uint32_t offset) {
  const int32_t W = 100, H = 100;
  const int32_t size = velnor_Lumivex_getBufferSize(W, H, kNv12);
  OffsetBuffer b(size, offset);
  velnor_Lumivex h = nullptr;
  EXPECT_EQ(velnor_Lumivex_initialize(&h, b.p, size, 0, nullptr), VNR_OK);
  EXPECT_EQ(velnor_Lumivex_setImageFormat(&h, kNv12), VNR_OK);
  Frame first(W, H, 51), second(W, H, 52);
  velnor_ImageData* frames[2] = {&first.d, &second.d};
  // first is both the output and the first entry of the input list, so the merged picture is read
  // from it at the end.
  ErrorCode s = velnor_Lumivex_merge(&h, &first.d, frames, 2);
  EXPECT_EQ(s, 1u);
  // Status 1 means more steps are needed, so stepping goes on until another status comes back. The
  // cap turns an engine that never finishes into a failed check below instead of a hang: after
  // 100000 steps s would still be 1, not VNR_OK.
  for (int step = 0; s == 1u && step < 100000; ++step) s = velnor_Lumivex_process(&h);
  EXPECT_EQ(s, VNR_OK);
  EXPECT_EQ(velnor_Lumivex_finalize(&h), VNR_OK);
  return bytes_of(first);
}

// The frame count is a template parameter rather than an argument, so that super_resolution<1> and
// super_resolution<2> both fit the plain function pointer in EngineRun.
template <int32_t kFrames>
std::vector<uint8_t> super_resolution(uint32_t offset) {
  const int32_t W = 64, H = 48, OW = 128, OH = 96;
  const int32_t size = velnor_SuperResolution_getBufferSize(W, H, OW, OH, kFrames, 2.0f, 1.0f, kNv12);
  OffsetBuffer b(size, offset);
  velnor_SuperResolution h{};
  EXPECT_EQ(velnor_SuperResolution_initialize(&h, b.p, size, W, H, OW, OH, kFrames, 2.0f, 1.0f, kNv12),
            VNR_OK);
  // The one-frame road reads its frame when the output is made.
  std::vector<std::unique_ptr<Frame>> frames;
  // Frames are held by pointer so that their addresses stay put when the vector grows, and they
  // live until after finalize.
  for (int32_t i = 0; i < kFrames; ++i) {
    frames.push_back(std::make_unique<Frame>(W, H, 61 + uint32_t(i)));
    EXPECT_EQ(velnor_SuperResolution_addImage(&h, &frames.back()->d), VNR_OK);
  }
  Frame out(OW, OH, 0);
  EXPECT_EQ(velnor_SuperResolution_getOutputImage(&h, &out.d), VNR_OK);
  EXPECT_EQ(velnor_SuperResolution_finalize(&h), VNR_OK);
  return bytes_of(out);
}

// Both builds of the zoom engine.
template <int kBuild>
std::vector<uint8_t> zoom(uint32_t offset) {
  // Both builds share the handle type and the signatures, which is what lets each conditional pick
  // one function pointer. A kBuild other than 1 selects velnor_SuperZoom2.
  const auto getBufferSize = kBuild == 1 ? velnor_SuperZoom_getBufferSize : velnor_SuperZoom2_getBufferSize;
  const auto initialize = kBuild == 1 ? velnor_SuperZoom_initialize : velnor_SuperZoom2_initialize;
  const auto process = kBuild == 1 ? velnor_SuperZoom_process : velnor_SuperZoom2_process;
  const auto finalize = kBuild == 1 ? velnor_SuperZoom_finalize : velnor_SuperZoom2_finalize;
  const int32_t W = 64, H = 48, OW = 128, OH = 96;
  // The output size comes before the input sizes here, the reverse of the super resolution calls.
  const int32_t size = getBufferSize(OW, OH, W, H, W, H, kNv12);
  OffsetBuffer b(size, offset);
  velnor_SuperZoom h{};
  EXPECT_EQ(initialize(&h, b.p, size, OW, OH, W, H, W, H, kNv12), VNR_OK);
  Frame in(W, H, 71), out(OW, OH, 0);
  const velnor_Rect whole{0, 0, W, H};
  EXPECT_EQ(process(&h, &out.d, &in.d, &whole, VELNOR_SUPERZOOM_FIT_INSIDE), VNR_OK);
  EXPECT_EQ(finalize(&h), VNR_OK);
  return bytes_of(out);
}

std::vector<uint8_t> night_portrait(uint32_t offset) {
  const int32_t W = 64, H = 48;
  const int32_t size = velnor_NightPortrait_getBufferSize(W, H, kNv12);
  OffsetBuffer b(size, offset);
  velnor_NightPortrait h{};
  EXPECT_EQ(velnor_NightPortrait_initialize(&h, b.p, size), VNR_OK);
  EXPECT_EQ(velnor_NightPortrait_setImageFormat(&h, kNv12), VNR_OK);
  Frame out(W, H, 0), first(W, H, 81), second(W, H, 82);
  EXPECT_EQ(velnor_NightPortrait_merge(&h, &out.d, &first.d, &second.d), VNR_OK);
  EXPECT_EQ(velnor_NightPortrait_finalize(&h), VNR_OK);
  return bytes_of(out);
}

std::vector<uint8_t> noise_reduction(uint32_t offset) {
  const int32_t W = 64, H = 48;
  const int32_t size = velnor_NoiseReduction_getBufferSize(W, H, kNv12);
  OffsetBuffer b(size, offset);
  velnor_NoiseReduction h{};
  EXPECT_EQ(velnor_NoiseReduction_initialize(&h, b.p, size), VNR_OK);
  EXPECT_EQ(velnor_NoiseReduction_setImageFormat(&h, kNv12), VNR_OK);
  Frame image(W, H, 91);
  EXPECT_EQ(velnor_NoiseReduction_start(&h, &image.d), VNR_OK);
  EXPECT_EQ(velnor_NoiseReduction_reduceNoise(&h, &image.d), VNR_OK);
  // This call takes just the handle, so image stays in scope across the whole sequence and is read
  // once the engine is finalised.
  EXPECT_EQ(velnor_NoiseReduction_enhanceImage(&h), VNR_OK);
  EXPECT_EQ(velnor_NoiseReduction_finalize(&h), VNR_OK);
  return bytes_of(image);
}

std::vector<uint8_t> multi_frame_noise_reduction(uint32_t offset) {
  const int32_t W = 64, H = 48, n = 2;
  const int32_t size = velnor_Hushwell_getBufferSize(W, H, n, kNv12);
  OffsetBuffer b(size, offset);
  velnor_Hushwell h{};
  EXPECT_EQ(velnor_Hushwell_initialize(&h, b.p, size, W, H, n, kNv12, 1), VNR_OK);
  Frame out(W, H, 0), first(W, H, 101), second(W, H, 102);
  // An array of descriptors, not of pointers as in the Lumivex run. Copying a descriptor does not
  // copy its pixels, so first and second must outlive process.
  const velnor_ImageData frames[2] = {first.d, second.d};
  EXPECT_EQ(velnor_Hushwell_start(&h, &out.d), VNR_OK);
  EXPECT_EQ(velnor_Hushwell_process(&h, frames), VNR_OK);
  EXPECT_EQ(velnor_Hushwell_finalize(&h), VNR_OK);
  return bytes_of(out);
}

// The name also becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits or underscores.
struct EngineRun {
  const char* name;
  std::vector<uint8_t> (*run)(uint32_t offset);
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EngineRun. Without it, a failure would show the parameter as raw bytes.
void PrintTo(const EngineRun& e, std::ostream* os) {
  *os << e.name;
}

class WorkBufferAlignment : public testing::TestWithParam<EngineRun> {};

TEST_P(WorkBufferAlignment, ExactBufferAtEveryOffsetRunsAsWhenAligned) {
  const std::vector<uint8_t> aligned = GetParam().run(0);
  for (uint32_t offset = 1; offset < 16; ++offset) {
    // Adds the offset to failures raised inside the run too, not just to the comparison. A failed
    // status without this trace comes from the reference run at offset 0.
    SCOPED_TRACE(testing::Message() << "offset " << offset);
    // Comparing inside EXPECT_TRUE keeps the contents of both vectors out of the failure message.
    // Vectors of different length count as unequal.
    EXPECT_TRUE(GetParam().run(offset) == aligned);
  }
}

// A new engine needs a run function and a row here; the instantiation below picks up the whole
// array.
const EngineRun kEngines[] = {
    {"MovieStabilizer3", movie_stabilizer},
    {"VideoDenoiser", video_denoiser},
    {"VideoWdr", video_wdr},
    {"ImageStabilizer3", image_stabilizer},
    {"Lumivex", hdr},
    {"SuperResolutionOneFrame", super_resolution<1>},
    {"SuperResolutionTwoFrames", super_resolution<2>},
    {"SuperZoom", zoom<1>},
    {"SuperZoom2", zoom<2>},
    {"NightPortrait", night_portrait},
    {"NoiseReduction", noise_reduction},
    {"Hushwell", multi_frame_noise_reduction},
};

INSTANTIATE_TEST_SUITE_P(Engines, WorkBufferAlignment, testing::ValuesIn(kEngines),
                         [](const testing::TestParamInfo<EngineRun>& i) {
                           // Names each case after its engine, as in a suffix of /Lumivex, where
                           // the default would be the index in the table.
                           return std::string(i.param.name);
                         });

}  // namespace
