// The chunk pipeline of backup, restore and check: one thread reads and writes, in order, while the
// other cores hash, deflate and inflate. The result does not depend on the number of cores.

#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/compute.h"
#include "runtime/base/bytes.h"
#include "runtime/base/scope_exit.h"

namespace resizer {

// A ring of jobs that are used over and over, so their buffers are allocated once. Job::Process
// runs on the compute pool and must touch nothing but its job; `finish` then receives the job on
// the posting thread, in the order of posting. Jobs that are not drained are dropped.
template <typename Job>
class JobQueue {
 public:
  // `job_bytes` is about the memory that one job holds.
  JobQueue(size_t job_bytes, std::function<void(Job&)> finish)
      : jobs_(RingSize(job_bytes)), finish_(std::move(finish)) {}

  // The job to fill; it stays the same until Post.
  Job& Next() { return jobs_[posted_ % jobs_.size()]; }

  // Throws what finishing an earlier job throws; the jobs behind that one are then dropped.
  void Post() {
    running_.Submit([&job = Next()] { job.Process(); });
    ++posted_;
    if (running_.size() == jobs_.size()) FinishOldest();
  }

  void Drain() {
    while (!running_.empty()) FinishOldest();
  }

  void Abandon() { running_.Clear(); }

 private:
  static size_t RingSize(size_t job_bytes) {
    constexpr size_t kMemoryBudget = 32 * kMiB;
    // Chunks differ widely in cost, and a slow one must not leave the other cores idle.
    constexpr size_t kJobsPerCore = 4;
    return std::clamp<size_t>(kMemoryBudget / job_bytes, 1,
                              kJobsPerCore * platform::ComputeThreadCount());
  }

  void FinishOldest() {
    Job& job = jobs_[(posted_ - running_.size()) % jobs_.size()];
    ScopeExit drop_the_rest([this] { Abandon(); });
    running_.Take();
    finish_(job);
    drop_the_rest.Dismiss();
  }

  std::vector<Job> jobs_;
  std::function<void(Job&)> finish_;
  uint64_t posted_ = 0;
  platform::OrderedResults<void> running_;  // Last, so that the jobs outlive their work.
};

}  // namespace resizer
