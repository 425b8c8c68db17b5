// Abstract base of the video adapters: the host's memory callbacks and caller context, and the three
// operations the video facade drives.
#pragma once

// The memory callbacks ZvAllocFunc and ZvDeallocFunc.
#include "zv_process.h"

class VideoBase {
 public:
  VideoBase();
  VideoBase(ZvAllocFunc funAlloc, ZvDeallocFunc funDealloc);
  virtual ~VideoBase();
  // Integer parameter by name; the base knows none.
  virtual int setParam(const char* key, int value);
  virtual int doProcess(unsigned char* y, unsigned char* uv, int width, int height, void* caller) = 0;
  virtual int finishProcess() = 0;

 protected:
  ZvAllocFunc m_funAlloc;
  ZvDeallocFunc m_funDealloc;
  void* m_caller;
};
