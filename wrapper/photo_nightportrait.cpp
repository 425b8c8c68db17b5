#include "wrapper/photo_nightportrait.h"

#include <cstring>
#include <new>

#include "velnor_nightportrait.h"
#include "wrapper/photo_log.h"
#include "wrapper/photo_shot.h"

// The image-size rule of the night-portrait engine's own image model.
extern "C" int32_t vnr_nightportrait_IF_getImageSize(int32_t width, int32_t height, const char* formatName);

using namespace vnr::wrapper;

namespace {
constexpr const char kFormat[] = "YUV420_SEMIPLANAR";
}

NightPortrait::~NightPortrait() = default;

int NightPortrait::doProcess(unsigned char* outY, unsigned char* outUV, const int& width, const int& height) {
  const int w = width;
  const int h = height;
  // The held copies are read with this size, so a shot of another size, or of a size no copy can have,
  // is refused before the engine sees it.
  const size_t n = shot_pixels(w, h);
  if (n == 0 || outY == nullptr || outUV == nullptr || !heldFramesHaveSize(w, h)) {
    releaseBuff();
    return -1;
  }
  const int32_t size = velnor_NightPortrait_getBufferSize(w, h, kFormat);
  // A size of 0 (a size the engine refuses) still gets an empty buffer, which its initialise refuses.
  uint8_t* buffer = size >= 0 ? new (std::nothrow) uint8_t[static_cast<size_t>(size)] : nullptr;
  // The frames stay held: the host may try the shot again.
  if (buffer == nullptr) return -1;
  uint8_t* flash = m_pYuvBuf[0];
  ZV_PHOTO_LOGE("%s:----------enter: %x, pBuffer: %x, w: %d, h: %d, flashBuf: %x, dstYBuf: %x, dstUVBuf: %x",
                0u, log_ptr(buffer), w, h, log_ptr(flash), log_ptr(outY), log_ptr(outUV));

  velnor_NightPortrait handle{};
  // A failed initialise makes the merge refuse, so these statuses are not needed.
  velnor_NightPortrait_initialize(&handle, buffer, size);
  velnor_NightPortrait_setImageFormat(&handle, kFormat);
  velnor_NightPortrait_setForegroundDetectionLevel(&handle, 4);
  velnor_NightPortrait_setMergeSmoothnessLevel(&handle, 4);

  const velnor_ImageData frame1 = planes_data(w, h, outY, outUV);
  const velnor_ImageData frame2 = frame_data(w, h, flash, n);
  const int32_t outSize = vnr_nightportrait_IF_getImageSize(w, h, kFormat);
  uint8_t* result = outSize > 0 ? new (std::nothrow) uint8_t[static_cast<size_t>(outSize)] : nullptr;
  const velnor_ImageData output = frame_data(w, h, result, n);

  const ErrorCode status = velnor_NightPortrait_merge(&handle, &output, &frame1, &frame2);
  const ErrorCode fin = velnor_NightPortrait_finalize(&handle);
  ZV_PHOTO_LOGE("%s:doProcess--success: %x", static_cast<unsigned>(fin));
  if (status == VNR_OK) {
    std::memcpy(outY, result, n);
    std::memcpy(outUV, result + n, n / 2);
  }
  delete[] result;
  delete[] buffer;
  releaseBuff();
  return status == VNR_OK ? 0 : -1;
}
