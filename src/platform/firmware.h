// The machine's firmware tables and PCI configuration space, as driver injection reads them.
//
// Physical memory is only what the installed back end holds: the host one builds an image of the
// ACPI tables the kernel exports and never reads /dev/mem; the memory one serves a description
// that a test made.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class PhysicalStatus {
  kBytes,        // `bytes` holds what is there, possibly fewer than were asked for
  kAbsent,       // nothing is held at that address
  kNotReadable,  // the tables exist but this user may not read them
};

struct PhysicalRead {
  PhysicalStatus status = PhysicalStatus::kAbsent;
  // Never more than was asked for, and never more than the back end holds from `address` on: a
  // length taken from a header can only be as large as the bytes behind it.
  std::vector<uint8_t> bytes;
};

// The first 64 bytes of a function's configuration space hold every identifying field.
inline constexpr uint32_t kPciAllOnes = 0xFFFFFFFF;

class Firmware {
 public:
  virtual ~Firmware() = default;

  virtual PhysicalRead ReadPhysical(uint64_t address, uint32_t bytes) = 0;
  virtual bool HasLongMode() = 0;

  // None when the bus cannot be read at all.
  virtual std::optional<uint8_t> PciLastBus() = 0;
  // `width` is 1, 2 or 4 bytes at `offset`; an absent function reads all ones. None when the
  // configuration space cannot be read.
  virtual std::optional<uint32_t> ReadPciConfig(uint8_t bus, uint8_t device, uint8_t function,
                                                uint16_t offset, uint8_t width) = 0;
};

// The installed back end; the host's until one is installed, over the folder that this variable
// names in place of /sys when it is set.
inline constexpr char kSysfsVariable[] = "STELVARIN_SYSFS";
Firmware& ThisFirmware();
// Gives the previous back end back; null restores the host's.
std::unique_ptr<Firmware> InstallFirmware(std::unique_ptr<Firmware> firmware);

inline PhysicalRead ReadPhysical(uint64_t address, uint32_t bytes) {
  return ThisFirmware().ReadPhysical(address, bytes);
}
inline bool HasLongMode() { return ThisFirmware().HasLongMode(); }
inline std::optional<uint8_t> PciLastBus() { return ThisFirmware().PciLastBus(); }
inline std::optional<uint32_t> ReadPciConfig(uint8_t bus, uint8_t device, uint8_t function,
                                             uint16_t offset, uint8_t width) {
  return ThisFirmware().ReadPciConfig(bus, device, function, offset, width);
}

namespace host {
// The ACPI tables under `sysfs_root`/firmware/acpi/tables and the PCI functions of domain 0 under
// `sysfs_root`/bus/pci/devices.
std::unique_ptr<Firmware> CreateHostFirmware(const std::string& sysfs_root = "/sys");
}  // namespace host

}  // namespace platform
