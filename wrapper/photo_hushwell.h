// Photo adapter of the multi-frame noise reduction: up to four held frames merged into one low-noise
// photo of their size.
#pragma once

#include "velnor_hushwell.h"
#include "wrapper/photo_base.h"

class Hushwell : public PhotoBase {
 public:
  Hushwell();
  ~Hushwell() override;
  // The held frames (w x h) merged into the output planes (w x h): the engine's status, or -1.
  int doProcess(unsigned char* y, unsigned char* uv, const int& width, const int& height) override;
  // Holds up to four frames: 0, 1 when full, -1 when the frame cannot be copied.
  int addYuvBuffer(unsigned char* y, unsigned char* uv, int width, int height) override;
  // "zv_yuv_format" and the "zv_hushwell_*" settings; always 0.
  int setParam(const char* key, const char* value) override;

 private:
  char mFormat[260];
  int mNthreads;
  int mLumaLevel;
  int mChromaLevel;
  int mSharpenLevel;
  int mObjLevel;
};
