// Images on exactly sized caller buffers for the aligned luma shrink tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hdrutil/hdrutil_shrink.h"
#include "tests/hdrutil/hdrutil_test_support.h"
#include "tests/hdrutil/shrink_oracle.h"

namespace vnr::VNR_INSTANCE::shrink_test {

// An external image over its own buffer of rows x stride bytes (stride: the pitch where the record has
// one, else the layout's row bytes).
struct View {
  hdrutil_test::PlaneBuffer buf;
  Image im{};
  View(int32_t w, int32_t h, int32_t format, int32_t extra_pitch = 0) {
    const int32_t row = w * shrink_oracle::bytes_per_pixel(format);
#if VNR_IMAGE_HAS_PITCHES
    buf.allocate(row + extra_pitch, h);
#else
    (void)extra_pitch;
    buf.allocate(row, h);
#endif
    im.width = w, im.height = h, im.format = format, im.external = 1;
    im.dat0 = buf.data();
#if VNR_IMAGE_HAS_PITCHES
    im.pitch0 = buf.pitch;
#endif
  }
  shrink_oracle::Source source() const {
    return {buf.bytes.get(), buf.pitch, im.format, im.width, im.height};
  }
  std::vector<uint8_t> rows() const {  // destination bytes without the padding
    std::vector<uint8_t> out;
    for (int32_t r = 0; r < im.height; ++r) {
      out.insert(out.end(), buf.bytes.get() + int64_t(r) * buf.pitch,
                 buf.bytes.get() + int64_t(r) * buf.pitch + im.width);
    }
    return out;
  }
};

inline Rect whole(const Image& im) {
  return Rect{0, 0, im.width, im.height};
}

// Shrinks src through the operation and compares with the oracle.
inline void expect_shrink(View& src, const Rect* rect, int32_t f, const Mvec6F32* m, const uint8_t* table,
                          ParallelExecutor* ex = nullptr, int32_t dst_extra_pitch = 0) {
  const Rect win = rect ? *rect : whole(src.im);
  const int32_t dw = (win.right - win.left + f - 1) / f, dh = (win.bottom - win.top + f - 1) / f;
  View dst(dw, dh, IMAGE_FORMAT_UINT8, dst_extra_pitch);
  std::memset(dst.buf.data(), 0xEE, size_t(dst.buf.size));
  ASSERT_EQ(HDRUtil_alignedShrinkY(ex, &dst.im, &src.im, rect, f, m, table), VNR_OK)
      << "format " << src.im.format << " f " << f;
  EXPECT_EQ(dst.rows(), shrink_oracle::expected(src.source(), win, f, m, table))
      << "format " << src.im.format << " f " << f << (m ? " matrix" : "") << (table ? " table" : "");
}

}  // namespace vnr::VNR_INSTANCE::shrink_test
