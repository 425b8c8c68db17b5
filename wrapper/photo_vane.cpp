/*
 * Turns the held frames into one photo with the image stabiliser. doProcess checks the shot, hands
 * the frame store and the settings to stillvane_process, copies the frame named by the returned
 * index into the caller's planes and then releases the frames. stillvane_process runs one complete
 * engine session: work buffer, initialise, settings, start, motion detection and rendering per
 * frame, noise reduction, enhancement and finalise. The enhanced photo goes into held frame 0, so
 * the store must stay alive until the copy is done.
 */
#include "wrapper/photo_vane.h"

#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "velnor_imagestabilizer3.h"
#include "wrapper/photo_log.h"
#include "wrapper/photo_shot.h"

using namespace vnr::wrapper;

namespace {
constexpr const char kFormat[] = "YUV420_SEMIPLANAR";
}

VaneProcess::VaneProcess()
    : m_nGamma(125),
      m_nSaturation(160),
      m_nShadowRatio(0),
      m_nUnsharpLevel(125),
      m_nLumaLevel(3),
      m_nChromaLevel(2) {}

VaneProcess::~VaneProcess() = default;

int VaneProcess::setParam(const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return 0;
  // Text that does not start with a number reads as 0 and is stored as 0 for a known key; a
  // negative number leaves the setting unchanged.
  const int v = std::atoi(value);
  if (v < 0) return 0;
  struct Key {
    const char* name;
    int VaneProcess::*field;
  };
  // Pointers to members belong to no particular object, so one static table serves every adapter
  // of this class; a new setting needs a field and a row here. An unknown key matches no row and
  // changes nothing.
  static const Key keys[] = {
      {"zv_stillvane_gamma", &VaneProcess::m_nGamma},
      {"zv_stillvane_saturation", &VaneProcess::m_nSaturation},
      {"zv_stillvane_shadowratio", &VaneProcess::m_nShadowRatio},
      {"zv_stillvane_unsharp_level", &VaneProcess::m_nUnsharpLevel},
      {"zv_stillvane_luma_nl_level", &VaneProcess::m_nLumaLevel},
      {"zv_stillvane_chroma_nl_level", &VaneProcess::m_nChromaLevel},
  };
  for (const Key& k : keys) {
    if (std::strcmp(key, k.name) == 0) {
      this->*k.field = v;
      break;
    }
  }
  return 0;
}

int VaneProcess::doProcess(unsigned char* outY, unsigned char* outUV, const int& width, const int& height) {
  const int w = width;
  const int h = height;
  const size_t n = shot_pixels(w, h);
  if (n == 0 || outY == nullptr || outUV == nullptr || !heldFramesHaveSize(w, h)) {
    releaseBuff();
    return -1;
  }
  int index = 0;
  const int result = stillvane_process(w, h, m_pYuvBuf, m_nCurrentPicNum, &index, m_nGamma, m_nSaturation,
                                       m_nShadowRatio, m_nUnsharpLevel, m_nLumaLevel, m_nChromaLevel);
  // The index is checked against the count before it selects a frame, so a slot without a held
  // frame is not read.
  if (result == 0 && index >= 0 && index < m_nCurrentPicNum) {
    std::memcpy(outY, m_pYuvBuf[index], n);
    std::memcpy(outUV, m_pYuvBuf[index] + n, n / 2);
  }
  releaseBuff();
  return result;
}

int stillvane_process(int w, int h, uint8_t* const* frames, int count, int* resultIndex, int gamma,
                      int saturation, int shadowRatio, int unsharpLevel, int lumaLevel, int chromaLevel) {
  timeval begin{};
  gettimeofday(&begin, nullptr);
  // The macro fills the leading %s with the tag, so the arguments start at the frame count.
  ZV_PHOTO_LOGE(
      "%s:ZvVelnor enter stillvane_process: %d, width: %d, height: %d, gamma: %d,saturation: "
      "%d,shadowratio:%d,"
      "unsharp:%d,lumaNR:%d,chromaNR:%d",
      count, w, h, gamma, saturation, shadowRatio, unsharpLevel, lumaLevel, chromaLevel);
  const int32_t size = velnor_ImageStabilizer3_getBufferSize(w, h, count, kFormat);
  ZV_PHOTO_LOGE("%s:----=======getbuffersize: %d", size);
  // A size of 0 still gets a (empty) buffer: the engine's initialise then refuses it.
  uint8_t* buffer = size >= 0 ? new (std::nothrow) uint8_t[static_cast<size_t>(size)] : nullptr;
  if (buffer == nullptr) {
    ZV_PHOTO_LOGE("%s:There is no enough memory, allocate failed!");
    return -1;
  }

  // The frames' descriptors; the store holds at most four frames, the stabiliser takes up to 16.
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  constexpr int kMaxFrames = PhotoBase::kMaxStore;
  // Bounds both loops over the images array: a negative count gives 0 and one above kMaxFrames
  // gives kMaxFrames.
  const int frameCount = count < 0 ? 0 : (count > kMaxFrames ? kMaxFrames : count);
  velnor_ImageData images[kMaxFrames] = {};
  // The descriptors point into the caller's frames and no pixels are copied, so what the engine
  // writes through one changes the held frame.
  for (int i = 0; i < frameCount; ++i) images[i] = frame_data(w, h, frames[i], n);

  velnor_ImageStabilizer3 handle{};
  bool initialized = false;
  // Ends a failed run: finalises the engine once it was initialised, frees the buffer, and gives -1.
  auto fail = [&]() {
    // Finalise comes before the buffer is freed, because the engine was initialised on that
    // buffer; a failed initialise skips it.
    if (initialized) velnor_ImageStabilizer3_finalize(&handle);
    delete[] buffer;
    return -1;
  };
  ErrorCode st = velnor_ImageStabilizer3_initialize(&handle, buffer, size);
  if (st != VNR_OK) {
    ZV_PHOTO_LOGE("%s:Initialize failed!");
    return fail();
  }
  initialized = true;
  // The settings go in between initialise and start. Each failure up to start must leave through
  // fail(), or the buffer would leak and the engine would not be finalised.
  if ((st = velnor_ImageStabilizer3_setImageFormat(&handle, kFormat)) != VNR_OK) {
    ZV_PHOTO_LOGE("%s:Set image format failed!");
    return fail();
  }
  // Fixed for this adapter, as are the last gamma argument and the two object blur settings:
  // setParam does not reach them.
  if ((st = velnor_ImageStabilizer3_setGain(&handle, 124)) != VNR_OK) {
    ZV_PHOTO_LOGE("%s:setGain failed %08x!", static_cast<unsigned>(st));
    return fail();
  }
  if ((st = velnor_ImageStabilizer3_setSaturationCorrection(&handle, saturation)) != VNR_OK) {
    ZV_PHOTO_LOGE("%s:setSaturationCorrection failed %08x!", static_cast<unsigned>(st));
    return fail();
  }
  if ((st = velnor_ImageStabilizer3_setGammaCorrection(&handle, gamma, shadowRatio, 100)) != VNR_OK) {
    ZV_PHOTO_LOGE("%s:setGammaCorrection failed %08x!", static_cast<unsigned>(st));
    return fail();
  }
  if ((st = velnor_ImageStabilizer3_setLumaNoiseReductionLevel(&handle, lumaLevel)) != VNR_OK) {
    ZV_PHOTO_LOGE("%s:SetLumaNoiseReductionLevel failed %08x!", static_cast<unsigned>(st));
    return fail();
  }
  ZV_PHOTO_LOGE("%s:----after========velnor_ImageStabilizer3_setLumaNoiseReductionLevel");
  // These messages end in a literal "%!", printed as such.
  if ((st = velnor_ImageStabilizer3_setChromaNoiseReductionLevel(&handle, chromaLevel)) != VNR_OK) {
    ZV_PHOTO_LOGE("%s:SetChromaNoiseReductionLevel failed %08x%%!", static_cast<unsigned>(st));
    return fail();
  }
  if ((st = velnor_ImageStabilizer3_setUnSharpMaskWeight(&handle, unsharpLevel)) != VNR_OK) {
    ZV_PHOTO_LOGE("%s:setUnSharpMaskWeight failed %08x%%!", static_cast<unsigned>(st));
    return fail();
  }
  ZV_PHOTO_LOGE("%s:setUnSharpMaskWeight after");
  if ((st = velnor_ImageStabilizer3_setObjBlurCorrectionLevel(&handle, 3)) != VNR_OK) {
    ZV_PHOTO_LOGE("%s:setObjBlurCorrectionLevel failed %08x%%!", static_cast<unsigned>(st));
    return fail();
  }
  ZV_PHOTO_LOGE("%s:setObjBlurCorrectionLevel after");
  if ((st = velnor_ImageStabilizer3_setObjBlurBlockSize(&handle, 4)) != VNR_OK) {
    ZV_PHOTO_LOGE("%s:setObjBlurBlockSize failed %08x%%!", static_cast<unsigned>(st));
    return fail();
  }
  ZV_PHOTO_LOGE("%s:setObjBlurBlockSize after");
  // The two values read back serve only the log, yet a failed read still ends the run.
  int32_t level = -1;
  if ((st = velnor_ImageStabilizer3_getObjBlurCorrectionLevel(&handle, &level)) != VNR_OK) {
    ZV_PHOTO_LOGE("%s:getObjBlurCorrectionLevel failed %08x%%!", static_cast<unsigned>(st));
    return fail();
  }
  ZV_PHOTO_LOGE("%s:getObjBlurCorrectionLevel %d", level);
  int32_t blockSize = -1;
  if ((st = velnor_ImageStabilizer3_getObjBlurBlockSize(&handle, &blockSize)) != VNR_OK) {
    ZV_PHOTO_LOGE("%s:getObjBlurBlockSize failed %08x%%!", static_cast<unsigned>(st));
    return fail();
  }
  ZV_PHOTO_LOGE("%s:getObjBlurBlockSize %d", blockSize);
  if ((st = velnor_ImageStabilizer3_start(&handle, &images[0], count)) != VNR_OK) {
    ZV_PHOTO_LOGE("%s:Stabilizer starts failed!");
    return fail();
  }

  // Frames the engine rejects are only logged: the photo is made from the others.
  for (int i = 0; i < frameCount; ++i) {
    // A fresh, zeroed record per frame, so motion from one frame cannot carry over to the next;
    // detectMotion fills it and render takes it.
    velnor_ImageStabilizer3MotionInfo motion{};
    const ErrorCode detected = velnor_ImageStabilizer3_detectMotion(&handle, &images[i], &motion);
    ZV_PHOTO_LOGE("%s:after========detect motion: %d", static_cast<int>(detected));
    const ErrorCode rendered = velnor_ImageStabilizer3_render(&handle, &images[i], &motion);
    ZV_PHOTO_LOGE("%s:----after========render-============: %d", static_cast<int>(rendered));
  }
  ZV_PHOTO_LOGE("%s:ZvVelnor-------afterprocess----------------start");
  // Works on what the loop has rendered, so it stands after the last frame. From here on the run
  // returns 0 whatever status the engine gives.
  velnor_ImageStabilizer3_reduceNoise(&handle);
  ZV_PHOTO_LOGE("%s:ZvVelnor-------after -======reduceNoise------end: %d", 0);
  // images[0] describes frames[0], so the enhanced photo replaces that frame's pixels, which is
  // why the index returned is 0.
  velnor_ImageStabilizer3_enhanceImage(&handle, &images[0]);
  velnor_ImageStabilizer3_finalize(&handle);

  *resultIndex = 0;
  delete[] buffer;
  timeval end{};
  gettimeofday(&end, nullptr);
  // The microsecond part may be negative and the seconds make up for it: from 10 s 900000 us to 12
  // s 100000 us gives 2000000 - 800000 = 1200000, logged as 1200 ms.
  const long long micros = (static_cast<long long>(end.tv_sec) - begin.tv_sec) * 1000000LL +
                           (static_cast<long long>(end.tv_usec) - begin.tv_usec);
  ZV_PHOTO_LOGE("%s:stillvane_process cost time: %d ms, width:%d,height:%d\n",
                static_cast<int>(micros / 1000), w, h);
  ZV_PHOTO_LOGE("%s:ZvVelnor-------after -======-ok------");
  return 0;
}
