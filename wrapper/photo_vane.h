// Photo adapter of the multi-frame photo stabiliser: the held frames merged into one photo.
#pragma once

#include "wrapper/photo_base.h"

class VaneProcess : public PhotoBase {
 public:
  VaneProcess();
  ~VaneProcess() override;
  int doProcess(unsigned char* y, unsigned char* uv, const int& width, const int& height) override;
  // The "zv_stillvane_*" settings; always 0. Negative values and unknown keys change nothing.
  int setParam(const char* key, const char* value) override;

 private:
  int m_nGamma;
  int m_nSaturation;
  int m_nShadowRatio;
  int m_nUnsharpLevel;
  int m_nLumaLevel;
  int m_nChromaLevel;
};

// Runs the stabiliser from its buffer-size query to its finalise over `count` frames of width x height
// (Y plane then chroma in each array); the photo is left in frame 0, whose index goes to *resultIndex.
// 0, or -1 when the engine cannot be set up.
int stillvane_process(int width, int height, uint8_t* const* frames, int count, int* resultIndex, int gamma,
                      int saturation, int shadowRatio, int unsharpLevel, int lumaLevel, int chromaLevel);
