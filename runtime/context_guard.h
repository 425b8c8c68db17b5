// The context guard of the engine interfaces: a context inside a caller's work buffer carries a marker
// word and a check word, the address of the caller's handle word combined with a constant, so that a
// foreign buffer, a finalised context or a copied handle word is told apart from a live context.
#pragma once

#include <cstdint>

namespace vnr {

inline constexpr uint32_t kContextMarker = 0x564E5221u;  // "VNR!"
inline constexpr uintptr_t kContextCheck = uintptr_t(0x5A3C96E1u);

inline uintptr_t context_check_word(const void* handle) {
  return reinterpret_cast<uintptr_t>(handle) ^ kContextCheck;
}

}  // namespace vnr
