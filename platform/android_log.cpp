/*
 * Formats a log message and, under one mutex, hands it to the installed hook or prints it to
 * standard error. set_log_hook replaces the hook and its context together under the same mutex, so
 * a message meets a matching pair. The hook runs with that mutex held, so it must not log or call
 * set_log_hook itself.
 */
#include "platform/android_log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vnr::platform {
namespace {

std::mutex& log_mutex() {
  static std::mutex m;
  return m;
}
LogHook g_hook = nullptr;
void* g_context = nullptr;

char priority_letter(int prio) {
  static const char letters[] = "??VDIWEFS";
  return (prio >= 0 && prio <= ANDROID_LOG_SILENT) ? letters[prio] : '?';
}

}  // namespace

LogHook set_log_hook(LogHook hook, void* context) {
  std::lock_guard<std::mutex> lock(log_mutex());
  LogHook old = g_hook;
  g_hook = hook;
  g_context = context;
  return old;
}

}  // namespace vnr::platform

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  using namespace vnr::platform;
  char small[512];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) return n;
  char* text = small;
  char* big = nullptr;
  if (static_cast<size_t>(n) >= sizeof small) {
    // n leaves out the terminator, so 512 characters need 513 bytes. If malloc fails, the first
    // 511 characters are logged.
    big = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (big != nullptr) {
      // The first vsnprintf used up the argument list, so it is restarted.
      va_start(ap, fmt);
      std::vsnprintf(big, static_cast<size_t>(n) + 1, fmt, ap);
      va_end(ap);
      text = big;
    }
  }
  const char* shown_tag = tag != nullptr ? tag : "";
  {
    std::lock_guard<std::mutex> lock(log_mutex());
    if (g_hook != nullptr) {
      g_hook(g_context, prio, shown_tag, text);
    } else {
      std::fprintf(stderr, "%c/%s: %s\n", priority_letter(prio), shown_tag, text);
    }
  }
  std::free(big);
  return n;
}
