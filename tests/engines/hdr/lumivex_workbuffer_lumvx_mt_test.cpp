// Merges in a work buffer of exactly the size velnor_Lumivex_getBufferSize asks for: a moved bracket of
// three exposures with an object that moves between them, so that every step runs, the ghost removal's
// region assignment and repair included, in step mode and in run mode on one and on several threads.
#include "lumivex_test_support.h"

namespace vnr::VNR_INSTANCE::lumivex_test {
namespace {

struct Merged {
  ErrorCode result = 0;
  uint32_t status = 0;
  Frame photo{0, 0};
};

// The adapter's sequence on copies of the bracket: the output is the first frame's own planes.
Merged merge_bracket(const std::vector<Frame>& bracket, int32_t threads, uint32_t ghostRemoval = 1) {
  const int32_t w = bracket[0].w, h = bracket[0].h;
  Engine e(w, h, threads);
  EXPECT_EQ(e.buffer.size(), size_t(velnor_Lumivex_getBufferSize(w, h, "YUV420_SEMIPLANAR")));
  EXPECT_EQ(velnor_Lumivex_setGhostRemovalStatus(&e.handle, ghostRemoval), VNR_OK);
  std::vector<Frame> f = bracket;
  std::vector<velnor_ImageData> d;
  for (auto& x : f) d.push_back(x.desc());
  velnor_ImageData* frames[3] = {&d[0], &d[1], &d[2]};
  Merged m;
  m.result = velnor_Lumivex_merge(&e.handle, &d[0], frames, 3);
  if (threads == 0) {
    EXPECT_EQ(m.result, 1u);
    if (m.result == 1) m.result = run_steps(&e.handle);
  }
  m.status = velnor_Lumivex_getMergeStatus(&e.handle);
  m.photo = f[0];
  return m;
}

struct BracketCase {
  int32_t w, h;
  std::vector<int32_t> runThreads;  // run-mode thread counts besides step mode
};

void PrintTo(const BracketCase& c, std::ostream* os) {
  *os << c.w << "x" << c.h;
}

class LumivexWorkBuffer : public testing::TestWithParam<BracketCase> {};

TEST_P(LumivexWorkBuffer, MovingObjectBracketMergesAtTheAskedSize) {
  const BracketCase& c = GetParam();
  const std::vector<Frame> bracket = moving_object_bracket(c.w, c.h);
  const Merged step = merge_bracket(bracket, 0);
  EXPECT_EQ(step.result, 0u);
  EXPECT_EQ(step.status, 0u);  // aligned, plausible exposures, ghost area within the threshold
  // The ghost removal repaired the object: without it the photo has other bytes.
  EXPECT_FALSE(merge_bracket(bracket, 0, 0).photo == step.photo);
  for (int32_t threads : c.runThreads) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    const Merged run = merge_bracket(bracket, threads);
    EXPECT_EQ(run.result, 0u);
    EXPECT_EQ(run.status, 0u);
    EXPECT_TRUE(run.photo == step.photo);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LumivexWorkBuffer,
                         testing::Values(BracketCase{512, 600, {1, 3}}, BracketCase{740, 500, {1, 3}},
                                         BracketCase{1920, 1080, {3}}),
                         [](const testing::TestParamInfo<BracketCase>& i) {
                           return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

}  // namespace
}  // namespace vnr::VNR_INSTANCE::lumivex_test
