// The tables read, little-endian:
//
//   RSDP  "RSD PTR " | checksum | OEM | revision@15 | RSDT address@16 (20 bytes, 36 from rev. 2)
//   ACPI  signature | length@4 | ... (a 36-byte header); RSDT entries are addresses from 36 on;
//         the FACP holds the DSDT's address at 40
//   MP    "_MP_" | configuration table address@4 (0: a default two-processor machine)
//         | length@8 in 16-byte units
//   PCMP  "PCMP" | base length@4 (16 bits) | ... | entry count@34 | entries from 44 on:
//         a processor (type 0) takes 20 bytes, any other entry 8
//
// Lengths come from the tables themselves, so a table counts as damaged when the firmware holds
// fewer bytes than it claims.

#include "installed/drivers/hal_detection.h"

#include <algorithm>
#include <cstring>

#include "installed/drivers/driver_trace.h"
#include "platform/firmware.h"

namespace ZazedadOzudedur {
namespace {

constexpr uint32_t kBaseMemoryWord = 0x413;
constexpr uint32_t kRsdpArea = 0xE0000;
constexpr uint32_t kMpArea = 0xF0000;
constexpr uint32_t kBiosAreaEnd = 0xFFFF0;
constexpr uint32_t kParagraph = 16;
constexpr uint32_t kKilobyteSearch = 0x3F0;
constexpr size_t kRsdpBytes = 36;
constexpr size_t kRsdpV1Bytes = 20;
constexpr size_t kAcpiHeader = 36;
constexpr size_t kFacpMinimum = 44;
constexpr size_t kFacpDsdt = 40;
constexpr size_t kMpPointerBytes = 16;
constexpr size_t kMpHeader = 44;
constexpr size_t kMpProcessorEntry = 20;
constexpr size_t kMpOtherEntry = 8;
constexpr uint8_t kExtOpPrefix = 0x5B;
constexpr uint8_t kProcessorOp = 0x83;

// Set when a read met tables that this user may not read.
bool not_readable = false;

uint32_t Le32(std::span<const uint8_t> bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}
uint16_t Le16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Exactly `count` bytes, or false.
bool ReadExact(uint64_t address, size_t count, std::vector<uint8_t>& bytes) {
  platform::PhysicalRead read = platform::ReadPhysical(address, static_cast<uint32_t>(count));
  if (read.status == platform::PhysicalStatus::kNotReadable) not_readable = true;
  if (read.status != platform::PhysicalStatus::kBytes || read.bytes.size() < count) return false;
  bytes = std::move(read.bytes);
  return true;
}

uint32_t BaseMemoryTop() {
  std::vector<uint8_t> word;
  if (!ReadExact(kBaseMemoryWord, 2, word)) return 0;
  return uint32_t{Le16(word, 0)} * 1024;
}

}  // namespace

uint8_t ByteChecksum(std::span<const uint8_t> bytes) {
  uint8_t sum = 0;
  for (const uint8_t byte : bytes) sum = static_cast<uint8_t>(sum + byte);
  return sum;
}

bool FindRsdp(std::vector<uint8_t>& rsdp) {
  const auto check = [&](uint32_t address) {
    std::vector<uint8_t> bytes;
    platform::PhysicalRead read = platform::ReadPhysical(address, kRsdpBytes);
    if (read.status == platform::PhysicalStatus::kNotReadable) not_readable = true;
    bytes = std::move(read.bytes);
    if (bytes.size() < kRsdpV1Bytes || std::memcmp(bytes.data(), "RSD PTR ", 8) != 0) return false;
    const size_t checked = bytes[15] < 2 ? kRsdpV1Bytes : kRsdpBytes;
    if (bytes.size() < checked || ByteChecksum(std::span(bytes).first(checked)) != 0) return false;
    bytes.resize(kRsdpBytes);
    rsdp = std::move(bytes);
    return true;
  };
  if (const uint32_t top = BaseMemoryTop())
    for (uint32_t address = top; address < top + kKilobyteSearch; address += kParagraph)
      if (check(address)) return true;
  for (uint32_t address = kRsdpArea; address < kBiosAreaEnd; address += kParagraph)
    if (check(address)) return true;
  return false;
}

bool ReadPhysicalTable(uint32_t address, const char (&signature)[5], std::vector<uint8_t>& table) {
  if (!ReadExact(address, kAcpiHeader, table) || std::memcmp(table.data(), signature, 4) != 0)
    return false;
  const uint32_t length = Le32(table, 4);
  if (length < kAcpiHeader) return false;
  if (length > kAcpiHeader && !ReadExact(address, length, table)) return false;
  return ByteChecksum(table) == 0;
}

bool ReadDsdt(std::vector<uint8_t>& dsdt) {
  std::vector<uint8_t> rsdp, rsdt;
  if (!FindRsdp(rsdp) || !ReadPhysicalTable(Le32(rsdp, 16), "RSDT", rsdt)) return false;
  for (size_t at = kAcpiHeader; at + 4 <= rsdt.size(); at += 4) {
    std::vector<uint8_t> facp;
    if (!ReadPhysicalTable(Le32(rsdt, at), "FACP", facp) || facp.size() < kFacpMinimum) continue;
    if (ReadPhysicalTable(Le32(facp, kFacpDsdt), "DSDT", dsdt)) return true;
  }
  return false;
}

uint32_t CountAcpiProcessors(std::span<const uint8_t> dsdt) {
  static constexpr uint8_t kScope[] = {'_', 'P', 'R', '_'};
  const auto scope = std::search(dsdt.begin(), dsdt.end(), std::begin(kScope), std::end(kScope));
  if (scope == dsdt.end()) return 1;
  Trace(1, u"CountAcpiProcessors: Found proc section, check proc count");
  uint32_t count = 0;
  size_t at = static_cast<size_t>(scope - dsdt.begin()) + 4;
  while (at + 2 < dsdt.size() && dsdt[at] == kExtOpPrefix && dsdt[at + 1] == kProcessorOp) {
    const uint8_t lead = dsdt[at + 2];
    const size_t extra = lead >> 6;
    size_t length = extra == 0 ? lead & 0x3F : lead & 0x0F;
    for (size_t i = 0; i < extra; ++i) {
      const size_t byte = at + 3 + i;
      length |= size_t{byte < dsdt.size() ? dsdt[byte] : uint8_t{0}} << (4 + 8 * i);
    }
    ++count;
    at += 2 + length;
  }
  return std::max(count, 1u);
}

bool CheckMpFloatingPointer(uint32_t address, std::vector<uint8_t>& pointer) {
  std::vector<uint8_t> bytes;
  if (!ReadExact(address, kMpPointerBytes, bytes) || std::memcmp(bytes.data(), "_MP_", 4) != 0)
    return false;
  if (bytes[8] > 1 && !ReadExact(address, size_t{bytes[8]} * kParagraph, bytes)) return false;
  if (ByteChecksum(bytes) != 0) return false;
  pointer = std::move(bytes);
  return true;
}

bool FindMpFloatingPointer(std::vector<uint8_t>& pointer) {
  if (const uint32_t top = BaseMemoryTop()) {
    for (uint32_t address = top; address < top + kKilobyteSearch; address += kParagraph)
      if (CheckMpFloatingPointer(address, pointer)) return true;
    if (top >= 0x400)
      for (uint32_t address = top - 0x400; address < top - kParagraph; address += kParagraph)
        if (CheckMpFloatingPointer(address, pointer)) return true;
  }
  for (uint32_t address = kMpArea; address < kBiosAreaEnd; address += kParagraph)
    if (CheckMpFloatingPointer(address, pointer)) return true;
  return false;
}

uint32_t CountMpProcessors(std::span<const uint8_t> pointer) {
  if (pointer.size() < 8) return 1;
  const uint32_t address = Le32(pointer, 4);
  if (address == 0) return 2;
  std::vector<uint8_t> table;
  if (!ReadExact(address, kMpHeader, table) || std::memcmp(table.data(), "PCMP", 4) != 0) return 1;
  const uint16_t length = Le16(table, 4);
  const uint16_t entries = Le16(table, 34);
  if (length < kMpHeader || !ReadExact(address, length, table) || ByteChecksum(table) != 0)
    return 1;
  uint32_t count = 0;
  size_t at = kMpHeader;
  for (uint16_t i = 0; i < entries && at < length; ++i) {
    if (table[at] == 0) {
      ++count;
      at += kMpProcessorEntry;
    } else {
      at += kMpOtherEntry;
    }
  }
  return std::max(count, 1u);
}

void DetectHalType(DeviceIdList& devices) {
  devices.clear();
  not_readable = false;
  std::vector<uint8_t> pointer, dsdt;
  const bool mp = FindMpFloatingPointer(pointer);
  uint32_t processors = mp ? CountMpProcessors(pointer) : 1;
  const bool acpi = ReadDsdt(dsdt);
  if (not_readable) {
    Trace(4, u"DetectHalType: The firmware tables cannot be read; no HAL is chosen.");
    return;
  }
  if (acpi) {
    devices.push_back({kAcpiDeviceId});
    processors = std::max(processors, CountAcpiProcessors(dsdt));
    devices.push_back({processors > 1 ? "ACPIAPIC_MP" : mp ? "ACPIAPIC_UP" : "ACPIPIC_UP"});
  } else if (mp) {
    devices.push_back({processors > 1 ? "MPS_MP" : "MPS_UP"});
  } else {
    devices.push_back({"E_ISA_UP"});
  }
}

bool CpuSupportsLongMode() { return platform::HasLongMode(); }

}  // namespace ZazedadOzudedur
