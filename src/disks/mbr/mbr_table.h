// A partition-table sector as the storage model's MBR scheme reads and writes it: the MBR at
// sector 0, or an extended boot record (EBR) anywhere in an extended partition.
//
//   0x000 boot code (426) | 0x1AA hidden-type record (14) | 0x1B8 disk signature and 2 bytes |
//   0x1BE four entries of 16 bytes | 0x1FE 0x55 0xAA
//
// The last 86 bytes are the table's tail: a table is always written whole from it. In the MBR an
// entry holds its absolute first sector. In an EBR a data entry counts from the EBR's own sector,
// and a link (an extended entry) from the start of the chain's primary extended partition.
//
// The hidden-type record keeps the real type of an entry that a hidden mode replaced:
//
//   4 bytes not ours | saved type of entries 0-3 | 3 bytes not ours | check byte | length 14
//
// It is valid when its length is 14 and its 14 bytes sum to 0.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/base/bytes.h"
#include "runtime/base/simple_disk.h"

namespace Fdisk::Mbr {

inline constexpr uint32_t kSectorSize = 512;
inline constexpr size_t kTailOffset = 0x1AA;
inline constexpr uint8_t kHiddenBit = 0x10;
inline constexpr uint8_t kHiddenMarker = 0xBB;
inline constexpr uint8_t kPlainExtended = 0x05;
inline constexpr uint8_t kLbaExtended = 0x0F;
inline constexpr uint8_t kLinuxRaid = 0xFD;
inline constexpr uint8_t kLinux = 0x83;
inline constexpr uint8_t kProtective = 0xEE;
inline constexpr uint8_t kLdm = 0x42;

enum class HiddenMode : uint32_t { Visible = 0, HiddenMarked = 1, HiddenZeroed = 2 };

enum class EbrState : uint32_t { EbrNormal = 0, EbrEmpty = 1, EbrDetached = 2 };

struct Entry {
  uint8_t status;
  uint8_t first_chs[3];
  uint8_t type;
  uint8_t last_chs[3];
  le32 start;  // Relative, by the chain rules above.
  le32 count;

  bool IsFree() const { return type == 0 && start == 0; }
};
static_assert(sizeof(Entry) == 16);

struct HiddenRecord {
  static constexpr uint16_t kLength = 14;
  uint8_t foreign[4];
  uint8_t saved_types[4];
  uint8_t foreign_more[3];
  uint8_t check;
  le16 length;

  bool IsValid() const;
  bool IsBlank() const { return IsAllZero(BytesOf(*this)); }
  void Seal();  // Length 14 and the check byte.
};
static_assert(sizeof(HiddenRecord) == 14);

struct TableTail {
  static constexpr uint16_t kSignature = 0xAA55;
  HiddenRecord hidden;
  uint8_t disk_signature[6];
  std::array<Entry, 4> entries;
  le16 signature;

  static TableTail Empty();
};
static_assert(sizeof(TableTail) == 86 && kTailOffset + sizeof(TableTail) == kSectorSize);

bool IsExtendedType(uint32_t type);
bool IsHideableType(uint32_t type);

// The type byte that stands in the table for a type in a mode, and the saved byte that goes with
// it.
uint8_t TypeByteFor(uint32_t type, HiddenMode mode);
uint8_t SavedByteFor(uint32_t type, HiddenMode mode);

struct DecodedType {
  uint32_t type;
  HiddenMode mode;
};
DecodedType DecodeType(uint8_t type_byte, uint8_t saved_byte);

// The last sector that a CHS field can name on this geometry (cylinders capped at 1023).
uint64_t ChsReach(const ChsAddress& geometry);

// The three bytes of a CHS field for a sector.
void EncodeChs(uint8_t (&field)[3], uint64_t lba, const ChsAddress& geometry);

enum class ErrorCode : uint32_t {
  kTableFull = 0x100C1D,
  kOverlap = 0x100C1E,
  kTableTransfer = 0x100C1F,
  kTableUnsigned = 0x100C20,
  kSectorZeroTransfer = 0x100C21,
  kSectorZeroUnsigned = 0x100C23,
  kNoCylinderEnd = 0x100C24,
  kBadType = 0x100C26,
  kHiddenRefused = 0x100C27,
  kNoPartitionThere = 0x100C28,
  kEmptyRegion = 0x100C29,
  kNoDiskLayout = 0x101B5C,
  kNoSuchPortion = 0x101B5E,
};

class Error : public Fdisk::Error {
 public:
  using Fdisk::Error::Error;
};

}  // namespace Fdisk::Mbr
