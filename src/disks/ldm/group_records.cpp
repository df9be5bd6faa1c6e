/*
 * Keeps three things of a disk group in step: its record list, the parent and child links between
 * records, and the computer's volume entries. A record is made with a fresh RID, named, put at the
 * front of the list and linked by separate calls, so a caller has to run the steps it needs. RIDs
 * are the lasting references; the pointers can be rebuilt from them by RelinkRecords and
 * RepointVolumeEntries. The queries on plexes and volumes walk the links, so they see only records
 * that are already linked.
 */
#include "disks/ldm/group_records.h"
#include "disks/ldm/ldm_errors.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "disks/ldm/ldm_trace.h"
#include "disks/model/model_time.h"

namespace Fdisk::Ldm {
namespace {

constexpr uint32_t kArea = kDatabaseArea;
LDM_AREA_ERRORS

// The first "<format with n>" that no record bears, n from 1.
template <typename Format>
std::string FirstFreeName(const LdmDiskGroup& group, Format format) {
  // The counter wraps to 0 after its largest value, which ends the search and gives an empty name.
  for (uint32_t n = 1; n != 0; ++n) {
    std::string name = format(n);
    if (FindRecordByName(group, name) == nullptr) return name;
  }
  return {};
}

void SetName(LdmRecord& record, const std::string& name) {
  record.Name.assign(name);
  record.HeaderName.assign(name);
}

// Here link is the address of the pointer that leads to the current record, so removing the head
// and removing a later record are the same store. The next argument picks the list, as a subdisk
// sits on two: NextChild for its plex, NextOnDisk for its disk. A record that is not on the list
// is left as it is.
void Unlink(LdmRecord*& head, LdmRecord& record, LdmRecord* LdmRecord::*next) {
  for (LdmRecord** link = &head; *link != nullptr; link = &((*link)->*next)) {
    if (*link == &record) {
      *link = record.*next;
      record.*next = nullptr;
      return;
    }
  }
}

}  // namespace

// Steps first and returns the new value, so the field holds the last id drawn: from 10 it returns
// 12 and leaves 12. TakeRid works the other way round: from 10 it returns 10 and leaves 11.
uint64_t DrawLogComId(LdmDiskGroup& group) {
  group.NextLogComId += 2;
  return group.NextLogComId;
}

// Looks only at the five record types below and gives 0 when there are none. NextLogComId is not
// changed.
uint64_t GetMaxLogComId(const LdmDiskGroup& group) {
  uint64_t max = 0;
  for (const auto& record : group.Records) {
    switch (record->Type) {
      case RecordType::kVolume:
        max = std::max(max, record->Volume.LogComId);
        break;
      case RecordType::kPlex:
        max = std::max(max, record->Plex.LogComId);
        break;
      case RecordType::kSubdisk:
        max = std::max(max, record->Subdisk.LogComId);
        break;
      case RecordType::kDisk:
        max = std::max(max, record->Disk.LogId);
        break;
      case RecordType::kDg:
        max = std::max(max, record->Dg.LogId);
        break;
      default:
        break;
    }
  }
  return max;
}

uint64_t TakeRid(LdmDiskGroup& group) { return group.NextRid++; }

// The type and the RID are each written twice, to the record and to its header fields, and have to
// agree. The record belongs to the caller until AddRecord; dropping it before then still uses up
// its RID.
std::unique_ptr<LdmRecord> NewRecord(LdmDiskGroup& group, RecordType type, uint8_t version) {
  auto made = std::make_unique<LdmRecord>();
  made->Type = type;
  made->HeaderType = static_cast<uint8_t>(type);
  made->RecordVersion = version;
  made->RID = TakeRid(group);
  made->HeaderRID = made->RID;
  return made;
}

// Numbers start at 5 and gaps are filled: with 5, 6 and 8 in use the result is 7.
uint32_t NextVolumeNumber(const LdmDiskGroup& group) {
  for (uint32_t n = 5;; ++n) {
    const bool used = std::ranges::any_of(group.Records, [n](const auto& record) {
      return record->Type == RecordType::kVolume && record->Volume.VolNum == n;
    });
    if (!used) return n;
  }
}

// Names are looked up across all record types, so a disk called Volume1 also keeps that name from
// a new volume.
LdmRecord* FindRecordByName(const LdmDiskGroup& group, std::string_view name) {
  for (const auto& record : group.Records) {
    if (record->Name.view() == name) return record.get();
  }
  return nullptr;
}

LdmRecord* FindVolumeByRawGuid(const LdmDiskGroup& group, const Guid16& guid) {
  for (const auto& record : group.Records) {
    if (record->Type == RecordType::kVolume && record->Volume.GUID == guid) return record.get();
  }
  return nullptr;
}

LdmRecord* FindVolumeById(const LdmDiskGroup& group, ObjectId id) {
  for (const auto& record : group.Records) {
    if (record->Type == RecordType::kVolume && record->ObjectId == id) return record.get();
  }
  return nullptr;
}

LdmRecord* FindDiskRecordByGuid(const LdmDiskGroup& group, std::string_view guid) {
  for (const auto& record : group.Records) {
    if (NamesDisk(*record, guid)) return record.get();
  }
  return nullptr;
}

// The order of the names decides, not the order of the records: a match on an earlier name wins
// over one on a later name.
LdmRecord* FindDiskRecordLike(const LdmDiskGroup& group, const LdmRecord& other) {
  for (const std::string& name : DiskRecordNames(other)) {
    if (LdmRecord* found = FindDiskRecordByGuid(group, name)) return found;
  }
  return nullptr;
}

LdmRecord* FindPlexByIndex(const LdmDiskGroup& group, const LdmRecord& volume, uint32_t number) {
  for (LdmRecord* plex : group.Children(volume)) {
    if (plex->GetPlexNumber() == number) return plex;
  }
  return nullptr;
}

// The number is the lowest free one for the prefix, so simple, spanned and mirrored volumes share
// one count. If the volume is already in the group, its present name counts as taken. A type
// outside the cases leaves the name alone.
void MakeVolumeName(LdmDiskGroup& group, LdmRecord& volume, LdmVolType type) {
  const char* prefix = nullptr;
  switch (type) {
    case LdmVolType::SimpleRestricted:
    case LdmVolType::Simple:
    case LdmVolType::Spanned:
    case LdmVolType::Mirrored:
      prefix = "Volume";
      break;
    case LdmVolType::Striped:
    case LdmVolType::Raid01:
      prefix = "Stripe";
      break;
    case LdmVolType::Raid5:
    case LdmVolType::StripeSetWithParity:
      prefix = "Raid";
      break;
    default:
      return;
  }
  SetName(volume, FirstFreeName(group, [&](uint32_t n) { return prefix + std::to_string(n); }));
}

// A subdisk is named after its disk and other records after their parent, so that link must be set
// first; without it the name stays unchanged. On Disk1 the first subdisk becomes Disk1-01, and the
// hundredth number simply grows to -100.
void MakeChildName(LdmDiskGroup& group, LdmRecord& record) {
  const LdmRecord* parent =
      record.Type == RecordType::kSubdisk ? record.ParentDiskRecord : record.ParentRecord;
  if (parent == nullptr) return;
  const std::string base(parent->Name.view());
  SetName(record, FirstFreeName(group, [&](uint32_t n) {
            char suffix[16];
            std::snprintf(suffix, sizeof(suffix), "-%02u", n);
            return base + suffix;
          }));
}

void MakeDiskName(LdmDiskGroup& group, LdmRecord& disk_record) {
  SetName(disk_record, FirstFreeName(group, [](uint32_t n) { return "Disk" + std::to_string(n); }));
}

// New records go to the front, the order RelinkRecords relies on. No links are made here. The
// reference stays good after the move, since only the owning pointer changes hands.
LdmRecord& AddRecord(LdmDiskGroup& group, std::unique_ptr<LdmRecord> record) {
  LdmRecord& added = *record;
  group.Records.insert(group.Records.begin(), std::move(record));
  return added;
}

// The count is redone after the unlinking, so that it no longer includes this record. A subdisk's
// link to its disk is left for RemoveRecord.
void UnlinkFromParent(LdmRecord& record) {
  if (LdmRecord* parent = record.ParentRecord) {
    Unlink(parent->FirstChild, record, &LdmRecord::NextChild);
    parent->RecountChildren();
    record.ParentRecord = nullptr;
  }
}

// Detaches the record from both lists it may be on and hands its ownership to the caller. The
// result is null if the group does not hold the record, but its links are cut by then.
std::unique_ptr<LdmRecord> RemoveRecord(LdmDiskGroup& group, LdmRecord& record) {
  UnlinkFromParent(record);
  if (LdmRecord* disk = record.ParentDiskRecord) {
    Unlink(disk->FirstChild, record, &LdmRecord::NextOnDisk);
    disk->RecountChildren();
    record.ParentDiskRecord = nullptr;
  }
  // Whatever still points here loses its parent.
  for (const auto& other : group.Records) {
    if (other->ParentRecord == &record) other->ParentRecord = nullptr;
    if (other->ParentDiskRecord == &record) other->ParentDiskRecord = nullptr;
  }
  const auto found =
      std::ranges::find_if(group.Records, [&](const auto& held) { return held.get() == &record; });
  if (found == group.Records.end()) return nullptr;
  // Ownership has to be moved out before the erase, which would otherwise destroy the record.
  std::unique_ptr<LdmRecord> taken = std::move(*found);
  group.Records.erase(found);
  return taken;
}

void RelinkRecords(LdmDiskGroup& group) {
  // All links are cleared in a pass of their own; clearing inside the next loop would wipe links
  // just made to records it has not reached yet.
  for (const auto& record : group.Records) record->ClearLinks();
  // The list runs newest first, and children join the front of their lists: linking from the
  // back keeps the newest child first.
  for (auto it = group.Records.rbegin(); it != group.Records.rend(); ++it) {
    LdmRecord& record = **it;
    if (record.Type == RecordType::kPlex) {
      // A plex or subdisk whose RID reference finds no record simply stays unlinked on that side.
      if (LdmRecord* volume = group.FindRecordByRid(record.Plex.Parent, RecordType::kVolume)) {
        volume->AddChild(record);
      }
    } else if (record.Type == RecordType::kSubdisk) {
      if (LdmRecord* plex = group.FindRecordByRid(record.Subdisk.PlexRID, RecordType::kPlex)) {
        plex->AddChild(record);
      }
      if (LdmRecord* disk = group.FindRecordByRid(record.Subdisk.DiskRID, RecordType::kDisk)) {
        disk->AddSubdiskToDisk(record);
      }
    }
  }
}

void RecalculateFreeSpaces(LdmDiskGroup& group) {
  for (LdmDisk* disk : group.Disks) GetLdmFreeSpaces(*disk);
}

LdmDisk* DiskWithFreeSpace(LdmDiskGroup& group, uint64_t disk_rid) {
  LdmDisk* disk = group.DiskOfRid(disk_rid);
  if (disk != nullptr) GetLdmFreeSpaces(*disk);
  return disk;
}

uint64_t GetTotalFreeSpace(const LdmDisk& disk) {
  uint64_t total = 0;
  for (const Extent& extent : disk.FreeSpaces) total += extent.Length;
  return total;
}

// Takes the smallest extent that fits, else the largest there is, so the caller must check the
// length. With free extents of 100, 40 and 60, a size of 50 gets the 60 and a size of 200 gets the
// 100. Null means no free space at all. The pointer leads into disk.FreeSpaces and lasts only
// until that list changes.
const Extent* FindBestFreeExtent(const LdmDisk& disk, uint64_t size) {
  const Extent* best = nullptr;
  for (const Extent& extent : disk.FreeSpaces) {
    if (extent.Length >= size && (best == nullptr || extent.Length < best->Length)) best = &extent;
  }
  if (best != nullptr) return best;
  for (const Extent& extent : disk.FreeSpaces) {
    if (best == nullptr || extent.Length > best->Length) best = &extent;
  }
  return best;
}

// Matches the start of an extent only; a sector further inside one gives null.
const Extent* FreeExtentAt(const LdmDisk& disk, uint64_t sector) {
  for (const Extent& extent : disk.FreeSpaces) {
    if (extent.Start == sector) return &extent;
  }
  return nullptr;
}

// This is the furthest end, not the sum of sizes: subdisks of 100 at 0 and 50 at 150 give 200, gap
// included.
uint64_t PlexExtent(const LdmDiskGroup& group, const LdmRecord& plex) {
  uint64_t extent = 0;
  for (const LdmRecord* subdisk : group.Children(plex)) {
    extent = std::max(extent, subdisk->Subdisk.VolOff + subdisk->Subdisk.Size);
  }
  return extent;
}

// Goes by volume offset, because the order of the child list says nothing about position.
LdmRecord* LastSubdisk(const LdmDiskGroup& group, const LdmRecord& plex) {
  LdmRecord* last = nullptr;
  for (LdmRecord* subdisk : group.Children(plex)) {
    if (last == nullptr || subdisk->Subdisk.VolOff > last->Subdisk.VolOff) last = subdisk;
  }
  return last;
}

LdmRecord* LastSubdisk(const LdmDiskGroup& group, const LdmRecord& plex, uint32_t column) {
  LdmRecord* last = nullptr;
  for (LdmRecord* subdisk : group.Children(plex)) {
    if (subdisk->Subdisk.PlexIdx != column) continue;
    if (last == nullptr || subdisk->Subdisk.VolOff > last->Subdisk.VolOff) last = subdisk;
  }
  return last;
}

bool VolumeUsesDisk(const LdmDiskGroup& group, const LdmRecord& volume, uint64_t disk_rid) {
  for (const LdmRecord* plex : group.Children(volume)) {
    for (const LdmRecord* subdisk : group.Children(*plex)) {
      if (subdisk->Subdisk.DiskRID == disk_rid) return true;
    }
  }
  return false;
}

// Gives 0 also when the volume has nothing on the disk; VolumeUsesDisk tells that case apart.
uint32_t PlexNumberOfDisk(const LdmDiskGroup& group, const LdmRecord& volume, uint64_t disk_rid) {
  for (const LdmRecord* plex : group.Children(volume)) {
    for (const LdmRecord* subdisk : group.Children(*plex)) {
      if (subdisk->Subdisk.DiskRID == disk_rid) return plex->GetPlexNumber();
    }
  }
  return 0;
}

// Picks the first dynamic disk other than the current primary, so a call always drops the present
// one, and leaves null when there is no other.
void SelectPrimaryDisk(LdmDiskGroup& group) {
  LdmDisk* chosen = nullptr;
  for (LdmDisk* disk : group.Disks) {
    if (disk != group.PrimaryDisk && disk->Type == DiskType::Dynamic) {
      chosen = disk;
      break;
    }
  }
  group.PrimaryDisk = chosen;
}

void UnlinkDisk(LdmDiskGroup& group, LdmDisk& disk) { std::erase(group.Disks, &disk); }

void RemoveDiskFromGroup(LdmDiskGroup& group, LdmDisk& disk) {
  // The leaving disk is still listed here, but the selection skips the current primary and cannot
  // choose it again.
  if (group.PrimaryDisk == &disk) SelectPrimaryDisk(group);
  UnlinkDisk(group, disk);
  disk.Group = nullptr;
  disk.DiskRID = 0;
  disk.Type = DiskType::Basic;
}

LdmVolumeEntry* FindVolumeEntry(LdmComputer& computer, const LdmRecord& volume) {
  for (LdmVolumeEntry& entry : computer.Volumes) {
    if (entry.Record == &volume) return &entry;
  }
  return nullptr;
}

void AddVolumeEntry(LdmDiskGroup& group, LdmRecord& volume) {
  LdmComputer& computer = *group.Computer;
  LdmVolumeEntry entry;
  entry.Group = &group;
  entry.Record = &volume;
  entry.Index = computer.NextVolumeIndex++;
  // The entry must be in the list before the refresh, which finds it by its record pointer and
  // fills in the rest.
  computer.Volumes.insert(computer.Volumes.begin(), entry);
  RefreshVolumeEntry(group, volume);
}

// Type and state are worked out at the time of the call, so this has to run again after the volume
// changes. A volume without an entry is ignored.
void RefreshVolumeEntry(LdmDiskGroup& group, LdmRecord& volume) {
  LdmVolumeEntry* entry = FindVolumeEntry(*group.Computer, volume);
  if (entry == nullptr) return;
  entry->RID = volume.RID;
  entry->Name = volume.Name.view();
  entry->VolType = GetVolumeType(group, volume);
  entry->VolSize = volume.Volume.VolSize;
  entry->VolState = GetVolumeState(group, volume);
}

void RemoveVolumeEntry(LdmDiskGroup& group, const LdmRecord& volume) {
  std::erase_if(group.Computer->Volumes,
                [&](const LdmVolumeEntry& entry) { return entry.Record == &volume; });
}

// For use after the group's records were replaced: the old pointers are never followed, and the
// RID stored in each entry finds the new record. Entries of other groups are untouched.
void RepointVolumeEntries(LdmDiskGroup& group) {
  auto& volumes = group.Computer->Volumes;
  for (LdmVolumeEntry& entry : volumes) {
    if (entry.Group != &group) continue;
    entry.Record = group.FindRecordByRid(entry.RID, RecordType::kVolume);
  }
  // Entries whose volume is gone must go before the last loop, which dereferences the record.
  std::erase_if(volumes, [&](const LdmVolumeEntry& entry) {
    return entry.Group == &group && entry.Record == nullptr;
  });
  for (LdmVolumeEntry& entry : volumes) {
    if (entry.Group == &group) RefreshVolumeEntry(group, *entry.Record);
  }
}

LdmDiskGroup* FindGroupByGuid(LdmComputer& computer, const Uuid& guid) {
  for (const auto& group : computer.Groups) {
    // Compares parsed values rather than text, so the spelling of the stored GUID does not have to
    // match.
    if (parse_uuid(group->DgGuid) == guid) return group.get();
  }
  return nullptr;
}

LdmDisk* FindLdmDisk(LdmComputer& computer, ObjectId disk_id) {
  for (const auto& disk : computer.Disks) {
    if (disk->id == disk_id) return disk.get();
  }
  return nullptr;
}

std::string NewGuidText() {
  std::string text = uuid_text(make_random_uuid());
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

uint64_t NowFileTime() { return GetFileTime(); }

}  // namespace Fdisk::Ldm
