// Processor calls (see syscall.h).
#include "runtime/syscall.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

// The executors' bindings of one thread. A thread's affinity is one thing, whichever engine pins it, so
// the record sits outside the instance namespaces: every instance defines the same inline variable and
// the linker keeps one per program.
struct VnrCallerBindings {
  cpu_set_t host;  // what the thread ran on before the bindings it now holds
  uint32_t bound;  // mask of the latest binding, 0 while the thread runs on its host set
  int32_t held;    // bindings held: executors that pinned the thread as their caller and live on
};
constinit inline thread_local VnrCallerBindings vnr_caller_bindings = {};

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

namespace {

// Token of a binding made while the thread ran on its host set. Every other token is the single-bit
// mask of the binding it replaced.
constexpr uint32_t kHostSetToken = 0xFFFFFFFFu;

cpu_set_t set_of_mask(uint32_t mask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = 0; i < 32; ++i) {
    if ((mask >> i) & 1u) CPU_SET(i, &set);
  }
  return set;
}

// The calling thread's host set. While the thread still runs on the latest binding it holds, that is the
// set recorded before the bindings; otherwise (no binding held, or its host changed the affinity since)
// the thread's present affinity, which becomes the record.
const cpu_set_t& host_set() {
  VnrCallerBindings& r = vnr_caller_bindings;
  cpu_set_t now;
  CPU_ZERO(&now);
  if (sched_getaffinity(0, sizeof now, &now) != 0) {
    // Unreadable: a thread that holds no binding is given back every processor a mask can name.
    if (r.held == 0) r.host = set_of_mask(0xFFFFFFFFu);
    return r.host;
  }
  if (r.held > 0 && r.bound != 0) {
    cpu_set_t bound = set_of_mask(r.bound);
    if (CPU_EQUAL(&now, &bound)) return r.host;
  }
  r.host = now;
  r.bound = 0;
  return r.host;
}

}  // namespace

uint32_t platform_restricted_processors() {
  const cpu_set_t& host = host_set();
  if (CPU_COUNT(&host) >= platform_processors_online()) return 0;
  uint32_t mask = 0;
  for (int i = 0; i < 32; ++i) {
    if (CPU_ISSET(i, &host)) mask |= 1u << i;
  }
  return mask;
}

uint32_t platform_bind_caller(uint32_t mask) {
  VnrCallerBindings& r = vnr_caller_bindings;
  (void)host_set();
  const uint32_t token = r.bound != 0 ? r.bound : kHostSetToken;
  // A refused mask leaves the thread where it was; the binding is still held, so its release comes.
  if (platform_set_affinity(0, mask) == VNR_OK) r.bound = mask;
  if (r.held < INT32_MAX) r.held += 1;
  return token;
}

void platform_release_caller(uint32_t token) {
  VnrCallerBindings& r = vnr_caller_bindings;
  if (token == 0 || r.held == 0) return;
  r.held -= 1;
  if (token != kHostSetToken && r.held > 0 && platform_set_affinity(0, token) == VNR_OK) {
    r.bound = token;
    return;
  }
  (void)sched_setaffinity(0, sizeof r.host, &r.host);
  r.bound = 0;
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
