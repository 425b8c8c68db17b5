// The C++ side of the CMake consumer: the installed C headers from C++ and the two facades of
// zv_process.h, created, given an engine and destroyed through the installed library.
#include "velnor_noisereduction.h"
#include "zv_process.h"

#include <cstdio>

extern "C" int consumer_facades(void) {
  ZvPhotoProcess photo;
  ZvVideoProcess video;
  // A first selection replaces "no engine" with the chosen one.
  const int p = photo.setProcessType(ZV_PHOTO_DENOISER);
  const int v = video.setProcessType(ZV_VIDEO_DENOISER, nullptr, nullptr);
  std::printf("facades: photo denoiser selected (%d), video denoiser selected (%d)\n", p, v);
  return p == 0 && v == 1 ? 0 : 1;
}
