// The file systems that the system knows by name, and the option bits of their variants.
#pragma once

#include <cstdint>

namespace resizer {

// One number space for the whole system; the numbers are kept in journals and images.
enum class FsType : uint32_t {
  kNone = 0,
  kReiser4 = 1,
  kReiser = 2,
  kJfs = 3,
  kExt3 = 4,
  kExt2 = 5,
  kXfs = 6,
  kNtfs = 7,
  kHpfs = 8,
  kFat16 = 9,  // FAT12 too
  kFat32 = 10,
  kLinuxSwap = 11,
};

inline constexpr uint32_t kFsTypeCount = 12;

// The bit that stands for `type` in a mask of candidate types.
constexpr uint32_t TypeBit(FsType type) {
  const auto number = static_cast<uint32_t>(type);
  return number < kFsTypeCount ? 1u << number : 0;
}

// Every type but kNone.
inline constexpr uint32_t kAllFsTypes = (1u << kFsTypeCount) - 2;

constexpr bool IsFat(FsType type) { return type == FsType::kFat16 || type == FsType::kFat32; }
constexpr bool IsExt(FsType type) { return type == FsType::kExt2 || type == FsType::kExt3; }

// Bits of PartitionParameters::options and FormatParameters::FSOptions.
namespace fs_option {
inline constexpr uint32_t kFat12 = 0x1;
inline constexpr uint32_t kSparseSuper = 0x2;
inline constexpr uint32_t kFileType = 0x4;
inline constexpr uint32_t kLargeFile = 0x8;
inline constexpr uint32_t kExtendedAttributes = 0x10;
inline constexpr uint32_t kDirPrealloc = 0x20;
inline constexpr uint32_t kDirIndex = 0x40;
inline constexpr uint32_t kMetaBlockGroups = 0x80;
inline constexpr uint32_t kResizeInode = 0x100;
inline constexpr uint32_t kReiser35 = 0x200;
inline constexpr uint32_t kXfs4 = 0x400;
}  // namespace fs_option

}  // namespace resizer
