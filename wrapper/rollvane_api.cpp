/*
 * Stabilises a stream by keeping one frame back. The first doProcess call sets up the engine and
 * its three images, runs motion detection and holds its frame. A later call detects motion on the
 * new frame, renders the held one, puts the new one in its place and writes the rendered one over
 * the host's planes. While m_bFirstFrame is set between calls, no stream is open and nothing is
 * held. Settings are read during set-up, so setParam affects the next stream, not the open one. A
 * size change, finishProcess and the destructor close the stream.
 */
#include "wrapper/rollvane_api.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "wrapper/video_log.h"

// Frame bytes of the image model; every engine instance computes the same values.
extern "C" int32_t vnr_mstab3_IF_getImageSize(int32_t width, int32_t height, const char* formatName);

namespace {

// Goes to both the frame-size query and the engine's initialise, so the images are allocated for
// the layout the engine works on.
constexpr const char* kFormat = "YUV420_SEMIPLANAR";

void clear_image(velnor_ImageData& img) {
  img.width = 0;
  img.height = 0;
  img.planes.plane[0] = img.planes.plane[1] = img.planes.plane[2] = nullptr;
}

// The cast folds both bounds into one test: -1 becomes 4294967295 and falls back just as 8 does,
// while 0 to 7 pass through.
int level_or(int value, int fallback) {
  return static_cast<unsigned>(value) > 7u ? fallback : value;
}

}  // namespace

RollvaneApi::RollvaneApi() : RollvaneApi(nullptr, nullptr) {}

RollvaneApi::RollvaneApi(ZvAllocFunc funAlloc, ZvDeallocFunc funDealloc)
    : VideoBase(funAlloc, funDealloc),
      m_bFirstFrame(true),
      m_nHoldMode(1),
      m_nFrameBytes(0),
      m_handle{nullptr},
      m_srcImg{},
      m_dstImg{},
      m_holdImg{},
      m_fixLevel(4),
      m_subjectLevel(5),
      m_clipRatio(80),
      m_pBuffer(nullptr),
      m_bHostBuffer(false) {}

RollvaneApi::~RollvaneApi() {
  endStream();
}

int RollvaneApi::setParam(const char* key, int value) {
  ZV_LOGE("%s:RollvaneApi--------: %s", "virtual int RollvaneApi::setParam(char*, int)");
  // No key names no setting: nothing changes, as for a key the adapter does not know.
  if (key == nullptr) return 0;
  if (std::strcmp(key, "zv_fix_level") == 0) {
    m_fixLevel = level_or(value, 4);
  } else if (std::strcmp(key, "zv_moving_subject_level") == 0) {
    m_subjectLevel = level_or(value, 5);
  } else if (std::strcmp(key, "zv_clip_ratio") == 0) {
    // The value is the margin cut on each side in percent; the kept share must lie in 1..100.
    const long long ratio = (50LL - value) * 2;
    // A margin of 10 gives (50 - 10) * 2 = 80 and 0 gives 100. A margin of 50 gives 0 and -1 gives
    // 102, so both fall back to 80.
    m_clipRatio = (ratio < 1 || ratio > 100) ? 80 : static_cast<int>(ratio);
  }
  return 0;
}

// The release callback receives the caller context, not the block. Clearing the pointer turns a
// second call into a no-op.
void RollvaneApi::giveBackBuffer() {
  if (m_pBuffer == nullptr) return;
  if (m_bHostBuffer) {
    if (m_funDealloc != nullptr) m_funDealloc(m_caller);
  } else {
    delete[] m_pBuffer;
  }
  m_pBuffer = nullptr;
  m_bHostBuffer = false;
}

// The engine is finalised before the work buffer goes back because it was initialised on that
// memory. The nulled context and cleared images leave a repeated call nothing to do, so failed
// set-ups, finishProcess and the destructor can all end here.
int RollvaneApi::endStream() {
  int status = 0;
  if (m_handle.context != nullptr) status = static_cast<int>(velnor_MovieStabilizer3_finalize(&m_handle));
  m_handle.context = nullptr;
  // Each image is one block with the chroma behind the luma, so deleting the first plane frees
  // both.
  delete[] m_srcImg.planes.plane[0];
  delete[] m_dstImg.planes.plane[0];
  delete[] m_holdImg.planes.plane[0];
  clear_image(m_srcImg);
  clear_image(m_dstImg);
  clear_image(m_holdImg);
  giveBackBuffer();
  m_nFrameBytes = 0;
  m_bFirstFrame = true;
  return status;
}

int RollvaneApi::setUp(int w, int h) {
  // The default ratio of 80 turns 1920 x 1080 into 1536 x 864; the product is formed in 64 bits so
  // that it cannot overflow before the division.
  const int outW = static_cast<int>(static_cast<long long>(m_clipRatio) * w / 100);
  const int outH = static_cast<int>(static_cast<long long>(m_clipRatio) * h / 100);
  ZV_LOGE(
      "%s:-----------initialize------out_width: %d, out_height: %d, fixlevel: %d, subjectlevel: %d, "
      "m_funAlloc: %x",
      outW, outH, m_fixLevel, m_subjectLevel, zv_video::low32(m_funAlloc));

  // The hold mode has to be the one given to initialise below, as the buffer is sized for it. A
  // size of 0 is reported as -1 because doProcess takes 0 for success.
  const int32_t size = velnor_MovieStabilizer3_getBufferSize(w, h, m_nHoldMode);
  // Sizes outside the engine's range give its size error instead of a size: nothing is allocated.
  if (size <= 0) return size == 0 ? -1 : size;

  m_pBuffer = nullptr;
  if (m_funAlloc != nullptr) {
    void* block = nullptr;
    m_funAlloc(&block, size, m_caller);
    m_pBuffer = static_cast<unsigned char*>(block);
    m_bHostBuffer = m_pBuffer != nullptr;
  } else {
    m_pBuffer = new (std::nothrow) unsigned char[static_cast<size_t>(size)];
    m_bHostBuffer = false;
  }
  m_nFrameBytes = vnr_mstab3_IF_getImageSize(w, h, kFormat);
  ZV_LOGE("%s:-------------pBuffer: %x, buffer_size: %d", zv_video::low32(m_pBuffer), size);

  m_handle.context = nullptr;
  const ErrorCode init =
      velnor_MovieStabilizer3_initialize(&m_handle, m_pBuffer, size, w, h, outW, outH, kFormat, m_nHoldMode);
  if (init != VNR_OK) {
    ZV_LOGE("%s:----------MovieStabilizer3_initialize------failed, ret: %x", init);
    // With the context null, endStream skips the finalise for an engine that did not initialise
    // and just gives the buffer back.
    m_handle.context = nullptr;
    endStream();
    return static_cast<int>(init);
  }

  velnor_ImageData* images[3] = {&m_srcImg, &m_dstImg, &m_holdImg};
  for (velnor_ImageData* img : images) {
    ZV_LOGE("%s:------allocate--buffer_size: %d", m_nFrameBytes);
    auto* block = new (std::nothrow) unsigned char[static_cast<size_t>(m_nFrameBytes)];
    if (block == nullptr) {
      endStream();
      return -1;
    }
    img->width = w;
    img->height = h;
    img->planes.semiplanar.y = block;
    img->planes.semiplanar.uv = block + static_cast<size_t>(w) * static_cast<size_t>(h);
    ZV_LOGE("%s:------allocate--buffer------success");
  }

  // The codes are ORed, so all five calls run even after a failure. When two of them fail, the
  // returned value mixes their bits and need not match a single engine code.
  ErrorCode status = velnor_MovieStabilizer3_setFrameRate(&m_handle, 30);
  status |= velnor_MovieStabilizer3_setFixLevel(&m_handle, m_fixLevel);
  status |= velnor_MovieStabilizer3_setRollingShutterCoeff(&m_handle, 80);
  status |= velnor_MovieStabilizer3_setOutputImageSize(&m_handle, w, h);
  status |= velnor_MovieStabilizer3_start(&m_handle);
  if (status != VNR_OK) {
    ZV_LOGE("%s:----------movieStabilizer3_start------failed, ret: %x", status);
    endStream();
    return static_cast<int>(status);
  }
  ZV_LOGE("%s:-----------initialize------success");
  return 0;
}

int RollvaneApi::doProcess(unsigned char* y, unsigned char* uv, int w, int h, void* caller) {
  ZV_LOGE("%s:RollvaneApi-----------input width: %d, height: %d, dealloc: %x, allcoc: %x", w, h,
          zv_video::low32(m_funDealloc), zv_video::low32(m_funAlloc));
  // A frame without its planes has nothing to stabilise and nowhere to put the result.
  if (y == nullptr || uv == nullptr) return -1;
  if (m_bFirstFrame) {
    // Taken only when a stream opens, so the release callback later gets the same context as the
    // allocation did.
    m_caller = caller;
    const int status = setUp(w, h);
    if (status != 0) {
      ZV_LOGE("%s:RollvaneApi-----------initialize------failed, ret: %x", static_cast<unsigned>(status));
      return status;
    }
  }
  // A size change closes the stream, leaves this frame as it came and returns 0; the next call
  // opens a stream at its own size. The first frame passes this test because setUp has just stored
  // its size.
  if (w != m_srcImg.width || h != m_srcImg.height) {
    const int oldW = m_srcImg.width, oldH = m_srcImg.height;
    finishProcess();
    ZV_LOGE("%s:RollvaneApi--------m_srcImg.width:%d-----m_srcImg.height: %d", oldW, oldH);
    return 0;
  }

  // Luma takes one byte per pixel and chroma half as much: 2073600 and 1036800 bytes for 1920 x
  // 1080.
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  const timeval start = zv_video::now();
  std::memcpy(m_srcImg.planes.semiplanar.y, y, n);
  std::memcpy(m_srcImg.planes.semiplanar.uv, uv, n / 2);
  timeval before = start;
  timeval after = zv_video::now();
  ZV_LOGE("%s:RollvaneApi-----------memcpy---src------success: %d, srcSize: %d, cose: %d",
          static_cast<int>(n), m_nFrameBytes, zv_video::cost_ms(before, after));

  before = zv_video::now();
  const ErrorCode detect = velnor_MovieStabilizer3_detectMotion(&m_handle, &m_srcImg);
  after = zv_video::now();
  if (detect != VNR_OK) {
    ZV_LOGE("%s:RollvaneApi----------MovieStabilizer3_detectMotion------failed, ret: %x", detect);
    // A stream whose first frame fails holds nothing to render: end it so that the next frame starts
    // a new one and the work buffer is given back.
    if (m_bFirstFrame) endStream();
    return static_cast<int>(detect);
  }
  ZV_LOGE("%s:RollvaneApi----------MovieStabilizer3_detectMotion------success, cost : %d",
          zv_video::cost_ms(before, after));

  before = zv_video::now();
  uint32_t code = 0;
  const ErrorCode fcode = velnor_MovieStabilizer3_getFcode(&m_handle, &code);
  after = zv_video::now();
  if (fcode != VNR_OK) {
    ZV_LOGE("%s:RollvaneApi----------MovieStabilizer3_getFcode------failed, ret: %x, code: %d", fcode,
            static_cast<int>(code));
    if (m_bFirstFrame) endStream();
    return static_cast<int>(fcode);
  }
  ZV_LOGE("%s:RollvaneApi----------MovieStabilizer3_getFcode------success, cost: %d",
          zv_video::cost_ms(before, after));

  const size_t frameBytes = static_cast<size_t>(m_nFrameBytes);
  // There is no earlier frame to render yet, so the host keeps its input. For frames A, B, C the
  // calls give back A unchanged, A stabilised and B stabilised.
  if (m_bFirstFrame) {
    std::memcpy(m_holdImg.planes.plane[0], m_srcImg.planes.plane[0], frameBytes);
    m_bFirstFrame = false;
    return 0;
  }

  before = zv_video::now();
  const ErrorCode render = velnor_MovieStabilizer3_render(&m_handle, &m_holdImg, &m_dstImg);
  after = zv_video::now();
  // The new frame is held before the render result is tested. A failed render thus costs one
  // output, and the next call still renders the frame just before its own.
  std::memcpy(m_holdImg.planes.plane[0], m_srcImg.planes.plane[0], frameBytes);
  if (render != VNR_OK) {
    ZV_LOGE("%s:RollvaneApi----------MovieStabilizer3_render------failed, ret: %x", render);
    return static_cast<int>(render);
  }
  ZV_LOGE("%s:RollvaneApi----------MovieStabilizer3_render------success, cost: %d",
          zv_video::cost_ms(before, after));
  // Reached only after a successful render; on the error returns above the host's planes still
  // hold their input.
  std::memcpy(y, m_dstImg.planes.semiplanar.y, n);
  std::memcpy(uv, m_dstImg.planes.semiplanar.uv, n / 2);
  m_bFirstFrame = false;
  ZV_LOGE("%s:RollvaneApi-----------detectMotion------success, cost: %d",
          zv_video::cost_ms(start, zv_video::now()));
  return 0;
}

// The last held frame is released without being rendered. With no open stream there is nothing to
// free, since a failed first frame has already gone through endStream.
int RollvaneApi::finishProcess() {
  if (m_bFirstFrame) {
    m_nFrameBytes = 0;
    return 0;
  }
  return endStream();
}
