// Writes to a host file from a thread of the queue's own, in the order given, while the caller goes
// on: the host's part of a write (taking pages, waiting while too much is unwritten, its journal)
// then overlaps with the caller's work.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace platform::host {

class WriteQueue {
 public:
  // What the queue holds at most before a writer waits.
  static constexpr size_t kMostBytes = 8 << 20;

  // `file` must stay open while the queue lives.
  explicit WriteQueue(int file) : file_(file) {}
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;
  // Makes every write that is still queued.
  ~WriteQueue();

  // Takes a copy of `data`. False once a write has failed: the failure is final, since nobody can
  // tell which of the bytes that followed it were lost. Waits while the queue is full, passing
  // interrupt points.
  [[nodiscard]] bool Write(uint64_t offset, std::span<const uint8_t> data);
  // Returns once every write given so far has been made, passing interrupt points; false if any
  // failed.
  [[nodiscard]] bool Drain();

 private:
  struct Pending {
    uint64_t offset;
    std::vector<uint8_t> data;
  };

  bool Launch();
  void Serve();
  // Waits, passing interrupt points, until `done` holds; `lock` holds the mutex.
  template <typename Done>
  void WaitUntil(std::unique_lock<std::mutex>& lock, Done done);

  const int file_;
  std::mutex mutex_;
  std::condition_variable changed_;  // A write was queued or made, or the queue is stopping.
  std::deque<Pending> queue_;
  size_t queued_bytes_ = 0;
  bool writing_ = false;  // The thread is making a write that has left the queue.
  bool failed_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace platform::host
