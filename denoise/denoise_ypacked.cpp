// Luma kernels of the layouts whose luma is a plane of its own (planar and semi-planar 4:2:0): spike
// removal, K3 and K5, interior and border forms.
#include "denoise/denoise.h"

#if VNR_HAS_DENOISE

#include "denoise/denoise_luma.h"

namespace vnr::VNR_INSTANCE {

int32_t DeNoiseYPacked_processRemoveSpikeNoise(void* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  auto* t = static_cast<DenoiseLumaTask*>(task);
  const PlaneLuma v = plane_luma(denoise_target(t));
  luma_visit<kRun420, false>(v, x0, y0, x1, y1, [&](int32_t x, int32_t y) { return spike_sample(v, x, y); });
  return VNR_OK;
}

int32_t DeNoiseYPacked_processK3(void* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  auto* t = static_cast<DenoiseLumaTask*>(task);
  luma_interior<3, kRun420, false>(t, plane_luma(denoise_target(t)), x0, y0, x1, y1);
  return VNR_OK;
}

int32_t DeNoiseYPacked_processK5(void* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  auto* t = static_cast<DenoiseLumaTask*>(task);
  luma_interior<5, kRun420, false>(t, plane_luma(denoise_target(t)), x0, y0, x1, y1);
  return VNR_OK;
}

int32_t DeNoiseYPacked_processPaddingRemoveSpikeNoise(void* task) {
  auto* t = static_cast<DenoiseLumaTask*>(task);
  const Image* im = denoise_target(t);
  const int32_t w = im->width, h = im->height;
  DeNoiseYPacked_processRemoveSpikeNoise(t, 1, 1, w - 1, t->y0);
  DeNoiseYPacked_processRemoveSpikeNoise(t, 1, t->y1, w - 1, h - 1);
  DeNoiseYPacked_processRemoveSpikeNoise(t, 1, t->y0, t->x0, t->y1);
  DeNoiseYPacked_processRemoveSpikeNoise(t, t->x1, t->y0, w - 1, t->y1);
  return VNR_OK;
}

int32_t DeNoiseYPacked_processPaddingK3(void* task) {
  auto* t = static_cast<DenoiseLumaTask*>(task);
  const Image* im = denoise_target(t);
  luma_frame<3>(t, plane_luma(im), im->width, im->height, luma_frame_out16(t), 5, 5, 5);
  const int32_t w = im->width, h = im->height;
  DeNoiseYPacked_processK3(t, 5, 5, w - 5, t->y0);
  DeNoiseYPacked_processK3(t, 5, t->y1, w - 5, h - 5);
  DeNoiseYPacked_processK3(t, 5, t->y0, t->x0, t->y1);
  DeNoiseYPacked_processK3(t, t->x1, t->y0, w - 5, t->y1);
  return VNR_OK;
}

int32_t DeNoiseYPacked_processPaddingK5(void* task) {
  auto* t = static_cast<DenoiseLumaTask*>(task);
  const Image* im = denoise_target(t);
  luma_frame<5>(t, plane_luma(im), im->width, im->height, luma_frame_out16(t), 5, 5, 5);
  const int32_t w = im->width, h = im->height;
  DeNoiseYPacked_processK5(t, 5, 5, w - 5, t->y0);
  DeNoiseYPacked_processK5(t, 5, t->y1, w - 5, h - 5);
  DeNoiseYPacked_processK5(t, 5, t->y0, t->x0, t->y1);
  DeNoiseYPacked_processK5(t, t->x1, t->y0, w - 5, t->y1);
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#endif
