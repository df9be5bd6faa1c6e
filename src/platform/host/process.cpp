/*
 * Ends the program with the screen restored and standard output flushed, whether through
 * EndProgram or a fatal signal, and writes unbuffered to the standard streams. Both endings go
 * through LeaveTidily; SignalHandler then hands the signal to the action that
 * InstallSignalHandlers found in place, or exits if that was the default.
 */
#include "platform/process.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>

namespace platform {
namespace {

constexpr std::array kFatalSignals = {SIGABRT, SIGFPE, SIGILL, SIGSEGV, SIGTERM, SIGINT};
constexpr int kFatalStatus = 255;

constinit std::atomic<void (*)()> screen_restorer = nullptr;
constinit std::array<struct sigaction, NSIG> previous_actions{};

void LeaveTidily() {
  // The exchange lets the restorer run once at most, even if a second signal arrives while it
  // runs.
  if (auto* restore = screen_restorer.exchange(nullptr)) restore();
  // A parked thread may hold the stream, and would never give it back.
  if (ftrylockfile(stdout) == 0) {
    // _exit does not flush the stream.
    std::fflush(stdout);
    funlockfile(stdout);
  }
}

void SignalHandler(int number, siginfo_t* info, void* context) {
  const struct sigaction& previous = previous_actions[number];
  // Put back first: if the earlier handler returns from a fault, the repeated instruction meets
  // that handler, not this one.
  sigaction(number, &previous, nullptr);
  LeaveTidily();
  if (previous.sa_handler == SIG_DFL) _exit(kFatalStatus);
  if ((previous.sa_flags & SA_SIGINFO) != 0) {
    previous.sa_sigaction(number, info, context);
  } else {
    previous.sa_handler(number);
  }
}

}  // namespace

void SetScreenRestorer(void (*restore)()) { screen_restorer = restore; }

void EndProgram(int status) {
  LeaveTidily();
  _exit(status);
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_sigaction = &SignalHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (const int number : kFatalSignals) {
    struct sigaction current {};
    sigaction(number, nullptr, &current);
    // An ignored signal stays ignored. On a second call, saving SignalHandler as its own
    // predecessor would make it call itself without end.
    if (current.sa_handler == SIG_IGN || current.sa_sigaction == &SignalHandler) continue;
    previous_actions[number] = current;
    sigaction(number, &action, nullptr);
  }
}

bool WriteStandardOutput(char character) {
  return TEMP_FAILURE_RETRY(write(STDOUT_FILENO, &character, 1)) == 1;
}

bool WriteStandardError(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = TEMP_FAILURE_RETRY(write(STDERR_FILENO, text.data(), text.size()));
    if (written <= 0) return false;
    // A write may take only part of the text; the rest goes in the next round.
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

uint32_t StandardErrorColumns() {
  winsize size{};
  return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace platform
