// The chunk pipeline of backup, restore and check: one thread reads and writes, in order, while the
// other cores hash, deflate and inflate. The result does not depend on the number of cores.

#pragma once

#include <algorithm>
#include <functional>
#include <span>
#include <vector>

#include "platform/compute.h"
#include "runtime/base/bytes.h"
#include "runtime/base/scope_exit.h"

namespace resizer {

// A ring of jobs that are used over and over, so their buffers are allocated once. The compute pool
// takes them a few neighbours at a time, through `Job::ProcessEach(std::span<Job>)`, which must
// touch nothing but those jobs; `finish` then receives each job on the posting thread, in the order
// of posting. Jobs that are not drained are dropped.
template <typename Job>
class JobQueue {
 public:
  // `job_bytes` is about the memory that one job holds.
  JobQueue(size_t job_bytes, std::function<void(Job&)> finish)
      : group_size_(GroupSize(RingSize(job_bytes))),
        jobs_(RingSize(job_bytes) / group_size_ * group_size_),
        finish_(std::move(finish)) {}

  // The job to fill; it stays the same until Post.
  Job& Next() { return jobs_[posted_ % jobs_.size()]; }

  // Throws what finishing an earlier job throws; the jobs behind that one are then dropped.
  void Post() {
    ++posted_;
    if (posted_ - submitted_ == group_size_ || posted_ % jobs_.size() == 0) SubmitGroup();
    if (posted_ - finished_ == jobs_.size()) FinishOldest();
  }

  void Drain() {
    while (finished_ != posted_) FinishOldest();
  }

  void Abandon() {
    running_.Clear();
    submitted_ = computed_ = finished_ = posted_;
  }

 private:
  static size_t RingSize(size_t job_bytes) {
    constexpr size_t kMemoryBudget = 64 * kMiB;
    // Chunks differ widely in cost, and a slow one must not leave the other cores idle: the jobs
    // are finished in order, so a core whose group is done waits for the oldest group unless the
    // ring holds another group for it. Two groups of the most jobs a group takes for each core.
    constexpr size_t kJobsPerCore = 8;
    return std::clamp<size_t>(kMemoryBudget / job_bytes, 1,
                              kJobsPerCore * platform::ComputeThreadCount());
  }

  // Jobs of one group can share the work of hashing; two groups at least keep reading and
  // computing side by side.
  static size_t GroupSize(size_t ring_size) {
    constexpr size_t kMostJobsAGroup = 4;
    return std::clamp<size_t>(ring_size / 2, 1, kMostJobsAGroup);
  }

  // The posted jobs that the pool does not have yet, up to the end of the ring.
  void SubmitGroup() {
    const uint64_t end = posted_;
    const std::span<Job> group =
        std::span(jobs_).subspan(submitted_ % jobs_.size(), end - submitted_);
    running_.Submit([group, end] {
      Job::ProcessEach(group);
      return end;
    });
    submitted_ = end;
  }

  void FinishOldest() {
    if (finished_ == submitted_) SubmitGroup();
    Job& job = jobs_[finished_ % jobs_.size()];
    ScopeExit drop_the_rest([this] { Abandon(); });
    if (finished_ == computed_) computed_ = running_.Take();
    ++finished_;
    finish_(job);
    drop_the_rest.Dismiss();
  }

  const size_t group_size_;
  std::vector<Job> jobs_;
  std::function<void(Job&)> finish_;
  uint64_t posted_ = 0;
  uint64_t submitted_ = 0;                      // Jobs before this one went to the pool,
  uint64_t computed_ = 0;                       // those before this one are done,
  uint64_t finished_ = 0;                       // and those before this one were given to `finish`.
  platform::OrderedResults<uint64_t> running_;  // Last, so that the jobs outlive their work.
};

}  // namespace resizer
