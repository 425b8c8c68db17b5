#include "wrapper/photo_hdr.h"

#include <cstring>
#include <new>

#include "velnor_lumivex.h"
#include "wrapper/photo_log.h"
#include "wrapper/photo_shot.h"

using namespace vnr::wrapper;

namespace {
constexpr const char kFormat[] = "YUV420_SEMIPLANAR";
// Status of a step-mode merge while slices remain.
constexpr ErrorCode kStepsRemain = 1;
}  // namespace

int lumivexMerge(int width, int height, uint8_t* const* frames, int count) {
  const int w = width;
  const int h = height;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  velnor_ImageData images[PhotoBase::kMaxStore];
  velnor_ImageData* inputs[PhotoBase::kMaxStore];
  for (int i = 0; i < count && i < PhotoBase::kMaxStore; ++i) {
    images[i] = frame_data(w, h, frames[i], n);
    inputs[i] = &images[i];
  }
  ZV_PHOTO_LOGE("%s:HDR Version: %s size: %d", velnor_Lumivex_getVersion(), count);
  const int32_t size = velnor_Lumivex_getBufferSize(w, h, kFormat);
  ZV_PHOTO_LOGE("%s:after getBufferSize buffer size: %d", size);
  // A size the engine refuses (-1) gets no buffer, and its initialise refuses the null one.
  uint8_t* buffer = size >= 0 ? new (std::nothrow) uint8_t[static_cast<size_t>(size)] : nullptr;
  if (size >= 0 && buffer == nullptr) {
    ZV_PHOTO_LOGE("%s:There is no enough memory, allocate failed!");
    return -1;
  }
  // The merged photo overwrites frame 0; with no frame held the planes are null and the merge refuses.
  const velnor_ImageData output = frame_data(w, h, count > 0 ? frames[0] : nullptr, n);

  velnor_Lumivex handle = nullptr;
  // Thread count 0: the merge runs slice by slice on this thread; no processor callbacks.
  ErrorCode status = velnor_Lumivex_initialize(&handle, buffer, size, 0, nullptr);
  if (status != VNR_OK) {
    delete[] buffer;
    ZV_PHOTO_LOGE("%s:Initialize failed! ret = %x", static_cast<unsigned>(status));
    return -1;
  }
  ZV_PHOTO_LOGE("%s:after initialize");
  status = velnor_Lumivex_setImageFormat(&handle, kFormat);
  if (status != VNR_OK) {
    velnor_Lumivex_finalize(&handle);
    delete[] buffer;
    ZV_PHOTO_LOGE("%s:SetImageFormat failed! ret = %x", static_cast<unsigned>(status));
    return -1;
  }
  ZV_PHOTO_LOGE("%s:before hdr merge");
  status = velnor_Lumivex_merge(&handle, &output, count > 0 ? inputs : nullptr, count);
  ZV_PHOTO_LOGE("%s:after hdr merge");
  while (status == kStepsRemain) status = velnor_Lumivex_process(&handle);
  if (status != VNR_OK) {
    velnor_Lumivex_finalize(&handle);
    delete[] buffer;
    ZV_PHOTO_LOGE("%s:Process failed! ret = %x", static_cast<unsigned>(status));
    return -1;
  }
  ZV_PHOTO_LOGE("%s:after hdr merge success");
  velnor_Lumivex_finalize(&handle);
  delete[] buffer;
  return 0;
}

HDRProcess::~HDRProcess() = default;

int HDRProcess::doProcess(unsigned char* outY, unsigned char* outUV, const int& width, const int& height) {
  const int w = width;
  const int h = height;
  // The held copies are read with this size: a shot of another size, or of a size no copy can have,
  // is refused before the engine sees it.
  const size_t n = shot_pixels(w, h);
  if (n == 0 || outY == nullptr || outUV == nullptr || !heldFramesHaveSize(w, h)) {
    releaseBuff();
    return -1;
  }
  const int result = lumivexMerge(w, h, m_pYuvBuf, m_nCurrentPicNum);
  if (result == 0) {
    std::memcpy(outY, m_pYuvBuf[0], n);
    std::memcpy(outUV, m_pYuvBuf[0] + n, n / 2);
  }
  releaseBuff();
  return result;
}
