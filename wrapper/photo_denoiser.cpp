/*
 * Runs the noise reduction on held frame 0 in place and copies the result to the host's planes
 * only if the engine succeeds, so a failure leaves the output untouched. Each way out of doProcess
 * empties the store, and the next shot must add its frames again.
 */
#include "wrapper/photo_denoiser.h"

#include <cstring>
#include <new>

#include "velnor_noisereduction.h"
#include "wrapper/photo_log.h"
#include "wrapper/photo_shot.h"

using namespace vnr::wrapper;

namespace {
constexpr const char kFormat[] = "YUV420_SEMIPLANAR";
}

DenoiserProcess::~DenoiserProcess() = default;

int DenoiserProcess::doProcess(unsigned char* outY, unsigned char* outUV, const int& width,
                               const int& height) {
  const int w = width;
  const int h = height;
  const size_t n = shot_pixels(w, h);
  // The size must match the held copies, since n also places the chroma plane within the frame and
  // sets the lengths copied out.
  if (n == 0 || outY == nullptr || outUV == nullptr || !heldFramesHaveSize(w, h)) {
    releaseBuff();
    return -1;
  }
  const int32_t size = velnor_NoiseReduction_getBufferSize(w, h, kFormat);
  // A negative size is a refusal and must not reach the cast to size_t; the buffer then stays
  // null.
  uint8_t* buffer = size >= 0 ? new (std::nothrow) uint8_t[static_cast<size_t>(size)] : nullptr;

  velnor_NoiseReduction handle{};
  // A failed step makes the noise reduction refuse, so only its status is used.
  velnor_NoiseReduction_initialize(&handle, buffer, size);
  velnor_NoiseReduction_setImageFormat(&handle, kFormat);
  velnor_NoiseReduction_setLumaNoiseReductionLevel(&handle, 0);
  velnor_NoiseReduction_setChromaNoiseReductionLevel(&handle, 1);

  uint8_t* frame = m_pYuvBuf[0];
  const velnor_ImageData image = frame_data(w, h, frame, n);
  velnor_NoiseReduction_start(&handle, &image);
  // The same image is passed as input and output, so the held copy itself becomes the result.
  const ErrorCode status = velnor_NoiseReduction_reduceNoise(&handle, &image);
  int result = -1;
  if (status != VNR_OK) {
    velnor_NoiseReduction_finalize(&handle);
    delete[] buffer;
    ZV_PHOTO_LOGE("%s:velnor_NoiseReduction_reduceNoise failed! ret = %x", static_cast<unsigned>(status));
  } else {
    ZV_PHOTO_LOGE("%s:after reduceNoise success");
    velnor_NoiseReduction_finalize(&handle);
    delete[] buffer;
    std::memcpy(outY, frame, n);
    std::memcpy(outUV, frame + n, n / 2);
    result = 0;
  }
  releaseBuff();
  return result;
}
