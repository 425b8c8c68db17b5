#include "image/image_yuv_planar_semiplanar.h"

#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

namespace {

struct PlaneLuma {
  const uint8_t* plane;
  int64_t pitch;
  const uint8_t* row(int64_t y) const { return plane + y * pitch; }
  uint32_t at(const uint8_t* r, int64_t x) const { return r[x]; }
};

// One output row of the factors 1 to 4, 16 outputs per step and the rest by the scalar rule. r0 is the
// source row of the block tops, r1 the second row the factor reads (y + 1 for k = 2, y + 2 for k = 3, 4).
void shrink_row_neon(uint8_t* out, const uint8_t* r0, const uint8_t* r1, int32_t n, int32_t k) {
  int32_t i = 0;
  switch (k) {
    case 1:
      for (; i + 16 <= n; i += 16) vst1q_u8(out + i, vld1q_u8(r0 + i));
      for (; i < n; ++i) out[i] = r0[i];
      break;
    case 2:
      for (; i + 16 <= n; i += 16) {
        const uint8x16x2_t a = vld2q_u8(r0 + 2 * i);
        const uint8x16x2_t b = vld2q_u8(r1 + 2 * i);
        vst1q_u8(out + i, vhaddq_u8(a.val[0], b.val[1]));
      }
      for (; i < n; ++i) out[i] = uint8_t((r0[2 * i] + r1[2 * i + 1]) >> 1);
      break;
    case 3:
    case 4:
      for (; i + 16 <= n; i += 16) {
        uint8x16_t a0, a2, b0, b2;
        if (k == 3) {
          const uint8x16x3_t a = vld3q_u8(r0 + 3 * i);
          const uint8x16x3_t b = vld3q_u8(r1 + 3 * i);
          a0 = a.val[0], a2 = a.val[2], b0 = b.val[0], b2 = b.val[2];
        } else {
          const uint8x16x4_t a = vld4q_u8(r0 + 4 * i);
          const uint8x16x4_t b = vld4q_u8(r1 + 4 * i);
          a0 = a.val[0], a2 = a.val[2], b0 = b.val[0], b2 = b.val[2];
        }
        const uint16x8_t lo =
            vaddq_u16(vaddl_u8(vget_low_u8(a0), vget_low_u8(a2)), vaddl_u8(vget_low_u8(b0), vget_low_u8(b2)));
        const uint16x8_t hi = vaddq_u16(vaddl_u8(vget_high_u8(a0), vget_high_u8(a2)),
                                        vaddl_u8(vget_high_u8(b0), vget_high_u8(b2)));
        vst1q_u8(out + i, vcombine_u8(vshrn_n_u16(lo, 2), vshrn_n_u16(hi, 2)));
      }
      for (; i < n; ++i) {
        const int64_t x = int64_t(k) * i;
        out[i] = uint8_t((r0[x] + r0[x + 2] + r1[x] + r1[x + 2]) >> 2);
      }
      break;
  }
}

}  // namespace

namespace yuv_planar_detail {

void shrink_plane_scalar(const Image& dst, const luma_shrink::Plan& p, const uint8_t* plane, int64_t pitch) {
  luma_shrink::sample(dst, p, PlaneLuma{plane, pitch});
}

void shrink_plane_neon(const Image& dst, const luma_shrink::Plan& p, const uint8_t* plane, int64_t pitch) {
  if (p.k > 4) {
    luma_shrink::sample(dst, p, PlaneLuma{plane, pitch});
    return;
  }
  const int64_t second = p.k == 1 ? 0 : p.k == 2 ? 1 : 2;
  for (int32_t j = 0; j < p.height; ++j) {
    const uint8_t* r0 = plane + (p.y0 + int64_t(p.k) * j) * pitch + p.x0;
    shrink_row_neon(planes::row(dst, 0, j), r0, r0 + second * pitch, p.width, p.k);
  }
}

}  // namespace yuv_planar_detail

#if VNR_HAS_YUV_PLANAR_SHRINK
ErrorCode ImageYuvPlanarSemiplanar_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t k) {
  ErrorCode st = luma_shrink::check(dst, src, rect, k);
  if (st != VNR_OK) return st;
  luma_shrink::Plan p;
  st = luma_shrink::begin(dst, src, *rect, k, rect->right, &p);
  if (st != VNR_OK) return st;
  const uint8_t* plane = src->dat0;
  const int64_t pitch = image_pitch(src, 0);
  if constexpr (kClassProfile.yuv_loops_vectorised) {
    // The vector loops run only where the destination cannot alias the rows they read.
    const int64_t src_bytes = (int64_t(rect->bottom) - 1) * pitch + rect->right;
    const int64_t dst_bytes = (int64_t(p.height) - 1) * image_pitch(dst, 0) + p.width;
    if (!luma_shrink::overlap(dst->dat0, dst_bytes, plane, src_bytes)) {
      yuv_planar_detail::shrink_plane_neon(*dst, p, plane, pitch);
      return VNR_OK;
    }
  }
  yuv_planar_detail::shrink_plane_scalar(*dst, p, plane, pitch);
  return VNR_OK;
}
#endif

}  // namespace vnr::VNR_INSTANCE
