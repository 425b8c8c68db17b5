// Processor calls (see syscall.h).
#include "runtime/syscall.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace vnr::VNR_INSTANCE {

int32_t platform_processors_online() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  if (n < 1) return 1;
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// The kernel call with a 4-byte processor set, as the 32-bit mask holds processors 0 to 31.
ErrorCode platform_set_affinity(int32_t thread_id, uint32_t mask) {
  const long r = syscall(SYS_sched_setaffinity, static_cast<long>(thread_id), sizeof mask, &mask);
  return r == 0 ? VNR_OK : VNR_ERROR_SYSTEM;
}

#if VNR_HAS_SYSCALL_MODULE

int32_t Syscall_getNumberOfProcessors([[maybe_unused]] Environment* env) {
#if VNR_HAS_SYSCALL_CALLBACKS
  if (env == nullptr || env->getNumberOfProcessors == nullptr) return 1;
  const int32_t n = env->getNumberOfProcessors(env->getNumberOfProcessorsContext);
  return n < 1 ? 1 : n;
#else
  return platform_processors_online();
#endif
}

ErrorCode Syscall_setThreadAffinityMask([[maybe_unused]] Environment* env, uint32_t mask) {
#if VNR_HAS_SYSCALL_CALLBACKS
  if (env == nullptr || env->setThreadAffinityMask == nullptr) return VNR_OK;
  return env->setThreadAffinityMask(env->setThreadAffinityMaskContext, mask) == 0 ? VNR_OK : VNR_ERROR_SYSTEM;
#else
  return platform_set_affinity(0, mask);
#endif
}

#endif

#if VNR_HAS_SYSCALL_REGISTRATION

ErrorCode IF_SyscallCallback_register_getNumberOfProcessors(Environment* env,
                                                            GetNumberOfProcessorsCallback callback,
                                                            void* context) {
  if (env == nullptr) return VNR_ERROR_PARAM;
  env->getNumberOfProcessors = callback;
  env->getNumberOfProcessorsContext = context;
  return VNR_OK;
}

ErrorCode IF_SyscallCallback_register_setThreadAffinityMask(Environment* env,
                                                            SetThreadAffinityMaskCallback callback,
                                                            void* context) {
  if (env == nullptr) return VNR_ERROR_PARAM;
  env->setThreadAffinityMask = callback;
  env->setThreadAffinityMaskContext = context;
  return VNR_OK;
}

#endif

}  // namespace vnr::VNR_INSTANCE
