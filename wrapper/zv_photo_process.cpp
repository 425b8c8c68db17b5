#include "zv_process.h"
#include "wrapper/photo_process.h"

ZvPhotoProcess::ZvPhotoProcess() : m_pPhotoProcess(new PhotoProcess()) {}

ZvPhotoProcess::~ZvPhotoProcess() {
  delete m_pPhotoProcess;
}

int ZvPhotoProcess::setProcessType(enumPhotoType type) {
  return m_pPhotoProcess->setProcessType(type);
}

int ZvPhotoProcess::setParam(const char* key, const char* value) {
  return m_pPhotoProcess->setParam(key, value);
}

int ZvPhotoProcess::addYuvBuf(unsigned char* y, unsigned char* uv, int& width, int& height) {
  return m_pPhotoProcess->addYuvBuffer(y, uv, width, height);
}

int ZvPhotoProcess::doProcess(unsigned char* y, unsigned char* uv, int& width, int& height) {
  return m_pPhotoProcess->doProcess(y, uv, width, height);
}
