// The chunk pipeline of backup, restore and check: one thread reads and writes, in order, while the
// other cores hash, deflate and inflate. The result does not depend on the number of cores.

#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <span>
#include <vector>

#include "platform/compute.h"
#include "runtime/base/aligned_buffer.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/bytes.h"
#include "runtime/base/scope_exit.h"

namespace resizer {

// A job whose group can be spread over several cores: `ProcessAlone(job)` does the job's own part,
// and `FinishGroup(group)` what its group shares, once every part of the group is done.
template <typename Job>
concept SplittableJob = requires(Job& job, std::span<Job> group) {
  Job::ProcessAlone(job);
  Job::FinishGroup(group);
};

// A job that takes its buffers from a share of memory that the queue gives it once, of the size
// that the queue was made for.
template <typename Job>
concept JobWithMemory = requires(Job& job, ByteSpan memory) {
  job.UseMemory(memory);
};

// A ring of jobs that are used over and over, so their buffers are allocated once. The compute pool
// takes them a few neighbours at a time, through `Job::ProcessEach(std::span<Job>)`, which must
// touch nothing but those jobs; `finish` then receives each job on the posting thread, in the order
// of posting. Jobs that are not drained are dropped.
//
// Where the jobs are a JobWithMemory, the whole ring's buffers are one block, made at once: grown
// one job after another, the heap would be extended a few hundred times while the pool first
// touches the pages of the jobs before, and each extension waits for those page faults.
//
// Where the jobs are a SplittableJob, each job of a group is a task of its own and the part that
// ends last finishes the group: one slow job then holds up one core, and not its neighbours too.
template <typename Job>
class JobQueue {
 public:
  // `job_bytes` is about the memory that one job holds.
  JobQueue(size_t job_bytes, std::function<void(Job&)> finish)
      : group_size_(GroupSize(RingSize(job_bytes), SplittableJob<Job>)),
        jobs_(RingSize(job_bytes) / group_size_ * group_size_),
        parts_left_(jobs_.size()),
        finish_(std::move(finish)) {
    if constexpr (JobWithMemory<Job>) {
      const size_t share = RoundUp(job_bytes, AlignedBuffer::kAlignment);
      memory_ = AlignedBuffer(share * jobs_.size(), AlignedBuffer::Unzeroed{});
      for (size_t job = 0; job < jobs_.size(); ++job) {
        jobs_[job].UseMemory(memory_.span().subspan(job * share, share));
      }
    }
  }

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
    // ring holds another group for it. Two groups of four for each core, where one task processes
    // a group; where each job is a task of its own, as many tasks in groups of eight.
    constexpr size_t kJobsPerCore = 8;
    return std::clamp<size_t>(kMemoryBudget / job_bytes, 1,
                              kJobsPerCore * platform::ComputeThreadCount());
  }

  // Jobs of one group can share the work of hashing, which takes up to eight side by side; two
  // groups at least keep reading and computing side by side. A group that one task processes
  // whole holds up its core for all of its jobs, so it takes four at most.
  static size_t GroupSize(size_t ring_size, bool splittable) {
    const size_t most_jobs_a_group = splittable ? 8 : 4;
    return std::clamp<size_t>(ring_size / 2, 1, most_jobs_a_group);
  }

  // The posted jobs that the pool does not have yet, up to the end of the ring. Each task tells
  // the job up to which its group is done once it has been taken: a part but the group's last one
  // tells its first job.
  void SubmitGroup() {
    const uint64_t first = submitted_;
    const uint64_t end = posted_;
    const std::span<Job> group = std::span(jobs_).subspan(first % jobs_.size(), end - first);
    if constexpr (SplittableJob<Job>) {
      std::atomic<size_t>& left = parts_left_[first % jobs_.size()];
      left.store(group.size(), std::memory_order_relaxed);
      for (size_t part = 0; part < group.size(); ++part) {
        const uint64_t done = part + 1 == group.size() ? end : first;
        running_.Submit([group, part, &left, done] {
          Job::ProcessAlone(group[part]);
          if (left.fetch_sub(1, std::memory_order_acq_rel) == 1) Job::FinishGroup(group);
          return done;
        });
      }
    } else {
      running_.Submit([group, end] {
        Job::ProcessEach(group);
        return end;
      });
    }
    submitted_ = end;
  }

  void FinishOldest() {
    if (finished_ == submitted_) SubmitGroup();
    Job& job = jobs_[finished_ % jobs_.size()];
    ScopeExit drop_the_rest([this] { Abandon(); });
    // Every part of the group is taken, so the one that finished the group has ended too.
    while (finished_ == computed_) computed_ = running_.Take();
    ++finished_;
    finish_(job);
    drop_the_rest.Dismiss();
  }

  const size_t group_size_;
  AlignedBuffer memory_;  // Of the jobs' buffers, where they are a JobWithMemory.
  std::vector<Job> jobs_;
  std::vector<std::atomic<size_t>> parts_left_;  // Of the group that begins at the job's place.
  std::function<void(Job&)> finish_;
  uint64_t posted_ = 0;
  uint64_t submitted_ = 0;                      // Jobs before this one went to the pool,
  uint64_t computed_ = 0;                       // those before this one are done,
  uint64_t finished_ = 0;                       // and those before this one were given to `finish`.
  platform::OrderedResults<uint64_t> running_;  // Last, so that the jobs outlive their work.
};

}  // namespace resizer
