// The processor count of the benchmarks' "every worker" runs: the processors this process may run on
// (its affinity mask, as taskset or a container's CPU set restricts it), not the machine's count.
#pragma once

#include <sched.h>

#include <cstdint>
#include <thread>

namespace bench_support {

inline int32_t allowed_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return int32_t(CPU_COUNT(&set));
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : int32_t(n);
}

}  // namespace bench_support
