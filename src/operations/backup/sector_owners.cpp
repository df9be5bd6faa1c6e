#include "operations/backup/sector_owners.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "disks/holders/lookups.h"
#include "disks/holders/stddisk.h"
#include "disks/mount/volume_opener.h"
#include "files/factory/driver_factory.h"
#include "framework/text/format_message.h"
#include "operations/commit/callback_controller.h"
#include "runtime/base/file_request.h"
#include "runtime/base/folder_visits.h"
#include "texts/file_backup.h"

namespace DaProcessor {
namespace {

using Processor::format_message;

constexpr uint64_t kSectorBytes = 512;
// The sectors named on one line; the rest are counted.
constexpr size_t kNamedSectors = 8;
// Folders deeper than this are not entered: a damaged tree may lead down without end.
constexpr int kDeepestFolder = 128;

// The walk only looks: a read that fails there stops what needed it, unasked. The user has
// answered for the sectors of the run already. It tells whether every read that failed was of a
// sector that the run passed over, so that what could not be read now lacks from the image too.
class QuietReads : public CallbackDelegator {
 public:
  QuietReads(const AutoRef<CallbackHandler>& next, const std::set<SkippedRead>& skipped)
      : CallbackDelegator(next), skipped_(skipped) {}

  HookAnswer AskDiskError(uint32_t disk, Fdisk::IoCode code, uint32_t sector, uint32_t) override {
    if (code == Fdisk::IoCode::kRead && skipped_.contains({disk, sector})) {
      met_skipped_ = true;
    } else {
      met_other_ = true;
    }
    return HookAnswer::kAbort;
  }
  // Read by the walk's thread, the one that failed.
  bool OnlySkippedFailed() const { return met_skipped_ && !met_other_; }

 private:
  const std::set<SkippedRead>& skipped_;
  bool met_skipped_ = false;
  bool met_other_ = false;
};

// The data partition that holds the sector, with a volume.
disks::holder* PartitionHolding(const SkippedRead& read) {
  const disks::stddisk* disk = disks::FindDiskByHandle(read.disk);
  if (!disk) return nullptr;
  for (disks::holder* item : disk->Holders()) {
    if (item && item->Volume() && item->Overlaps(read.sector, 1)) return item;
  }
  return nullptr;
}

// "188 538 на диске 2, 188 539 на диске 2 и ещё 3"
String SectorList(const std::vector<SkippedRead>& reads) {
  String list;
  for (size_t index = 0; index < std::min(reads.size(), kNamedSectors); ++index) {
    if (!list.isEmpty()) list.append(String(u", "));
    const disks::stddisk* disk = disks::FindDiskByHandle(reads[index].disk);
    list.append(format_message(texts::kSectorOnDisk, static_cast<int64_t>(reads[index].sector),
                               static_cast<int64_t>(disk ? disk->GetDiskNum() : 0)));
  }
  if (reads.size() > kNamedSectors) {
    list.append(String(u" "))
        .append(format_message(texts::kMoreZeroedRanges,
                               static_cast<int64_t>(reads.size() - kNamedSectors)));
  }
  return list;
}

String VolumeName(const disks::holder& partition) {
  const char letter = partition.Letter(disks::kShownLetterScheme);
  if (!disks::IsDriveLetter(letter)) return String(texts::kVolumeWithoutLetter);
  return String(std::u16string{u'\'', static_cast<char16_t>(letter), u':', u'\''});
}

// Walks one volume for the files that hold its sectors `wanted`, each folder once.
class OwnerWalk {
 public:
  OwnerWalk(std::vector<uint64_t> wanted, std::u16string drive, const OwnerSearchLimits& limits,
            LeftOut& left_out)
      : wanted_(std::move(wanted)),
        found_(wanted_.size(), false),
        drive_(std::move(drive)),
        limits_(limits),
        left_out_(left_out) {}

  // False where a limit stopped it before every sector was found.
  bool Run(i_dir& root) {
    visits_.Enter(root);
    Folder(root, drive_, 0);
    return !stopped_ || AllFound();
  }
  bool Found(size_t index) const { return found_[index]; }
  uint64_t entries() const { return entries_; }
  // Entries, or the rest of a folder, that could not be read: their sectors are not told.
  bool Incomplete() const { return incomplete_ || !unreadable_.empty(); }
  const std::vector<std::u16string>& unreadable() const { return unreadable_; }

 private:
  bool AllFound() const { return found_count_ == found_.size(); }
  bool Done() const { return stopped_ || AllFound(); }

  void Folder(i_dir& folder, const std::u16string& path, int depth) {
    auto entry = folder.CreateIterator();
    for (; entry && entry->ok() && !Done(); entry->Next()) {
      const std::u16string name = entry->GetName();
      if (name == u"." || name == u"..") continue;
      if (++entries_ > limits_.entries) {
        stopped_ = true;
        return;
      }
      const std::u16string inner = path + u'\\' + name;
      const EntryKind kind = entry->GetKind();
      bool read = true;
      if (kind == EntryKind::kFile) {
        read = File(folder, *entry, inner);
      } else if (kind == EntryKind::kDirectory && depth < kDeepestFolder) {
        const std::unique_ptr<i_dir> below = folder.OpenDirAt(entry.get());
        read = below && below->ok();
        if (read && !visits_.Entered(*below)) {
          visits_.Enter(*below);
          Folder(*below, inner, depth + 1);
        }
      }
      // The listing goes on past an entry that could not be read.
      if (stream_take_error(*entry)) read = false;
      if (!read) unreadable_.push_back(inner);
    }
    const bool listed = entry ? Done() || entry->failed_with(FileError::kEndOfFile) : folder.ok();
    if (!listed) incomplete_ = true;
  }

  // Looks up the sector of each of the file's sectors: a file system's unit may be as small as
  // one, and nothing but the driver tells where a run of them ends.
  // False where the file cannot be opened.
  bool File(i_dir& folder, i_dir::iterator& entry, const std::u16string& path) {
    const uint64_t size = entry.GetSize();
    const std::unique_ptr<i_file> file = folder.OpenFileAt(&entry, true);
    auto* random = dynamic_cast<raccess_file*>(file.get());
    if (!random || !file->ok()) return false;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (uint64_t position = 0; position < size; position += kSectorBytes) {
      if (++lookups_ > limits_.lookups) {
        stopped_ = true;
        break;
      }
      random->SeekSet(position);
      SectorRequest where;
      file->QueryExtension(where);
      // Data kept in the volume's records, as NTFS keeps a small file's, has no sector of its own.
      if (file->failed_with(FileError::kNotSupported)) break;
      // A hole holds no sector; a damaged map fails there alone.
      if (stream_take_error(*file)) continue;
      const auto at = std::ranges::lower_bound(wanted_, where.sector);
      if (at == wanted_.end() || *at != where.sector) continue;
      if (!found_[at - wanted_.begin()]) ++found_count_;
      found_[at - wanted_.begin()] = true;
      const uint64_t last = std::min(position + kSectorBytes, size) - 1;
      if (!ranges.empty() && ranges.back().second + 1 == position) {
        ranges.back().second = last;
      } else {
        ranges.emplace_back(position, last);
      }
    }
    for (const auto& [first, last] : ranges) left_out_.AddZeroed(path, u"", first, last);
    return true;
  }

  const std::vector<uint64_t> wanted_;  // In order.
  std::vector<bool> found_;
  size_t found_count_ = 0;
  const std::u16string drive_;
  const OwnerSearchLimits limits_;
  LeftOut& left_out_;
  FolderVisits visits_;
  uint64_t entries_ = 0;
  uint64_t lookups_ = 0;
  bool stopped_ = false;
  bool incomplete_ = false;
  std::vector<std::u16string> unreadable_;
};

// The files of one partition's volume that hold the sectors, and a line for the rest.
void NameOwnersIn(const disks::holder& partition, const std::vector<SkippedRead>& reads,
                  LeftOut& left_out, const OwnerSearchLimits& limits, const QuietReads& quiet) {
  const String volume = VolumeName(partition);
  const std::unique_ptr<rio_dir> root = disks::volume_root_dir(create_fs_driver, partition.Id());
  if (!root || !root->ok()) {
    left_out.AddZeroedPlace(format_message(texts::kOwnersUnknown, volume, SectorList(reads)));
    return;
  }
  std::vector<uint64_t> wanted;
  for (const SkippedRead& read : reads) wanted.push_back(read.sector - partition.Begin());
  const char letter = partition.Letter(disks::kShownLetterScheme);
  std::u16string drive;
  if (disks::IsDriveLetter(letter)) drive = {static_cast<char16_t>(letter), u':'};
  OwnerWalk walk(wanted, drive, limits, left_out);
  const bool whole = walk.Run(*root);

  // What the volume described in the sectors passed over, the image holds as zeros: entries that
  // cannot be read now for those sectors alone are not in it.
  if (quiet.OnlySkippedFailed()) {
    for (const std::u16string& path : walk.unreadable()) {
      left_out.AddEntry(String(u"'" + path + u"'"), String(texts::kEntryInSkippedSector));
    }
  }
  std::vector<SkippedRead> unowned;
  for (size_t index = 0; index < reads.size(); ++index) {
    if (!walk.Found(index)) unowned.push_back(reads[index]);
  }
  if (unowned.empty()) return;
  const String sectors = SectorList(unowned);
  if (!whole) {
    left_out.AddZeroedPlace(
        format_message(texts::kOwnersNotFound, volume, sectors,
                       static_cast<int64_t>(std::min(walk.entries(), limits.entries))));
  } else if (walk.Incomplete()) {
    left_out.AddZeroedPlace(format_message(texts::kOwnersPartlyUnknown, volume, sectors));
  } else {
    left_out.AddZeroedPlace(format_message(texts::kZeroedVolumeMetadata, volume, sectors));
  }
}

}  // namespace

void SkippedReads::Note(SkippedRead read) {
  const MutexGuard guard(mutex_);
  reads_.insert(read);
}

std::set<SkippedRead> SkippedReads::Take() {
  const MutexGuard guard(mutex_);
  return std::exchange(reads_, {});
}

HookAnswer SkippedReadNotes::AskDiskError(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                                          uint32_t holder_id) {
  const HookAnswer answer = CallbackDelegator::AskDiskError(disk, code, sector, holder_id);
  const bool skipped = answer == HookAnswer::kSkip || answer == HookAnswer::kSkipAll;
  if (code == Fdisk::IoCode::kRead && skipped) reads_.Note({disk, sector});
  return answer;
}

void NameOwnersOfSkippedReads(const std::set<SkippedRead>& reads, LeftOut& left_out,
                              const OwnerSearchLimits& limits) {
  if (reads.empty()) return;
  // Sectors outside every volume, as a partition table's, belong to no file: the run's own lines
  // name them with the rest.
  // In the order of the disks and of the partitions on them.
  std::map<std::pair<uint32_t, uint32_t>, std::pair<disks::holder*, std::vector<SkippedRead>>>
      volumes;
  for (const SkippedRead& read : reads) {
    disks::holder* partition = PartitionHolding(read);
    if (!partition) continue;
    auto& [held_by, held] = volumes[{read.disk, partition->Begin()}];
    held_by = partition;
    held.push_back(read);
  }
  for (const auto& [where, volume] : volumes) {
    const AutoRef<QuietReads> quiet = MakeRef<QuietReads>(CallbackController::Current(), reads);
    const AttachedCallback attached(quiet);
    NameOwnersIn(*volume.first, volume.second, left_out, limits, *quiet);
  }
}

}  // namespace DaProcessor
