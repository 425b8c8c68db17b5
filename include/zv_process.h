// The host's entries to the library's engines: ZvVideoProcess drives one video stream through the engine
// chosen by number; ZvPhotoProcess makes one photo from the frames the host adds.
#ifndef ZV_PROCESS_H
#define ZV_PROCESS_H

#ifndef ZV_PROCESS_API
#define ZV_PROCESS_API __attribute__((visibility("default")))
#endif

// ---- Video facade ----------------------------------------------------------------------------------

// Engine numbers of the video facade. Each engine is set up for the size of the first frame of a stream
// (the first after setProcessType or finishProcess) with the settings below, and works on NV12 frames
// ("YUV420_SEMIPLANAR", velnor_image.h). A frame of another size is refused by the denoiser (-1), comes
// back unchanged from ZvStab (0), ends the stabiliser's stream (0, unchanged; the next frame starts a new
// one) and sets the WDR up again.
//   0 video denoiser: denoised in place with spatial and temporal level 2, luma enhance 10, chroma
//     enhance 0 (velnor_videodenoiser.h); no keys.
//   1 video stabiliser (velnor_moviestabilizer3.h): each call returns the previous frame stabilised, so
//     the first frame of a stream comes back unchanged; frame rate 30, rolling-shutter coefficient 80.
//     Keys, read when the next stream starts: "zv_fix_level" 0..7 (default 4; other values give 4);
//     "zv_clip_ratio" v, the margin cut from each side in percent: the output shows the middle
//     (50 - v) x 2 percent of each side enlarged to the whole frame, v from 0 to 49 (default 10, that is
//     80 percent; other values give the default); "zv_moving_subject_level" 0..7 is accepted (default 5)
//     but not handed to the engine.
//   2 software stabiliser ZvStab (zvstab.h), in place without delay; NV21 frames serve as well. It
//     accepts every key and changes nothing.
//   3 video WDR (velnor_video_wdr.h) with strength level 4, mode 1, gamma 0, colour enhance 0; no keys.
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
  // Integer parameter by name (the keys of each engine are listed with the engine numbers): 0 for the
  // engines that take keys, whatever the key and value; -1 without an engine or for an engine that takes
  // none.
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

/* Engine numbers of the photo facade, with the frames each holds and its keys. Frames are NV12
 * ("YUV420_SEMIPLANAR", velnor_image.h) unless said otherwise, all of one shot have the size given to
 * doProcess, and the keys' values are decimal strings. setParam returns -1 for the engines without keys.
 *   0 night portrait: holds up to three frames; doProcess merges the first (the flash frame) with the
 *     frame in the output planes (velnor_nightportrait.h, foreground detection and merge smoothness
 *     level 4).
 *   1 HDR: up to three exposures, merged into the output (velnor_lumivex.h).
 *   2 photo stabiliser: up to three frames (velnor_imagestabilizer3.h, gain 124, ghost correction level 3,
 *     ghost blocks of 4). Keys, each returning 0 (a negative value or an unknown key changes nothing; a
 *     value the engine refuses makes doProcess fail): "zv_stillvane_gamma" (0..500, default 125),
 *     "zv_stillvane_shadowratio" (0..99, default 0; the highlight ratio is 100),
 *     "zv_stillvane_saturation" (1..25500, default 160), "zv_stillvane_unsharp_level" (0..1200, default
 *     125), "zv_stillvane_luma_nl_level" (0..4, default 3), "zv_stillvane_chroma_nl_level" (0..3, default
 *     2).
 *   3 single-image noise reduction: holds up to three frames; the first, its chroma denoised, goes into
 *     the output (luma level 0, chroma level 1, velnor_noisereduction.h).
 *   4 super-resolution: up to four frames into an output of twice their width and height, read and
 *     written as NV21 ("YVU420_SEMIPLANAR", velnor_superresolution.h, zoom 2.0).
 *   5 super zoom: zooms into the centre of the frame in the output planes and writes the result over it
 *     (velnor_superzoom.h, cubic mode); it holds up to three frames but does not use them. Keys:
 *     "zoom_ratio" (above 1.0, at most 16, larger values give 16; default 1.0, which doProcess refuses:
 *     set it first) returns 1; "yuv_format" "nv12" (default) or "nv21" returns 0, as does every other key.
 *   6 fast 2x zoom: one frame into an output of twice its width and height, as NV21.
 *   7 multi-frame noise reduction: up to four frames into an output of their size (velnor_hushwell.h).
 *     Keys, each returning 0 (an unknown key changes nothing; a value the engine refuses makes doProcess
 *     return the engine's status): "zv_yuv_format" "nv12" (default) or "nv21", "zv_hushwell_nthreads"
 *     (at least 1, default 2), "zv_hushwell_luma_nl_level" (0..4, default 2),
 *     "zv_hushwell_chroma_nl_level" (0..3, default 1), "zv_hushwell_sharpen_level" (0..16, default 8),
 *     "zv_hushwell_obj_level" (the object-blur correction level 0..7, default 3). */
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
