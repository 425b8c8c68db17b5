#include <gtest/gtest.h>

#include "runtime/instance.h"

namespace vnr::VNR_INSTANCE {
namespace {

TEST(InstanceProfile, FormatTableLengthMatchesInstance) {
  switch (kInstance) {
    case Instance::nr:
    case Instance::lumvx:
    case Instance::sr:
    case Instance::hsw:
      EXPECT_EQ(kProfile.image_format_count, 65);
      break;
    case Instance::nightportrait:
      EXPECT_EQ(kProfile.image_format_count, 62);
      break;
    default:
      EXPECT_EQ(kProfile.image_format_count, 63);
  }
}

TEST(InstanceProfile, HeapKindMatchesInstance) {
  const bool older = kInstance == Instance::nr || kInstance == Instance::wdr;
  EXPECT_EQ(kProfile.heap == HeapKind::older, older);
  EXPECT_EQ(kProfile.heap == HeapKind::system, kInstance == Instance::sr);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
