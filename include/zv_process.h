// The host's entries to the library's engines: ZvVideoProcess drives one video stream through the engine
// chosen by number; ZvPhotoProcess makes one photo from the frames the host adds.
#ifndef ZV_PROCESS_H
#define ZV_PROCESS_H

#define ZV_PROCESS_API __attribute__((visibility("default")))

// ---- Video facade ----------------------------------------------------------------------------------

// Engine numbers of the video facade.
enum enumVideoType : int {
  ZV_VIDEO_DENOISER = 0,    // video denoiser
  ZV_VIDEO_STABILIZER = 1,  // video stabilisation engine, one frame of delay
  ZV_VIDEO_ZVSTAB = 2,      // software stabiliser, in place without delay
  ZV_VIDEO_WDR = 3,         // video wide dynamic range
};

// The host's memory callbacks for an engine's work buffer: the allocation callback stores the address of
// a block of at least `size` bytes through `buffer`; the release callback gives back the block handed out
// for the caller context.
using ZvAllocFunc = void (*)(void** buffer, int size, void* caller);
using ZvDeallocFunc = void (*)(void* caller);

class VideoProcess;

// One per video stream. Frames are YUV 4:2:0 semi-planar with U-V chroma order, tightly packed, in two
// host buffers (width x height bytes of luma, width x height / 2 of chroma), processed in place.
class ZV_PROCESS_API ZvVideoProcess {
 public:
  ZvVideoProcess();
  ~ZvVideoProcess();
  ZvVideoProcess(const ZvVideoProcess&) = delete;
  ZvVideoProcess& operator=(const ZvVideoProcess&) = delete;

  // 0 when the type is the current one (nothing changes), 1 when the engine was replaced (a number
  // outside 0..3 leaves none), -1 never.
  int setProcessType(enumVideoType type, ZvAllocFunc funAlloc, ZvDeallocFunc funDealloc);
  // Integer parameter by name; -1 without an engine or for an engine that takes none.
  int setParam(const char* key, int value);
  // Processes one frame in place; -1 without an engine, else the engine's status.
  int doProcess(unsigned char* y, unsigned char* uv, const int& width, const int& height, void* caller);
  // Ends the stream: the engine is finalised and its buffers given back.
  int finishProcess();

 private:
  VideoProcess* m_pVideoProcess;
};

// ---- End of the video facade -----------------------------------------------------------------------

#endif  // ZV_PROCESS_H
