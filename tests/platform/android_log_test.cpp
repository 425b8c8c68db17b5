/*
 * Drives the Android log call and the assertion handler with and without a hook. A hook receives
 * the finished text with its priority and tag, and tests collect it in a vector passed as the
 * context pointer. The hook is process-wide state, so each test that sets it clears it again
 * before its vector goes away.
 */
#include "platform/android_log.h"
#include "platform/assert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Line {
  int prio;
  std::string tag, text;
};

// Copies both strings, so the lines stay valid after the logger's buffers are gone.
void capture(void* ctx, int prio, const char* tag, const char* message) {
  static_cast<std::vector<Line>*>(ctx)->push_back({prio, tag, message});
}

TEST(AndroidLog, HookReceivesFormattedLinesWithPriorityAndTag) {
  std::vector<Line> lines;
  vnr::platform::set_log_hook(capture, &lines);
  __android_log_print(ANDROID_LOG_ERROR, "ZvVideoProcess", "%s:setGammaCorrection failed %08x!",
                      "ZvVideoProcess", 0x80000001u);
  __android_log_print(ANDROID_LOG_DEBUG, "ZvVideoProcess", "ratio %d", 16);
  vnr::platform::set_log_hook(nullptr, nullptr);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].prio, ANDROID_LOG_ERROR);
  EXPECT_EQ(lines[0].tag, "ZvVideoProcess");
  EXPECT_EQ(lines[0].text, "ZvVideoProcess:setGammaCorrection failed 80000001!");
  EXPECT_EQ(lines[1].prio, ANDROID_LOG_DEBUG);
  EXPECT_EQ(lines[1].text, "ratio 16");
}

TEST(AndroidLog, LongMessagesArriveWhole) {
  std::vector<Line> lines;
  vnr::platform::set_log_hook(capture, &lines);
  const std::string long_text(3000, 'x');
  const int n = __android_log_print(ANDROID_LOG_INFO, "t", "%s|", long_text.c_str());
  vnr::platform::set_log_hook(nullptr, nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, long_text + "|");
  // The return value counts the characters without the terminator: 3000 + 1.
  EXPECT_EQ(n, 3001);
}

// Depends on no hook being set; the priority becomes the letter E.
TEST(AndroidLog, WithoutHookWritesOneLineToStandardError) {
  testing::internal::CaptureStderr();
  __android_log_print(ANDROID_LOG_ERROR, "ZvVideoProcess", "%s:failed %d", "ZvVideoProcess", -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "E/ZvVideoProcess: ZvVideoProcess:failed -1\n");
}

TEST(AssertHandler, EndsTheProcessWithTheCondition) {
  EXPECT_DEATH(__assert2("f.cpp", 12, "fn", "x != 0"), "f.cpp:12: fn: assertion \"x != 0\" failed");
}

}  // namespace
