// The reciprocal table that the photo stabiliser's build exports without an instance prefix.
#include <gtest/gtest.h>

#include "denoise/denoise.h"

namespace vnr::VNR_INSTANCE {
namespace {

TEST(DenoiseTables, ExportedReciprocalTableHoldsTruncatedReciprocals) {
  // The worked values, then every entry against a plain integer division.
  EXPECT_EQ(tbl_InvUint8[0], 32768);
  EXPECT_EQ(tbl_InvUint8[1], 32768);
  EXPECT_EQ(tbl_InvUint8[2], 16384);
  EXPECT_EQ(tbl_InvUint8[3], 10922);
  EXPECT_EQ(tbl_InvUint8[27], 1213);
  EXPECT_EQ(tbl_InvUint8[255], 128);
  for (int32_t n = 0; n < 256; ++n) EXPECT_EQ(tbl_InvUint8[n], 32768 / (n < 1 ? 1 : n)) << "n = " << n;
  EXPECT_EQ(sizeof(tbl_InvUint8), 256 * sizeof(int32_t));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
