// The content of a registry value.
#pragma once

#include <string>
#include <string_view>

#include "runtime/base/bytes.h"

// Other numbers are stored and returned unchanged.
enum class RegType : uint32_t {
  kString = 1,
  kExpandString = 2,
  kBinary = 3,
  kDword = 4,
  kMultiString = 7,
  kQword = 11,
};

struct RegData {
  RegType type = RegType::kBinary;
  Bytes bytes;

  static RegData Dword(uint32_t number);
  static RegData Qword(uint64_t number);
  // Exactly these units: the caller supplies any terminator.
  static RegData Units(RegType type, std::u16string_view units);
  // The text and a terminator.
  static RegData Text(RegType type, std::u16string_view text);

  // The first eight bytes; missing ones count as zero.
  uint64_t AsNumber() const;
  std::u16string AsUnits() const;
  // The units before the first zero.
  std::u16string AsText() const;

  bool operator==(const RegData&) const = default;
};
