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

// Pinning on an executor's behalf, in the builds that pin through the operating system. A thread's host
// set is the affinity its host gave it: what it ran on before the executors that now hold it bound as
// their participating caller pinned it. Those bindings are kept per thread and for all instances of the
// library together, so an executor started on a thread that another executor (of any engine) holds
// bound still sees the host's processors, and each binding is given back in turn.

// The processors 0-31 of the calling thread's host set when that set leaves out an online processor;
// 0 when it holds every online processor, which moves no pin.
uint32_t platform_restricted_processors();
// Binds the calling thread to the processors of mask as an executor's participating caller. Returns the
// non-zero token under which platform_release_caller gives the thread back what it ran on before.
uint32_t platform_bind_caller(uint32_t mask);
// Gives the calling thread back what it ran on before the binding of token: the binding of the executor
// that held it then, or its host set once it holds no other binding. Token 0, or a thread that holds no
// binding, changes nothing.
void platform_release_caller(uint32_t token);

}  // namespace vnr::VNR_INSTANCE
