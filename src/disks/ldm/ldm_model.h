// The dynamic-disk model of one computer, as read from its disks at a rescan: the disks, the disk
// groups with their records, and one entry per volume. A group's database is read from its
// primary disk, the present disk with the newest valid copy; older copies make their disks
// stalled. Nothing here writes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disks/ldm/database_sectors.h"
#include "disks/ldm/vblk_record.h"
#include "disks/model/disk.h"
#include "disks/model/portion.h"

namespace Fdisk::Ldm {

enum class DiskType : uint32_t {
  NotDetermined = 0,
  NotInitialized = 1,  // no 0x55AA in sector 0
  Basic = 2,
  Dynamic = 3,
  DynamicForeign = 4,
  DynamicMissing = 5,
  DynamicStalled = 6,
  DynamicIncompatible = 7,
  DynamicCorrupted = 8,
};

enum class DbState : uint32_t {
  Valid = 0,
  NotValid = 1,
  Inconsistent = 2,
  NeverValidated = 3,
  CreatedInMemory = 4,  // a new database not written yet
};

enum class LdmVolState : uint32_t { None = 0, Healthy = 1, FailedRedundancy = 2, Failed = 3 };

inline constexpr uint32_t kRaid5Nt4Flag = 0x100000;

struct Extent {
  uint64_t Start = 0;
  uint64_t Length = 0;
  bool operator==(const Extent&) const = default;
};
using ExtentList = std::vector<Extent>;

// Cuts regions out of a list of extents, splitting what each cut goes through. What is left of the
// extents that a cut meets goes to the head of the list, the last piece first, and the extents that
// it misses keep their order behind them. A cut finds what it meets by its place, so n cuts take
// n log n steps however the subdisks lie; extents of the list that overlap each other are kept
// apart, and each is cut as if it were alone. A region that would run past the last sector runs
// to it.
class ExtentCutter {
 public:
  explicit ExtentCutter(const ExtentList& list);
  void Cut(uint64_t start, uint64_t length);
  ExtentList List() const;

 private:
  struct Piece {
    uint64_t length;
    int64_t order;  // The place in the list: what a later cut leaves goes before all.
  };
  // Extents that do not overlap, by their first sectors. What is left of one stays in its layer.
  using Layer = std::map<uint64_t, Piece>;

  std::vector<Layer> layers_;
  std::vector<std::pair<int64_t, Extent>> empty_;  // Met by no cut.
  int64_t next_front_ = -1;
};

// Removes [start, start + length) from the list, as one cut of an ExtentCutter.
void CutRegion(ExtentList& list, uint64_t start, uint64_t length);

class LdmDiskGroup;
class LdmComputer;

// The GUID texts by which a Disk record may name its disk: its text in version 3, its binary GUID
// in either byte order in version 4 (other systems write both).
std::vector<std::string> DiskRecordNames(const LdmRecord& record);
// Whether the record names the disk of that GUID text, case aside.
bool NamesDisk(const LdmRecord& record, std::string_view guid);

struct LdmDisk {
  ObjectId id{};                 // the model disk's id; for a missing disk an id of its own
  SimpleDisk* device = nullptr;  // null for a missing disk
  uint64_t DiskRID = 0;
  DiskType Type = DiskType::NotDetermined;
  std::string DiskGuid, HostGuid, DgGuid, DgName;
  LdmDiskGroup* Group = nullptr;
  bool IsGpt = false;
  uint64_t PrivStart = 0, PrivLen = 0, PubStart = 0, PubLen = 0;
  DbState State = DbState::NeverValidated;
  uint64_t VmdbTimestamp = 0;
  uint64_t ConfigStart = 0, ConfigSize = 0, LogStart = 0, LogSize = 0;
  // The config area's own place. ConfigStart names another while a commit of a group with a single
  // copy keeps the old database aside, and still does where such a commit was cut.
  uint64_t HomeConfigStart = 0, HomeConfigSize = 0;
  std::optional<PrivHead> Head;
  // The greatest sequence of the TOCBLOCK copies read; other systems may keep it above the
  // header's.
  uint64_t TocSequence = 0;
  // A member that holds no copy of its group's database yet: one just made a member, or brought
  // from another group, until a commit has copied the database to it.
  bool AwaitingCopy = false;
  // A disk brought from another group whose PRIVHEAD copies still name that group: the commit
  // names the new one in them once the new group's database names the disk.
  bool Renaming = false;
  std::array<uint64_t, 3> PrivHeadSectors{};
  bool Mark = false;
  ExtentList PartitionalArea;
  ExtentList FreeSpaces;

  bool Present() const { return device != nullptr; }
  // The sectors that hold the database: sector 6 of an MBR disk and the private region.
  std::vector<uint64_t> MetadataSectors() const;
};

// One volume of a group, with what is derived from its records.
struct LdmVolumeEntry {
  LdmDiskGroup* Group = nullptr;
  LdmRecord* Record = nullptr;
  uint32_t Index = 0;
  uint64_t RID = 0;
  std::string Name;
  LdmVolType VolType = LdmVolType::Unknown;
  uint64_t VolSize = 0;
  LdmVolState VolState = LdmVolState::None;
};

class LdmDiskGroup {
 public:
  std::vector<LdmDisk*> Disks;
  std::vector<std::unique_ptr<LdmRecord>> Records;  // in the order they were read
  std::string HostGuid, DgGuid, DgName;
  uint32_t GroupIndex = 0;
  LdmDisk* PrimaryDisk = nullptr;
  uint64_t DbTimestamp = 0;
  std::optional<Vmdb> VmdbImage;
  uint32_t LastVblkIndex = 0;  // the highest block that held a record when the group was read
  uint64_t NextLogComId = 0;
  uint64_t NextRid = 0;
  LdmComputer* Computer = nullptr;
  // Copies of the records that a change may alter, for putting them back.
  std::vector<std::unique_ptr<LdmRecord>> SavedRecords;

  LdmRecord* FindRecordByRid(uint64_t rid, RecordType type) const;
  LdmDisk* DiskOfRid(uint64_t disk_rid) const;
  // The disk of a Disk record: version 3 names it by text, version 4 by binary GUID, which
  // other systems write in either byte order.
  LdmDisk* FindLdmDiskForRecord(const LdmRecord& record) const;
  std::vector<LdmRecord*> Children(const LdmRecord& parent) const;
};

class LdmComputer {
 public:
  std::vector<std::unique_ptr<LdmDisk>> Disks;
  std::vector<std::unique_ptr<LdmDiskGroup>> Groups;
  std::vector<LdmVolumeEntry> Volumes;  // the newest entry first
  uint32_t NextVolumeIndex = 0;         // the Index of the next entry
  PortionMap LowerLayer;

  void Clear();
};

// A present disk of the model, as the raw layer gives it.
struct PresentDisk {
  ObjectId id{};
  SimpleDisk* device = nullptr;
};

// Whole sectors of a present disk; a range outside the disk fails with kIo.
ErrorRef ReadLdmSectors(const LdmDisk& disk, uint64_t first, void* buffer, uint64_t count);
ErrorRef WriteLdmSectors(const LdmDisk& disk, uint64_t first, const void* buffer, uint64_t count);
// What was written to a present disk reaches the medium.
ErrorRef FlushLdmDisk(const LdmDisk& disk);

// Classifies one disk from its MBR and the partitions of the layer below, and reads its header.
ErrorRef DetectDiskType(LdmDisk& disk, const PortionMap& lower_layer);
ErrorRef ReadPrivHead(LdmDisk& disk);
ErrorRef ValidateDatabase(LdmDisk& disk);
void CalculatePartitionalSpace(LdmDisk& disk, const PortionMap& lower_layer);
void GetLdmFreeSpaces(LdmDisk& disk);

// Fills the cleared computer from the disks. It never fails: what cannot be read leaves a disk
// stalled or corrupted, a group without records, or a record dropped, each with a trace. The
// trace is off while it reads, but for a run without a computer, which builds a model of its own
// for the trace alone.
void LdmInit(const std::vector<PresentDisk>& disks, const PortionMap& lower_layer,
             LdmComputer* computer);
// Traces every volume entry of the computer.
void DumpVolumes(const LdmComputer& computer);
void DumpPartitionalArea(const LdmDisk& disk);
void DumpFreeSpaces(const LdmDisk& disk);
void DumpDiskType(const LdmDisk& disk);

LdmVolType GetVolumeType(const LdmDiskGroup& group, const LdmRecord& volume);
LdmVolState GetVolumeState(const LdmDiskGroup& group, const LdmRecord& volume);
const char* VolumeTypeText(LdmVolType type);

// One extent of a volume, per subdisk of every plex.
struct LdmLayoutEntry {
  LdmDisk* Disk = nullptr;
  uint64_t DiskStart = 0;
  uint64_t Length = 0;
  uint64_t VolumeOffset = 0;
  uint32_t PlexNumber = 0;
  uint32_t Column = 0;
  bool Present = false;
  uint32_t Stale = 0;
  DiskType Type = DiskType::DynamicMissing;
};
// Fails with code 6 when a subdisk names a disk that the group lacks.
ErrorRef GetVolumeLayout(const LdmDiskGroup& group, const LdmRecord& volume,
                         std::vector<LdmLayoutEntry>& entries);

}  // namespace Fdisk::Ldm
