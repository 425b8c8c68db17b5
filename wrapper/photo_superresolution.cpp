/*
 * Collects copies of input frames and, on the processing call, feeds them to the engine in index
 * order, then copies the finished photo into the caller's planes. The photo is built in a
 * temporary buffer first, so the caller's planes stay untouched when a step fails. Frames must be
 * added before doProcess, which releases them whether it succeeds or fails, so the next shot has
 * to add its own.
 */
#include "wrapper/photo_superresolution.h"

#include <cstdlib>
#include <cstring>

#include "wrapper/photo_log.h"
#include "wrapper/photo_shot.h"

// The image-size rules of the super-resolution engine's own image model.
extern "C" int32_t vnr_sr_IF_getImageSize(int32_t width, int32_t height, const char* formatName);
extern "C" int32_t vnr_sr_IF_getImageSizeY(int32_t width, int32_t height, const char* formatName);

using namespace vnr::wrapper;

namespace {
constexpr const char kFormat[] = "YVU420_SEMIPLANAR";
// Must agree with outW and outH in doProcess, which double the sides with integer arithmetic of
// their own.
constexpr float kZoomRatio = 2.0f;
constexpr float kExpansionThreshold = 1.0f;
}  // namespace

SuperResolution::SuperResolution() : PhotoBase(4), m_handle{} {}

SuperResolution::~SuperResolution() = default;

int SuperResolution::addYuvBuffer(unsigned char* y, unsigned char* uv, int width, int height) {
  ZV_PHOTO_LOGD("addYuvBuffer(): before, wh is %dx%d", width, height);
  if (storeFull()) return 1;
  const int status = storeFrame(y, uv, width, height);
  if (status != 0) return status;
  ZV_PHOTO_LOGD("Pellandrock ZV_ADD_YUV_BUFFER_COPYDATA END");
  ZV_PHOTO_LOGD("addYuvBuffer(): after, wh is %dx%d", width, height);
  return 0;
}

int SuperResolution::doProcess(unsigned char* outY, unsigned char* outUV, const int& width,
                               const int& height) {
  const int w = width;
  const int h = height;
  const int count = m_nCurrentPicNum;
  if (count == 0) return -1;
  // The held copies are read with this size, and the photo of 2w x 2h must still be counted in an int.
  const size_t n = shot_pixels(w, h);
  // The photo has 4n luma and 2n chroma bytes, 6n in all, so n may be at most 357913941. A
  // 20000x18000 shot has 360000000 pixels: it passes shot_pixels, where 3n still fits, but is
  // refused here.
  if (n == 0 || n > static_cast<size_t>(INT32_MAX) / 6 || outY == nullptr || outUV == nullptr ||
      !heldFramesHaveSize(w, h)) {
    releaseBuff();
    return -1;
  }
  const int outW = 2 * w;
  const int outH = 2 * h;
  const int32_t outSize = vnr_sr_IF_getImageSize(outW, outH, kFormat);
  // The engine's own luma size places the chroma plane inside the photo buffer; the copy at the
  // end must read from the same offset.
  const int32_t outLuma = vnr_sr_IF_getImageSizeY(outW, outH, kFormat);
  uint8_t* photo = outSize > 0 ? static_cast<uint8_t*>(std::malloc(static_cast<size_t>(outSize))) : nullptr;
  velnor_ImageData output{};
  output.width = outW;
  output.height = outH;
  output.planes.semiplanar.y = photo;
  output.planes.semiplanar.uv = photo == nullptr ? nullptr : photo + outLuma;
  ZV_PHOTO_LOGD("initializeImageData(): the info contains output: %x, size: %d, y_len: %d", log_ptr(photo),
                outSize, outLuma);
  ZV_PHOTO_LOGD("process(): input %dx%d, %d frames", w, h, count);

  const int32_t size =
      velnor_SuperResolution_getBufferSize(w, h, outW, outH, count, kZoomRatio, kExpansionThreshold, kFormat);
  ZV_PHOTO_LOGD("process(): call velnor_SuperResolution_getBufferSize buffer_size is %d", size);
  uint8_t* buffer = size > 0 ? static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size))) : nullptr;
  bool ok = photo != nullptr && buffer != nullptr;
  if (buffer == nullptr) ZV_PHOTO_LOGD("process(): memory allocation error.\n");

  if (ok) {
    uint32_t status = velnor_SuperResolution_initialize(&m_handle, buffer, size, w, h, outW, outH, count,
                                                        kZoomRatio, kExpansionThreshold, kFormat);
    ZV_PHOTO_LOGD("process(): call velnor_SuperResolution_initialize,  the ret is %x", status);
    // From here on ok can only go from true to false, so a later success does not hide an earlier
    // failure.
    ok = status == VNR_OK;
    for (int i = 0; i < count; ++i) {
      const velnor_ImageData frame = frame_data(w, h, m_pYuvBuf[i], n);
      status = velnor_SuperResolution_addImage(&m_handle, &frame);
      ok = ok && status == VNR_OK;
    }
    ZV_PHOTO_LOGD("process(): call velnor_SuperResolution_addImage, loop addImage, the ret is %x", status);
    status = velnor_SuperResolution_getOutputImage(&m_handle, &output);
    ZV_PHOTO_LOGD("process(): call velnor_SuperResolution_getOutputImage, the resut is %d",
                  static_cast<int>(status));
    ok = ok && status == VNR_OK;
    // Runs after failed steps too, and before the work buffer given to initialize is freed.
    velnor_SuperResolution_finalize(&m_handle);
  }
  if (ok) {
    // Both planes are copied without row padding: for 4000x3000 input n is 12000000, so 48000000
    // luma and 24000000 chroma bytes are written.
    std::memcpy(outY, photo, 4 * n);
    std::memcpy(outUV, photo + outLuma, 2 * n);
  }
  std::free(photo);
  std::free(buffer);
  releaseBuff();
  return ok ? 0 : -1;
}
