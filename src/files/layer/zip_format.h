// The records of a ZIP archive on one disk, without encryption or 64-bit sizes:
//
//   anything | (LocalHeader name extra data)... | (DirectoryHeader name extra comment)... | End
//
// A comment may follow the end record. Offsets count from the first local header.
#pragma once

#include <string>

#include "runtime/base/bytes.h"

namespace zip {

inline constexpr uint16_t kStored = 0;
inline constexpr uint16_t kDeflated = 8;

// What both headers say about a member.
struct Description {
  // The sizes and the CRC follow the data, so the local header does not have them.
  static constexpr uint16_t kFlagSizesFollow = 0x0008;

  le16 version_needed;
  le16 flags;
  le16 method;
  le16 time;
  le16 date;
  le32 crc;
  le32 packed_size;
  le32 size;
  le16 name_length;
  le16 extra_length;
};

struct LocalHeader {
  static constexpr uint32_t kSignature = 0x04034B50;
  le32 signature;
  Description member;
};
static_assert(sizeof(LocalHeader) == 30);

struct DirectoryHeader {
  le32 signature;
  le16 version_made_by;
  Description member;
  le16 comment_length;
  le16 disk;
  le16 internal_attributes;
  le32 external_attributes;
  le32 local_header_offset;
};
static_assert(sizeof(DirectoryHeader) == 46);

struct End {
  static constexpr uint32_t kSignature = 0x06054B50;
  static constexpr size_t kLongestComment = 0xFFFF;

  le32 signature;
  le16 this_disk;
  le16 directory_disk;
  le16 entries_on_this_disk;
  le16 entries;
  le32 directory_size;
  le32 directory_offset;
  le16 comment_length;
};
static_assert(sizeof(End) == 22);

}  // namespace zip
