/*
 * Passes photo calls on to one adapter, which the factory builds when an engine number is
 * selected. A selection must come first: without an adapter, parameters, frames and the processing
 * call all return -1. The holder owns the adapter and deletes it through the base class, whose
 * destructor is virtual, so a switch of engine also runs the old adapter's own cleanup.
 */
#include "wrapper/photo_process.h"

#include "wrapper/photo_denoiser.h"
#include "wrapper/photo_hdr.h"
#include "wrapper/photo_hushwell.h"
#include "wrapper/photo_nightportrait.h"
#include "wrapper/photo_superresolution.h"
#include "wrapper/photo_superzoom.h"
#include "wrapper/photo_vane.h"

// Numbers without an engine get no adapter.
PhotoBase* PhotoFactory::createInstance(int type) {
  switch (type) {
    case ZV_PHOTO_NIGHT_PORTRAIT:
      return new NightPortrait();
    case ZV_PHOTO_STILL_VANE:
      return new VaneProcess();
    case ZV_PHOTO_HDR:
      return new HDRProcess();
    case ZV_PHOTO_DENOISER:
      return new DenoiserProcess();
    case ZV_PHOTO_SUPER_RESOLUTION:
      return new SuperResolution();
    case ZV_PHOTO_SUPER_ZOOM:
      return new SuperZoom();
    case ZV_PHOTO_SUPER_RESOLUTION_FAST:
      return new SuperResolutionFast();
    case ZV_PHOTO_HUSHWELL:
      return new Hushwell();
    default:
      return nullptr;
  }
}

PhotoProcess::PhotoProcess() : m_pInstance(nullptr), m_nType(-1) {}

PhotoProcess::~PhotoProcess() {
  delete m_pInstance;
}

int PhotoProcess::setProcessType(int type) {
  // Selecting the current engine again keeps it with its frames and parameters.
  if (type == m_nType) return -1;
  // The number is stored even when the factory returns null. Such a selection still gives 0, the
  // later calls then give -1, and selecting the same number again also gives -1.
  m_nType = type;
  delete m_pInstance;
  m_pInstance = m_factory.createInstance(type);
  return 0;
}

int PhotoProcess::setParam(const char* key, const char* value) {
  return m_pInstance == nullptr ? -1 : m_pInstance->setParam(key, value);
}

int PhotoProcess::addYuvBuffer(unsigned char* y, unsigned char* uv, int width, int height) {
  return m_pInstance == nullptr ? -1 : m_pInstance->addYuvBuffer(y, uv, width, height);
}

int PhotoProcess::doProcess(unsigned char* y, unsigned char* uv, const int& width, const int& height) {
  return m_pInstance == nullptr ? -1 : m_pInstance->doProcess(y, uv, width, height);
}
