// Abstract base of the photo adapters and their frame store: copies of the frames the host adds before
// it asks for the photo, each one array of the Y plane followed by the interleaved chroma plane.
#pragma once

#include <cstdint>

class PhotoBase {
 public:
  static constexpr int kMaxStore = 4;

  // `storeLimit` is the number of frames the adapter holds at most (3 unless the adapter says otherwise).
  explicit PhotoBase(int storeLimit = 3);
  virtual ~PhotoBase();
  virtual int doProcess(unsigned char* y, unsigned char* uv, const int& width, const int& height) = 0;
  // Copies one frame into the store: 0, 1 when the store is full, -1 when the frame cannot be copied.
  virtual int addYuvBuffer(unsigned char* y, unsigned char* uv, int width, int height);
  // String parameter by name; the base knows none.
  virtual int setParam(const char* key, const char* value);
  // Frees every held copy.
  void releaseBuff();

 protected:
  // Steps of addYuvBuffer after the fullness test, for adapters that log around them: copies the frame
  // into the next entry; 0, or -1 for a size that is not positive or whose copy does not fit 32 bits, or
  // when the copy cannot be allocated (the store is then unchanged).
  int storeFrame(const unsigned char* y, const unsigned char* uv, int width, int height);
  // Whether every held copy has this size: adapters that read the held frames with the size of their
  // output refuse a request of another size.
  bool heldFramesHaveSize(int width, int height) const;
  bool storeFull() const { return m_nCurrentPicNum >= m_nStoreLimit; }

  uint8_t* m_pYuvBuf[kMaxStore];
  int m_nCurrentPicNum;
  // The size each held copy was made with.
  int m_nPicWidth[kMaxStore];
  int m_nPicHeight[kMaxStore];
  int m_nStoreLimit;
};
