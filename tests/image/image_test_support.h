// A work-buffer Environment for image tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "image/image.h"
#include "runtime/environment.h"

namespace vnr::VNR_INSTANCE {

// Fixture base whose images all work out of one block of memory that lives as long as the test
// does.
class ImageEnvTest : public testing::Test {
 protected:
  void SetUp() override {
    buffer_.resize(8 << 20);
    ASSERT_EQ(construct_Environment(&env_, buffer_.data(), int32_t(buffer_.size())), VNR_OK);
  }
  // Runs before buffer_ is destroyed with the fixture, so the environment ends while its memory
  // still exists.
  void TearDown() override { destruct_Environment(&env_); }

  Image make() {
    Image im;
    construct_Image(&im, &env_);
    return im;
  }
  Image make_owned(int32_t w, int32_t h, int32_t format) {
    Image im = make();
    EXPECT_EQ(Image_init(&im, w, h, nullptr, format), VNR_OK);
    return im;
  }

  Environment env_;
  std::vector<uint8_t> buffer_;
};

}  // namespace vnr::VNR_INSTANCE
