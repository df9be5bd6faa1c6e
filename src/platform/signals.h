// Signals of the host, turned into interrupts.
#pragma once

#include <functional>
#include <string_view>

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

// The host's requests that the program stop: SIGINT (Ctrl-C), SIGTERM and SIGHUP. While it lives,
// such a signal runs `handler` at the next interrupt point, with its number and name, in place of
// ending the program; afterwards they have the effect that they had before. Raises that come
// before the handler has run merge into one, of the latest signal. One may exist at a time; make
// and destroy it on a system thread.
//
// Made after HoldStopRequests, it also delivers the request that came while they were held.
class StopRequestCatcher {
 public:
  using Handler = std::function<void(int number, std::string_view name)>;

  explicit StopRequestCatcher(Handler handler);
  ~StopRequestCatcher();
  StopRequestCatcher(const StopRequestCatcher&) = delete;
  StopRequestCatcher& operator=(const StopRequestCatcher&) = delete;

 private:
  static void Catch(int number);
  void Deliver();

  const Handler handler_;
  InterruptLine line_;
};

// From the start of a program that makes a StopRequestCatcher once its system runs: until the
// catcher is made, a stop request is held for it, in place of ending the program with no word
// while the system starts. Once a catcher has come and gone, a stop request ends the program as
// the signal's default does. Call it before the system starts, on the main thread.
void HoldStopRequests();

}  // namespace platform
