// One record of a disk group's database: a volume, plex, subdisk, disk or disk group, stored in
// one or more 128-byte VBLK blocks. The first block holds, after the block header,
//
//   0x10 status (0) | 0x12 presence flags | 0x13 version << 4 | type | 0x14 data length | 0x18 data
//
// and further blocks continue the data after their own 16-byte headers. The data are the record's
// id (a variable number) and name (a variable string), then the kind's fields in a fixed order,
// optional ones present by a flag bit or by the version. A variable number is a length byte and
// that many bytes, most significant first; a variable string a length byte and its characters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disks/ldm/database_sectors.h"
#include "disks/model/property_keys.h"

namespace Fdisk::Ldm {

enum class RecordType : uint8_t {
  kNone = 0,
  kVolume = 1,
  kPlex = 2,
  kSubdisk = 3,
  kDisk = 4,
  kDg = 5
};

using Guid16 = std::array<uint8_t, 16>;

// A text field of N bytes that always keeps a terminator, as the reader leaves it.
template <size_t N>
struct TextField {
  std::array<char, N> bytes{};
  std::string_view view() const { return {bytes.data(), strnlen(bytes.data(), N)}; }
  void assign(std::string_view text) {
    bytes = {};
    text.copy(bytes.data(), std::min(text.size(), N - 1));
  }
  bool operator==(const TextField&) const = default;
};

// Flag bits of the optional fields.
namespace VolumeFlag {
inline constexpr uint32_t kAltGuid = 0x01, kMountName = 0x02, kPrefer = 0x08, kRecverSeq = 0x10,
                          kLogRid = 0x20, kSubVolSiz = 0x40, kCheckpnt = 0x80;
}
namespace PlexFlag {
inline constexpr uint32_t kStripe = 0x10, kExtraId = 0x20, kGuid = 0x40, kDcoPlex = 0x80;
}
namespace SubdiskFlag {
inline constexpr uint32_t kHidSec = 0x02, kPlexIdx = 0x08, kDeatach = 0x10, kDetach = 0x20,
                          kMinor = 0x40, kOrig = 0x80;
}
namespace DgFlag {
inline constexpr uint32_t kDgBaseMn = 0x01, kNcopy = 0x08, kDgVer = 0x20;
}

// State bits of plexes and subdisks that keep a piece from being read.
inline constexpr uint32_t kPlxFlagStale = 0x2;
inline constexpr uint32_t kPlxFlagDisabled = 0x8;
inline constexpr uint32_t kSdFlagStale = 0x8;

enum class PlexLayout : uint8_t { kStriped = 1, kConcatenated = 2, kRaid5 = 3 };

struct LdmVolumeRecord {
  TextField<32> VolType;
  TextField<17> Comment;
  std::array<char, 15> VolState{};  // 14 bytes stored, and a terminator
  uint8_t VolTypeCode = 0;
  uint32_t VolNum = 0;
  uint32_t VolFlags = 0;
  uint32_t NumChild = 0;
  uint64_t LogComId = 0;
  uint64_t Id = 0;
  uint64_t VolSize = 0;
  uint64_t DrlSize = 0;
  uint32_t PartType = 0;
  Guid16 GUID{};
  uint64_t Prefer = 0;
  uint64_t LogRid = 0;
  uint64_t SubVolSiz = 0;
  uint64_t Checkpnt = 0;
  uint32_t RecverSeq = 0;
  TextField<256> NtMntName;
  Guid16 AltGUID{};
};

struct LdmPlexRecord {
  TextField<15> PlxState;
  uint8_t Layout = 0;
  uint32_t PlxFlags = 0;
  uint32_t NumChild = 0;
  uint64_t LogComId = 0;
  uint64_t AuxValue = 0;
  uint64_t Parent = 0;
  uint64_t LogPart = 0;
  uint64_t StripeSiz = 0;
  uint32_t NumCol = 0;
  uint64_t PlexExtraId = 0;
  Guid16 PlexGUID{};
  uint64_t DcoPlex = 0;
};

struct LdmSubdiskRecord {
  uint32_t SdFlags = 0;
  uint64_t LogComId = 0;
  uint64_t Start = 0;  // relative to the disk's public region
  uint64_t VolOff = 0;
  uint64_t Size = 0;
  uint64_t PlexRID = 0;
  uint64_t DiskRID = 0;
  uint32_t PlexIdx = 0;
  uint64_t Deatach = 0;
  uint64_t Detach = 0;
  uint32_t Minor = 0;
  uint64_t HidSec = 0;
  uint64_t OrigRid = 0;
  uint64_t OrigPar = 0;
};

struct LdmDiskRecord {
  TextField<65> DiskGUID;
  Guid16 BinGUID{};
  Guid16 BinGUID2{};
  TextField<256> AltName;
  uint32_t DiskFlags = 0;
  uint64_t LogId = 0;
};

struct LdmDgRecord {
  TextField<65> DgGUID;
  Guid16 BinGUID{};
  Guid16 BinGUID2{};
  uint32_t DgFlags = 0;
  uint64_t LogId = 0;
  uint32_t Ncopy1 = 0;
  uint32_t Ncopy2 = 0;
  uint32_t DgVer = 0;
  uint32_t DgBaseMn = 0;
};

enum class UnpackResult {
  kRead,
  kUnsupported,  // a type or version this system does not read
  kOverrun,      // the fields run past the record's blocks: the record is not to be trusted
};

// The record in memory. Records of a group form a tree by pointers that the group sets; they do
// not own each other.
class LdmRecord {
 public:
  // A new empty record; it draws a model-wide object id.
  LdmRecord();
  // A record read from disk: raw holds its blocks in fragment order.
  explicit LdmRecord(Bytes raw);
  // A copy keeps everything but the tree links and the changed mark.
  LdmRecord(const LdmRecord& other);
  LdmRecord& operator=(const LdmRecord&) = delete;

  UnpackResult Unpack();
  // The blocks the packed record needs. Sets presence flags and raises the volume's version as
  // its fields require; never clears a flag.
  uint32_t GetPackedBlockCount();
  // Packs head and data into Raw, first sized to GetPackedBlockCount() and zeroed. The block
  // headers are the writer's.
  void Pack();

  // Digits after the first '-' of a plex's name: "Volume1-02" is 2.
  uint32_t GetPlexNumber() const;
  // None clears the hint to a single space.
  void SetDriveHint(const std::string* text);

  void AddChild(LdmRecord& child);
  void AddSubdiskToDisk(LdmRecord& subdisk);
  void RecountChildren();
  void ClearLinks();

  // Tree links, set by the group.
  LdmRecord* NextChild = nullptr;
  LdmRecord* NextOnDisk = nullptr;
  LdmRecord* ParentRecord = nullptr;
  LdmRecord* ParentDiskRecord = nullptr;
  LdmRecord* FirstChild = nullptr;
  uint32_t ChildCount = 0;

  uint64_t RID = 0;
  TextField<32> Name;
  RecordType Type = RecordType::kNone;
  uint8_t HeaderType = 0;
  uint8_t RecordVersion = 0;
  uint32_t RecordFlags = 0;
  uint64_t HeaderRID = 0;
  TextField<32> HeaderName;

  LdmVolumeRecord Volume;
  LdmPlexRecord Plex;
  LdmSubdiskRecord Subdisk;
  LdmDiskRecord Disk;
  LdmDgRecord Dg;

  Fdisk::ObjectId ObjectId{};
  Bytes Raw;
  uint32_t DataLength = 0;
  uint32_t ImportState = 0;
  bool Changed = false;

  uint32_t BlockCount() const { return static_cast<uint32_t>(Raw.size() / kVblkSize); }

 private:
  template <typename Stream>
  void WalkFields(Stream& stream);
  void RaiseConditions();
};

// Traces every field of the record, one line each.
void DumpRecord(const LdmRecord& record);

// "%02x..." of bytes 3 2 1 0 - 5 4 - 7 6 - 8 9 - 10 to 15: the first three groups little-endian.
std::string FormatGuid(const Guid16& bytes);

}  // namespace Fdisk::Ldm
