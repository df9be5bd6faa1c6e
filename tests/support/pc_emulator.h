// A PC emulated by qemu, for tests of boot code. The programs under test talk through the debug
// port 0xE9, a line at a time, and end the emulation through port 0xF4; the test types keys and
// reads the text screen through the emulator's monitor.
//
//   support::PcEmulator pc({.disks = {image}});
//   EXPECT_EQ(pc.ReadLine(), "K");
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/scratch.h"

namespace support {

class PcEmulator {
 public:
  struct Options {
    std::vector<Path> disks;     // From BIOS number 0x80, never written.
    std::optional<Path> floppy;  // Then the machine starts from it.
  };

  // Throws when qemu is not installed.
  explicit PcEmulator(const Options& options);
  ~PcEmulator();
  PcEmulator(const PcEmulator&) = delete;
  PcEmulator& operator=(const PcEmulator&) = delete;

  // The next line of the debug port; throws when none comes in time.
  std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  std::optional<std::string> TryReadLine(std::chrono::milliseconds timeout);

  // A key by its monitor name, such as "f11" or "ret".
  void SendKey(const std::string& key);

  // The 80x25 text screen as it stands, a line each row, trailing blanks cut; the machine runs on.
  std::vector<std::string> Screen();

  // Ends the emulation and answers the text screen as it stood, as Screen does.
  std::vector<std::string> StopWithScreen();

 private:
  void Monitor(const std::string& command);

  std::vector<std::string> ReadScreen(const Path& dump) const;

  ScratchDir scratch_;
  int dumps_ = 0;
  int monitor_in_ = -1;
  int monitor_out_ = -1;
  std::optional<Child> qemu_;
};

}  // namespace support
