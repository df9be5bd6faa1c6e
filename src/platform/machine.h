// What the PC says about itself, its environment, and its power switch.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace platform {

// Version 3.99, which is what the rescue medium reports.
inline constexpr uint16_t kRescueDosVersion = 0x0363;

enum class PowerAction { kRestart, kPowerOff };

// The defaults describe the host. Tests change them through memory/scoped_machine.h.
struct Machine {
  uint16_t dos_version = kRescueDosVersion;  // Major in the high byte.
  uint16_t code_page = 866;
  // Whether only one of the program's files can be open at a time.
  bool single_file_handle = false;
  // COM1 to COM4; null where the port is absent.
  std::array<std::ostream*, 4> serial_ports{};
  // When set, it is called in place of ending the program.
  std::function<void(PowerAction)> power_switch;
};

Machine& ThisMachine();

struct HostMemory {
  uint64_t total_bytes = 0;
  uint64_t free_bytes = 0;
};
HostMemory QueryHostMemory();
// Has the host's heap give back every large block as soon as it is freed. Each thread that
// allocates gets a heap of its own from the host, and by default a large block, once one has been
// freed, is taken from that heap afterwards and stays there: a window that ran many backups, each
// on threads that held buffers of several MiB, kept all of them. For the start-up.
void KeepLargeBlocksApart();
// Gives the host back the pages of memory that lie wholly within `size` bytes from `start`, which
// the program owns and keeps: they read as zeros when next touched, and their place in the
// program's map of its memory stays, so this holds up no other thread's page faults.
void ReleasePages(void* start, size_t size);

std::optional<std::string> GetEnvironment(const std::string& name);
void SetEnvironment(const std::string& name, const std::string& value);

// Flushes the disks and ends the program, with a failure status if they could not be flushed. The
// host itself is never restarted or switched off.
void SwitchPower(PowerAction action);

}  // namespace platform
