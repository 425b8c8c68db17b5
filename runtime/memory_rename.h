// Exported names of the memory, string and byte-order routines: vnr_<instance>_<routine>.
#pragma once

#include "runtime/instance.h"

#define custom_memcpy VNR_RENAME(custom_memcpy)
#define custom_memset VNR_RENAME(custom_memset)
#define custom_memcmp VNR_RENAME(custom_memcmp)
#define custom_strlen VNR_RENAME(custom_strlen)
#define custom_strcmp VNR_RENAME(custom_strcmp)
#define custom_stricmp VNR_RENAME(custom_stricmp)
#define custom_strcpy VNR_RENAME(custom_strcpy)
#define custom_strchr VNR_RENAME(custom_strchr)
#define custom_strrchr VNR_RENAME(custom_strrchr)
#define swapbo2 VNR_RENAME(swapbo2)
#define swapbo4 VNR_RENAME(swapbo4)
#define swapbo8 VNR_RENAME(swapbo8)
// 8bit_memcpy and 8bit_memset are no C++ identifiers: bit8_memcpy / bit8_memset carry asm labels.
