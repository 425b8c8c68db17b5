// Photo adapter of the single-image noise reduction: held frame 0, denoised, into the output planes.
#pragma once

#include "wrapper/photo_base.h"

class DenoiserProcess : public PhotoBase {
 public:
  DenoiserProcess() = default;
  ~DenoiserProcess() override;
  int doProcess(unsigned char* y, unsigned char* uv, const int& width, const int& height) override;
};
