#include "app/wizards/skipped_sectors.h"

#include <algorithm>
#include <array>
#include <utility>

#include "disks/holders/lookups.h"
#include "disks/holders/smart_op_disk.h"
#include "disks/holders/stddisk.h"
#include "files/driver/record_reads.h"
#include "framework/text/format_message.h"
#include "imaging/volume/errors.h"
#include "operations/backup/sector_owners.h"
#include "runtime/base/file_error.h"
#include "texts/disk_app.h"

void CvSkippedSectors::note(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                            disks::HookAnswer answer) {
  if (answer != disks::HookAnswer::kSkip && answer != disks::HookAnswer::kSkipAll) return;
  const bool write = code != Fdisk::IoCode::kRead;
  // Past the most that are named, a sector passed over after Skip all is told by that answer.
  if (answer == disks::HookAnswer::kSkipAll && skips_.size() >= kMostNoted &&
      earlierAnswer(disk, code, sector)) {
    return;
  }
  if (!noted_.insert({disk, write, sector}).second) return;
  const disks::stddisk* found = disks::FindDiskByHandle(disk);
  skips_.push_back(
      {.disk = disk,
       .disk_number = found ? found->GetDiskNum() : 0,
       .write = write,
       .sector = sector,
       .later_too = answer == disks::HookAnswer::kSkipAll,
       .through_copy = code == Fdisk::IoCode::kRead && AskedRecordReads::Reading::Active()});
}

CvSkippedSectors::Kind CvSkippedSectors::KindOf(const Skip& skip) {
  if (skip.write) return Kind::kUnwritten;
  return skip.through_copy ? Kind::kThroughCopy : Kind::kUnread;
}

bool CvSkippedSectors::anyLost() const {
  return std::ranges::any_of(skips_, [](const Skip& skip) { return !skip.through_copy; });
}

std::optional<disks::HookAnswer> CvSkippedSectors::earlierAnswer(uint32_t disk, Fdisk::IoCode code,
                                                                 uint32_t sector) const {
  const bool write = code != Fdisk::IoCode::kRead;
  for (const Skip& skip : skips_) {
    if (skip.disk != disk || skip.write != write) continue;
    if (skip.later_too) return disks::HookAnswer::kSkipAll;
    if (skip.sector == sector) return disks::HookAnswer::kSkip;
  }
  return std::nullopt;
}

bool CvSkippedSectors::anyUnwritten() const {
  return std::ranges::any_of(skips_, [](const Skip& skip) { return skip.write; });
}

bool CvSkippedSectors::mayExplain(const ErrorRef& failure) const {
  if (skips_.empty()) return false;
  if (disks::FollowsFromSkippedSector(failure)) return true;
  for (ErrorRef link = failure; link; link = link.Cause()) {
    // A write that failed on its own, such as the flush of a disk that fails as a whole: a sector
    // passed over fails a write only through the failure above.
    if (link.Is(resizer::ErrorCode::kWrite) || link.Is(FileError::kWrite)) return false;
  }
  return std::ranges::any_of(skips_, [](const Skip& skip) { return !skip.write; });
}

void CvSkippedSectors::clear() {
  skips_.clear();
  noted_.clear();
}

UiString CvSkippedSectors::text() const { return text(UnreadCost{}); }

UiString CvSkippedSectors::text(const UnreadCost& cost) const {
  UiString text;
  // A backup of files stores no zeros for a table or a folder: it leaves out the entries that it
  // could not read without them.
  TextId unread = texts::kSkippedUnreadSectors;
  if (cost.road == UnreadCost::Road::kNoArchive) {
    unread = texts::kSkippedUnreadSectorsNoArchive;
  } else if (cost.road == UnreadCost::Road::kFiles) {
    unread = cost.zeros && cost.entries ? texts::kSkippedUnreadSectorsZerosAndEntries
             : cost.zeros               ? texts::kSkippedUnreadSectorsZerosInFiles
             : cost.entries             ? texts::kSkippedUnreadSectorsEntriesLeftOut
                                        : texts::kSkippedUnreadSectorsNoZeros;
  }
  const std::array kParagraphs = {
      std::pair{Kind::kUnread, unread},
      std::pair{Kind::kThroughCopy, texts::kSkippedRecordSectors},
      std::pair{Kind::kUnwritten, texts::kSkippedUnwrittenSectors},
  };
  for (const auto& [kind, paragraph] : kParagraphs) {
    std::vector<DaProcessor::DiskSector> sectors;
    std::vector<uint32_t> later_too;  // The disks that pass over every later failed sector.
    for (const Skip& skip : skips_) {
      if (KindOf(skip) != kind) continue;
      sectors.push_back({skip.disk_number, skip.sector});
      if (skip.later_too && std::ranges::find(later_too, skip.disk_number) == later_too.end()) {
        later_too.push_back(skip.disk_number);
      }
    }
    if (sectors.empty()) continue;
    // Named by ranges, as the run's lines name them.
    std::ranges::sort(sectors);
    sectors.erase(std::ranges::unique(sectors).begin(), sectors.end());
    UiString list(DaProcessor::SectorList(sectors));
    for (const uint32_t disk : later_too) {
      list += u", " + UiString(Processor::format_message(texts::kLaterFailedSectorsOfDisk, disk));
    }
    if (!text.empty()) text += u"\n\n";
    text += UiString(Processor::format_message(paragraph, Processor::String(list.unicode())));
  }
  return text;
}
