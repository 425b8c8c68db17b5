// Processor calls: how many processors are online, and pinning the calling thread to a processor set.
//
// Most builds ask the operating system. The builds with processor callbacks in their Environment
// (VNR_HAS_SYSCALL_CALLBACKS) never do: they call the host's callbacks, and without a registered
// callback they see one processor and pin nothing. Only some of those builds offer the registration.
#pragma once

#include <cstdint>

#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/syscall_rename.h"

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_SYSCALL_MODULE
// The number of processors online, at least 1.
VNR_API int32_t Syscall_getNumberOfProcessors(Environment* env);
// Pins the calling thread to the processors of mask: VNR_OK, or VNR_ERROR_SYSTEM when refused.
VNR_API ErrorCode Syscall_setThreadAffinityMask(Environment* env, uint32_t mask);
#endif

#if VNR_HAS_SYSCALL_REGISTRATION
VNR_API ErrorCode IF_SyscallCallback_register_getNumberOfProcessors(Environment* env,
                                                                    GetNumberOfProcessorsCallback callback,
                                                                    void* context);
VNR_API ErrorCode IF_SyscallCallback_register_setThreadAffinityMask(Environment* env,
                                                                    SetThreadAffinityMaskCallback callback,
                                                                    void* context);
#endif

// The platform's answers, shared with the thread module of the builds without this module.
int32_t platform_processors_online();
ErrorCode platform_set_affinity(int32_t thread_id, uint32_t mask);

}  // namespace vnr::VNR_INSTANCE
