#include "support/child.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <stdexcept>
#include <thread>

#include "support/command.h"

namespace support {
namespace {

// As many lines as place a stop among the steps before it.
constexpr size_t kLinesKept = 20;
// SIGTERM asks a program to end at a safe point, which on a loaded host may take a while; one
// that has not got there by then is not going to.
constexpr auto kTermGrace = std::chrono::seconds(10);
// How long the lines that a hung program had said before its wait ran out may take to come.
constexpr auto kLastWords = std::chrono::milliseconds(500);
constexpr auto kPollStep = std::chrono::milliseconds(20);
// What `timeout` ends with when the program it was to run is not installed.
constexpr int kNotFound = 127;

}  // namespace

Child::Child(std::vector<std::string> command) {
  int ends[2];
  if (pipe(ends) != 0) throw std::runtime_error("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  std::vector<char*> argv;
  for (std::string& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (failed) {
    close(ends[0]);
    pid_ = 0;
    throw std::runtime_error(command[0] + " is not installed");
  }
  out_ = ends[0];
}

Child::~Child() {
  if (pid_) {
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kTermGrace;
    while (!Reap() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(kPollStep);
    }
    if (pid_) Kill();
  }
  close(out_);
}

std::optional<int> Child::Reap() {
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
  pid_ = 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// SIGKILL ends the program whatever it does, but one in an uninterruptible wait of the kernel
// only once that ends. The program stays in the test's process group, so that whatever ends the
// test from outside with a signal to the group ends the program too.
void Child::Kill() {
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = 0;
}

void Child::Remember(const std::string& line) {
  said_.push_back(line);
  if (said_.size() > kLinesKept) said_.pop_front();
}

std::string Child::Transcript() const {
  std::string text;
  for (const std::string& line : said_) text += "  " + line + "\n";
  if (!buffer_.empty()) text += "  " + buffer_ + " (no end of line)\n";
  return text;
}

std::string Child::ReadLine(std::chrono::milliseconds timeout) {
  std::optional<std::string> line = TryReadLine(timeout);
  if (!line) throw std::runtime_error("no line came: '" + buffer_ + "'");
  return *line;
}

std::optional<std::string> Child::TryReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      Remember(line);
      return line;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{.fd = out_, .events = POLLIN};
    char chunk[256];
    const ssize_t got = left.count() > 0 && poll(&ready, 1, left.count()) == 1
                            ? read(out_, chunk, sizeof chunk)
                            : 0;
    if (got <= 0) return std::nullopt;
    buffer_.append(chunk, got);
  }
}

void Child::WaitFor(const std::string& line, std::chrono::milliseconds timeout) {
  // Says what it waited for and what came last, so that a run that stops can be placed.
  std::string last;
  for (;;) {
    std::optional<std::string> got = TryReadLine(timeout);
    if (!got) {
      throw std::runtime_error("no line '" + line + "' came; the last was '" + last + "'" +
                               (buffer_.empty() ? "" : ", then '" + buffer_ + "'") +
                               "; the last lines:\n" + Transcript());
    }
    if (*got == line) return;
    last = std::move(*got);
  }
}

int Child::Wait(std::chrono::seconds timeout) {
  // Looked at once more after the deadline, as it may have ended during the last pause.
  for (const auto deadline = std::chrono::steady_clock::now() + timeout;;) {
    if (const std::optional<int> status = Reap()) return *status;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollStep);
  }
  // What it said since the test last read, up to the moment it stopped.
  for (const auto until = std::chrono::steady_clock::now() + kLastWords;
       TryReadLine(std::chrono::ceil<std::chrono::milliseconds>(
           until - std::chrono::steady_clock::now()));) {
  }
  const std::string pid = std::to_string(pid_);
  // Without gdb, the lines said have to place the stop.
  if (const CommandResult stacks = RunCommand(
          {"timeout", "60", "gdb", "-p", pid, "-batch", "-nx", "-ex", "thread apply all bt 40"});
      stacks.status != kNotFound) {
    std::cerr << "the stacks of " << pid << ", which did not end:\n" << stacks.out << stacks.err;
  }
  Kill();
  throw std::runtime_error("the program did not end within " + std::to_string(timeout.count()) +
                           " s; the last it said:\n" + Transcript());
}

}  // namespace support
