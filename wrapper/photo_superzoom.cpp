/*
 * Zooms photos through two engine builds with the same sequence: check the request, fill the
 * engine parameters, make sure the work buffer is large enough, then initialise, derive the zoom
 * rectangle, set the parameters, process and finalise. SuperZoom reads and writes the caller's
 * planes, so it works from a private copy of them; SuperResolutionFast reads held frame 0, which
 * must be added first. The work buffers outlive a call and are reused until the frame size changes
 * or a larger one is needed.
 */
#include "wrapper/photo_superzoom.h"

#include <cstdlib>
#include <cstring>

#include "wrapper/photo_log.h"
#include "wrapper/photo_shot.h"

using namespace vnr::wrapper;

namespace {
constexpr const char kUV[] = "YUV420_SEMIPLANAR";
constexpr const char kVU[] = "YVU420_SEMIPLANAR";
constexpr int kMinSide = 32;
constexpr int kMaxSide = 8192;
constexpr float kMaxZoomRatio = 16.0f;
constexpr int32_t kZoomMode = 2;
constexpr int32_t kSharpness = 4096;

// Applied to width and height separately, both ends included: 32 and 8192 pass, 31 and 8193 do
// not.
bool side_supported(int side) {
  return side >= kMinSide && side <= kMaxSide;
}

// The deblurring level the zoom adapters give the engine: 50 with an interpolating mode, 30 with the
// learned expander.
int32_t deblur_level(int32_t mode) {
  return mode != 0 ? 50 : 30;
}
}  // namespace

// ---- SuperZoom -------------------------------------------------------------------------------------------

SuperZoom::SuperZoom()
    : PhotoBase(3),
      m_handle{},
      m_input{},
      m_output{},
      m_format(kUV),
      m_pBuffer(nullptr),
      m_pInput(nullptr),
      m_bRealloc(1),
      m_nLastWidth(0),
      m_nLastHeight(0),
      m_fZoomRatio(1.0f),
      m_nBufferSize(0) {}

SuperZoom::~SuperZoom() {
  std::free(m_pBuffer);
  std::free(m_pInput);
}

int SuperZoom::setParam(const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return 0;
  if (std::strcmp(key, "zoom_ratio") == 0) {
    // Text that is not a number reads as 0, and no lower bound is applied here because doProcess
    // refuses a ratio not above 1. Only the top is limited, so "20" is stored as 16.
    m_fZoomRatio = static_cast<float>(std::strtod(value, nullptr));
    if (m_fZoomRatio >= kMaxZoomRatio) m_fZoomRatio = kMaxZoomRatio;
    ZV_PHOTO_LOGD("setParam(): zoom_ratio is %f", static_cast<double>(m_fZoomRatio));
    return 1;
  }
  if (std::strcmp(key, "yuv_format") == 0) {
    if (std::strcmp(value, "nv12") == 0) {
      m_format = kUV;
    } else if (std::strcmp(value, "nv21") == 0) {
      m_format = kVU;
    }
  }
  return 0;
}

int SuperZoom::doProcess(unsigned char* outY, unsigned char* outUV, const int& width, const int& height) {
  const int w = width;
  const int h = height;
  velnor_SuperZoomParam param{};
  if (!side_supported(w) || !side_supported(h)) return -1;
  // The planes are copied and zoomed as whole chroma rows.
  const size_t n = shot_pixels(w, h);
  if (n == 0) return -1;
  // The negated comparison also refuses a NaN ratio, which strtod returns for the text "nan".
  if (outY == nullptr || outUV == nullptr || !(m_fZoomRatio > 1.0f)) {
    ZV_PHOTO_LOGD("doProcess(): zoom_ratio is %f", static_cast<double>(m_fZoomRatio));
    return -1;
  }
  if (velnor_SuperZoomParam_setDefault(&param, kZoomMode) != VNR_OK) return -1;
  param.sharpness = kSharpness;
  // setDefault fills in the mode, so the level can only be chosen after it.
  param.deblurLevel = deblur_level(param.mode);
  ZV_PHOTO_LOGD("doProcess(): deblur_level = %d, format = %s", param.deblurLevel, m_format);

  // The flag is cleared only once both allocations have succeeded, so after a call that failed for
  // lack of memory the next one allocates again, even at the same size.
  if (w != m_nLastWidth || h != m_nLastHeight) m_bRealloc = 1;
  m_nLastWidth = w;
  m_nLastHeight = h;
  m_input = planes_data(w, h, nullptr, nullptr);
  m_output = planes_data(w, h, outY, outUV);

  const int32_t size = velnor_SuperZoom_getBufferSize(w, h, w, h, w, h, m_format);
  if (size < 0) return -1;
  // Another format may ask for more of the same size.
  if (static_cast<size_t>(size) > m_nBufferSize) m_bRealloc = 1;
  if (m_bRealloc) {
    std::free(m_pBuffer);
    // Set to 0 while no buffer exists, so a failed allocation does not leave the old capacity
    // behind.
    m_nBufferSize = 0;
    m_pBuffer =
        static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) > 0 ? static_cast<size_t>(size) : 1));
    ZV_PHOTO_LOGD("doProcess(): malloc work buffer %d bytes: %x", size, log_ptr(m_pBuffer));
    if (m_pBuffer == nullptr) return -1;
    m_nBufferSize = static_cast<size_t>(size);
    std::free(m_pInput);
    // Luma plus half as much chroma: 1920x1080 gives 2073600 + 1036800 = 3110400 bytes.
    m_pInput = static_cast<uint8_t*>(std::malloc(n * 3 / 2));
    ZV_PHOTO_LOGD("doProcess(): malloc input copy %d bytes: %x", static_cast<int>(n * 3 / 2),
                  log_ptr(m_pInput));
    if (m_pInput == nullptr) return -1;
    m_bRealloc = 0;
  }

  std::memset(m_pBuffer, 0, m_nBufferSize);
  // The engine writes to the caller's planes, which also hold the input, so the input is copied
  // out first; otherwise source pixels could be overwritten before they are read.
  std::memcpy(m_pInput, outY, n);
  std::memcpy(m_pInput + n, outUV, n / 2);
  m_input = frame_data(w, h, m_pInput, n);

  velnor_Rect rect{};
  // size is what this request needs; the buffer can be larger when an earlier format asked for
  // more. The dimensions and format must match the getBufferSize call that produced it.
  uint32_t status = velnor_SuperZoom_initialize(&m_handle, m_pBuffer, size, w, h, w, h, w, h, m_format);
  if (status == VNR_OK) {
    // The rectangle is centred on the frame, at (960, 540) for 1920x1080, with the same ratio on
    // both axes.
    status = velnor_SuperZoom_getRectByParam(&m_handle, &rect, static_cast<float>(w >> 1),
                                             static_cast<float>(h >> 1), m_fZoomRatio, m_fZoomRatio,
                                             VELNOR_SUPERZOOM_FIT_INSIDE);
  }
  if (status == VNR_OK) status = velnor_SuperZoom_setParam(&m_handle, &param);
  if (status == VNR_OK) {
    status = velnor_SuperZoom_process(&m_handle, &m_output, &m_input, &rect, VELNOR_SUPERZOOM_FIT_INSIDE);
  }
  const uint32_t fin = velnor_SuperZoom_finalize(&m_handle);
  // The first failure is reported; the finalise status counts only when the steps before it
  // succeeded.
  return static_cast<int>(status != VNR_OK ? status : fin);
}

// ---- SuperResolutionFast ---------------------------------------------------------------------------------

SuperResolutionFast::SuperResolutionFast()
    : PhotoBase(1),
      m_handle{},
      m_input{},
      m_output{},
      m_format(kUV),
      m_pBuffer(nullptr),
      m_bRealloc(1),
      m_nLastWidth(0),
      m_nLastHeight(0),
      m_fZoomRatio(1.0f),
      m_nBufferSize(0) {}

SuperResolutionFast::~SuperResolutionFast() {
  std::free(m_pBuffer);
}

int SuperResolutionFast::addYuvBuffer(unsigned char* y, unsigned char* uv, int width, int height) {
  ZV_PHOTO_LOGE("%s:SuperResolutionFast addYuvBuffer begin");
  if (storeFull()) return m_nCurrentPicNum;
  const int status = storeFrame(y, uv, width, height);
  if (status != 0) return status;
  ZV_PHOTO_LOGE("%s:SuperResolutionFast addYuvBuffer end");
  return 0;
}

int SuperResolutionFast::doProcess(unsigned char* outY, unsigned char* outUV, const int& width,
                                   const int& height) {
  const int w = width;
  const int h = height;
  // Both are set on every call, so the constructor's values never reach the engine.
  m_format = kVU;
  m_fZoomRatio = 2.0f;
  ZV_PHOTO_LOGE("%s:SuperResolutionFast do begin");
  velnor_SuperZoom2Param param{};
  // These refusals keep the held frame for the next request. The held copy is read with this size,
  // so a frame of another size is refused too.
  const size_t n = shot_pixels(w, h);
  if (!side_supported(w) || !side_supported(h) || n == 0 || !heldFramesHaveSize(w, h)) {
    ZV_PHOTO_LOGE("%s:Error : Unsupported input image size (%dx%d)\n", w, h);
    return -1;
  }
  if (outY == nullptr || outUV == nullptr) {
    ZV_PHOTO_LOGE("%s:doProcess_zoom_ratio = %f", static_cast<double>(m_fZoomRatio));
    return -1;
  }
  if (velnor_SuperZoom2Param_setDefault(&param, kZoomMode) != VNR_OK) return -1;
  param.sharpness = kSharpness;
  param.deblurLevel = deblur_level(param.mode);
  ZV_PHOTO_LOGE("%s:deblur_level = %d,format=%s", param.deblurLevel, m_format);

  // The buffer for another size is dropped at once. If the size query below then fails, the
  // pointer is null, the capacity 0 and the flag still set, so the next call allocates anew.
  if (w != m_nLastWidth || h != m_nLastHeight) {
    m_bRealloc = 1;
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
    m_nBufferSize = 0;
  }
  m_nLastWidth = w;
  m_nLastHeight = h;
  // Doubling is exact in float at these sizes: the largest side, 8192, gives 16384.
  const int outW = static_cast<int>(m_fZoomRatio * static_cast<float>(w));
  const int outH = static_cast<int>(m_fZoomRatio * static_cast<float>(h));
  // With no frame held the input planes are null, which the engine refuses.
  m_input = frame_data(w, h, m_pYuvBuf[0], n);
  m_output = planes_data(outW, outH, outY, outUV);

  const int32_t size = velnor_SuperZoom2_getBufferSize(outW, outH, w, h, w, h, m_format);
  if (size < 0) return -1;
  if (static_cast<size_t>(size) > m_nBufferSize) {
    m_bRealloc = 1;
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
    m_nBufferSize = 0;
  }
  if (m_bRealloc) {
    if (m_pBuffer == nullptr) {
      m_pBuffer = static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
      ZV_PHOTO_LOGE("%s:memory malloc( buffer_size )\n");
      if (m_pBuffer != nullptr) m_nBufferSize = static_cast<size_t>(size);
    }
    if (m_pBuffer == nullptr) return -1;
    m_bRealloc = 0;
  }

  std::memset(m_pBuffer, 0, m_nBufferSize);
  velnor_Rect rect{};
  // Unlike in SuperZoom, the first pair of sizes differs from the others: it is the doubled
  // output, 2w x 2h, against an input of w x h.
  uint32_t status =
      velnor_SuperZoom2_initialize(&m_handle, m_pBuffer, size, outW, outH, w, h, w, h, m_format);
  if (status == VNR_OK) {
    status = velnor_SuperZoom2_getRectByParam(&m_handle, &rect, static_cast<float>(w >> 1),
                                              static_cast<float>(h >> 1), m_fZoomRatio, m_fZoomRatio,
                                              VELNOR_SUPERZOOM_FIT_INSIDE);
  }
  if (status == VNR_OK) status = velnor_SuperZoom2_setParam(&m_handle, &param);
  if (status == VNR_OK) {
    status = velnor_SuperZoom2_process(&m_handle, &m_output, &m_input, &rect, VELNOR_SUPERZOOM_FIT_INSIDE);
  }
  const uint32_t fin = velnor_SuperZoom2_finalize(&m_handle);
  // Once the engine has run, the held frame is given up whatever the status, so a retry must add
  // it again; the earlier returns keep it.
  releaseBuff();
  ZV_PHOTO_LOGE("%s:SuperResolutionFast do end");
  return static_cast<int>(status != VNR_OK ? status : fin);
}
