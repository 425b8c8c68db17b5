#include "wrapper/video_process.h"
#include "zv_process.h"

ZvVideoProcess::ZvVideoProcess() : m_pVideoProcess(new VideoProcess) {}

ZvVideoProcess::~ZvVideoProcess() {
  delete m_pVideoProcess;
}

int ZvVideoProcess::setProcessType(enumVideoType type, ZvAllocFunc funAlloc, ZvDeallocFunc funDealloc) {
  return m_pVideoProcess->setProcessType(type, funAlloc, funDealloc);
}

int ZvVideoProcess::setParam(const char* key, int value) {
  return m_pVideoProcess->setParam(key, value);
}

int ZvVideoProcess::doProcess(unsigned char* y, unsigned char* uv, const int& width, const int& height,
                              void* caller) {
  return m_pVideoProcess->doProcess(y, uv, width, height, caller);
}

int ZvVideoProcess::finishProcess() {
  return m_pVideoProcess->finishProcess();
}
