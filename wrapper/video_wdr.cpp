#include "wrapper/video_wdr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

VideoWDR::VideoWDR()
    : VideoBase(),
      m_handle(nullptr),
      m_input{},
      m_output{},
      m_nWidth(0),
      m_nHeight(0),
      m_pFormat("YUV420_SEMIPLANAR"),
      m_pWorkBuffer(nullptr),
      m_pYCopy(nullptr),
      m_pUVCopy(nullptr) {}

VideoWDR::~VideoWDR() {
  finishProcess();
}

void VideoWDR::freeBuffers() {
  std::free(m_pWorkBuffer);
  std::free(m_pYCopy);
  std::free(m_pUVCopy);
  m_pWorkBuffer = nullptr;
  m_pYCopy = nullptr;
  m_pUVCopy = nullptr;
}

int VideoWDR::doProcess(unsigned char* y, unsigned char* uv, int w, int h, void* /*caller*/) {
  // A frame without its planes has nothing to enhance and nowhere to put the result.
  if (y == nullptr || uv == nullptr) return -1;
  // Without a stream every frame sets one up (also a 0 x 0 frame, which is no change of size from none).
  const bool sizeChange = m_pYCopy == nullptr || w != m_nWidth || h != m_nHeight;
  if (sizeChange) {
    finishProcess();
    // The engine's size query refuses sizes outside its range with a status word in place of the size;
    // that status is returned before anything is allocated, and the adapter stays without a stream.
    const uint32_t size = static_cast<uint32_t>(velnor_video_wdr_getBufferSize(w, h, m_pFormat));
    if ((size & 0x80000000u) != 0) return static_cast<int>(size);
    m_nWidth = w;
    m_nHeight = h;
    m_input.width = m_output.width = w;
    m_input.height = m_output.height = h;
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    m_pYCopy = static_cast<unsigned char*>(std::malloc(n));
    m_pUVCopy = static_cast<unsigned char*>(std::malloc(n / 2));
    m_pWorkBuffer = std::malloc(size);
    int status = 0;
    if (m_pYCopy == nullptr || m_pUVCopy == nullptr || m_pWorkBuffer == nullptr) {
      status = -1;
    } else {
      m_handle = nullptr;
      status = static_cast<int>(
          velnor_video_wdr_initialize(&m_handle, m_pWorkBuffer, static_cast<int32_t>(size), w, h, m_pFormat));
    }
    if (status != 0) {
      freeBuffers();
      m_handle = nullptr;
      m_nWidth = 0;
      m_nHeight = 0;
      return status;
    }
  }

  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::memcpy(m_pYCopy, y, n);
  std::memcpy(m_pUVCopy, uv, n / 2);
  m_input.planes.semiplanar.y = m_pYCopy;
  m_input.planes.semiplanar.uv = m_pUVCopy;
  m_output.planes.semiplanar.y = y;
  m_output.planes.semiplanar.uv = uv;

  if (sizeChange) {
    velnor_video_wdr_setWdrStrength_value(&m_handle, 4);
    velnor_video_wdr_setWdr_mode(&m_handle, 1);
    velnor_video_wdr_setGamma_value(&m_handle, 0);
    velnor_video_wdr_setColorEnhance_value(&m_handle, 0);
    const ErrorCode start = velnor_video_wdr_start(&m_handle);
    if (start != VNR_OK) return static_cast<int>(start);
  }
  return static_cast<int>(velnor_video_wdr_process(&m_handle, &m_input, &m_output));
}

int VideoWDR::finishProcess() {
  velnor_video_wdr_finalize(&m_handle);
  m_handle = nullptr;
  m_nWidth = 0;
  m_nHeight = 0;
  freeBuffers();
  return 0;
}
