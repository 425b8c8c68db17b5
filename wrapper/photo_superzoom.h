// Photo adapters of the two zoom builds: `SuperZoom` zooms into the centre of the frame in the output
// planes and writes the result over it; `SuperResolutionFast` doubles one held frame into the output
// planes. Both keep their work buffer from one photo to the next while the frame size stays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velnor_image.h"
#include "velnor_superzoom.h"
#include "wrapper/photo_base.h"

class SuperZoom : public PhotoBase {
 public:
  SuperZoom();
  ~SuperZoom() override;
  // Input and output are the planes given here (w x h); the held frames are not used.
  int doProcess(unsigned char* y, unsigned char* uv, const int& width, const int& height) override;
  // "zoom_ratio" (at most 16) returns 1; "yuv_format" "nv12" or "nv21" and every other key return 0.
  int setParam(const char* key, const char* value) override;

 private:
  velnor_SuperZoom m_handle;
  velnor_ImageData m_input;
  velnor_ImageData m_output;
  const char* m_format;
  uint8_t* m_pBuffer;
  uint8_t* m_pInput;
  int m_bRealloc;
  int m_nLastWidth;
  int m_nLastHeight;
  float m_fZoomRatio;
  // Bytes of the work buffer as allocated, so that a larger request allocates again.
  size_t m_nBufferSize;
};

class SuperResolutionFast : public PhotoBase {
 public:
  SuperResolutionFast();
  ~SuperResolutionFast() override;
  // Held frame 0 (w x h) doubled into the output planes, which must hold 2w x 2h.
  int doProcess(unsigned char* y, unsigned char* uv, const int& width, const int& height) override;
  // Holds one frame: 0, 1 when one is held, -1 when it cannot be copied.
  int addYuvBuffer(unsigned char* y, unsigned char* uv, int width, int height) override;

 private:
  velnor_SuperZoom2 m_handle;
  velnor_ImageData m_input;
  velnor_ImageData m_output;
  const char* m_format;
  uint8_t* m_pBuffer;
  int m_bRealloc;
  int m_nLastWidth;
  int m_nLastHeight;
  float m_fZoomRatio;
  size_t m_nBufferSize;
};
