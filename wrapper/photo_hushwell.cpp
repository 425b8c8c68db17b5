/*
 * Merges up to four held frames through the Hushwell engine straight into the host's output
 * planes. Parameters set by name are kept as members and reach the engine only when doProcess
 * runs. There the engine goes through initialise, the level setters, start with the output,
 * process with the inputs, and finalise, and the first failure skips the remaining work steps. The
 * store is emptied at the end of each shot, whether it succeeded or not.
 */
#include "wrapper/photo_hushwell.h"

#include <cstdlib>
#include <cstring>

#include "wrapper/photo_log.h"
#include "wrapper/photo_shot.h"

using namespace vnr::wrapper;

namespace {
constexpr const char kUV[] = "YUV420_SEMIPLANAR";
constexpr const char kVU[] = "YVU420_SEMIPLANAR";
constexpr const char kDoProcess[] =
    "virtual int Hushwell::doProcess(unsigned char*, unsigned char*, int const&, int const&)";

// Line numbers that tell which engine call of doProcess failed.
enum Step : int {
  kStepInitialize = 137,
  kStepSharpen = 139,
  kStepLuma = 140,
  kStepChroma = 141,
  kStepObjBlur = 142,
  kStepStart = 144,
  kStepProcess = 145,
  kStepFinalize = 146,
};

// Logs the failed call as function name and step number, followed by the engine's status in
// hexadecimal.
void log_failure(int step, uint32_t status) {
  ZV_PHOTO_LOGE("%s:Error in %s:%d retcode=0x%08x\n", kDoProcess, step, status);
}
}  // namespace

Hushwell::Hushwell()
    : PhotoBase(4), mFormat{}, mNthreads(2), mLumaLevel(2), mChromaLevel(1), mSharpenLevel(8), mObjLevel(3) {
  // The sizeof of the array includes the terminating zero, so mFormat is a complete string.
  std::memcpy(mFormat, kUV, sizeof kUV);
}

Hushwell::~Hushwell() = default;

// Returns 0 in every case, so a caller cannot tell an unknown key or a null argument from an
// accepted one. Numbers are stored unchecked, and text without a leading number is read by atoi as
// 0.
int Hushwell::setParam(const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return 0;
  if (std::strcmp(key, "zv_yuv_format") == 0) {
    // Any other value leaves the current format as it was.
    if (std::strcmp(value, "nv12") == 0) std::memcpy(mFormat, kUV, sizeof kUV);
    if (std::strcmp(value, "nv21") == 0) std::memcpy(mFormat, kVU, sizeof kVU);
  } else if (std::strcmp(key, "zv_hushwell_nthreads") == 0) {
    // The engine refuses a count below 1 at initialise.
    mNthreads = std::atoi(value);
  } else if (std::strcmp(key, "zv_hushwell_luma_nl_level") == 0) {
    mLumaLevel = std::atoi(value);
  } else if (std::strcmp(key, "zv_hushwell_chroma_nl_level") == 0) {
    mChromaLevel = std::atoi(value);
  } else if (std::strcmp(key, "zv_hushwell_sharpen_level") == 0) {
    mSharpenLevel = std::atoi(value);
  } else if (std::strcmp(key, "zv_hushwell_obj_level") == 0) {
    mObjLevel = std::atoi(value);
  }
  return 0;
}

// Has the same results as the base version, 1 for a full store and -1 for a frame that cannot be
// copied, with log lines around the copy. The second line appears only when the frame was stored.
int Hushwell::addYuvBuffer(unsigned char* y, unsigned char* uv, int width, int height) {
  ZV_PHOTO_LOGE("%s:addYuvBuffer(): before, wh is %dx%d, m_nCurrentPicNum is %d", width, height,
                m_nCurrentPicNum);
  if (storeFull()) return 1;
  const int status = storeFrame(y, uv, width, height);
  if (status != 0) return status;
  ZV_PHOTO_LOGE("%s:addYuvBuffer(): after, wh is %dx%d", width, height);
  return 0;
}

int Hushwell::doProcess(unsigned char* outY, unsigned char* outUV, const int& width, const int& height) {
  const int w = width;
  const int h = height;
  const int count = m_nCurrentPicNum;
  ZV_PHOTO_LOGE("%s:Hushwell doProcess begin\n");
  ZV_PHOTO_LOGE("%s:hushwell_param:mFormat\t: %s\n", mFormat);
  ZV_PHOTO_LOGE("%s:hushwell_param:inputPicNum\t: %d\n", count);
  ZV_PHOTO_LOGE("%s:hushwell_param:mNthreads\t: %d\n", mNthreads);
  ZV_PHOTO_LOGE("%s:hushwell_param:luma_nl_level\t: %d\n", mLumaLevel);
  ZV_PHOTO_LOGE("%s:hushwell_param:chroma_nl_level\t: %d\n", mChromaLevel);
  ZV_PHOTO_LOGE("%s:hushwell_param:sharpen_level\t: %d\n", mSharpenLevel);
  ZV_PHOTO_LOGE("%s:hushwell_param:obj_level\t: %d\n", mObjLevel);
  ZV_PHOTO_LOGE("%s:Input Size\t\t: %dx%d\n", w, h);

  // The held copies are read with this size: a size that cannot describe them ends the shot.
  const size_t n = shot_pixels(w, h);
  if (n == 0 || outY == nullptr || outUV == nullptr || !heldFramesHaveSize(w, h)) {
    releaseBuff();
    return -1;
  }
  velnor_ImageData frames[kMaxStore];
  // Fills all four entries, giving those beyond the held count null planes, so the array passed to
  // process has no uninitialised element.
  for (int i = 0; i < kMaxStore; ++i) frames[i] = frame_data(w, h, i < count ? m_pYuvBuf[i] : nullptr, n);
  // The output describes the host's own planes, so no copy follows the merge, and the planes may
  // already have been written when a later step fails.
  const velnor_ImageData output = planes_data(w, h, outY, outUV);

  ZV_PHOTO_LOGE("%s:\nVersion: %s\n\n", velnor_Hushwell_getVersion());
  const int32_t size = velnor_Hushwell_getBufferSize(w, h, count, mFormat);
  ZV_PHOTO_LOGE("%s:Required memory size : %f[MByte]\n", static_cast<double>(size) / 1048576.0);
  // A size the engine does not count (0) still gets a buffer, so that its initialise gives the status.
  void* buffer = std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
  if (buffer == nullptr) {
    releaseBuff();
    return -1;
  }

  velnor_Hushwell handle{};
  // If this fails, finalise is not called and only the buffer is released.
  uint32_t status = velnor_Hushwell_initialize(&handle, buffer, size, w, h, count, mFormat, mNthreads);
  if (status != VNR_OK) {
    log_failure(kStepInitialize, status);
  } else {
    // Each setter takes the value as the engine's unsigned word: a negative value is out of its range.
    struct {
      // The four setters share one signature, so a table can pair each with its value and the step
      // number to log.
      ErrorCode (*set)(velnor_Hushwell*, uint32_t);
      int value;
      int step;
    } const settings[] = {
        {velnor_Hushwell_setSharpenLevel, mSharpenLevel, kStepSharpen},
        {velnor_Hushwell_setLumaNoiseReductionLevel, mLumaLevel, kStepLuma},
        {velnor_Hushwell_setChromaNoiseReductionLevel, mChromaLevel, kStepChroma},
        {velnor_Hushwell_setObjBlurCorrectionLevel, mObjLevel, kStepObjBlur},
    };
    // Stops at the first refused level, leaving its status to block start and process below.
    for (const auto& s : settings) {
      status = s.set(&handle, static_cast<uint32_t>(s.value));
      if (status != VNR_OK) {
        log_failure(s.step, status);
        break;
      }
    }
    if (status == VNR_OK) {
      status = velnor_Hushwell_start(&handle, &output);
      if (status != VNR_OK) log_failure(kStepStart, status);
    }
    if (status == VNR_OK) {
      status = velnor_Hushwell_process(&handle, frames);
      if (status != VNR_OK) log_failure(kStepProcess, status);
    }
    if (status == VNR_OK) {
      // After a successful process, the status of finalise becomes the result of the shot, so a
      // failure here still fails the call.
      status = velnor_Hushwell_finalize(&handle);
      if (status != VNR_OK) log_failure(kStepFinalize, status);
    } else {
      // The status of this finalise is dropped so that the caller gets the one from the step that
      // failed.
      velnor_Hushwell_finalize(&handle);
    }
  }
  // Comes after finalise because the handle was initialised on this memory.
  std::free(buffer);
  releaseBuff();
  ZV_PHOTO_LOGE("%s:Hushwell doProcess end\n");
  // Hands back the engine's own status, whereas a shot refused before initialise returns -1.
  return static_cast<int>(status);
}
