// Video adapter over the video stabilisation engine: every frame is rendered one frame late from a held
// copy, so the host receives the stabilised previous frame at each call.
#pragma once

#include "velnor_image.h"
#include "velnor_moviestabilizer3.h"
#include "wrapper/video_base.h"

class RollvaneApi : public VideoBase {
 public:
  RollvaneApi();
  RollvaneApi(ZvAllocFunc funAlloc, ZvDeallocFunc funDealloc);
  ~RollvaneApi() override;
  int setParam(const char* key, int value) override;
  int doProcess(unsigned char* y, unsigned char* uv, int width, int height, void* caller) override;
  int finishProcess() override;

 private:
  // Sets the engine up for frames of w x h; on failure everything obtained is given back.
  int setUp(int w, int h);
  // Finalises the engine (when it was initialised), frees the images and gives back the work buffer.
  int endStream();
  void giveBackBuffer();

  bool m_bFirstFrame;
  int m_nHoldMode;
  int m_nFrameBytes;
  velnor_MovieStabilizer3 m_handle;
  velnor_ImageData m_srcImg;
  velnor_ImageData m_dstImg;
  velnor_ImageData m_holdImg;
  int m_fixLevel;
  int m_subjectLevel;
  int m_clipRatio;
  unsigned char* m_pBuffer;
  // Whether m_pBuffer came from the host's allocation callback (and goes back through the release one).
  bool m_bHostBuffer;
};
