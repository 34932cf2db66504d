#pragma once
// Work of many like parts shared between the calling thread and the scheduler's background:
// background jobs take parts while any are left, and the caller takes every part no job has
// taken, so it never waits for a job that has not started (a manual scheduler runs none until
// told): it waits only for the parts running jobs are doing. The results are the same
// whoever does each part.

#include "platform/Scheduler.h"

#include <cstddef>
#include <functional>

namespace nolby {

// Runs `part(i)` once for every i below `count`, on this thread and on at most `mostJobs`
// background jobs (one for every `partsPerJob` parts, and no more than the cores besides this
// one), and returns when every part has run. `part` must not throw; a job that starts after
// the work has ended does nothing.
void shareWork(size_t count, size_t partsPerJob, size_t mostJobs, Scheduler& scheduler,
               std::function<void(size_t)> part);

}  // namespace nolby
