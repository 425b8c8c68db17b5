// The library's own memory, string and byte-order routines.
//
// Copies always run forward: overlapping ranges give the result of a forward byte-by-byte copy. Fills and
// copies of disjoint ranges go to the platform's memset and memcpy (the same bytes, at the platform's
// speed); an overlapping copy runs the forward loops, whose aligned middle moves 32-bit words, or larger
// vector blocks in the builds whose profile says so. Bytes compare as unsigned values. The nr and lumvx
// builds have none of these routines and use the platform's memcpy / memset instead; mem_copy / mem_set
// choose for the instance.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/instance.h"
#include "runtime/memory_rename.h"

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_MEMORY_ROUTINES
VNR_API void custom_memcpy(void* dst, const void* src, uint32_t n);
VNR_API void custom_memset(void* dst, int32_t c, uint32_t n);
VNR_API ErrorCode bit8_memcpy(void* dst, const void* src, uint32_t n) VNR_ASM_NAME("8bit_memcpy");
VNR_API ErrorCode bit8_memset(void* dst, int32_t c, uint32_t n) VNR_ASM_NAME("8bit_memset");
VNR_API int32_t custom_memcmp(const void* a, const void* b, int32_t n);
VNR_API uint32_t custom_strlen(const char* s);
VNR_API int32_t custom_strcmp(const char* a, const char* b);
VNR_API int32_t custom_stricmp(const char* a, const char* b);
VNR_API void custom_strcpy(char* dst, const char* src);
VNR_API char* custom_strchr(const char* s, int32_t c);
VNR_API char* custom_strrchr(const char* s, int32_t c);
VNR_API ErrorCode swapbo2(void* p);
VNR_API ErrorCode swapbo4(void* p);
VNR_API ErrorCode swapbo8(void* p);
#endif

// Copy and fill for every other module of the instance.
inline void mem_copy(void* d, const void* s, uint32_t n) {
#if VNR_HAS_MEMORY_ROUTINES
  custom_memcpy(d, s, n);
#else
  if (n != 0) std::memcpy(d, s, n);
#endif
}

inline void mem_set(void* d, int c, uint32_t n) {
#if VNR_HAS_MEMORY_ROUTINES
  custom_memset(d, c, n);
#else
  if (n != 0) std::memset(d, c, n);
#endif
}

}  // namespace vnr::VNR_INSTANCE
