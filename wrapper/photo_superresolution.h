// Photo adapter of the super-resolution engine: up to four held frames built into one photo of twice
// their width and height, chroma in V-U order.
#pragma once

#include "velnor_superresolution.h"
#include "wrapper/photo_base.h"

class SuperResolution : public PhotoBase {
 public:
  SuperResolution();
  ~SuperResolution() override;
  // The held frames (w x h) into the output planes, which must hold 2w x 2h.
  int doProcess(unsigned char* y, unsigned char* uv, const int& width, const int& height) override;
  // Holds up to four frames: 0, 1 when full, -1 when the frame cannot be copied.
  int addYuvBuffer(unsigned char* y, unsigned char* uv, int width, int height) override;

 private:
  velnor_SuperResolution m_handle;
};
