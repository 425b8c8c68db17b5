// Photo adapter of the night-portrait merge: the frame in the output planes merged with held frame 0.
#pragma once

#include "wrapper/photo_base.h"

class NightPortrait : public PhotoBase {
 public:
  NightPortrait() = default;
  ~NightPortrait() override;
  int doProcess(unsigned char* y, unsigned char* uv, const int& width, const int& height) override;
};
