// Luma kernels of the layouts whose luma is a plane of its own (planar and semi-planar 4:2:0): spike
// removal, K3 and K5, interior and border forms.
#include "denoise/denoise.h"

#if VNR_HAS_DENOISE

#include "denoise/denoise_luma.h"
#include "denoise/denoise_neon.h"

namespace vnr::VNR_INSTANCE {

namespace detail {

// Filters a separate luma plane in place with one of three kernels, chosen by kind: 1 for spike
// removal, 3 for K3, 5 for K5. The interior entry points pass a rectangle straight to the shared
// row loop, which doesn't clip it. The padding entry points cover the border by calling those
// interior forms on bands, and for K3 and K5 they run luma_frame first. Where runs of eight are
// built in, each is computed in full and then stored, so later runs and rows read filtered
// samples.
void denoise_ypacked_rows(int32_t kind, DenoiseLumaTask* t, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                          bool neon) {
  const Image* im = denoise_target(t);
  const PlaneLuma v = plane_luma(im);
  auto sample = [&](int32_t x, int32_t y) { return luma_sample(kind, t, v, x, y); };
#if VNR_DENOISE_TASK_HAS_SPLIT
  // The vector form takes byte thresholds and shifts of 0 to 7, and even luma rows of 8 bytes at a time.
  const bool thresholdsFit =
      kind == 1 || (t->S >= 0 && t->S <= 7 && (VNR_DENOISE_THRESHOLD_MAPS || (t->T >= 0 && t->T <= 255)));
  neon = neon && thresholdsFit;
  uint8_t flat[8];
  // An out-of-range T may be cut short here without effect: the vector form is then off, or the
  // kernel is spike removal, which takes no threshold.
  for (uint8_t& f : flat) f = uint8_t(t->T);
#else
  neon = false;
  (void)neon;
#endif
  for (int32_t y = y0; y < y1; ++y) {
    int32_t x = x0;
    if constexpr (kRun420 == 8) {
      // A span from 20 to 47 gives runs at 20, 28 and 36, then single samples 44 to 46.
      for (; x1 - x >= 8; x += 8) {
        uint8_t r[8];
#if VNR_DENOISE_TASK_HAS_SPLIT
        if (neon) {
          const uint8_t* p = v.base + ptrdiff_t(y) * v.pitch + x;
#if VNR_DENOISE_THRESHOLD_MAPS
          // The map's rows are exactly one image width long, whatever the pitch of the luma plane.
          const uint8_t* thr = t->lumaThresholdMap + ptrdiff_t(y) * im->width + x;
#else
          const uint8_t* thr = flat;
#endif
          if (kind == 1) {
            spike_run8_neon(p, v.pitch, r);
          } else if (kind == 3) {
            k3_run8_neon(p, v.pitch, thr, t->S, t->hi7, t->lo7, r);
          } else {
            k5_run8_neon(p, v.pitch, thr, t->S, t->hi7, t->lo7, r);
          }
        } else
#endif
        {
          // The plain form also fills r before storing, so it keeps the read order of the vector
          // form.
          for (int32_t l = 0; l < 8; ++l) r[l] = uint8_t(sample(x + l, y));
        }
        for (int32_t l = 0; l < 8; ++l) v.set(x + l, y, r[l]);
      }
    }
    // Stored one by one, so a sample can read the new value on its left, unlike inside a run.
    for (; x < x1; ++x) v.set(x, y, sample(x, y));
  }
}

}  // namespace detail

// vector_order only permits the vector form; the row loop still checks that shift and threshold
// fit.
int32_t DeNoiseYPacked_processRemoveSpikeNoise(void* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  detail::denoise_ypacked_rows(1, static_cast<DenoiseLumaTask*>(task), x0, y0, x1, y1,
                               kDenoiseProfile.vector_order);
  return VNR_OK;
}

int32_t DeNoiseYPacked_processK3(void* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  detail::denoise_ypacked_rows(3, static_cast<DenoiseLumaTask*>(task), x0, y0, x1, y1,
                               kDenoiseProfile.vector_order);
  return VNR_OK;
}

int32_t DeNoiseYPacked_processK5(void* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  detail::denoise_ypacked_rows(5, static_cast<DenoiseLumaTask*>(task), x0, y0, x1, y1,
                               kDenoiseProfile.vector_order);
  return VNR_OK;
}

int32_t DeNoiseYPacked_processPaddingRemoveSpikeNoise(void* task) {
  auto* t = static_cast<DenoiseLumaTask*>(task);
  const Image* im = denoise_target(t);
  const int32_t w = im->width, h = im->height;
  // Spike removal has no luma_frame step, and its bands are given 1 where K3 and K5 give 5.
  luma_border_bands(t, w, h, 1, [t](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    DeNoiseYPacked_processRemoveSpikeNoise(t, x0, y0, x1, y1);
  });
  return VNR_OK;
}

int32_t DeNoiseYPacked_processPaddingK3(void* task) {
  auto* t = static_cast<DenoiseLumaTask*>(task);
  const Image* im = denoise_target(t);
  // The frame is filtered before the bands, which work on the same plane and so may read its
  // results. Its three sizes match the 5 given to luma_border_bands; change them together.
  luma_frame<3>(t, plane_luma(im), im->width, im->height, luma_frame_out16(t), 5, 5, 5);
  const int32_t w = im->width, h = im->height;
  luma_border_bands(t, w, h, 5, [t](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    DeNoiseYPacked_processK3(t, x0, y0, x1, y1);
  });
  return VNR_OK;
}

int32_t DeNoiseYPacked_processPaddingK5(void* task) {
  auto* t = static_cast<DenoiseLumaTask*>(task);
  const Image* im = denoise_target(t);
  // Same order and sizes as for K3; only the kernel differs.
  luma_frame<5>(t, plane_luma(im), im->width, im->height, luma_frame_out16(t), 5, 5, 5);
  const int32_t w = im->width, h = im->height;
  luma_border_bands(t, w, h, 5, [t](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    DeNoiseYPacked_processK5(t, x0, y0, x1, y1);
  });
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#endif
