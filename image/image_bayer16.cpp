#include "image/image_bayer16.h"

#if VNR_HAS_IMAGE_BAYER

#include <cstring>

#include "image/bayer_common.h"
#include "runtime/environment.h"

namespace vnr::VNR_INSTANCE {
namespace {

using bayer::Words;

// Table entries for depth with N entries: max(0, (gain x (i - black)) >> 15) x 1024 / N, the product in
// 64 bits so that gains above 1.0 on deep samples stay exact; entries beyond 32 bits saturate.
void fill_table(int32_t* t, int32_t n, int32_t black_q15, int32_t gain) {
  const int64_t black = black_q15 >> 15;
  for (int32_t i = 0; i < n; ++i) {
    int64_t v = (int64_t{gain} * (i - black)) >> 15;
    if (v < 0) v = 0;
    v = v * 1024 / n;
    t[i] = v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
  }
}

int32_t depth_entries(int32_t id) {
  if (id >= 40 && id <= 43) return 1024;
  if (id >= 48 && id <= 51) return 4096;
  if (id >= 52 && id <= 55) return 65536;
  return 0;
}

}  // namespace

ErrorCode ImageBayer16ConvParam_init(ImageBayer16ConvParam* param) {
  if (param == nullptr) return VNR_ERROR_PARAM;
  *param = ImageBayer16ConvParam{
      {0, 0, 0}, {32768, 32768, 32768}, {32768, 32768, 32768}, {32768, 0, 0, 0, 32768, 0, 0, 0, 32768}};
  return VNR_OK;
}

ErrorCode ImageBayer16_toRgb888WithParam(Image* dst, const Image* src, const ImageBayer16ConvParam* param) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const int32_t n = depth_entries(src->format);
  if (n == 0) return VNR_ERROR_PARAM;
  const int32_t w = src->width, h = src->height;
  if (src->dat0 == nullptr && w > 0 && h > 0) return VNR_ERROR_PARAM;
  ImageBayer16ConvParam p;
  if (param != nullptr) {
    p = *param;
  } else {
    ImageBayer16ConvParam_init(&p);
  }
  const ErrorCode st = Image_init(dst, w, h, nullptr, 1);
  if (st != VNR_OK) return st;
  if (dst->dat0 == nullptr) return VNR_ERROR_MALLOC;
  int32_t* table[3] = {};
  for (int c = 0; c < 3; ++c) {
    table[c] = static_cast<int32_t*>(env_alloc(dst->env, n * static_cast<int32_t>(sizeof(int32_t))));
    if (table[c] == nullptr) {
      for (int i = 0; i < c; ++i) env_release(dst->env, table[i]);
      return VNR_ERROR_MALLOC;
    }
    fill_table(table[c], n, p.black[c], p.gain[c]);
  }
  uint8_t* out = static_cast<uint8_t*>(dst->dat0);
  const intptr_t pitch = rgbyuv::pitch_of(*dst, 0, 3 * w);
  const Words in{static_cast<const uint8_t*>(src->dat0), rgbyuv::pitch_of(*src, 0, 2 * w)};
  // A raw estimate at or above 2^depth (bits above the format's depth) reads the table's last entry.
  auto tone = [&](int c, int32_t v) { return int64_t{table[c][v < n ? v : n - 1]}; };
  bayer::demosaic(in, w, h, bayer::order_of(src->format), true,
                  [&](int32_t x, int32_t y, int32_t r, int32_t g, int32_t b) {
                    const int64_t t[3] = {tone(0, r), tone(1, g), tone(2, b)};
                    uint8_t* o = out + y * pitch + 3 * x;
                    for (int c = 0; c < 3; ++c) {
                      const int32_t* m = &p.matrix[3 * c];
                      // Each product and the sum of two fit in 64 bits; the third term can carry the
                      // sum past them only with the sign of both, far outside the byte either way.
                      int64_t sum = m[0] * t[0] + m[1] * t[1];
                      if (__builtin_add_overflow(sum, m[2] * t[2], &sum))
                        sum = m[2] < 0 ? INT64_MIN : INT64_MAX;
                      const int64_t v = sum >> 17;
                      o[c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
                    }
                  });
  for (int c = 0; c < 3; ++c) env_release(dst->env, table[c]);
  return VNR_OK;
}

ErrorCode ImageBayer16_toRgb888(Image* dst, const Image* src) {
  return ImageBayer16_toRgb888WithParam(dst, src, nullptr);
}

ErrorCode Image_conv_Rgb888ToBayer16(Image* dst, const Image* src) {
  static constexpr int32_t kRgb[3] = {0, 1, 2};
  return bayer::mosaic<uint16_t>(dst, src, 52, kRgb, 8);
}

}  // namespace vnr::VNR_INSTANCE

#endif
