// A Windows registry hive is a base block followed by bins, each a whole number of pages:
//
//   HiveBaseBlock | BinHeader, cells | BinHeader, cells | ...
//
// A cell is a signed size, negative while the cell is in use, followed by one record. Records refer
// to each other by cell offset, counted from the first bin.
//
//   KeyRecord -> subkey list -> KeyRecord...        (or: index -> subkey lists -> KeyRecord...)
//             -> value list  -> ValueRecord -> data
//             -> SecurityRecord, shared between keys
#pragma once

#include <cstdint>

#include "runtime/base/bytes.h"

namespace hive {

using CellOffset = uint32_t;

inline constexpr CellOffset kNoCell = 0xFFFFFFFF;
inline constexpr uint32_t kPageSize = 4096;
inline constexpr uint32_t kLargestBinsSize = 0x80000000;

constexpr uint16_t Signature(const char (&letters)[3]) { return letters[0] | letters[1] << 8; }

struct HiveBaseBlock {
  static constexpr uint32_t kMagic = 0x66676572;  // "regf"
  le32 magic;
  le32 primary_sequence;  // The two differ after an unclean shutdown.
  le32 secondary_sequence;
  le64 written_at;
  le32 major_version;
  le32 minor_version;
  le32 file_type;
  le32 file_format;
  le32 root_key;
  le32 bins_size;
  uint8_t unused[0x1D0];
  le32 checksum;  // Of everything before it.
};
static_assert(sizeof(HiveBaseBlock) == 0x200);

// The last three fields are this writer's own: they let it go on filling a bin of an earlier run.
struct BinHeader {
  static constexpr uint32_t kMagic = 0x6E696268;  // "hbin"
  static constexpr uint32_t kWriterMark = 0x61626D73;
  le32 magic;
  le32 offset;
  le32 size;
  le64 unused;
  le32 used_size;
  le32 writer_mark;
  le32 size_again;
};
static_assert(sizeof(BinHeader) == 0x20);

// The name follows.
struct KeyRecord {
  static constexpr uint16_t kSignature = Signature("nk");
  static constexpr uint16_t kNarrowName = 0x20;
  le16 signature;
  le16 flags;
  le64 written_at;
  le32 access_bits;
  le32 parent;
  le32 subkey_count;
  le32 volatile_subkey_count;
  le32 subkey_list;
  le32 volatile_subkey_list;
  le32 value_count;
  le32 value_list;
  le32 security;
  le32 class_name;
  le16 largest_subkey_name;
  le16 user_flags;
  le32 largest_subkey_class;
  le32 largest_value_name;
  le32 largest_value_data;
  le32 work_value;
  le16 name_size;
  le16 class_name_size;
};
static_assert(sizeof(KeyRecord) == 0x4C);

// The name follows.
struct ValueRecord {
  static constexpr uint16_t kSignature = Signature("vk");
  static constexpr uint16_t kNarrowName = 0x01;
  static constexpr uint32_t kInline = 0x80000000;  // In data_size: `data` holds the bytes.
  le16 signature;
  le16 name_size;
  le32 data_size;
  le32 data;
  le32 type;
  le16 flags;
  le16 spare;
};
static_assert(sizeof(ValueRecord) == 0x14);

// The descriptor follows.
struct SecurityRecord {
  static constexpr uint16_t kSignature = Signature("sk");
  le16 signature;
  le16 reserved;
  le32 next;
  le32 previous;
  le32 reference_count;
  le32 descriptor_size;
};
static_assert(sizeof(SecurityRecord) == 0x14);

enum class ListKind : uint16_t {
  kPlain = Signature("li"),   // Entries: key.
  kHinted = Signature("lf"),  // Entries: key, the first four characters of its name.
  kHashed = Signature("lh"),  // Entries: key, hash of its name.
  kIndex = Signature("ri"),   // Entries: a list of one of the other kinds.
};

struct ListHeader {
  le16 kind;
  le16 count;
};
static_assert(sizeof(ListHeader) == 4);

}  // namespace hive
