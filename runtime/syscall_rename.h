// Exported names of the processor-call module: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

#if VNR_HAS_SYSCALL_MODULE
// syscall.h includes this header ahead of its declarations, so declarations, definitions and
// callers that include it agree on the per-instance symbol while the source keeps the short name.
#define Syscall_getNumberOfProcessors VNR_RENAME(Syscall_getNumberOfProcessors)
#define Syscall_setThreadAffinityMask VNR_RENAME(Syscall_setThreadAffinityMask)
#endif
#if VNR_HAS_SYSCALL_REGISTRATION
#define IF_SyscallCallback_register_getNumberOfProcessors \
  VNR_RENAME(IF_SyscallCallback_register_getNumberOfProcessors)
#define IF_SyscallCallback_register_setThreadAffinityMask \
  VNR_RENAME(IF_SyscallCallback_register_setThreadAffinityMask)
#endif
