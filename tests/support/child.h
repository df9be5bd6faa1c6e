// A program that runs beside the test, whose standard output the test reads line by line: tests
// of windowed programs wait for what the program says, never for a time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace support {

class Child {
 public:
  // Throws when the program is not installed.
  explicit Child(std::vector<std::string> command);
  // Ends the program with SIGTERM if it is still running, and with SIGKILL if that has not ended
  // it within seconds: a test never hangs on a program that hangs.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // The next line, without its end; throws when none comes in time.
  std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The next line, or none when the program ended or said nothing more in time.
  std::optional<std::string> TryReadLine(std::chrono::milliseconds timeout);
  // Reads lines until this one; throws when the program stays silent for `timeout`. The wait is
  // long because a program on a loaded machine may take long over one step, and waiting costs
  // nothing when the line comes.
  void WaitFor(const std::string& line,
               std::chrono::milliseconds timeout = std::chrono::seconds(60));

  // The exit status, or 128 + the signal that ended it. A program that keeps running past
  // `timeout` is killed, and the error thrown then tells the last lines it said; where gdb is
  // installed, the standard error gets the stacks of its threads first.
  int Wait(std::chrono::seconds timeout = std::chrono::seconds(20));

  // The last lines read, oldest first, and what came after them without an end of line.
  std::string Transcript() const;

 private:
  // Once it has gone: its status as Wait tells it.
  std::optional<int> Reap();
  void Kill();
  void Remember(const std::string& line);

  pid_t pid_ = 0;
  int out_ = -1;
  std::string buffer_;
  std::deque<std::string> said_;  // the last lines read
};

}  // namespace support
