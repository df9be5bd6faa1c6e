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
#include "runtime/base/file_error.h"
#include "texts/disk_app.h"

namespace {

// The sectors named of one kind; the rest are only counted in.
constexpr size_t kNamedSectors = 8;

}  // namespace

void CvSkippedSectors::note(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                            disks::HookAnswer answer) {
  if (answer != disks::HookAnswer::kSkip && answer != disks::HookAnswer::kSkipAll) return;
  const disks::stddisk* found = disks::FindDiskByHandle(disk);
  skips_.push_back(
      {.disk = disk,
       .disk_number = found ? found->GetDiskNum() : 0,
       .write = code != Fdisk::IoCode::kRead,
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
    UiString list;
    size_t named = 0;
    bool more = false;
    for (const Skip& skip : skips_) {
      if (KindOf(skip) != kind) continue;
      if (named == kNamedSectors) {
        more = true;
        continue;
      }
      ++named;
      if (!list.empty()) list += u", ";
      // The number as the question about the sector wrote it, in the digit groups of a number.
      list += UiString(
          Processor::format_message(texts::kSkippedSectorOfDisk, skip.sector, skip.disk_number));
      if (skip.later_too) {
        list += u", " + UiString(Processor::format_message(texts::kLaterFailedSectorsOfDisk,
                                                           skip.disk_number));
      }
    }
    if (list.empty()) continue;
    if (more) list += u" " + UiString(texts::kMoreSkippedSectors);
    if (!text.empty()) text += u"\n\n";
    text += UiString(Processor::format_message(paragraph, Processor::String(list.unicode())));
  }
  return text;
}
