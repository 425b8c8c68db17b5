// Merges in a work buffer of exactly the size velnor_Lumivex_getBufferSize asks for: a moved bracket of
// three exposures with an object that moves between them, so that every step runs, the ghost removal's
// region assignment and repair included, in step mode and in run mode on one and on several threads.
// (A full-HD bracket, in step mode and on three threads, is among the interface tests.)
#include "lumivex_test_support.h"

namespace vnr::VNR_INSTANCE::lumivex_test {
namespace {

struct BracketSize {
  int32_t w, h;
};

void PrintTo(const BracketSize& s, std::ostream* os) {
  *os << s.w << "x" << s.h;
}

class LumivexWorkBuffer : public testing::TestWithParam<BracketSize> {};

TEST_P(LumivexWorkBuffer, MovingObjectBracketMergesAtTheAskedSize) {
  expect_bracket_merges(GetParam().w, GetParam().h, {1, 3});
}

INSTANTIATE_TEST_SUITE_P(Sizes, LumivexWorkBuffer,
                         testing::Values(BracketSize{512, 600}, BracketSize{740, 500}),
                         [](const testing::TestParamInfo<BracketSize>& i) {
                           return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

}  // namespace
}  // namespace vnr::VNR_INSTANCE::lumivex_test
