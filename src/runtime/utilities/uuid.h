// UUIDs in the byte order of PC disks and archives, and their text.
#pragma once

#include <array>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/base/bytes.h"

// A stored record; `Uuid{}` is the nil UUID.
struct Uuid {
  le32 Data1;
  le16 Data2;
  le16 Data3;
  std::array<uint8_t, 8> Data4;

  bool IsNil() const { return IsAllZero(BytesOf(*this)); }

  // By the stored bytes.
  std::strong_ordering operator<=>(const Uuid& other) const {
    return std::memcmp(this, &other, sizeof(Uuid)) <=> 0;
  }
  bool operator==(const Uuid& other) const { return std::is_eq(*this <=> other); }
};
static_assert(sizeof(Uuid) == 16);

// Version 4 of RFC 4122.
Uuid make_random_uuid();

// 36 characters in upper case: "01234567-89AB-CDEF-0123-456789ABCDEF".
std::string uuid_text(const Uuid& uuid);

// Reads that form in either case. A field may be short or have white space before it, and whatever
// follows the last one is ignored.
std::optional<Uuid> parse_uuid(std::string_view text);
