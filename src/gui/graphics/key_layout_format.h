// keyboard.kbd:
//
//   GrKeyFileHeader | a GrKeyLayoutBlock for each layout | dead-key tables
//
// A layout's dead-key tables follow each other, each a GrDeadKeyTable and its pairs.
#pragma once

#include <array>

#include "runtime/base/bytes.h"

// A key's number is its make code in scan-code set 1; keys with a prefix are folded into the
// numbers above 0x58.
inline constexpr size_t kGrKeyCount = 128;

struct GrKeyFileHeader {
  le16 layout_count;
  le16 reserved;
};
static_assert(sizeof(GrKeyFileHeader) == 4);

struct GrKeyLayoutEntry {
  enum Flags : uint16_t {
    kCapsLockShifts = 0x1,
    kKeypad = 0x4,  // with Num Lock, the alternate fields hold its character and its key code
  };

  le16 key_code;  // 0 for a key that is not mapped
  le16 character;
  le16 shifted_character;
  le16 flags;
  le16 alternate_character;  // with AltGr
  le16 alternate_shifted_character;
  le16 alternate_flags;
};
static_assert(sizeof(GrKeyLayoutEntry) == 14);

struct GrKeyLayoutBlock {
  static constexpr uint32_t kMaxDeadKeyTables = 127;

  std::array<le16, 8> name;  // filled up with zeros
  std::array<GrKeyLayoutEntry, kGrKeyCount> keys;
  le32 dead_key_table_count;
  le32 dead_key_table_offset;  // from the start of the file
};
static_assert(sizeof(GrKeyLayoutBlock) == 1816);

struct GrDeadKeyTable {
  le32 size;  // with the pairs
  le16 dead_character;
  le16 reserved;
  le32 pair_count;
};
static_assert(sizeof(GrDeadKeyTable) == 12);

struct GrDeadKeyPair {
  le16 base;
  le16 result;
};
static_assert(sizeof(GrDeadKeyPair) == 4);
