// The dynamic-disk database of one disk. Everything is big-endian and counted in 512-byte sectors.
// A private region holds the database and a public region the volumes' data:
//
//   private region: | 1 TOCBLOCK 0 | 2 TOCBLOCK 1 | config area (VMDB, VBLK blocks) | log area
//                   | PRIVHEAD copies | 2045 TOCBLOCK 3 | 2046 TOCBLOCK 2 | ...
//
// On an MBR disk the primary PRIVHEAD is sector 6 and the region is named by it; on a GPT disk the
// region is the LDM metadata partition and the primary PRIVHEAD is its last sector. The first
// config sector is the VMDB; 128-byte VBLK blocks follow, four a sector, block i in sector
// (config start + i / 4), blocks 0 to 3 being the VMDB sector. The KLOG is the log area's first
// two sectors. PRIVHEAD and TOCBLOCK carry a 16-bit sum of their bytes, which readers never check.
//
// A disk's records are rewritten in place, so while they are, its VMDB carries the signature
// "VMDU" instead: a reader then takes that copy for none (ours for one older than every other,
// so that the disk is stalled), and a commit cut short leaves the group to the copies it did not
// reach. An only copy is instead set aside past the log area while its own area is rewritten,
// named by the TOCBLOCK at offset 2 with a config size other than the PRIVHEAD's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "runtime/base/bytes.h"

namespace Fdisk::Ldm {

inline constexpr uint32_t kSectorSize = 512;
inline constexpr uint32_t kVblkSize = 128;
inline constexpr uint32_t kBlocksPerSector = kSectorSize / kVblkSize;
inline constexpr uint32_t kFirstRecordBlock = 4;
inline constexpr uint64_t kMbrPrivHeadSector = 6;
inline constexpr uint16_t kPrivHeadMajor = 2;
inline constexpr uint16_t kPrivHeadMinorMbr = 11;
inline constexpr uint16_t kPrivHeadMinorGpt = 12;
inline constexpr uint16_t kVmdbMajor = 4;
inline constexpr uint16_t kVmdbMinor = 10;
inline constexpr uint16_t kVmdbConsistent = 1;
// Sector offsets in the private region of the four TOCBLOCK copies, in order of precedence.
inline constexpr std::array<uint64_t, 4> kTocOffsets = {1, 2, 2046, 2045};
// What a new database holds.
inline constexpr uint64_t kNewPrivLen = 2048;
inline constexpr uint64_t kNewPrivHead2Offset = 2047;
inline constexpr uint64_t kNewPrivHead3Offset = 1856;
inline constexpr uint64_t kNewConfigStart = 17;
inline constexpr uint64_t kNewConfigSize = 1481;
inline constexpr uint64_t kNewLogStart = 1498;
inline constexpr uint64_t kNewLogSize = 224;
inline constexpr uint32_t kNewLastVblkIndex = 5808;
// The two PRIVHEAD copies of a GPT disk lie this many sectors before the region's end.
inline constexpr uint64_t kGptPrivHeadFromEnd[2] = {192, 1};

using Text64 = std::array<char, 64>;

struct PrivHead {
  static constexpr std::string_view kSignature = "PRIVHEAD";
  std::array<char, 8> signature;
  uint8_t reserved[2];  // Never written: another system's header keeps them.
  be16 checksum;
  be16 version_major;
  be16 version_minor;
  be64 timestamp;
  be64 sequence;
  be64 priv_head2_offset;
  be64 priv_head3_offset;
  Text64 disk_guid;
  Text64 host_guid;
  Text64 dg_guid;
  std::array<char, 31> dg_name;
  be32 unnamed;  // 0x200 in a new header.
  uint8_t gap[8];
  be64 pub_start;
  be64 pub_len;
  be64 priv_start;
  be64 priv_len;
  be64 toc_count;
  be64 toc_size;
  be32 config_count;
  be32 log_count;
  be64 config_size;
  be64 log_size;
  uint8_t rest[157];
};
static_assert(sizeof(PrivHead) == kSectorSize);
static_assert(offsetof(PrivHead, dg_name) == 0xF0 && offsetof(PrivHead, pub_start) == 0x11B);
static_assert(offsetof(PrivHead, log_size) == 0x15B);

struct TocEntry {
  std::array<char, 8> name;  // "config" or "log"
  be16 flags;
  be64 start;  // relative to the private region
  be64 size;
  uint8_t flags2[8];  // 00 06 00 01 00 00 00 00 in a new entry
};
static_assert(sizeof(TocEntry) == 34);

struct TocBlock {
  static constexpr std::string_view kSignature = "TOCBLOCK";
  std::array<char, 8> signature;
  uint8_t reserved[2];
  be16 checksum;
  be64 sequence;
  uint8_t gap[16];
  TocEntry entries[2];
  uint8_t rest[408];
};
static_assert(sizeof(TocBlock) == kSectorSize);
static_assert(offsetof(TocBlock, entries) == 0x24);

struct Vmdb {
  static constexpr std::string_view kSignature = "VMDB";
  static constexpr std::string_view kUpdatingSignature = "VMDU";
  std::array<char, 4> signature;
  be32 last_vblk_index;
  be32 vblk_size;          // 128; never read
  be32 first_vblk_offset;  // 512; never read
  be16 update_status;
  be16 version_major;
  be16 version_minor;
  std::array<char, 31> dg_name;
  Text64 dg_guid;
  be64 commit_id;
  be64 pending_commit_id;
  be32 volume_count;
  be32 plex_count;
  be32 subdisk_count;
  be32 disk_count;
  uint8_t gap1[12];
  be32 pending_volume_count;
  be32 pending_plex_count;
  be32 pending_subdisk_count;
  uint8_t gap2[16];
  be64 timestamp;
  uint8_t rest[315];
};
static_assert(sizeof(Vmdb) == kSectorSize);
static_assert(offsetof(Vmdb, commit_id) == 0x75 && offsetof(Vmdb, pending_volume_count) == 0xA1);
static_assert(offsetof(Vmdb, timestamp) == 0xBD);

struct Klog {
  std::array<char, 4> signature;  // "KLOG"; never compared
  uint8_t zero[12];
  be32 created1;  // 2 in both sectors of a new log
  be32 created2;  // 1 in the second sector of a new log
  uint8_t log_state;
  be64 prev_log_commit_id;
  be64 next_log_commit_id;
  uint8_t rest[471];
};
static_assert(sizeof(Klog) == kSectorSize);

struct VblkHeader {
  static constexpr std::string_view kSignature = "VBLK";
  std::array<char, 4> signature;
  be32 sequence;  // the block's own index
  be32 group_number;
  be16 fragment_index;
  be16 fragment_count;  // 0 marks an empty block
};
static_assert(sizeof(VblkHeader) == 16);

template <size_t N>
bool HasSignature(const std::array<char, N>& field, std::string_view signature) {
  return std::string_view(field.data(), signature.size()) == signature;
}

// The 16-bit sum of a PRIVHEAD or TOCBLOCK sector, skipping the checksum's own two bytes.
uint16_t SectorChecksum(ConstByteSpan sector);
// Stores the sector's checksum at its place.
void StampChecksum(ByteSpan sector);

// A Windows file time: 100 ns units since 1601.
uint64_t FileTimeFromUnixMicroseconds(int64_t microseconds);

// The primary of the four TOCBLOCK copies, given the ones that read: the greatest sequence wins,
// the lower copy index on a tie, and a copy of sequence 0 never.
std::optional<size_t> ChoosePrimaryToc(std::span<const std::optional<TocBlock>, 4> copies);

struct Area {
  uint64_t start = 0;  // absolute sector
  uint64_t size = 0;
};

struct DatabaseAreas {
  std::optional<Area> config;
  Area log;
};

// The areas a TOC names, relative to a private region starting at priv_start; none when its
// first two entries hold no "log" entry.
std::optional<DatabaseAreas> AreasOfToc(const TocBlock& toc, uint64_t priv_start);

}  // namespace Fdisk::Ldm
