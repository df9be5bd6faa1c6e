// The on-disk vocabulary that the scheme drivers share: GPT partition-type GUIDs and the type
// names of the Apple partition map.
#pragma once

#include <array>
#include <string_view>

#include "disks/model/locations.h"

namespace Fdisk {

// From the canonical text, "8-4-4-4-12" hexadecimal digits; the first three groups are stored
// little-endian, as in GPT entries.
consteval Guid GuidFromText(std::string_view text) {
  const auto digit = [](char c) -> uint32_t {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw "not a hexadecimal digit";
  };
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
      text[23] != '-') {
    throw "not a GUID";
  }
  size_t at = 0;
  const auto next = [&](int digits) {
    uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
      if (text[at] == '-') ++at;
      value = value << 4 | digit(text[at++]);
    }
    return value;
  };
  Guid guid{};
  guid.Data1 = next(8);
  guid.Data2 = static_cast<uint16_t>(next(4));
  guid.Data3 = static_cast<uint16_t>(next(4));
  for (uint8_t& byte : guid.Data4) byte = static_cast<uint8_t>(next(2));
  return guid;
}

inline constexpr Guid kGptNullGuid{};
inline constexpr Guid kGptMsReservedGuid = GuidFromText("E3C9E316-0B5C-4DB8-817D-F92DF00215AE");
inline constexpr Guid kGptBasicDataGuid = GuidFromText("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
inline constexpr Guid kGptLdmMetadataGuid = GuidFromText("5808C8AA-7E8F-42E0-85D2-E1E90434CFB3");
inline constexpr Guid kGptLdmDataGuid = GuidFromText("AF9B60A0-1431-4F62-BC68-3311714A69AD");
inline constexpr Guid kGptEfiSystemGuid = GuidFromText("C12A7328-F81F-11D2-BA4B-00A0C93EC93B");
inline constexpr Guid kGptMbrSchemeGuid = GuidFromText("024DEE41-33E7-11D3-9D69-0008C781F39F");

// Copies a name into a 32-byte field: zeros after it, and no terminator when it fills the field.
constexpr AppleTypeName CopyName32(std::string_view name) {
  AppleTypeName field{};
  for (size_t i = 0; i < field.size() && i < name.size() && name[i] != '\0'; ++i) {
    field[i] = name[i];
  }
  return field;
}

inline constexpr std::array<AppleTypeName, 16> kApplePartitionTypeNames{
    CopyName32("Apple_partition_map"), CopyName32("Apple_Bootstrap"),
    CopyName32("Apple_Driver"),        CopyName32("Apple_Driver43"),
    CopyName32("Apple_MFS"),           CopyName32("Apple_HFS"),
    CopyName32("Apple_Unix_SVR2"),     CopyName32("Apple_PRODOS"),
    CopyName32("Apple_Free"),          CopyName32("Apple_scratch"),
    CopyName32("Apple_Driver_ATA"),    CopyName32("Apple_Driver_ATAPI"),
    CopyName32("Apple_Driver43_CD"),   CopyName32("Apple_FWDriver"),
    CopyName32("Apple_Void"),          CopyName32("Apple_Patches"),
};
// The type of a free-space entry.
inline constexpr AppleTypeName kAppleFreeTypeName = CopyName32("Apple_Free");

}  // namespace Fdisk
