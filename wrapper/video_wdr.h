// Video adapter over the WDR engine: each frame is copied, and the engine writes its result from the
// copies into the host's buffers. The engine is set up again at every change of frame size.
#pragma once

#include "velnor_image.h"
#include "velnor_video_wdr.h"
#include "wrapper/video_base.h"

class VideoWDR : public VideoBase {
 public:
  VideoWDR();
  ~VideoWDR() override;
  int doProcess(unsigned char* y, unsigned char* uv, int width, int height, void* caller) override;
  int finishProcess() override;

 private:
  void freeBuffers();

  velnor_video_wdr m_handle;
  velnor_ImageData m_input;
  velnor_ImageData m_output;
  int m_nWidth;
  int m_nHeight;
  const char* m_pFormat;
  void* m_pWorkBuffer;
  unsigned char* m_pYCopy;
  unsigned char* m_pUVCopy;
};
