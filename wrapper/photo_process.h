// The photo facade's engine holder and factory: one adapter at a time, picked by engine number.
#pragma once

#include "zv_process.h"
#include "wrapper/photo_base.h"

class PhotoFactory {
 public:
  // A new adapter owned by the caller, or null for a number without an engine in this build.
  PhotoBase* createInstance(int type);
};

class PhotoProcess {
 public:
  PhotoProcess();
  ~PhotoProcess();
  PhotoProcess(const PhotoProcess&) = delete;
  PhotoProcess& operator=(const PhotoProcess&) = delete;

  int setProcessType(int type);
  int setParam(const char* key, const char* value);
  int addYuvBuffer(unsigned char* y, unsigned char* uv, int width, int height);
  int doProcess(unsigned char* y, unsigned char* uv, const int& width, const int& height);

 private:
  PhotoBase* m_pInstance;
  PhotoFactory m_factory;
  int m_nType;
};
