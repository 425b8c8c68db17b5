// The video facade's engine holder and its factory: VideoProcess owns the adapter of the selected
// engine number and forwards the host's calls to it.
#pragma once

#include "wrapper/video_base.h"
#include "zv_process.h"

class VideoFactory {
 public:
  // A new adapter for the engine number, owned by the caller; null for a number outside 0..3.
  VideoBase* createInstance(enumVideoType type, ZvAllocFunc funAlloc, ZvDeallocFunc funDealloc);
};

class VideoProcess {
 public:
  VideoProcess();
  ~VideoProcess();
  VideoProcess(const VideoProcess&) = delete;
  VideoProcess& operator=(const VideoProcess&) = delete;

  int setProcessType(enumVideoType type, ZvAllocFunc funAlloc, ZvDeallocFunc funDealloc);
  int setParam(const char* key, int value);
  int doProcess(unsigned char* y, unsigned char* uv, const int& width, const int& height, void* caller);
  int finishProcess();

 private:
  VideoFactory* m_pFactory;
  int m_nType;
  VideoBase* m_pInstance;
};
