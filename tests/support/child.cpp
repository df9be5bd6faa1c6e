#include "support/child.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace support {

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
    waitpid(pid_, nullptr, 0);
  }
  close(out_);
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
                               (buffer_.empty() ? "" : ", then '" + buffer_ + "'"));
    }
    if (*got == line) return;
    last = std::move(*got);
  }
}

int Child::Wait(std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (int status; std::chrono::steady_clock::now() < deadline;) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = 0;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("the program did not end");
}

}  // namespace support
