#include "disks/ldm/stale_marks.h"

#include <functional>

#include "disks/ldm/database_writer.h"
#include "disks/ldm/group_records.h"
#include "disks/ldm/ldm_errors.h"
#include "disks/ldm/ldm_trace.h"

namespace Fdisk::Ldm {
namespace {

constexpr uint32_t kArea = kVolumeIoArea;
LDM_AREA_ERRORS

LdmDiskGroup* FindGroup(const LdmComputer& computer, const std::string& guid) {
  for (const auto& group : computer.Groups) {
    if (group->DgGuid == guid) return group.get();
  }
  return nullptr;
}

// The records that carry the piece's mark: the plex, or the column's subdisks in the first plex.
std::vector<LdmRecord*> MarkedRecords(const LdmDiskGroup& group, const LdmRecord& volume,
                                      std::optional<uint32_t> plex_number,
                                      std::optional<uint32_t> column) {
  if (plex_number) {
    LdmRecord* plex = FindPlexByIndex(group, volume, *plex_number);
    return plex ? std::vector<LdmRecord*>{plex} : std::vector<LdmRecord*>{};
  }
  const std::vector<LdmRecord*> plexes = group.Children(volume);
  std::vector<LdmRecord*> subdisks;
  if (plexes.empty()) return subdisks;
  for (LdmRecord* subdisk : group.Children(*plexes.front())) {
    if (subdisk->Subdisk.PlexIdx == *column) subdisks.push_back(subdisk);
  }
  return subdisks;
}

uint32_t& FlagsOf(LdmRecord& record) {
  return record.Type == RecordType::kPlex ? record.Plex.PlxFlags : record.Subdisk.SdFlags;
}
uint64_t& CommitIdOf(LdmRecord& record) {
  return record.Type == RecordType::kPlex ? record.Plex.LogComId : record.Subdisk.LogComId;
}
uint32_t StaleFlagOf(const LdmRecord& record) {
  return record.Type == RecordType::kPlex ? kPlxFlagStale : kSdFlagStale;
}

// The driver's records take what the commit wrote: the marks, and the stamps from which its next
// commit counts on.
void Adopt(LdmDiskGroup& live, LdmRecord& live_volume, const LdmDiskGroup& written,
           const std::vector<LdmRecord*>& marked, const std::vector<LdmRecord*>& live_marked) {
  for (size_t i = 0; i < marked.size() && i < live_marked.size(); ++i) {
    FlagsOf(*live_marked[i]) |= StaleFlagOf(*live_marked[i]);
    CommitIdOf(*live_marked[i]) = CommitIdOf(*marked[i]);
  }
  live.NextLogComId = std::max(live.NextLogComId, written.NextLogComId);
  live.DbTimestamp = std::max(live.DbTimestamp, written.DbTimestamp);
  live.LastVblkIndex = std::max(live.LastVblkIndex, written.LastVblkIndex);
  if (written.VmdbImage) live.VmdbImage = written.VmdbImage;
  for (LdmDisk* disk : live.Disks) {
    for (const LdmDisk* copy : written.Disks) {
      if (copy->id != disk->id || !copy->Present()) continue;
      // The next commit counts on from the copy that this one made.
      if (copy == written.PrimaryDisk) live.PrimaryDisk = disk;
      disk->Head = copy->Head;
      disk->TocSequence = copy->TocSequence;
      disk->VmdbTimestamp = copy->VmdbTimestamp;
      disk->ConfigStart = copy->ConfigStart;
      disk->ConfigSize = copy->ConfigSize;
      disk->AwaitingCopy = copy->AwaitingCopy;
      disk->Renaming = copy->Renaming;
    }
  }
  RefreshVolumeEntry(live, live_volume);
}

}  // namespace

ErrorRef StaleMarkWriter::MarkPlex(uint32_t plex_number, const std::set<ObjectId>& disks) {
  return Mark({.plex_number = plex_number, .column = std::nullopt}, disks);
}

ErrorRef StaleMarkWriter::MarkColumn(uint32_t column, const std::set<ObjectId>& disks) {
  return Mark({.plex_number = std::nullopt, .column = column}, disks);
}

ErrorRef StaleMarkWriter::Mark(const Piece& piece, const std::set<ObjectId>& disks) {
  const MutexGuard guard(live_->mutex);
  LdmComputer fresh;
  LdmInit(live_->disks, live_->lower, &fresh);
  LdmDiskGroup* group = FindGroup(fresh, group_guid_);
  LdmRecord* volume = group ? group->FindRecordByRid(volume_rid_, RecordType::kVolume) : nullptr;
  const std::vector<LdmRecord*> marked =
      volume ? MarkedRecords(*group, *volume, piece.plex_number, piece.column)
             : std::vector<LdmRecord*>{};
  if (marked.empty()) {
    LdmTrace("Stale mark: the disks no longer hold the piece of volume %llu",
             static_cast<unsigned long long>(volume_rid_));
    return make_error_text(LdmError::kNoSuchPlex, "The stale piece is not in the database");
  }
  bool changed = false;
  for (LdmRecord* record : marked) {
    if (FlagsOf(*record) & StaleFlagOf(*record)) continue;
    FlagsOf(*record) |= StaleFlagOf(*record);
    CommitIdOf(*record) = DrawLogComId(*group);
    changed = true;
  }
  if (changed) {
    // The primary's copy is the one that makes the commit: it must lie on a disk that takes writes.
    if (group->PrimaryDisk && disks.contains(group->PrimaryDisk->id)) {
      for (LdmDisk* disk : group->Disks) {
        if (disk->Type == DiskType::Dynamic && !disk->AwaitingCopy && !disks.contains(disk->id)) {
          group->PrimaryDisk = disk;
          break;
        }
      }
    }
    LdmTrace("Stale mark: %s %u of volume %llu", piece.plex_number ? "plex" : "column",
             piece.plex_number ? *piece.plex_number : *piece.column,
             static_cast<unsigned long long>(volume_rid_));
  }
  ErrorRef stored = changed ? FlushGroup(*group, disks) : NoError;
  if (live_->computer == nullptr) return stored;
  LdmDiskGroup* live = FindGroup(*live_->computer, group_guid_);
  LdmRecord* live_volume = live ? live->FindRecordByRid(volume_rid_, RecordType::kVolume) : nullptr;
  if (live_volume == nullptr) return stored;
  const std::vector<LdmRecord*> live_marked =
      MarkedRecords(*live, *live_volume, piece.plex_number, piece.column);
  if (stored) {
    // The driver's records take the mark all the same, so that a volume device built anew from
    // them, after a request or in a copy of the driver, leaves the piece out as this one does,
    // and the driver's next commit stores it.
    for (LdmRecord* record : live_marked) FlagsOf(*record) |= StaleFlagOf(*record);
    RefreshVolumeEntry(*live, *live_volume);
    return stored;
  }
  Adopt(*live, *live_volume, *group, marked, live_marked);
  return NoError;
}

}  // namespace Fdisk::Ldm
