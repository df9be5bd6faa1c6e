// A machine description for tests: bytes at physical addresses, PCI configuration spaces, and
// whether the processor has long mode. Installing one keeps tests off this machine's devices.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/firmware.h"

namespace platform::memory {

struct PciFunction {
  uint8_t bus = 0;
  uint8_t device = 0;
  uint8_t function = 0;
  std::array<uint8_t, 256> config{};
};

struct MachineDescription {
  // Regions may not overlap; a read is served from the one region that holds its address.
  std::map<uint64_t, std::vector<uint8_t>> memory;
  // When set, every read of memory answers "not readable".
  bool memory_not_readable = false;
  bool long_mode = true;
  // None: the bus cannot be read.
  std::optional<uint8_t> last_bus = 0;
  std::vector<PciFunction> pci;
};

class MemoryFirmware final : public Firmware {
 public:
  explicit MemoryFirmware(MachineDescription description) : description_(std::move(description)) {}

  PhysicalRead ReadPhysical(uint64_t address, uint32_t bytes) override;
  bool HasLongMode() override { return description_.long_mode; }
  std::optional<uint8_t> PciLastBus() override { return description_.last_bus; }
  std::optional<uint32_t> ReadPciConfig(uint8_t bus, uint8_t device, uint8_t function,
                                        uint16_t offset, uint8_t width) override;

  MachineDescription& description() { return description_; }

 private:
  MachineDescription description_;
};

// Installs a memory firmware for the life of the object, by default one with nothing in it.
class ScopedFirmware {
 public:
  explicit ScopedFirmware(MachineDescription description = {});
  ~ScopedFirmware();
  ScopedFirmware(const ScopedFirmware&) = delete;
  ScopedFirmware& operator=(const ScopedFirmware&) = delete;

  MachineDescription& operator*() const { return firmware_->description(); }
  MachineDescription* operator->() const { return &firmware_->description(); }

 private:
  MemoryFirmware* firmware_;
  std::unique_ptr<Firmware> previous_;
};

}  // namespace platform::memory
