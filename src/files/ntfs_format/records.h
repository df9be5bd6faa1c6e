// The stored records of NTFS, shared by the driver and by the imaging processor.
//
// Everything on a volume is a file, and a file is a FILE record in the master file table (MFT):
//
//   FileRecordHeader | update sequence | attributes, ascending by type | AttributeType::kEnd
//
// An attribute holds its value (ResidentHeader) or the runs of clusters that do
// (NonResidentHeader, see mapping_pairs.h). Attributes that do not fit, and further extents of long
// ones, lie in extension records, which the file's attribute list names. A directory is a B-tree
// of IndexEntry records, whose root is an attribute and whose other nodes are index blocks.
#pragma once

#include <array>

#include "runtime/base/bytes.h"

namespace ntfs {

struct BootSector {
  static constexpr std::string_view kOemName = "NTFS    ";
  static constexpr uint16_t kSignature = 0xAA55;

  uint8_t jump[3];
  char oem_name[8];
  le16 bytes_per_sector;
  uint8_t sectors_per_cluster;
  uint8_t unused_fat_fields[7];
  uint8_t media;
  le16 unused_fat_size;
  le32 geometry;  // sectors per track, then heads
  le32 hidden_sectors;
  le32 unused_sector_count;
  uint8_t drive;
  uint8_t drive_flags;
  uint8_t extended_signature;
  uint8_t reserved;
  le64 total_sectors;
  le64 mft_cluster;
  le64 mirror_cluster;
  // A size code counts clusters when it is positive, and is -log2(bytes) otherwise.
  int8_t record_size_code;
  uint8_t record_size_padding[3];
  int8_t index_size_code;
  uint8_t index_size_padding[3];
  std::array<uint8_t, 8> serial;
  le32 checksum;
  uint8_t code[426];
  le16 signature;
};
static_assert(sizeof(BootSector) == 512);

// NTFS leaves the fields that FAT keeps its layout in at zero. A sector where any of them is set
// is damaged, whatever else it says: the volume's checkers read such a volume through the copy.
inline bool HasZeroReservedFields(const BootSector& boot) {
  return IsAllZero(BytesOf(boot.unused_fat_fields)) && boot.unused_fat_size == 0 &&
         boot.unused_sector_count == 0;
}

// The record numbers of the system files.
inline constexpr uint32_t kMftRecord = 0;
inline constexpr uint32_t kMirrorRecord = 1;
inline constexpr uint32_t kLogFileRecord = 2;
inline constexpr uint32_t kVolumeRecord = 3;
inline constexpr uint32_t kAttrDefRecord = 4;
inline constexpr uint32_t kRootRecord = 5;
inline constexpr uint32_t kBitmapRecord = 6;
inline constexpr uint32_t kBootRecord = 7;
inline constexpr uint32_t kBadClusRecord = 8;
inline constexpr uint32_t kSecureRecord = 9;  // $Quota before version 3.0
inline constexpr uint32_t kUpCaseRecord = 10;
inline constexpr uint32_t kExtendRecord = 11;
inline constexpr uint32_t kMftExtensionRecord = 15;  // kept for the second extent of the MFT
inline constexpr uint32_t kFirstUserRecord = 16;

inline constexpr std::u16string_view kDirectoryIndexName = u"$I30";
inline constexpr std::u16string_view kBadClustersName = u"$Bad";

// Times count 100 ns since 1601.
inline constexpr uint64_t kTicksPerSecond = 10'000'000;
inline constexpr uint64_t kTicksAt1970 = 116'444'736'000'000'000;

// Attributes, list entries and index entries begin at multiples of this.
inline constexpr uint32_t kEntryAlignment = 8;

struct FileReference {
  le32 record;
  le16 record_high;  // 0 on every volume that we handle
  le16 sequence;

  bool operator==(const FileReference& other) const {
    return std::ranges::equal(BytesOf(*this), BytesOf(other));
  }
  bool IsNull() const { return IsAllZero(BytesOf(*this)); }
};
static_assert(sizeof(FileReference) == 8);

// Begins every structure that an update sequence protects; see fixups.h.
struct MultiSectorHeader {
  le32 magic;
  le16 update_offset;
  le16 update_count;
};
static_assert(sizeof(MultiSectorHeader) == 8);

struct FileRecordHeader {
  static constexpr uint32_t kMagic = 0x454C4946;  // "FILE"
  static constexpr uint16_t kInUse = 0x1;
  static constexpr uint16_t kDirectory = 0x2;
  static constexpr uint16_t kOtherIndex = 0x8;
  // From version 3.1 on, the record's own number lies here, and the update sequence behind it.
  static constexpr size_t kRecordNumberOffset = 0x2C;

  MultiSectorHeader protection;
  le64 log_sequence;
  le16 sequence;
  le16 link_count;
  le16 first_attribute;
  le16 flags;
  le32 bytes_in_use;
  le32 bytes_allocated;
  FileReference base;  // null in a base record
  le16 next_attribute_id;
};
static_assert(sizeof(FileRecordHeader) == 0x2A);

enum class AttributeType : uint32_t {
  kStandardInformation = 0x10,
  kAttributeList = 0x20,
  kFileName = 0x30,
  kObjectId = 0x40,
  kSecurityDescriptor = 0x50,
  kVolumeName = 0x60,
  kVolumeInformation = 0x70,
  kData = 0x80,
  kIndexRoot = 0x90,
  kIndexAllocation = 0xA0,
  kBitmap = 0xB0,
  kReparsePoint = 0xC0,
  kEaInformation = 0xD0,
  kEa = 0xE0,
  kLoggedUtilityStream = 0x100,
  kEnd = 0xFFFFFFFF,
};

struct StoredAttributeType {
  StoredAttributeType() = default;
  constexpr StoredAttributeType(AttributeType type) : number(static_cast<uint32_t>(type)) {}
  constexpr operator AttributeType() const { return AttributeType{number.value()}; }

  le32 number;
};

struct AttributeHeader {
  static constexpr uint16_t kCompressionMask = 0x00FF;
  static constexpr uint16_t kCompressed = 0x0001;  // with LZNT1
  static constexpr uint16_t kEncrypted = 0x4000;
  static constexpr uint16_t kSparse = 0x8000;

  StoredAttributeType type;
  le32 length;
  uint8_t non_resident;
  uint8_t name_length;  // in UTF-16 units
  le16 name_offset;
  le16 flags;
  le16 id;

  bool HasCompressedSize() const { return (flags & (kCompressionMask | kSparse)) != 0; }
};
static_assert(sizeof(AttributeHeader) == 0x10);

struct ResidentHeader {
  AttributeHeader common;
  le32 value_length;
  le16 value_offset;
  uint8_t indexed;
  uint8_t reserved;
};
static_assert(sizeof(ResidentHeader) == 0x18);

// The sizes count only in the extent that begins at VCN 0. There, a le64 with the bytes that are
// really stored follows when `common.HasCompressedSize()`.
struct NonResidentHeader {
  AttributeHeader common;
  le64 lowest_vcn;
  le64 highest_vcn;
  le16 pairs_offset;
  uint8_t compression_shift;  // log2 of the clusters in a compression unit
  uint8_t reserved[5];
  le64 allocated_size;
  le64 data_size;
  le64 initialized_size;
};
static_assert(sizeof(NonResidentHeader) == 0x40);

// The first extent of a compressed or sparse value.
struct PackedExtentHeader {
  NonResidentHeader extent;
  le64 stored_size;  // Of the clusters that are no holes.
};
static_assert(sizeof(PackedExtentHeader) == 0x48);

struct AttributeListEntry {
  StoredAttributeType type;
  le16 length;
  uint8_t name_length;
  uint8_t name_offset;
  le64 lowest_vcn;
  FileReference segment;
  le16 id;
};
static_assert(sizeof(AttributeListEntry) == 0x1A);

struct FileTimes {
  le64 creation;
  le64 modification;
  le64 record_change;
  le64 access;
};
static_assert(sizeof(FileTimes) == 0x20);

// Bits of StandardInformation::attributes and FileName::attributes.
namespace file_attribute {
inline constexpr uint32_t kHidden = 0x2;
inline constexpr uint32_t kSystem = 0x4;
inline constexpr uint32_t kSparse = 0x200;
inline constexpr uint32_t kReparsePoint = 0x400;
inline constexpr uint32_t kCompressed = 0x800;
inline constexpr uint32_t kEncrypted = 0x4000;
inline constexpr uint32_t kHasNameIndex = 0x10000000;
}  // namespace file_attribute

struct StandardInformation {
  FileTimes times;
  le32 attributes;
  le32 maximum_versions;
  le32 version;
  le32 class_id;
};
static_assert(sizeof(StandardInformation) == 0x30);

// From version 3.0 on.
struct ExtendedStandardInformation {
  StandardInformation basic;
  le32 owner_id;
  le32 security_id;
  le64 quota_charged;
  le64 change_number;
};
static_assert(sizeof(ExtendedStandardInformation) == 0x48);

enum class NameSpace : uint8_t { kPosix = 0, kWin32 = 1, kDos = 2, kWin32AndDos = 3 };

// The value of a name attribute and the key of a directory entry. The name follows.
struct FileName {
  FileReference parent;
  FileTimes times;
  le64 allocated_size;
  le64 data_size;
  le32 attributes;
  le32 ea_size_or_reparse_tag;
  uint8_t name_length;
  NameSpace name_space;
};
static_assert(sizeof(FileName) == 0x42);

struct VolumeInformation {
  static constexpr uint16_t kDirty = 0x1;

  le64 reserved;
  uint8_t major_version;
  uint8_t minor_version;
  le16 flags;
};
static_assert(sizeof(VolumeInformation) == 12);

struct AttributeDefinition {
  le16 name[64];
  StoredAttributeType type;
  le32 display_rule;
  le32 collation_rule;
  le32 flags;
  sle64 minimum_size;
  sle64 maximum_size;
};
static_assert(sizeof(AttributeDefinition) == 160);

// Offsets and sizes count from this header.
struct IndexNodeHeader {
  static constexpr uint8_t kHasSubNodes = 0x1;

  le32 entries_offset;
  le32 total_size;
  le32 allocated_size;
  uint8_t flags;
  uint8_t reserved[3];
};
static_assert(sizeof(IndexNodeHeader) == 0x10);

struct IndexRoot {
  static constexpr uint32_t kFileNameCollation = 1;

  StoredAttributeType indexed_type;
  le32 collation_rule;
  le32 block_bytes;
  // What the VCN grows by from block to block: it counts clusters, or units of 512 bytes when a
  // block is smaller than a cluster.
  uint8_t vcns_per_block;
  uint8_t reserved[3];
  IndexNodeHeader node;
};
static_assert(sizeof(IndexRoot) == 0x20);

struct IndexBlockHeader {
  static constexpr uint32_t kMagic = 0x58444E49;  // "INDX"

  MultiSectorHeader protection;
  le64 log_sequence;
  le64 vcn;
  IndexNodeHeader node;
};
static_assert(sizeof(IndexBlockHeader) == 0x28);

// The key follows. With kHasSubNode the entry ends in the le64 VCN of the node of smaller keys.
struct IndexEntry {
  static constexpr uint32_t kHasSubNode = 0x1;
  static constexpr uint32_t kLast = 0x2;  // has no key

  FileReference file;
  le16 length;
  le16 key_length;
  le32 flags;
};
static_assert(sizeof(IndexEntry) == 0x10);

}  // namespace ntfs
