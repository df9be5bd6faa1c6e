#include "disks/ldm/database_writer.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "disks/ldm/group_records.h"
#include "disks/ldm/ldm_errors.h"
#include "disks/ldm/ldm_trace.h"

namespace Fdisk::Ldm {
namespace {

constexpr uint32_t kArea = kDatabaseArea;
LDM_AREA_ERRORS

template <size_t N>
void PutText(std::array<char, N>& field, std::string_view text) {
  field = {};
  text.copy(field.data(), std::min(text.size(), N));
}

// Keeps the first failure of several tries.
void Keep(ErrorRef& first, ErrorRef error) {
  if (!first && error) first = std::move(error);
}

void PutHeader(uint8_t* block, uint32_t index, uint32_t group_number, uint16_t fragment,
               uint16_t count) {
  VblkHeader header{};
  std::memcpy(header.signature.data(), VblkHeader::kSignature.data(), 4);
  header.sequence = index;
  header.group_number = group_number;
  header.fragment_index = fragment;
  header.fragment_count = count;
  std::memcpy(block, &header, sizeof(header));
}

void PutEmptyBlock(uint8_t* block, uint32_t index) {
  std::memset(block, 0, kVblkSize);
  PutHeader(block, index, 0, 0, 0);
}

// Reads a one-sector structure, changes it and writes it back; a copy that does not read is not
// written.
template <typename T, typename Change>
ErrorRef Rewrite(LdmDisk& disk, uint64_t sector, const std::string& read_failed,
                 const std::string& write_failed, Change change) {
  T image;
  if (ErrorRef error = ReadLdmSectors(disk, sector, &image, 1)) {
    LdmTrace("%s", read_failed.c_str());
    return error;
  }
  change(image);
  if (ErrorRef error = WriteLdmSectors(disk, sector, &image, 1)) {
    LdmTrace("%s", write_failed.c_str());
    return error;
  }
  return NoError;
}

// The index of the last block the config area and the VMDB allow.
uint64_t LastUsableBlock(const LdmDisk& disk, const Vmdb& vmdb) {
  if (disk.ConfigSize == 0) return 0;
  return std::min<uint64_t>(vmdb.last_vblk_index.value(), disk.ConfigSize * kBlocksPerSector - 1);
}

// Before a disk's records are rewritten in place, its VMDB is marked as being rewritten and the
// mark reaches the medium, so that no reader takes the half-written records below it.
ErrorRef MarkRewriting(LdmDisk& disk, const Vmdb& vmdb) {
  Vmdb mark = vmdb;
  std::memcpy(mark.signature.data(), Vmdb::kUpdatingSignature.data(), mark.signature.size());
  if (ErrorRef error = WriteLdmSectors(disk, disk.ConfigStart, &mark, 1)) {
    LdmTrace("Error write VMDB mark");
    return error;
  }
  return FlushLdmDisk(disk);
}

// The first sector, after the log area, of `sectors` that nothing of the private region holds.
std::optional<uint64_t> ShadowPlace(const LdmDisk& disk, uint64_t sectors) {
  const uint64_t from = disk.LogStart + disk.LogSize;
  uint64_t to = disk.PrivStart + disk.PrivLen;
  auto fence = [&](uint64_t sector) {
    if (sector >= from && sector < to) to = sector;
  };
  for (size_t i = 0; i < PrivHeadCopies(disk); ++i) fence(PrivHeadLocation(disk, i));
  for (const uint64_t offset : kTocOffsets) fence(disk.PrivStart + offset);
  fence(disk.HomeConfigStart);
  const uint64_t home_end = disk.HomeConfigStart + disk.HomeConfigSize;
  if (from < disk.PrivStart || from < home_end || to < from || to - from < sectors) {
    return std::nullopt;
  }
  return from;
}

// Names `area` as the config area in the TOCBLOCK at offset 2 of the region, the one that other
// readers take, and gives it a sequence above every other copy's, so that ours takes it too: one
// sector moves every reader from one database to the other.
ErrorRef PointConfig(LdmDisk& disk, const Area& area, uint64_t sequence) {
  return Rewrite<TocBlock>(disk, disk.PrivStart + kTocOffsets[1], "Error read TOC 1",
                           "Error write TOC 1", [&](TocBlock& toc) {
                             for (TocEntry& entry : toc.entries) {
                               const std::string_view name(entry.name.data(), entry.name.size());
                               if (!name.starts_with("config")) continue;
                               entry.start = area.start - disk.PrivStart;
                               entry.size = area.size;
                             }
                             toc.sequence = sequence;
                             StampChecksum(WritableBytesOf(toc));
                             disk.TocSequence = std::max(disk.TocSequence, sequence);
                           });
}

// Whether the primary disk holds the group's only copy of its database: a member that has not
// received a copy yet holds none.
bool SingleCopy(const LdmDiskGroup& group) {
  return std::ranges::none_of(group.Disks, [&](const LdmDisk* disk) {
    return disk != group.PrimaryDisk && disk->Type == DiskType::Dynamic && !disk->AwaitingCopy;
  });
}

// Copies the database in the disk's config area, its VMDB and its first `sectors`, aside and
// names the copy as the config area, so that the area itself can be rewritten.
ErrorRef SetAside(LdmDisk& disk, uint64_t at, uint64_t sectors, uint64_t sequence) {
  Bytes old(sectors * kSectorSize);
  if (ErrorRef error = ReadLdmSectors(disk, disk.ConfigStart, old.data(), sectors)) return error;
  if (ErrorRef error = WriteLdmSectors(disk, at, old.data(), sectors)) return error;
  if (ErrorRef error = FlushLdmDisk(disk)) return error;
  if (ErrorRef error = PointConfig(disk, Area{at, sectors}, sequence)) return error;
  return FlushLdmDisk(disk);
}

ErrorRef StampDisk(LdmDisk& disk, uint64_t sequence, uint64_t commit_id) {
  ErrorRef first;
  Keep(first, UpdatePrivHeadTimestamp(disk, 0, sequence));
  Keep(first, UpdateTocSequence(disk, sequence));
  Keep(first, UpdateKlog(disk, commit_id));
  return first;
}

}  // namespace

void BeginVolumeChange(LdmDiskGroup& group, LdmRecord* volume) {
  for (const auto& record : group.Records) record->Changed = false;
  group.SavedRecords.clear();
  if (volume == nullptr) return;
  auto save = [&](const LdmRecord& record) {
    group.SavedRecords.insert(group.SavedRecords.begin(), std::make_unique<LdmRecord>(record));
  };
  save(*volume);
  for (const LdmRecord* plex : group.Children(*volume)) {
    save(*plex);
    for (const LdmRecord* subdisk : group.Children(*plex)) save(*subdisk);
  }
  MarkTreeChanged(group, *volume);
}

void MarkTreeChanged(LdmDiskGroup& group, LdmRecord& record) {
  record.Changed = true;
  for (LdmRecord* child : group.Children(record)) {
    child->Changed = true;
    for (LdmRecord* grandchild : group.Children(*child)) grandchild->Changed = true;
  }
}

void EndVolumeChange(LdmDiskGroup& group) {
  for (const auto& record : group.Records) record->Changed = false;
  group.SavedRecords.clear();
}

void RollbackVolumeChange(LdmDiskGroup& group) {
  LdmTrace("RollbackVolumeChange");
  for (const auto& record : group.Records) record->ClearLinks();
  std::erase_if(group.Records, [](const auto& record) { return record->Changed; });
  for (auto& saved : group.SavedRecords) {
    group.Records.insert(group.Records.begin(), std::move(saved));
  }
  group.SavedRecords.clear();
  RelinkRecords(group);
  RecalculateFreeSpaces(group);
  RepointVolumeEntries(group);
}

void CopyDiskGroup(LdmDiskGroup& copy, const LdmDiskGroup& source, LdmComputer& computer) {
  copy.HostGuid = source.HostGuid;
  copy.DgGuid = source.DgGuid;
  copy.DgName = source.DgName;
  copy.GroupIndex = source.GroupIndex;
  copy.DbTimestamp = source.DbTimestamp;
  copy.VmdbImage = source.VmdbImage;
  copy.LastVblkIndex = source.LastVblkIndex;
  copy.NextLogComId = source.NextLogComId;
  copy.NextRid = source.NextRid;
  copy.Computer = &computer;
  for (const auto& record : source.Records) {
    copy.Records.push_back(std::make_unique<LdmRecord>(*record));
  }
  RelinkRecords(copy);
  for (const auto& disk : computer.Disks) {
    if (disk->Group != &source) continue;
    disk->Group = &copy;
    copy.Disks.push_back(disk.get());
    if (source.PrimaryDisk != nullptr && source.PrimaryDisk->DiskRID == disk->DiskRID &&
        copy.PrimaryDisk == nullptr) {
      copy.PrimaryDisk = disk.get();
    }
  }
}

void CopyComputer(LdmComputer& copy, const LdmComputer& source) {
  copy.Clear();
  copy.LowerLayer = source.LowerLayer;
  copy.NextVolumeIndex = source.NextVolumeIndex;
  // The copies keep pointing to the source groups until their own are made.
  for (const auto& disk : source.Disks) copy.Disks.push_back(std::make_unique<LdmDisk>(*disk));
  std::map<const LdmDiskGroup*, LdmDiskGroup*> groups;
  for (const auto& group : source.Groups) {
    auto made = std::make_unique<LdmDiskGroup>();
    CopyDiskGroup(*made, *group, copy);
    // Keep the source's order of disks in the group.
    std::vector<LdmDisk*> ordered;
    for (const LdmDisk* disk : group->Disks) {
      for (LdmDisk* candidate : made->Disks) {
        if (candidate->id == disk->id) ordered.push_back(candidate);
      }
    }
    made->Disks = std::move(ordered);
    groups[group.get()] = made.get();
    copy.Groups.push_back(std::move(made));
  }
  for (const LdmVolumeEntry& entry : source.Volumes) {
    LdmVolumeEntry copied = entry;
    copied.Group = groups.at(entry.Group);
    copied.Record = copied.Group->FindRecordByRid(entry.RID, RecordType::kVolume);
    if (copied.Record != nullptr) copy.Volumes.push_back(std::move(copied));
  }
}

ErrorRef WriteVBLK(LdmDisk& disk, const Vmdb& vmdb, uint64_t index,
                   std::span<const uint8_t, kVblkSize> block) {
  if (index < kFirstRecordBlock) {
    LdmTrace("WriteVBLK: Invalid VBLK index (less 4)");
    return make_error(LdmError::kBadVblkIndex);
  }
  if (index > vmdb.last_vblk_index.value()) {
    LdmTrace("WriteVBLK: Invalid VBLK index (out of range)");
    return make_error(LdmError::kBadVblkIndex);
  }
  std::array<uint8_t, kSectorSize> sector;
  const uint64_t at = disk.ConfigStart + index / kBlocksPerSector;
  if (ErrorRef error = ReadLdmSectors(disk, at, sector.data(), 1)) {
    LdmTrace("WriteVBLK: Error read VBLK");
    return error;
  }
  std::memcpy(sector.data() + index % kBlocksPerSector * kVblkSize, block.data(), kVblkSize);
  if (ErrorRef error = WriteLdmSectors(disk, at, sector.data(), 1)) {
    LdmTrace("WriteVBLK: Error write VBLK");
    return error;
  }
  return NoError;
}

uint64_t PrivHeadLocation(const LdmDisk& disk, size_t index) {
  if (disk.IsGpt) {
    return disk.PrivStart + disk.PrivLen -
           (index == 1 ? kGptPrivHeadFromEnd[1] : kGptPrivHeadFromEnd[0]);
  }
  return index < 2 ? disk.PrivHeadSectors[index] : kMbrPrivHeadSector;
}

size_t PrivHeadCopies(const LdmDisk& disk) { return disk.IsGpt ? 2 : 3; }

ErrorRef UpdatePrivHeadTimestamp(LdmDisk& disk, uint64_t timestamp, uint64_t sequence) {
  const uint64_t time = timestamp != 0 ? timestamp : NowFileTime();
  auto change = [&](PrivHead& head) {
    head.timestamp = time;
    head.sequence = sequence;
    StampChecksum(WritableBytesOf(head));
  };
  ErrorRef first;
  for (size_t i = 0; i < PrivHeadCopies(disk); ++i) {
    Keep(first, Rewrite<PrivHead>(disk, PrivHeadLocation(disk, i),
                                  "Error read PRIVHEAD for update timestamp",
                                  "Error write PRIVHEAD for update timestamp", change));
  }
  if (disk.Head) change(*disk.Head);
  return first;
}

ErrorRef UpdateTocSequence(LdmDisk& disk, uint64_t sequence) {
  ErrorRef first;
  disk.TocSequence = std::max(disk.TocSequence, sequence);
  for (size_t i = 0; i < kTocOffsets.size(); ++i) {
    const std::string copy = std::to_string(i);
    Keep(first, Rewrite<TocBlock>(disk, disk.PrivStart + kTocOffsets[i], "Error read TOC " + copy,
                                  "Error write TOC " + copy, [&](TocBlock& toc) {
                                    toc.sequence = sequence;
                                    StampChecksum(WritableBytesOf(toc));
                                  }));
  }
  return first;
}

ErrorRef FinalImportForeignDisk(LdmDisk& disk, HeaderCopies copies) {
  auto rename = [&](PrivHead& head) {
    PutText(head.host_guid, disk.HostGuid);
    PutText(head.dg_guid, disk.DgGuid);
    PutText(head.dg_name, disk.DgName);
    StampChecksum(WritableBytesOf(head));
  };
  if (disk.Head) rename(*disk.Head);
  ErrorRef first;
  for (size_t i = 0; i < PrivHeadCopies(disk); ++i) {
    const uint64_t sector = PrivHeadLocation(disk, i);
    const bool in_region = sector != kMbrPrivHeadSector || disk.IsGpt;
    if (copies == HeaderCopies::kInRegion && !in_region) continue;
    if (copies == HeaderCopies::kSectorSix && in_region) continue;
    PrivHead head;
    if (ReadLdmSectors(disk, sector, &head, 1)) {
      // The copies are alike: one that does not read gets the header read at the rescan.
      LdmTrace("FinalImportForeignDisk: error read PRIVHEAD");
      if (!disk.Head) continue;
      head = *disk.Head;
    }
    rename(head);
    if (ErrorRef error = WriteLdmSectors(disk, sector, &head, 1)) {
      LdmTrace("FinalImportForeignDisk: error write PRIVHEAD");
      Keep(first, error);
    }
  }
  return first;
}

ErrorRef UpdateKlog(LdmDisk& disk, uint64_t commit_id) {
  ErrorRef first;
  for (uint64_t s = 0; s < 2; ++s) {
    Keep(first, Rewrite<Klog>(disk, disk.LogStart + s, "Error read KLOG", "Error write KLOG",
                              [&](Klog& log) {
                                std::memset(log.zero, 0, sizeof(log.zero));
                                log.log_state = 3;
                                log.prev_log_commit_id = commit_id - 1;
                                log.next_log_commit_id = commit_id;
                                std::memset(log.rest, 0, sizeof(log.rest));
                              }));
  }
  return first;
}

namespace {

// How many records of each kind the database holds, as its VMDB counts them.
struct RecordCounts {
  uint32_t volumes = 0, plexes = 0, subdisks = 0, disks = 0;

  void Count(RecordType type) {
    switch (type) {
      case RecordType::kVolume:
        ++volumes;
        break;
      case RecordType::kPlex:
        ++plexes;
        break;
      case RecordType::kSubdisk:
        ++subdisks;
        break;
      case RecordType::kDisk:
        ++disks;
        break;
      default:
        break;
    }
  }
};

// The primary's record sectors after its VMDB, laid out in memory before they are written.
struct RecordArea {
  Bytes bytes;
  uint64_t sectors = 0;
  // The last block laid out: past the records, up to the highest one that ever held a record.
  uint64_t end_block = 0;
  RecordCounts counts;
};

// A disk left naming a database set aside gets the new one in its own config area, which no
// reader looks at until the TOC names it again. Says whether the disk was away.
bool ReturnConfigHome(LdmDisk& disk) {
  if (disk.HomeConfigSize == 0 || disk.ConfigStart == disk.HomeConfigStart) return false;
  disk.ConfigStart = disk.HomeConfigStart;
  disk.ConfigSize = disk.HomeConfigSize;
  return true;
}

// The primary's home area is rewritten whole, as a commit that was cut may have left records past
// the last of those read.
bool ComeHome(LdmDiskGroup& group, LdmDisk& primary, const Vmdb& vmdb) {
  if (!ReturnConfigHome(primary)) return false;
  group.LastVblkIndex = static_cast<uint32_t>(LastUsableBlock(primary, vmdb));
  return true;
}

// Packs every record of the group and returns the blocks that they take in all.
uint64_t PackRecords(LdmDiskGroup& group) {
  uint64_t blocks = 0;
  for (const auto& record : group.Records) {
    record->RecountChildren();
    record->Pack();
    blocks += record->BlockCount();
  }
  return blocks;
}

// Lays the packed records out block by block from the first record block, each fragment with its
// header, and empties the blocks after them up to `end_block`.
ErrorRef LayOutRecords(const LdmDiskGroup& group, LdmDisk& primary, uint64_t end_block,
                       RecordArea& area) {
  area.end_block = end_block;
  area.sectors = end_block / kBlocksPerSector;
  area.bytes = Bytes(area.sectors * kSectorSize);
  if (area.sectors != 0 && end_block % kBlocksPerSector != kBlocksPerSector - 1) {
    // The last sector keeps the blocks that lie past the end.
    if (ErrorRef error = ReadLdmSectors(primary, primary.ConfigStart + area.sectors,
                                        area.bytes.data() + (area.sectors - 1) * kSectorSize, 1)) {
      LdmTrace("WriteVBLK: Error read VBLK");
      LdmTrace("PackAndStoreDB: Error write VBLK");
      return error;
    }
  }
  auto block_at = [&](uint64_t index) {
    return area.bytes.data() + (index - kFirstRecordBlock) * kVblkSize;
  };
  uint64_t index = kFirstRecordBlock;
  uint32_t record_number = 1;
  for (const auto& record : group.Records) {
    const uint32_t count = record->BlockCount();
    for (uint32_t k = 0; k < count; ++k, ++index) {
      uint8_t* block = block_at(index);
      std::memcpy(block, record->Raw.data() + size_t{k} * kVblkSize, kVblkSize);
      PutHeader(block, static_cast<uint32_t>(index), record_number, static_cast<uint16_t>(k),
                static_cast<uint16_t>(count));
    }
    ++record_number;
    area.counts.Count(record->Type);
  }
  LdmTrace("PackAndStoreDB: Zero Unused DB Area");
  for (; index <= end_block; ++index) PutEmptyBlock(block_at(index), static_cast<uint32_t>(index));
  return NoError;
}

// Writes the laid-out records into the primary's config area and flushes them, so that they are
// whole on the medium before the VMDB says that they are the database. The only copy of a
// database is never rewritten in place while a reader could take it: the old one, its first
// `old_sectors`, is set aside and named until the new one is whole, and `aside` says so. Where
// there are other copies, or no room aside, the VMDB's mark leaves the group to them.
ErrorRef StoreRecords(const LdmDiskGroup& group, LdmDisk& primary, const Vmdb& vmdb,
                      const RecordArea& area, uint64_t old_sectors, uint64_t sequence, bool away,
                      bool& aside) {
  aside = false;
  if (area.sectors == 0) return NoError;
  if (!away && SingleCopy(group)) {
    if (const auto at = ShadowPlace(primary, old_sectors)) {
      if (ErrorRef error = SetAside(primary, *at, old_sectors, sequence)) return error;
      aside = true;
    }
  }
  if (!aside && !away) {
    if (ErrorRef error = MarkRewriting(primary, vmdb)) return error;
  }
  if (ErrorRef error =
          WriteLdmSectors(primary, primary.ConfigStart + 1, area.bytes.data(), area.sectors)) {
    LdmTrace("WriteVBLK: Error write VBLK");
    LdmTrace("PackAndStoreDB: Error write VBLK");
    return error;
  }
  return FlushLdmDisk(primary);
}

// Writes the primary's VMDB, consistent, with the new records' counts and the commit's id.
ErrorRef WriteVmdb(LdmDiskGroup& group, LdmDisk& primary, Vmdb& vmdb, const RecordCounts& counts,
                   uint64_t commit_id) {
  vmdb.update_status = kVmdbConsistent;
  vmdb.commit_id = commit_id;
  vmdb.pending_commit_id = commit_id;
  vmdb.volume_count = counts.volumes;
  vmdb.plex_count = counts.plexes;
  vmdb.subdisk_count = counts.subdisks;
  vmdb.disk_count = counts.disks;
  vmdb.pending_volume_count = counts.volumes;
  vmdb.pending_plex_count = counts.plexes;
  vmdb.pending_subdisk_count = counts.subdisks;
  // A commit is newer than every copy read, even if the clock stands behind.
  const uint64_t now = std::max(NowFileTime(), group.DbTimestamp + 1);
  vmdb.timestamp = now;
  if (ErrorRef error = WriteLdmSectors(primary, primary.ConfigStart, &vmdb, 1)) {
    LdmTrace("PackAndStoreDB: Update VMDB failed");
    return error;
  }
  group.DbTimestamp = now;
  primary.VmdbTimestamp = now;
  return NoError;
}

// Once all of the new database is on the medium, the TOC names it at home again, with
// `sequence`; `step` names the write in the trace.
ErrorRef NameHome(LdmDisk& disk, uint64_t sequence, const char* step) {
  if (ErrorRef error = FlushLdmDisk(disk)) return error;
  if (ErrorRef error =
          PointConfig(disk, Area{disk.HomeConfigStart, disk.HomeConfigSize}, sequence)) {
    LdmTrace("%s: Error write TOC", step);
    return error;
  }
  return NoError;
}

// A disk brought from another group is named a member of this one once this group's database,
// whole on the primary, names it: the rescan then takes it for a member awaiting its copy, its
// VMDB naming the other group. Other readers take the group of an MBR disk from sector 6 and
// read its database whatever that names, so sector 6 names the group only once the disk's
// database is this group's. A GPT disk has no sector 6: every reader takes its group from the
// PRIVHEAD at its region's end, and other readers then its database, whatever group that names.
// So the disk first takes this group's database aside, VMDB and records, and the TOCBLOCK that
// every reader follows names it, while the header still names the other group (the rescan
// takes the disk for a member of the group its database names); only then is the header
// renamed here, and the database written home after. `area` holds the primary's first
// `transfer` sectors of its config area.
ErrorRef RenameIntoGroup(const LdmDiskGroup& group, LdmDisk& target, const Bytes& area,
                         uint64_t transfer, uint64_t sequence, bool& away) {
  if (target.IsGpt && !away) {
    const uint64_t used =
        std::min<uint64_t>(transfer, uint64_t{group.LastVblkIndex} / kBlocksPerSector + 1);
    if (const auto at = ShadowPlace(target, used)) {
      if (ErrorRef error = WriteLdmSectors(target, *at, area.data(), used)) return error;
      if (ErrorRef error = FlushLdmDisk(target)) return error;
      if (ErrorRef error = PointConfig(target, Area{*at, used}, sequence)) return error;
      if (ErrorRef error = FlushLdmDisk(target)) return error;
      away = true;
    } else {
      LdmTrace("ReplicateDB: no room aside for the database of a disk brought in");
    }
  }
  if (ErrorRef error = FinalImportForeignDisk(target, HeaderCopies::kInRegion)) return error;
  return FlushLdmDisk(target);
}

// Copies the records below the VMDB from `area` to the target and empties the rest of a larger
// config area, then flushes them. The target's old database stays readable as such until the
// mark is on its medium, and its VMDB, copied last, names the new one only once the records
// below it are whole. A disk awaiting its first copy holds no copy of this group's that a reader
// could take: its VMDB is marked already, or names the group it came from; nor does the area of
// a disk whose TOC names a database aside.
ErrorRef CopyRecords(const LdmDiskGroup& group, const LdmDisk& primary, LdmDisk& target,
                     const Bytes& area, uint64_t transfer, bool away) {
  Vmdb vmdb;
  std::memcpy(&vmdb, area.data(), kSectorSize);
  if (!target.AwaitingCopy && !away) {
    if (ErrorRef error = MarkRewriting(target, vmdb)) return error;
  }
  if (transfer > 1) {
    if (ErrorRef error = WriteLdmSectors(target, target.ConfigStart + 1, area.data() + kSectorSize,
                                         transfer - 1)) {
      LdmTrace("ReplicateDB: Error write target disk sector");
      return error;
    }
  }
  ErrorRef first;
  if (target.ConfigSize > primary.ConfigSize) {
    LdmTrace("ReplicateDB: Zero rest of unused area");
    // Blocks past the VMDB's last index are refused: they belong to no database.
    for (uint64_t i = primary.ConfigSize * kBlocksPerSector;
         i < target.ConfigSize * kBlocksPerSector; ++i) {
      std::array<uint8_t, kVblkSize> block;
      PutEmptyBlock(block.data(), static_cast<uint32_t>(i));
      if (ErrorRef error = WriteVBLK(target, *group.VmdbImage, i, block)) {
        LdmTrace("ReplicateDB: Error write empty VBLK on target disk");
        if (error.Code() == static_cast<uint32_t>(LdmError::kIo)) Keep(first, error);
      }
    }
  }
  if (first) return first;
  return FlushLdmDisk(target);
}

}  // namespace

ErrorRef PackAndStoreDB(LdmDiskGroup& group) {
  LdmTrace("PackAndStoreDB: Lock primary disk");
  LdmDisk* primary = group.PrimaryDisk;
  if (primary == nullptr) {
    LdmTrace("PackAndStoreDB: No primary disk in this dg, pack cancelled");
    return NoError;
  }
  if (!group.VmdbImage || !primary->Head) {
    LdmTrace("PackAndStoreDB: no VMDB of the primary disk");
    return make_error(LdmError::kCorrupted);
  }
  LdmTrace("PackAndStoreDB: Pack database");
  Vmdb& vmdb = *group.VmdbImage;
  const bool away = ComeHome(group, *primary, vmdb);
  const uint64_t old_sectors =
      std::min<uint64_t>(uint64_t{group.LastVblkIndex} / kBlocksPerSector + 1, primary->ConfigSize);
  const uint64_t blocks = PackRecords(group);
  const uint64_t last_block = kFirstRecordBlock + blocks - 1;
  const uint64_t usable = LastUsableBlock(*primary, vmdb);
  if (blocks != 0 && last_block > usable) {
    LdmTrace("WriteVBLK: Invalid VBLK index (out of range)");
    LdmTrace("PackAndStoreDB: %u blocks do not fit the database area",
             static_cast<unsigned>(blocks));
    return make_error_text(LdmError::kNoSpace, "No space in the LDM database for its records");
  }
  // Blocks past the last record, up to the highest one that ever held a record, are emptied.
  const uint64_t end_block =
      std::min<uint64_t>(std::max<uint64_t>(last_block, group.LastVblkIndex), usable);
  RecordArea area;
  if (ErrorRef error = LayOutRecords(group, *primary, end_block, area)) return error;
  // Above every TOCBLOCK's too, so that the one naming a database set aside is the one chosen.
  const uint64_t sequence = std::max(primary->Head->sequence.value(), primary->TocSequence) + 1;
  bool aside = false;
  if (ErrorRef error =
          StoreRecords(group, *primary, vmdb, area, old_sectors, sequence, away, aside)) {
    return error;
  }
  group.LastVblkIndex = static_cast<uint32_t>(std::max<uint64_t>(group.LastVblkIndex, end_block));
  const uint64_t commit_id = GetMaxLogComId(group);
  if (ErrorRef error = WriteVmdb(group, *primary, vmdb, area.counts, commit_id)) return error;
  uint64_t stamp = sequence;
  if (aside || away) {
    stamp = sequence + 1;
    if (ErrorRef error = NameHome(*primary, stamp, "PackAndStoreDB")) return error;
  }

  ErrorRef first;
  if (primary->Renaming) {
    Keep(first, FinalImportForeignDisk(*primary));
    if (!first) primary->Renaming = false;
  }
  Keep(first, StampDisk(*primary, stamp, commit_id));
  LdmTrace("PackAndStoreDB: Unlock Primary disk");
  LdmTrace("PackAndStoreDB: Complete");
  return first;
}

ErrorRef ReplicateDB(LdmDiskGroup& group, LdmDisk& target) {
  if (target.Type != DiskType::Dynamic) return make_error(LdmError::kNotDynamicTarget);
  LdmDisk* primary = group.PrimaryDisk;
  if (primary == &target) return NoError;
  if (primary == nullptr || !primary->Head || !group.VmdbImage) {
    return make_error(LdmError::kBadSignature);
  }
  // Model disks take locks as no-ops; the steps stay traced.
  LdmTrace("ReplicateDB: Lock Target ldisk");
  LdmTrace("ReplicateDB: Lock Primary ldisk");
  bool away = ReturnConfigHome(target);
  const uint64_t transfer = std::min(primary->ConfigSize, target.ConfigSize);
  LdmTrace("ReplicateDB: TransferLen = %x", static_cast<unsigned>(transfer));
  if (transfer == 0) return make_error(LdmError::kCorrupted);
  Bytes area(transfer * kSectorSize);
  if (ErrorRef error = ReadLdmSectors(*primary, primary->ConfigStart, area.data(), transfer)) {
    LdmTrace("ReplicateDB: Error read primary disk sector");
    return error;
  }
  // Above every TOCBLOCK's of the disk, so that the one naming a database aside is chosen.
  const uint64_t sequence =
      std::max(target.Head ? target.Head->sequence.value() : 0, target.TocSequence) + 1;
  const bool renaming = target.Renaming;
  if (renaming) {
    if (ErrorRef error = RenameIntoGroup(group, target, area, transfer, sequence, away)) {
      return error;
    }
  }
  if (ErrorRef error = CopyRecords(group, *primary, target, area, transfer, away)) return error;
  if (ErrorRef error = WriteLdmSectors(target, target.ConfigStart, area.data(), 1)) {
    LdmTrace("ReplicateDB: Error write target disk sector");
    return error;
  }
  if (away) {
    if (ErrorRef error = NameHome(target, sequence + 1, "ReplicateDB")) return error;
  }
  if (renaming) {
    // Sector 6 names this group only now that the disk's database is this group's.
    if (ErrorRef error = FlushLdmDisk(target)) return error;
    if (ErrorRef error = FinalImportForeignDisk(target, HeaderCopies::kSectorSix)) return error;
    target.Renaming = false;
  }
  LdmTrace("ReplicateDB: Update Disk Timestamp");
  ErrorRef first = StampDisk(target, primary->Head->sequence, GetMaxLogComId(group));
  target.VmdbTimestamp = primary->VmdbTimestamp;
  if (!first) target.AwaitingCopy = false;
  LdmTrace("ReplicateDB: Unlock Primary Disk");
  LdmTrace("ReplicateDB: Unlock Target Disk");
  return first;
}

// The primary's database reaches the medium before any other disk takes a copy of it, so that
// the other disks keep the old one whole until then.
ErrorRef FlushGroup(LdmDiskGroup& group, const std::set<ObjectId>& expendable) {
  if (group.PrimaryDisk == nullptr) return NoError;
  if (ErrorRef error = PackAndStoreDB(group)) return error;
  if (ErrorRef error = FlushLdmDisk(*group.PrimaryDisk)) return error;
  ErrorRef first;
  // The disks awaiting their first copy come last: a disk brought from another group leaves it,
  // for every reader, only once every other copy of this group names it.
  for (const bool awaiting : {false, true}) {
    for (LdmDisk* disk : group.Disks) {
      // Missing disks cannot take a copy and stalled ones are brought back by reactivation.
      if (disk == group.PrimaryDisk || disk->Type != DiskType::Dynamic) continue;
      if (disk->AwaitingCopy != awaiting) continue;
      ErrorRef copied = ReplicateDB(group, *disk);
      if (!copied) copied = FlushLdmDisk(*disk);
      if (copied && expendable.contains(disk->id)) {
        LdmTrace("FlushGroup: the copy on a disk that failed a write failed too");
        continue;
      }
      Keep(first, copied);
    }
  }
  return first;
}

}  // namespace Fdisk::Ldm
