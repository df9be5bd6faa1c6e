// Carries a device's input from the host thread that receives it to the system's interrupt handler.
#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/interrupts.h"

namespace platform {

template <typename Input>
class InputQueue {
 public:
  // `receive` runs in the interrupt handler, for each input in turn.
  explicit InputQueue(std::function<void(const Input&)> receive)
      : receive_(std::move(receive)), line_([this] { Deliver(); }) {}

  // From any host thread.
  void Post(const Input& input) {
    {
      const std::lock_guard lock(mutex_);
      waiting_.push_back(input);
    }
    line_.Raise();
  }

 private:
  void Deliver() {
    std::vector<Input> batch;
    {
      const std::lock_guard lock(mutex_);
      batch.swap(waiting_);
    }
    for (const Input& input : batch) receive_(input);
  }

  std::function<void(const Input&)> receive_;
  std::mutex mutex_;
  std::vector<Input> waiting_;
  InterruptLine line_;
};

}  // namespace platform
