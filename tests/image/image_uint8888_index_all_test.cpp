#include <gtest/gtest.h>

#include "image/image_uint8888.h"

namespace vnr::VNR_INSTANCE {
namespace {

TEST(Uint8888Index, GivesTheChannelPositionsOfEveryOrder) {
  // B, G, R, A positions, spelled from the names: the first letter is byte 0.
  const char* names[12] = {"BGRA", "BRGA", "GBRA", "GRBA", "RBGA", "RGBA",
                           "ABGR", "ABRG", "AGBR", "AGRB", "ARBG", "ARGB"};
  for (int32_t id = 3; id <= 14; ++id) {
    int32_t b = -1, g = -1, r = -1, a = -1;
    const ErrorCode st = ImageUint8888_getUint8888Index(&b, &g, &r, &a, id);
    if (kInstance == Instance::istab3) {
      // This build has no table: every four-channel image keeps the fixed order B, G, R, A.
      EXPECT_EQ(st, VNR_ERROR_UNSUPPORTED);
      EXPECT_EQ(b + g + r + a, -4);
      continue;
    }
    ASSERT_EQ(st, VNR_OK);
    const char* n = names[id - 3];
    for (int i = 0; i < 4; ++i) {
      const int32_t pos = n[i] == 'B' ? b : n[i] == 'G' ? g : n[i] == 'R' ? r : a;
      EXPECT_EQ(pos, i) << n;
    }
  }
}

TEST(Uint8888Index, OtherIdsLeaveTheCallersPositions) {
  for (int32_t id : {-1, 0, 2, 15, 56, 255}) {
    int32_t b = 0, g = 1, r = 2, a = 3;
    EXPECT_EQ(ImageUint8888_getUint8888Index(&b, &g, &r, &a, id), VNR_ERROR_UNSUPPORTED);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(g, 1);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(a, 3);
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
