/*
 * Keeps heap copies of the host's frames for the photo adapters. Frames fill the entries from 0
 * upwards, and m_nCurrentPicNum is both the number held and the next free index. The store owns
 * the copies until releaseBuff or the destructor frees them.
 */
#include "wrapper/photo_base.h"

#include <cstdlib>
#include <cstring>

PhotoBase::PhotoBase(int storeLimit) : m_pYuvBuf{}, m_nCurrentPicNum(0), m_nPicWidth{}, m_nPicHeight{} {
  // Clamped to the arrays' capacity: 0 becomes 1 and 9 becomes 4.
  m_nStoreLimit = storeLimit < 1 ? 1 : (storeLimit > kMaxStore ? kMaxStore : storeLimit);
}

PhotoBase::~PhotoBase() {
  releaseBuff();
}

int PhotoBase::setParam(const char* /*key*/, const char* /*value*/) {
  return -1;
}

void PhotoBase::releaseBuff() {
  // Walks all entries, not just the held ones; freeing a null entry does nothing, so repeated
  // calls are harmless.
  for (int i = 0; i < kMaxStore; ++i) {
    std::free(m_pYuvBuf[i]);
    m_pYuvBuf[i] = nullptr;
    m_nPicWidth[i] = 0;
    m_nPicHeight[i] = 0;
  }
  m_nCurrentPicNum = 0;
}

int PhotoBase::storeFrame(const unsigned char* y, const unsigned char* uv, int width, int height) {
  if (width <= 0 || height <= 0 || y == nullptr || uv == nullptr || storeFull()) return -1;
  // The copy is counted in size_t, and three times the pixel count must still be an int, as the
  // engines count their frames.
  const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // The largest pixel count accepted is 715827882, whose triple is 2147483646.
  if (3 * n > static_cast<uint64_t>(INT32_MAX)) return -1;
  const size_t luma = static_cast<size_t>(n);
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(luma * 3 / 2));
  if (copy == nullptr) return -1;
  std::memcpy(copy, y, luma);
  std::memcpy(copy + luma, uv, luma / 2);
  m_pYuvBuf[m_nCurrentPicNum] = copy;
  m_nPicWidth[m_nCurrentPicNum] = width;
  m_nPicHeight[m_nCurrentPicNum] = height;
  ++m_nCurrentPicNum;
  return 0;
}

int PhotoBase::addYuvBuffer(unsigned char* y, unsigned char* uv, int width, int height) {
  if (storeFull()) return 1;
  return storeFrame(y, uv, width, height);
}

// An empty store matches any size.
bool PhotoBase::heldFramesHaveSize(int width, int height) const {
  for (int i = 0; i < m_nCurrentPicNum; ++i) {
    if (m_nPicWidth[i] != width || m_nPicHeight[i] != height) return false;
  }
  return true;
}
