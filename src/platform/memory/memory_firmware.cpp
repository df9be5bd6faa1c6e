/*
 * Answers physical memory and PCI configuration reads from a description held in memory, and
 * installs such a firmware for the life of a scope, putting the earlier one back at the end.
 */
#include "platform/memory/memory_firmware.h"

#include <algorithm>

namespace platform::memory {

PhysicalRead MemoryFirmware::ReadPhysical(uint64_t address, uint32_t bytes) {
  if (description_.memory_not_readable) return {.status = PhysicalStatus::kNotReadable};
  // Finds the first region that starts after the address; the one before it is the only one that
  // can hold the address, as regions do not overlap.
  auto region = description_.memory.upper_bound(address);
  if (region == description_.memory.begin()) return {};
  --region;
  const uint64_t offset = address - region->first;
  if (offset >= region->second.size()) return {};
  // A read that runs past the region's end is cut short: 16 bytes asked for 4 bytes before the end
  // give 4.
  const size_t count = std::min<uint64_t>(bytes, region->second.size() - offset);
  const auto begin = region->second.begin() + static_cast<ptrdiff_t>(offset);
  return {.status = PhysicalStatus::kBytes,
          .bytes = std::vector<uint8_t>(begin, begin + static_cast<ptrdiff_t>(count))};
}

std::optional<uint32_t> MemoryFirmware::ReadPciConfig(uint8_t bus, uint8_t device, uint8_t function,
                                                      uint16_t offset, uint8_t width) {
  if (!description_.last_bus || (width != 1 && width != 2 && width != 4)) return std::nullopt;
  const auto found =
      std::find_if(description_.pci.begin(), description_.pci.end(), [&](const PciFunction& entry) {
        return entry.bus == bus && entry.device == device && entry.function == function;
      });
  // An absent function reads as all ones, 0xFF for one byte and 0xFFFF for two. Width 4 is handled
  // apart because shifting a 32-bit value by 32 is undefined.
  if (found == description_.pci.end()) return width == 4 ? kPciAllOnes : (1u << (8 * width)) - 1;
  if (offset + width > found->config.size()) return std::nullopt;
  uint32_t value = 0;
  // The lowest offset gives the lowest byte: 0x34 followed by 0x12 reads as 0x1234.
  for (int i = 0; i < width; ++i) value |= uint32_t{found->config[offset + i]} << (8 * i);
  return value;
}

ScopedFirmware::ScopedFirmware(MachineDescription description) {
  auto firmware = std::make_unique<MemoryFirmware>(std::move(description));
  // Kept as a plain pointer, since ownership moves away in the next step while the test still
  // reaches the description through it.
  firmware_ = firmware.get();
  previous_ = InstallFirmware(std::move(firmware));
}

ScopedFirmware::~ScopedFirmware() { InstallFirmware(std::move(previous_)); }

}  // namespace platform::memory
