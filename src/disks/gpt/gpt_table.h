// The GUID partition table as the storage model's GPT scheme reads and writes it:
//
//   LBA 0 protective MBR | LBA 1 header | entry array | partitions | entry array | alternate header
//
// Each header points at its own entry array and at the other header; both carry CRCs (zlib's crc32
// from 0) of themselves and of the array. The alternate's MyLBA and AlternateLBA are the primary's
// exchanged, and its array lies just before it. Entries are 128 bytes; an unused one is all zero.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/base/bytes.h"
#include "runtime/base/simple_disk.h"
#include "runtime/utilities/uuid.h"

namespace Fdisk::Gpt {

using Guid = Uuid;

struct GptHeader {
  static constexpr uint64_t kSignature = 0x5452415020494645;  // "EFI PART"
  static constexpr uint32_t kRevision = 0x00010000;
  static constexpr uint32_t kSize = 92;

  le64 Signature;
  le32 Revision;
  le32 HeaderSize;
  le32 HeaderCRC32;
  le32 Reserved;
  le64 MyLBA;
  le64 AlternateLBA;
  le64 FirstUsableLBA;
  le64 LastUsableLBA;
  Guid DiskGUID;
  le64 PartitionEntryLBA;
  le32 NumberOfPartitionEntries;
  le32 SizeOfPartitionEntry;
  le32 PartitionEntryArrayCRC32;
};
static_assert(sizeof(GptHeader) == GptHeader::kSize);

struct GptEntry {
  static constexpr size_t kNameUnits = 36;
  static constexpr uint64_t kHardwarePartition = 1;  // Attribute bit 0.

  Guid PartitionTypeGUID;
  Guid UniquePartitionGUID;
  le64 StartingLBA;
  le64 EndingLBA;  // Inclusive.
  le64 Attributes;
  le16 PartitionName[kNameUnits];  // UTF-16LE, zero-terminated when shorter.

  std::u16string Name() const;
};
static_assert(sizeof(GptEntry) == 128);

// A table the system creates holds this many entries of 128 bytes: 16 KiB.
inline constexpr uint32_t kCreatedEntries = 128;
inline constexpr uint32_t kArrayBytes = kCreatedEntries * sizeof(GptEntry);
// What a table read from a disk may have: larger arrays are taken for damage.
inline constexpr uint64_t kMaxArrayBytes = 1 * kMiB;

enum class ErrorCode : uint32_t {
  kBadExtent = 0x100BBB,
  kFixedPartition = 0x100C81,
  kNoValidTable = 0x100C82,
  kTableFull = 0x100C83,
  kNoDiskTable = 0x101B5C,
  kNoSuchEntry = 0x101B5E,
};

class Error : public Fdisk::Error {
 public:
  using Fdisk::Error::Error;
};

// The GPT code's trace: printf rules, level 1, its own category.
[[gnu::format(printf, 1, 2)]] void Log(const char* format, ...);

}  // namespace Fdisk::Gpt
