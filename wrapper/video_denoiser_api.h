// Video adapter over the video denoiser: frames are denoised in place in the host's buffers. doProcess
// and finishProcess may come from different threads; a mutex of the adapter serialises them.
#pragma once

#include <pthread.h>

#include "velnor_image.h"
#include "velnor_videodenoiser.h"
#include "wrapper/video_base.h"

namespace ThreadMutex {

// One POSIX mutex with default attributes, for the lifetime of the object.
class Mutex {
 public:
  Mutex();
  virtual ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  pthread_mutex_t* get() { return &m_mutex; }

 private:
  pthread_mutex_t m_mutex;
};

}  // namespace ThreadMutex

class VideoDenoiserApi : public VideoBase {
 public:
  VideoDenoiserApi();
  VideoDenoiserApi(ZvAllocFunc funAlloc, ZvDeallocFunc funDealloc);
  ~VideoDenoiserApi() override;
  int doProcess(unsigned char* y, unsigned char* uv, int width, int height, void* caller) override;
  int finishProcess() override;

 private:
  // The stream's set-up for frames of w x h, under the mutex; on failure nothing stays held.
  int setUp(int w, int h);
  void giveBackBuffer();

  bool m_bFirstFrame;
  int m_nFrameBytes;
  velnor_VideoDenoiser m_handle;
  velnor_ImageData m_image;
  unsigned char* m_pBuffer;
  ThreadMutex::Mutex m_mutex;
  // Whether m_pBuffer came from the host's allocation callback; the stream's frame size.
  bool m_bHostBuffer;
  int m_nWidth;
  int m_nHeight;
};
