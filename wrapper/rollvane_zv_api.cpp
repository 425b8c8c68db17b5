#include "wrapper/rollvane_zv_api.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

#include "wrapper/video_log.h"

RollvaneZvApi::RollvaneZvApi() : RollvaneZvApi(nullptr, nullptr) {}

// The callbacks are kept but never called: the working frame is the adapter's own.
RollvaneZvApi::RollvaneZvApi(ZvAllocFunc funAlloc, ZvDeallocFunc funDealloc)
    : VideoBase(funAlloc, funDealloc), m_offscreen{}, m_pStab(nullptr), m_bFirstFrame(true) {}

RollvaneZvApi::~RollvaneZvApi() {
  finishProcess();
}

int RollvaneZvApi::setParam(const char* key, int value) {
  ZV_LOGE("%s:------RollvaneZvApi--key:%s------value:%d!\n", key, value);
  return 0;
}

int RollvaneZvApi::doProcess(unsigned char* y, unsigned char* uv, int w, int h, void* /*caller*/) {
  const long long t0 = zv_video::current_time_ms();
  if (m_bFirstFrame) {
    // The working frame holds the luma plane and the interleaved chroma plane behind it; sizes that
    // are not positive or whose frame does not fit 32 bits get none.
    unsigned char* frame = nullptr;
    size_t n = 0;
    if (w > 0 && h > 0) {
      n = static_cast<size_t>(w) * static_cast<size_t>(h);
      if (n <= static_cast<size_t>(INT_MAX) / 3 * 2) frame = new (std::nothrow) unsigned char[n * 3 / 2];
    }
    if (frame == nullptr) {
      ZV_LOGE("%s:------RollvaneZvApi--buffer------faild!!!");
      return -1;
    }
    m_offscreen = ZVOFFSCREEN{};
    m_offscreen.format = ZVOFFSCREEN_FORMAT_NV;
    m_offscreen.width = w;
    m_offscreen.height = h;
    m_offscreen.plane[0] = frame;
    m_offscreen.plane[1] = frame + n;
    m_offscreen.pitch[0] = w;
    m_offscreen.pitch[1] = w;
    m_pStab = nullptr;
    if (ZvStab_create(&m_pStab, 0) != 0) {
      ZV_LOGE("%s:--------RollvaneZvApi------faild!");
      delete[] frame;
      m_offscreen = ZVOFFSCREEN{};
      m_pStab = nullptr;
      return -1;
    }
    // A refused set-up makes every later frame come back unchanged.
    ZvStab_setup(&m_pStab, &m_offscreen);
    m_bFirstFrame = false;
  }

  // Only frames of the stream's size are stabilised; any other comes back as it came.
  if (w != m_offscreen.width || h != m_offscreen.height) {
    ZV_LOGE("%s:RollvaneZvApi : return 0\n");
    return 0;
  }

  // A frame without its planes has nothing to stabilise and nowhere to put the result.
  if (y == nullptr || uv == nullptr) return -1;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  long long t = zv_video::current_time_ms();
  std::memcpy(m_offscreen.plane[0], y, n);
  std::memcpy(m_offscreen.plane[1], uv, n / 2);
  ZV_LOGE("%s:RollvaneZvApii the time of memcpy1 is: %d ms \n",
          static_cast<int>(zv_video::current_time_ms() - t));

  t = zv_video::current_time_ms();
  ZvStab_processFrame(&m_pStab, &m_offscreen);
  ZV_LOGE("%s:RollvaneZvApi the time of videostab is: %d ms \n",
          static_cast<int>(zv_video::current_time_ms() - t));

  t = zv_video::current_time_ms();
  std::memcpy(y, m_offscreen.plane[0], n);
  std::memcpy(uv, m_offscreen.plane[1], n / 2);
  const long long end = zv_video::current_time_ms();
  ZV_LOGE("%s:RollvaneZvApi the time of memcpy2 is: %d ms \n", static_cast<int>(end - t));
  ZV_LOGE("%s:RollvaneZvApi the time of doprocess is: %d ms \n", static_cast<int>(end - t0));
  return 0;
}

int RollvaneZvApi::finishProcess() {
  if (!m_bFirstFrame) {
    ZvStab_destroy(&m_pStab);
    delete[] m_offscreen.plane[0];
    m_offscreen = ZVOFFSCREEN{};
  }
  m_pStab = nullptr;
  m_bFirstFrame = true;
  return 0;
}
