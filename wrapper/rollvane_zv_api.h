// Video adapter over the software stabiliser ZvStab: each frame is copied into a working frame,
// stabilised there in place and copied back, with no frame of delay.
#pragma once

#include "wrapper/video_base.h"
#include "zvstab.h"

class RollvaneZvApi : public VideoBase {
 public:
  RollvaneZvApi();
  RollvaneZvApi(ZvAllocFunc funAlloc, ZvDeallocFunc funDealloc);
  ~RollvaneZvApi() override;
  int setParam(const char* key, int value) override;
  int doProcess(unsigned char* y, unsigned char* uv, int width, int height, void* caller) override;
  int finishProcess() override;

 private:
  ZVOFFSCREEN m_offscreen;
  void* m_pStab;
  bool m_bFirstFrame;
};
