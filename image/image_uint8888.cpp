#include "image/image_uint8888.h"

namespace vnr::VNR_INSTANCE {

namespace {

// B, G, R, A positions by format id 3 to 14: the name lists the channels from the pixel's first byte.
constexpr int32_t kOrders[12][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {1, 0, 2, 3}, {2, 0, 1, 3},
                                    {1, 2, 0, 3}, {2, 1, 0, 3}, {1, 2, 3, 0}, {1, 3, 2, 0},
                                    {2, 1, 3, 0}, {3, 1, 2, 0}, {2, 3, 1, 0}, {3, 2, 1, 0}};

}  // namespace

ErrorCode ImageUint8888_getUint8888Index(int32_t* b, int32_t* g, int32_t* r, int32_t* a, int32_t format) {
  // Builds without the table handle every four-channel image with the fixed order B, G, R, A.
  if (!kClassProfile.rgb32_order_table || format < 3 || format > 14) return VNR_ERROR_UNSUPPORTED;
  if (b == nullptr || g == nullptr || r == nullptr || a == nullptr) return VNR_ERROR_PARAM;
  const int32_t* o = kOrders[format - 3];
  *b = o[0];
  *g = o[1];
  *r = o[2];
  *a = o[3];
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE
