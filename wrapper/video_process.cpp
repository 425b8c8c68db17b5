/*
 * Selects an adapter by number and passes calls on to it. Until setProcessType has produced an
 * adapter, the forwarding calls return -1.
 */
#include "wrapper/video_process.h"

#include "wrapper/rollvane_api.h"
#include "wrapper/rollvane_zv_api.h"
#include "wrapper/video_denoiser_api.h"
#include "wrapper/video_wdr.h"

VideoBase* VideoFactory::createInstance(enumVideoType type, ZvAllocFunc funAlloc, ZvDeallocFunc funDealloc) {
  switch (static_cast<int>(type)) {
    case ZV_VIDEO_DENOISER:
      return new VideoDenoiserApi(funAlloc, funDealloc);
    case ZV_VIDEO_STABILIZER:
      return new RollvaneApi(funAlloc, funDealloc);
    case ZV_VIDEO_ZVSTAB:
      return new RollvaneZvApi(funAlloc, funDealloc);
    // This adapter takes no callbacks, so the host's are dropped here.
    case ZV_VIDEO_WDR:
      return new VideoWDR();
    default:
      return nullptr;
  }
}

VideoProcess::VideoProcess() : m_pFactory(new VideoFactory), m_nType(-1), m_pInstance(nullptr) {}

VideoProcess::~VideoProcess() {
  delete m_pFactory;
  delete m_pInstance;
}

int VideoProcess::setProcessType(enumVideoType type, ZvAllocFunc funAlloc, ZvDeallocFunc funDealloc) {
  // Choosing the current type again keeps the adapter with its open stream and settings; callbacks
  // passed this time are ignored.
  if (static_cast<int>(type) == m_nType) return 0;
  delete m_pInstance;  // ends an open stream
  m_pInstance = nullptr;
  m_pInstance = m_pFactory->createInstance(type, funAlloc, funDealloc);
  // An unknown number is stored too: the old adapter is gone, forwarding gives -1, and repeating
  // that number returns 0.
  m_nType = static_cast<int>(type);
  return 1;
}

int VideoProcess::setParam(const char* key, int value) {
  return m_pInstance != nullptr ? m_pInstance->setParam(key, value) : -1;
}

int VideoProcess::doProcess(unsigned char* y, unsigned char* uv, const int& width, const int& height,
                            void* caller) {
  return m_pInstance != nullptr ? m_pInstance->doProcess(y, uv, width, height, caller) : -1;
}

int VideoProcess::finishProcess() {
  return m_pInstance != nullptr ? m_pInstance->finishProcess() : -1;
}
