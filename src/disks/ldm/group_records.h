// The small services over a disk group's records that the changes of the database share: the
// counters and names of new records, linking and unlinking them, the lookups by id, and the
// volume entries of the computer.
//
// Records live in the group's list, new ones at the front; they link by pointers that mirror their
// stored ids (a plex's Parent, a subdisk's PlexRID and DiskRID), so a relink rebuilds every link.
#pragma once

#include <memory>
#include <string_view>

#include "disks/ldm/ldm_model.h"

namespace Fdisk::Ldm {

// The commit-id counter rises by 2 at each draw; the new value is taken.
uint64_t DrawLogComId(LdmDiskGroup& group);
// The greatest commit id of the records: what the log and the VMDB carry after a commit.
uint64_t GetMaxLogComId(const LdmDiskGroup& group);
uint64_t TakeRid(LdmDiskGroup& group);
// A new record of the kind, packed as `version`, taking the group's next RID; not yet in the group.
std::unique_ptr<LdmRecord> NewRecord(LdmDiskGroup& group, RecordType type, uint8_t version);
// The smallest volume number from 5 that no volume uses.
uint32_t NextVolumeNumber(const LdmDiskGroup& group);

LdmRecord* FindRecordByName(const LdmDiskGroup& group, std::string_view name);
LdmRecord* FindVolumeByRawGuid(const LdmDiskGroup& group, const Guid16& guid);
LdmRecord* FindVolumeById(const LdmDiskGroup& group, ObjectId id);
// The first Disk record that names the disk of that GUID text (NamesDisk).
LdmRecord* FindDiskRecordByGuid(const LdmDiskGroup& group, std::string_view guid);
// The first Disk record of the group that names the disk another group's record names.
LdmRecord* FindDiskRecordLike(const LdmDiskGroup& group, const LdmRecord& other);
LdmRecord* FindPlexByIndex(const LdmDiskGroup& group, const LdmRecord& volume, uint32_t number);

// The first free "Volume%d", "Stripe%d" or "Raid%d" by type; "%s-%02d" after the parent's name
// for a plex and after the disk record's name for a subdisk; "Disk%d".
void MakeVolumeName(LdmDiskGroup& group, LdmRecord& volume, LdmVolType type);
void MakeChildName(LdmDiskGroup& group, LdmRecord& record);
void MakeDiskName(LdmDiskGroup& group, LdmRecord& disk_record);

// Puts the record at the front of the group's list.
LdmRecord& AddRecord(LdmDiskGroup& group, std::unique_ptr<LdmRecord> record);
// Takes the record out of its parent's children only.
void UnlinkFromParent(LdmRecord& record);
// Takes the record out of its parent's children, its disk record's subdisks and the group.
std::unique_ptr<LdmRecord> RemoveRecord(LdmDiskGroup& group, LdmRecord& record);
// Rebuilds every link from the stored ids, each only to a record of the kind it must name.
void RelinkRecords(LdmDiskGroup& group);
// The free extents of every dynamic disk of the group, from its subdisks.
void RecalculateFreeSpaces(LdmDiskGroup& group);
// A subdisk's disk, recomputing its free space first.
LdmDisk* DiskWithFreeSpace(LdmDiskGroup& group, uint64_t disk_rid);
uint64_t GetTotalFreeSpace(const LdmDisk& disk);
// The shortest free extent that holds `size`, else the longest; none when there is no free space.
const Extent* FindBestFreeExtent(const LdmDisk& disk, uint64_t size);
const Extent* FreeExtentAt(const LdmDisk& disk, uint64_t sector);

// The greatest VolOff + Size of a plex's subdisks.
uint64_t PlexExtent(const LdmDiskGroup& group, const LdmRecord& plex);
// The subdisk of the greatest VolOff, of the whole plex or of one column.
LdmRecord* LastSubdisk(const LdmDiskGroup& group, const LdmRecord& plex);
LdmRecord* LastSubdisk(const LdmDiskGroup& group, const LdmRecord& plex, uint32_t column);
bool VolumeUsesDisk(const LdmDiskGroup& group, const LdmRecord& volume, uint64_t disk_rid);
uint32_t PlexNumberOfDisk(const LdmDiskGroup& group, const LdmRecord& volume, uint64_t disk_rid);

// A new disk becomes primary only when there is none: the first dynamic disk that is not the
// present primary takes the role; with none the group has no primary disk.
void SelectPrimaryDisk(LdmDiskGroup& group);
void UnlinkDisk(LdmDiskGroup& group, LdmDisk& disk);
void RemoveDiskFromGroup(LdmDiskGroup& group, LdmDisk& disk);

// The computer's entry of a volume, or null.
LdmVolumeEntry* FindVolumeEntry(LdmComputer& computer, const LdmRecord& volume);
void AddVolumeEntry(LdmDiskGroup& group, LdmRecord& volume);
// Its type, size, state and name, as the records now say.
void RefreshVolumeEntry(LdmDiskGroup& group, LdmRecord& volume);
void RemoveVolumeEntry(LdmDiskGroup& group, const LdmRecord& volume);
// Entries whose record a rollback replaced point to the record of their RID again; entries of
// volumes that no longer exist go.
void RepointVolumeEntries(LdmDiskGroup& group);

// The group of a disk-group GUID, compared as GUIDs.
LdmDiskGroup* FindGroupByGuid(LdmComputer& computer, const Uuid& guid);
LdmDisk* FindLdmDisk(LdmComputer& computer, ObjectId disk_id);

// A lowercase GUID text of new random bytes, as databases name disks and groups.
std::string NewGuidText();
// Now, as a Windows file time.
uint64_t NowFileTime();

}  // namespace Fdisk::Ldm
