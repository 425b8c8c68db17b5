// Strip splits and the fork-and-join of strip tasks shared by the HDR pixel operations.
#pragma once

#include <cstdint>

#include "runtime/instance.h"
#include "runtime/parallel_executor.h"

namespace vnr::VNR_INSTANCE::hdrpix {

// Strip k of n over l lines: [first, end).
inline int32_t strip_begin(int32_t k, int32_t n, int32_t l) {
  return int32_t((int64_t(k) * l + n / 2) / n);
}

// Forks one task per strip (the record's k and n fields set per task) and joins them. A failed fork
// stops the forking; the tasks already forked are joined before its status is returned. An executor
// without workers leaves the work to the calling thread.
template <class Record>
ErrorCode fork_strips(ParallelExecutor* executor, ParallelExecutorTaskFunction task, Record record) {
  const int32_t n = ParallelExecutor_getNumberOfWorkers(executor);
  if (n < 1) {
    // No worker takes tasks: the calling thread does the whole as strip 0 of 1.
    record.k = 0;
    record.n = 1;
    return ErrorCode(task(&record));
  }
  for (int32_t k = 0; k < n; ++k) {
    record.k = k;
    record.n = n;
    const ErrorCode status = ParallelExecutor_fork(executor, task, &record, int32_t(sizeof(record)));
    if (status != VNR_OK) {
      ParallelExecutor_join(executor);
      return status;
    }
  }
  return ParallelExecutor_join(executor);
}

}  // namespace vnr::VNR_INSTANCE::hdrpix
