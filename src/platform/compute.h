// The other cores of the host, for pure work on bytes: hashing, deflating, inflating.
//
// A job runs beside the system, so it must touch no lock, error record, counted object or other
// platform service but a disk's `ConcurrentReader` (disks.h). A system thread that waits for a job
// gives the processor to another ready thread, and is woken, boosted, when the job ends; when no
// other thread is ready, or inside a critical section, it keeps the processor and passes an
// interrupt point at least once a timer period.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

// How many jobs can run at once; at least 1.
unsigned ComputeThreadCount();

// What the pool knows of a job. Use Compute or OrderedResults instead.
class ComputeJob {
 public:
  virtual ~ComputeJob() = default;

  static void Submit(std::shared_ptr<ComputeJob> job);

  // Runs the job on the calling thread, unless somebody has taken it already; false then.
  bool RunIfUnclaimed();
  bool IsDone() const { return state_ == kDone; }
  // Rethrows what the job threw.
  void Wait();
  // Drops the job if it has not begun, and otherwise waits for its end.
  void Abandon();

 private:
  friend class Pool;

  // kAwaited: the waiter sleeps on the state with the processor held; kYielded: it gave it away.
  enum : uint32_t { kQueued, kRunning, kAwaited, kYielded, kDone };

  virtual void Run() = 0;
  bool Claim(uint32_t new_state);
  // False once the job is done.
  bool MarkAwaited();

  std::atomic<uint32_t> state_ = kQueued;
  std::exception_ptr failure_;
  // The pool's hold on the job while it is queued.
  std::shared_ptr<ComputeJob> queued_;
  ComputeJob* next_queued_ = nullptr;
};

// A step of a job that the thread waiting for the job may make itself, should it come first: each
// side claims it, and the one that did not wait for the other to finish it. Such as a job's reads,
// for a producer that may go once they are made while the job goes on with their bytes.
class SharedStep {
 public:
  // True when the caller is to make the step, and then to call Finish.
  bool Claim();
  void Finish(bool succeeded);
  // Waits for the end of the step that the other side claimed, as Wait waits for a job, and tells
  // whether it succeeded.
  bool Await();

 private:
  enum : uint32_t { kOpen, kClaimed, kAwaited, kYielded, kSucceeded, kFailed };

  std::atomic<uint32_t> state_ = kOpen;
};

// The result of a job. Once the future is gone the job no longer runs, so a job may refer to
// whatever outlives its future.
template <typename T>
class [[nodiscard]] Future {
 public:
  Future() = default;
  template <std::invocable Work>
  explicit Future(Work work) : job_(std::make_shared<Job<Work>>(std::move(work))) {
    ComputeJob::Submit(job_);
  }
  Future(Future&&) noexcept = default;
  Future& operator=(Future&& other) noexcept {
    Future replaced(std::move(other));
    std::swap(job_, replaced.job_);
    return *this;
  }
  ~Future() {
    if (job_) job_->Abandon();
  }

  bool valid() const { return job_ != nullptr; }
  bool IsReady() const { return job_->IsDone(); }

  // Waits for the result, or rethrows what the job threw. The future is not valid afterwards.
  T Get() {
    const auto job = std::move(job_);
    job->Wait();
    if constexpr (!std::is_void_v<T>) return std::move(*job->value);
  }

 private:
  struct Result : ComputeJob {
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
  };

  template <typename Work>
  struct Job final : Result {
    explicit Job(Work work) : work(std::move(work)) {}
    void Run() override {
      if constexpr (std::is_void_v<T>) {
        work();
      } else {
        this->value.emplace(work());
      }
    }
    Work work;
  };

  std::shared_ptr<Result> job_;
};

// Starts `work` on another core. What it captures may be destroyed there.
template <std::invocable Work>
Future<std::invoke_result_t<Work>> Compute(Work work) {
  return Future<std::invoke_result_t<Work>>(std::move(work));
}

// Jobs that run side by side and whose results are taken in the order of submission:
//
//   for (Chunk& chunk : chunks) {
//     if (packed.full()) Store(packed.Take());
//     packed.Submit([chunk = std::move(chunk)] { return Deflate(chunk); });
//   }
//   while (!packed.empty()) Store(packed.Take());
template <typename T>
class OrderedResults {
 public:
  // The default depth keeps every core busy while the oldest result is being used.
  explicit OrderedResults(size_t depth = 2 * ComputeThreadCount()) : depth_(depth) {}

  size_t size() const { return jobs_.size(); }
  bool empty() const { return jobs_.empty(); }
  bool full() const { return jobs_.size() >= depth_; }
  // Whether Take would return without waiting.
  bool IsReady() const { return !empty() && jobs_.front().IsReady(); }

  template <std::invocable Work>
  void Submit(Work work) {
    jobs_.emplace_back(std::move(work));
  }

  T Take() {
    Future<T> oldest = std::move(jobs_.front());
    jobs_.pop_front();
    return oldest.Get();
  }

  // Discards every result that has not been taken.
  void Clear() { jobs_.clear(); }

 private:
  size_t depth_;
  std::deque<Future<T>> jobs_;
};

}  // namespace platform
