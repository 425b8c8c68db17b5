/*
 * Denoises a stream in place, with the engine set up lazily by the first doProcess call and torn
 * down by finishProcess. m_bFirstFrame tells whether a stream is open, and the frame size is fixed
 * while it is. The public calls take the mutex and the private helpers rely on it being held.
 * After finishProcess the next frame opens a new stream, possibly at another size.
 */
#include "wrapper/video_denoiser_api.h"

#include <climits>
#include <cstdint>
#include <new>

#include "wrapper/video_log.h"

// Frame bytes of the image model; every engine instance computes the same values.
extern "C" int32_t vnr_nr_IF_getImageSize(int32_t width, int32_t height, const char* formatName);

namespace {
constexpr const char* kFormat = "YUV420_SEMIPLANAR";
}  // namespace

namespace ThreadMutex {

Mutex::Mutex() {
  pthread_mutex_init(&m_mutex, nullptr);
}

Mutex::~Mutex() {
  pthread_mutex_destroy(&m_mutex);
}

}  // namespace ThreadMutex

VideoDenoiserApi::VideoDenoiserApi() : VideoDenoiserApi(nullptr, nullptr) {}

VideoDenoiserApi::VideoDenoiserApi(ZvAllocFunc funAlloc, ZvDeallocFunc funDealloc)
    : VideoBase(funAlloc, funDealloc),
      m_bFirstFrame(true),
      m_nFrameBytes(0),
      m_handle{nullptr},
      m_image{},
      m_pBuffer(nullptr),
      m_bHostBuffer(false),
      m_nWidth(0),
      m_nHeight(0) {}

// The mutex is a member and outlives this body, so finishProcess can still lock it here.
VideoDenoiserApi::~VideoDenoiserApi() {
  finishProcess();
}

// Must not lock: its callers already hold the mutex, and one with default attributes cannot be
// taken twice by the same thread.
void VideoDenoiserApi::giveBackBuffer() {
  if (m_pBuffer == nullptr) return;
  if (m_bHostBuffer) {
    if (m_funDealloc != nullptr) m_funDealloc(m_caller);
  } else {
    delete[] m_pBuffer;
  }
  m_pBuffer = nullptr;
  m_bHostBuffer = false;
}

int VideoDenoiserApi::setUp(int w, int h) {
  const uint32_t size = velnor_VideoDenoiser_getBufferSize(w, h, kFormat);
  ZV_LOGE("%s:--------m_funAlloc: %x, caller: %x", zv_video::low32(m_funAlloc), zv_video::low32(m_caller));
  // The callbacks and the engine take the size as a signed 32-bit number.
  m_pBuffer = nullptr;
  // A size of 3000000000, for example, exceeds 2147483647: nothing is allocated, the pointer stays
  // null and the set-up ends with -1.
  if (size <= static_cast<uint32_t>(INT32_MAX)) {
    if (m_funAlloc != nullptr) {
      void* block = nullptr;
      m_funAlloc(&block, static_cast<int>(size), m_caller);
      m_pBuffer = static_cast<unsigned char*>(block);
      m_bHostBuffer = m_pBuffer != nullptr;
    } else {
      m_pBuffer = new (std::nothrow) unsigned char[size];
      m_bHostBuffer = false;
    }
  }
  ZV_LOGE("%s:--------m_pBuffer: %x", zv_video::low32(m_pBuffer));
  int status = 0;
  // Separates a failed initialise from a failed level setting; only in the second case is there an
  // engine to finalise.
  bool initialised = false;
  if (m_pBuffer == nullptr) {
    status = -1;
  } else {
    m_nFrameBytes = vnr_nr_IF_getImageSize(w, h, kFormat);
    ZV_LOGE("%s:-------------mBuffer: %x, width: %d, height: %d, buffer_size: %d", zv_video::low32(m_pBuffer),
            w, h, static_cast<int>(size));
    m_handle.context = nullptr;
    ErrorCode ret =
        velnor_VideoDenoiser_initialize(&m_handle, m_pBuffer, static_cast<int32_t>(size), w, h, kFormat);
    if (ret != VNR_OK) {
      ZV_LOGE("%s:-------------velnor_VideoDenoiser_initialize ret: %x", ret);
    } else {
      initialised = true;
      // The chain stops at the first refused level, so the returned status is exactly that call's
      // code and the later levels are not attempted.
      if ((ret = velnor_VideoDenoiser_setSpatialNRLevel(&m_handle, 2)) != VNR_OK) {
        ZV_LOGE("%s:-------------velnor_VideoDenoiser_setSpatialNRLevel ret: %x", ret);
      } else if ((ret = velnor_VideoDenoiser_setTemporalNRLevel(&m_handle, 2)) != VNR_OK) {
        ZV_LOGE("%s:-------------velnor_VideoDenoiser_setTemporalNRLevel ret: %x", ret);
      } else if ((ret = velnor_VideoDenoiser_setLumaEnhanceLevel(&m_handle, 10)) != VNR_OK) {
        ZV_LOGE("%s:-------------velnor_VideoDenoiser_setLumaEnhanceLevel ret: %x", ret);
      } else if ((ret = velnor_VideoDenoiser_setChromaEnhanceLevel(&m_handle, 0)) != VNR_OK) {
        ZV_LOGE("%s:-------------velnor_VideoDenoiser_setChromaEnhanceLevel ret: %x", ret);
      }
    }
    status = static_cast<int>(ret);
  }
  ZV_LOGE("%s:VideoDenoiser.doDenoiser(): ret is %x, m_bFirstFrame is %d", static_cast<unsigned>(status),
          m_bFirstFrame ? 1 : 0);
  // Everything is undone here while m_bFirstFrame is still true, so the next frame tries a
  // complete set-up again.
  if (status != 0) {
    if (initialised) velnor_VideoDenoiser_finalize(&m_handle);
    m_handle.context = nullptr;
    giveBackBuffer();
    m_nFrameBytes = 0;
    return status;
  }
  m_nWidth = w;
  m_nHeight = h;
  return 0;
}

// Each return path has to unlock, or the next call from any thread would block.
int VideoDenoiserApi::doProcess(unsigned char* y, unsigned char* uv, int w, int h, void* caller) {
  // The context is recorded under the lock: a finishProcess on another thread reads it.
  pthread_mutex_lock(m_mutex.get());
  // Updated with each frame, so the release callback gets the context of the latest call.
  m_caller = caller;
  if (m_bFirstFrame) {
    const int status = setUp(w, h);
    if (status != 0) {
      pthread_mutex_unlock(m_mutex.get());
      return status;
    }
  } else if (w != m_nWidth || h != m_nHeight) {
    // The engine works on frames of its set-up size only: another size is refused untouched.
    pthread_mutex_unlock(m_mutex.get());
    return -1;
  }
  m_image.width = w;
  m_image.height = h;
  m_image.planes.semiplanar.y = y;
  m_image.planes.semiplanar.uv = uv;
  // Input and output are the same image, which points straight at the host's planes, so no copy is
  // made.
  const ErrorCode status = velnor_VideoDenoiser_reduceNoise(&m_handle, &m_image, &m_image);
  // Cleared even when the denoising failed: the engine is set up by now, and finishProcess
  // finalises it only when this flag is false.
  m_bFirstFrame = false;
  ZV_LOGE("%s:videodenoiser-------sucess");
  pthread_mutex_unlock(m_mutex.get());
  return static_cast<int>(status);
}

int VideoDenoiserApi::finishProcess() {
  pthread_mutex_lock(m_mutex.get());
  ErrorCode ret = VNR_OK;
  // Without an open stream the engine and buffer are left alone and VNR_OK is returned, so calling
  // this twice is allowed. The finalise comes before the buffer is given back because the engine
  // was initialised on it.
  if (!m_bFirstFrame) {
    ret = velnor_VideoDenoiser_finalize(&m_handle);
    m_handle.context = nullptr;
    giveBackBuffer();
  }
  ZV_LOGE("%s:finishProcess: --------ret is %x", ret);
  m_nFrameBytes = 0;
  m_bFirstFrame = true;
  m_nWidth = 0;
  m_nHeight = 0;
  pthread_mutex_unlock(m_mutex.get());
  return static_cast<int>(ret);
}
