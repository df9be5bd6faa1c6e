#include "platform/signals.h"

#include <signal.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace platform {
namespace {

constinit std::array<std::atomic<SignalCatcher*>, kSignalCount> catchers{};

void SetAction(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigaction(number, &action, nullptr);
}

}  // namespace

SignalCatcher::SignalCatcher(int number, Delivery delivery, std::function<void()> handler)
    : number_(number), delivery_(delivery), handler_(std::move(handler)), line_(handler_) {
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
