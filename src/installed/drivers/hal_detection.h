// Which HAL the machine needs, from its ACPI and MultiProcessor tables, as pseudo-devices to match
// against INF hardware ids: "*PNP0C08" for ACPI, then one of the HAL kinds.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "installed/drivers/device_ids.h"

namespace ZazedadOzudedur {

inline constexpr char kAcpiDeviceId[] = "*PNP0C08";

// Fills `devices` anew. When the firmware tables exist but cannot be read, nothing is added.
void DetectHalType(DeviceIdList& devices);
bool CpuSupportsLongMode();

// The steps, each usable alone. A table is read only as far as the firmware holds it.
uint8_t ByteChecksum(std::span<const uint8_t> bytes);
bool FindRsdp(std::vector<uint8_t>& rsdp);
bool ReadPhysicalTable(uint32_t address, const char (&signature)[5], std::vector<uint8_t>& table);
bool ReadDsdt(std::vector<uint8_t>& dsdt);
uint32_t CountAcpiProcessors(std::span<const uint8_t> dsdt);
bool FindMpFloatingPointer(std::vector<uint8_t>& pointer);
bool CheckMpFloatingPointer(uint32_t address, std::vector<uint8_t>& pointer);
uint32_t CountMpProcessors(std::span<const uint8_t> pointer);

}  // namespace ZazedadOzudedur
