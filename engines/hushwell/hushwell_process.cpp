// The processing steps of the multi-frame noise reduction: the per-frame merge at half resolution with its
// finish (denoise, adaptive sharpening, enhancement), the single-frame path, and the enlargement of the
// result into the caller's output planes.
#include "engines/hushwell/hushwell.h"

#if defined(VNR_INSTANCE_hsw)

#include "engines/imagestab/core/imagestab3_merge.h"
#include "image/image_copy.h"
#include "image/image_if.h"
#include "imageproc/imageproc_adasharp.h"
#include "imageproc/imageproc_resize.h"
#include "imageproc/imageproc_sharpen.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Denoise, adaptive sharpening and enhancement of `image` (sharpened in place) into the accumulator.
ErrorCode finish(HushwellContext* c, Image* image) {
  const int32_t S = c->adaSharpStrength;
  ErrorCode st = Denoiser_reduceNoise(&c->denoiser, image, image);
  if (st != VNR_OK) return st;
  if (image == &c->accumulator) {
    st = Image_copy(&c->workImage, &c->accumulator);
    if (st != VNR_OK) return st;
    image = &c->workImage;
  }
  st = ImageProc_filterAdaSharp7x7_uint8(&c->imageProc, image, image, c->sigma1, c->sigma2, S / 100.0);
  if (st != VNR_OK) return st;
  return ImageProc_enhanceImage_process(&c->imageProc, &c->accumulator, image, &c->enhanceParams);
}

// One frame merged into the accumulator: the first one (copied, or already shrunk there), or aligned to
// it, its ghosts found and blended in under the mask.
ErrorCode merge_frame(HushwellContext* c, Image* frame) {
  ImageStab3* k = &c->core;
  uint8_t* mask = c->settings.maskBuffer;
  Rect rect{0, 0, 0, 0};
  ErrorCode st = ImageStab3_detectMotion(k, frame);
  if (st != VNR_OK) return st;
  if (k->frameIndex == 0) return ImageStab3_blend(k, &c->accumulator, frame, mask, &rect);
  st = ImageStab3_calcRelRect(k, frame, &rect);
  if (st == VNR_OK) st = ImageStab3_alignImage(k, &c->workImage, frame, &rect);
  if (st == VNR_OK) st = ImageStab3_detectGhost(k, &c->accumulator, &c->workImage, &rect);
  if (st == VNR_OK) st = ImageStab3_calcBlendMask(k, mask);
  if (st == VNR_OK) st = ImageStab3_blend(k, &c->accumulator, &c->workImage, mask, &rect);
  return st;
}

}  // namespace

ErrorCode runProcess(HushwellContext* c, const void* frames, int32_t extended, int32_t halfSize) {
  Image view;
  construct_Image(&view, &c->env);
  ErrorCode st = VNR_OK;
  for (int32_t i = 0; i < c->frameCount && st == VNR_OK; ++i) {
    st = extended != 0 ? IF_initImageEx(&view, static_cast<const velnor_ImageDataEx*>(frames) + i, c->format)
                       : IF_initImage(&view, static_cast<const velnor_ImageData*>(frames) + i, c->format);
    if (st != VNR_OK) break;
    Image* frame = &view;
    if (halfSize == 0) {
      frame = i == 0 ? &c->accumulator : &c->shrinkTarget;
      st = ImageProc_shrink2(&c->imageProc, frame, &view);
      if (st != VNR_OK) break;
    }
    st = merge_frame(c, frame);
  }
  if (st == VNR_OK) st = finish(c, &c->accumulator);
  Image_init(&view, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  return st;
}

ErrorCode processSingle(HushwellContext* c, const velnor_ImageData* frame) {
  Image view;
  construct_Image(&view, &c->env);
  ErrorCode st = IF_initImage(&view, frame, c->format);
  Image* image = &view;
  if (st == VNR_OK && frame->width == c->frameWidth) {
    image = &c->shrinkTarget;
    st = ImageProc_shrink2(&c->imageProc, image, &view);
  }
  if (st == VNR_OK) st = finish(c, image);
  Image_init(&view, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  return st;
}

ErrorCode expandOutput(HushwellContext* c) {
  Image* out = &c->output;
  ErrorCode st = SuperResolutionExpander_expand(&c->expander, out, &c->accumulator);
  if (st == VNR_OK) st = SuperResolutionExpander_expandUV(&c->expander, out, &c->accumulator);
  const ErrorCode joined = ParallelExecutor_join(&c->executor);
  if (st == VNR_OK) st = joined;
  if (st != VNR_OK || c->finalSharpenStrength <= 0) return st;
  // The luma alone is sharpened: the output is seen as one 8-bit plane for the call.
  const int32_t format = out->format;
  out->format = IMAGE_FORMAT_UINT8;
  st = ImageProc_filterSharpen(&c->imageProc, out, out, c->finalSharpenStrength >> 2);
  out->format = format;
  return st;
}

}  // namespace vnr::VNR_INSTANCE

#endif
