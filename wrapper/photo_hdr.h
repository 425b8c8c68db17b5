// Photo adapter of the HDR merge: the held exposures merged into one photo.
#pragma once

#include <cstdint>

#include "wrapper/photo_base.h"

class HDRProcess : public PhotoBase {
 public:
  HDRProcess() = default;
  ~HDRProcess() override;
  int doProcess(unsigned char* y, unsigned char* uv, const int& width, const int& height) override;
};

// Runs the HDR merge from its buffer-size query to its finalise over `count` frames of width x height
// (Y plane then chroma in each array), on the calling thread; the merged photo overwrites frame 0 and
// the other frames are used as work space. 0, or -1 when the engine fails.
int lumivexMerge(int width, int height, uint8_t* const* frames, int count);
