// Signals of the host, turned into interrupts.
#pragma once

#include <functional>

#include "platform/interrupts.h"

namespace platform {

inline constexpr int kSignalCount = 64;

// While it lives, the signal runs `handler`; afterwards it has its default effect again. At most
// one catcher may exist for a signal.
class SignalCatcher {
 public:
  enum class Delivery {
    kDeferred,   // As an interrupt handler, at the next interrupt point.
    kImmediate,  // Inside the signal handler: only for signals that a thread raises for itself.
  };

  SignalCatcher(int number, Delivery delivery, std::function<void()> handler);
  ~SignalCatcher();

 private:
  static void Catch(int number);

  const int number_;
  const Delivery delivery_;
  const std::function<void()> handler_;
  InterruptLine line_;
};

}  // namespace platform
