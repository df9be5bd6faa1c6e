#include "platform/host/write_queue.h"

#include <unistd.h>

#include <system_error>

#include "platform/clock.h"
#include "platform/interrupts.h"

namespace platform::host {
namespace {

bool WriteAt(int file, uint64_t offset, std::span<const uint8_t> data) {
  while (!data.empty()) {
    const ssize_t count =
        TEMP_FAILURE_RETRY(pwrite(file, data.data(), data.size(), static_cast<off_t>(offset)));
    if (count <= 0) return false;
    data = data.subspan(count);
    offset += count;
  }
  return true;
}

}  // namespace

WriteQueue::~WriteQueue() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool WriteQueue::Write(uint64_t offset, std::span<const uint8_t> data) {
  if (!thread_.joinable() && !Launch()) {
    // Without a thread of its own the queue writes at once.
    const std::lock_guard lock(mutex_);
    if (!failed_ && !WriteAt(file_, offset, data)) failed_ = true;
    return !failed_;
  }
  // The copy is made before waiting, so that the wait is as short as the host allows.
  Pending pending{offset, std::vector<uint8_t>(data.begin(), data.end())};
  std::unique_lock lock(mutex_);
  WaitUntil(lock, [&] {
    return failed_ || queued_bytes_ == 0 || queued_bytes_ + data.size() <= kMostBytes;
  });
  if (failed_) return false;
  queued_bytes_ += data.size();
  queue_.push_back(std::move(pending));
  lock.unlock();
  changed_.notify_all();
  return true;
}

bool WriteQueue::Drain() {
  std::unique_lock lock(mutex_);
  WaitUntil(lock, [this] { return queue_.empty() && !writing_; });
  return !failed_;
}

bool WriteQueue::Launch() {
  try {
    thread_ = std::thread(&WriteQueue::Serve, this);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void WriteQueue::Serve() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
    if (queue_.empty()) return;
    Pending pending = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    const bool skip = failed_;
    lock.unlock();
    // After a failure the rest is dropped: the writers learn of it, and nothing written later
    // may reach the file in place of what was lost before it.
    const bool written = !skip && WriteAt(file_, pending.offset, pending.data);
    lock.lock();
    writing_ = false;
    if (!written) failed_ = true;
    queued_bytes_ -= pending.data.size();
    changed_.notify_all();
  }
}

template <typename Done>
void WriteQueue::WaitUntil(std::unique_lock<std::mutex>& lock, Done done) {
  while (!changed_.wait_for(lock, kTimerPeriod, done)) {
    lock.unlock();
    InterruptPoint();
    lock.lock();
  }
}

}  // namespace platform::host
