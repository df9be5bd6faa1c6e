/*
 * Passes signals of the host to handlers of the program. SignalCatcher serves one signal number,
 * calling its handler inside the signal handler or through its line; StopRequestCatcher serves the
 * stop signals through a line. Until the first StopRequestCatcher exists, Hold can keep a stop
 * request in pending_stop, and the constructor then raises the line for it.
 */
#include "platform/signals.h"

#include <signal.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <utility>

namespace platform {
namespace {

constinit std::array<std::atomic<SignalCatcher*>, kSignalCount> catchers{};

void SetAction(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigaction(number, &action, nullptr);
}

struct StopSignal {
  int number;
  std::string_view name;
};
constexpr std::array kStopSignals = {StopSignal{SIGINT, "SIGINT"}, StopSignal{SIGTERM, "SIGTERM"},
                                     StopSignal{SIGHUP, "SIGHUP"}};

constinit std::atomic<StopRequestCatcher*> stop_catcher = nullptr;
constinit std::atomic<int> pending_stop = 0;
constinit std::array<struct sigaction, kStopSignals.size()> actions_before_stop{};
constinit std::atomic<bool> catcher_was_made = false;

// Runs as a signal handler, also from the one of fatal signals that it stands behind.
void Hold(int number) {
  if (!catcher_was_made) {
    pending_stop = number;
    return;
  }
  struct sigaction action {};
  // The catcher has come and gone, so nobody will collect the request: the default action ends the
  // program once the raised signal is let through.
  action.sa_handler = SIG_DFL;
  sigaction(number, &action, nullptr);
  raise(number);
}

}  // namespace

StopRequestCatcher::StopRequestCatcher(Handler handler)
    : handler_(std::move(handler)), line_([this] { Deliver(); }) {
  // Set before the actions are installed, since Catch drops a signal when it finds no catcher.
  stop_catcher = this;
  struct sigaction action {};
  action.sa_handler = &Catch;
  action.sa_flags = SA_RESTART;
  for (size_t index = 0; index < kStopSignals.size(); ++index) {
    sigaction(kStopSignals[index].number, &action, &actions_before_stop[index]);
  }
  catcher_was_made = true;
  if (pending_stop != 0) line_.Raise();
}

StopRequestCatcher::~StopRequestCatcher() {
  for (size_t index = 0; index < kStopSignals.size(); ++index) {
    // Restored before the pointer is cleared, so that no stop signal reaches Catch without a
    // catcher.
    sigaction(kStopSignals[index].number, &actions_before_stop[index], nullptr);
  }
  stop_catcher = nullptr;
}

void StopRequestCatcher::Catch(int number) {
  StopRequestCatcher* catcher = stop_catcher;
  if (catcher == nullptr) return;
  // The interrupted code may be about to read errno after a failed call.
  const int interrupted_errno = errno;
  pending_stop = number;
  catcher->line_.Raise();
  errno = interrupted_errno;
}

void StopRequestCatcher::Deliver() {
  // There is one slot: SIGINT followed by SIGTERM before delivery gives only SIGTERM. Taking the
  // number leaves 0, which matches no entry, so an extra delivery does nothing.
  const int number = pending_stop.exchange(0);
  for (const StopSignal& stop : kStopSignals) {
    if (stop.number == number) handler_(stop.number, stop.name);
  }
}

void HoldStopRequests() {
  struct sigaction action {};
  action.sa_handler = &Hold;
  action.sa_flags = SA_RESTART;
  for (const StopSignal& stop : kStopSignals) sigaction(stop.number, &action, nullptr);
}

SignalCatcher::SignalCatcher(int number, Delivery delivery, std::function<void()> handler)
    : number_(number), delivery_(delivery), handler_(std::move(handler)), line_(handler_) {
  // `at` throws for a number outside the table, before any action has changed.
  catchers.at(number) = this;
  SetAction(number, &Catch);
}

SignalCatcher::~SignalCatcher() {
  SetAction(number_, SIG_DFL);
  catchers[number_] = nullptr;
}

void SignalCatcher::Catch(int number) {
  SignalCatcher* catcher = catchers[number];
  if (catcher == nullptr) return;
  const int interrupted_errno = errno;
  if (catcher->delivery_ == Delivery::kImmediate) {
    catcher->handler_();
  } else {
    catcher->line_.Raise();
  }
  errno = interrupted_errno;
}

}  // namespace platform
