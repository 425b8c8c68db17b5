/* The host's two facades: pick an engine by number, pass parameters by name, hand over frames and take
 * back the result. Frames are YUV 4:2:0 semi-planar in two tightly packed buffers: a Y plane of
 * width x height bytes and an interleaved chroma plane of width x height / 2 bytes. */
#ifndef ZV_PROCESS_H
#define ZV_PROCESS_H

/* ---- Photo facade ---------------------------------------------------------------------------------- */

#ifndef ZV_PROCESS_API
#define ZV_PROCESS_API __attribute__((visibility("default")))
#endif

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

#endif
