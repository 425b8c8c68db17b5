/* The installed C headers compiled as C (C99, pedantic, warnings as errors, through public_headers_c.h):
 * the records' layouts as a C host sees them, and one call made from C, which public_headers_test.cpp
 * compares with the C++ view. */
#include "public_headers_c.h"

size_t public_headers_c_layout(int which) {
  const size_t layout[] = {PUBLIC_HEADERS_LAYOUT(PUBLIC_HEADERS_FIGURE)};
  return which >= 0 && which < (int)(sizeof layout / sizeof layout[0]) ? layout[which] : 0;
}

int32_t public_headers_c_noise_reduction_size(int32_t width, int32_t height, const char* formatName) {
  return velnor_NoiseReduction_getBufferSize(width, height, formatName);
}
