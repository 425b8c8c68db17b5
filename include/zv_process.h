// The host's entries to the library's engines: ZvVideoProcess drives one video stream through the engine
// chosen by number; ZvPhotoProcess makes one photo from the frames the host adds.
#ifndef ZV_PROCESS_H
#define ZV_PROCESS_H

#ifndef ZV_PROCESS_API
#define ZV_PROCESS_API __attribute__((visibility("default")))
#endif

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

/* ---- Photo facade ---------------------------------------------------------------------------------- */

/* Engine numbers of the photo facade. */
enum enumPhotoType {
  ZV_PHOTO_NIGHT_PORTRAIT = 0,        /* night-portrait merge of two frames */
  ZV_PHOTO_HDR = 1,                   /* HDR merge of up to three exposures */
  ZV_PHOTO_STILL_VANE = 2,            /* multi-frame photo stabiliser, up to three frames */
  ZV_PHOTO_DENOISER = 3,              /* single-image noise reduction */
  ZV_PHOTO_SUPER_RESOLUTION = 4,      /* 2x super-resolution from up to four frames */
  ZV_PHOTO_SUPER_ZOOM = 5,            /* centred zoom of the frame in the output planes */
  ZV_PHOTO_SUPER_RESOLUTION_FAST = 6, /* fast 2x zoom of one frame */
  ZV_PHOTO_HUSHWELL = 7,              /* multi-frame noise reduction, up to four frames */
};

class PhotoProcess;

/* One shot at a time: setProcessType, any setParam calls, addYuvBuf once per frame (each frame is copied
 * at once), then doProcess with the output planes, which receive the photo. Calls on one facade must not
 * overlap. Every call returns 0 on success and -1 on failure, or the values documented below. */
class ZV_PROCESS_API ZvPhotoProcess {
 public:
  ZvPhotoProcess();
  ~ZvPhotoProcess();
  ZvPhotoProcess(const ZvPhotoProcess&) = delete;
  ZvPhotoProcess& operator=(const ZvPhotoProcess&) = delete;

  /* Selects the engine and drops the frames and parameters of the previous one; -1 when the type is
   * already selected (nothing changes). A number without an engine leaves the facade without one, and
   * every other call then returns -1. */
  int setProcessType(enumPhotoType type);
  /* String parameter by name; what keys an engine knows and what it returns depends on the engine. */
  int setParam(const char* key, const char* value);
  /* Copies one frame: 0, 1 when the engine holds as many frames as it takes, -1 when it cannot. */
  int addYuvBuf(unsigned char* y, unsigned char* uv, int& width, int& height);
  /* Makes the photo from the frames added and writes it into the output planes. */
  int doProcess(unsigned char* y, unsigned char* uv, int& width, int& height);

 private:
  PhotoProcess* m_pPhotoProcess;
};

/* ---- end of photo facade --------------------------------------------------------------------------- */

#endif  // ZV_PROCESS_H
