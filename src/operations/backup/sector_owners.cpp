#include "operations/backup/sector_owners.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "disks/holders/holder.h"
#include "disks/holders/lookups.h"
#include "disks/holders/smart_op_disk.h"
#include "disks/holders/stddisk.h"
#include "files/factory/driver_factory.h"
#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "imaging/resizer/factory.h"
#include "imaging/volume/errors.h"
#include "operations/backup/kept_damage.h"
#include "operations/commit/callback_controller.h"
#include "runtime/base/file_request.h"
#include "runtime/base/folder_visits.h"
#include "texts/file_backup.h"

namespace DaProcessor {
namespace {

using Processor::format_message;

constexpr uint64_t kSectorBytes = 512;
// The ranges of sectors named on one line; the rest are counted.
constexpr size_t kNamedSectors = 8;
// Of a stored map, the sectors that are looked for: as many as a run passes over before it stops.
constexpr size_t kMostStoredSectors = 10'000;
// Folders deeper than this are not entered: a damaged tree may lead down without end.
constexpr int kDeepestFolder = 128;

// The walk only looks: a question about a failed read of a disk, as of the disk that holds the
// archive, is answered with Abort unasked, and stops what needed that read.
class QuietReads : public CallbackDelegator {
 public:
  using CallbackDelegator::CallbackDelegator;

  HookAnswer AskDiskError(uint32_t, Fdisk::IoCode, uint32_t, uint32_t) override {
    failed_ = true;
    return HookAnswer::kAbort;
  }
  bool Failed() const { return failed_; }

 private:
  std::atomic<bool> failed_ = false;
};

// A partition of the image as the image holds it, where the sectors that the run passed over fail
// as they did on the disk: the image holds zeros there in place of what the volume kept, which a
// driver would take for data. Nothing is written.
class ZerosAsUnread final : public Fdisk::SimpleDisk {
 public:
  // `zeroed` are sectors of the partition, in order.
  ZerosAsUnread(Fdisk::SimpleDisk& stored, const std::vector<uint64_t>& zeroed)
      : SimpleDisk(stored.sector_size(), stored.sector_count(), stored.geometry()),
        stored_(stored),
        zeroed_(zeroed) {}

  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override {
    if (code == Fdisk::IoCode::kWrite) return disks::WriteProtectedError();
    if (code == Fdisk::IoCode::kRead && count != 0) {
      const auto at = std::ranges::lower_bound(zeroed_, first_sector);
      if (at != zeroed_.end() && *at - first_sector < count) {
        met_zeroed_ = true;
        const MutexGuard guard(mutex_);
        for (auto met = at; met != zeroed_.end() && *met - first_sector < count; ++met) {
          met_.insert(*met);
        }
        return disks::TransferFailedError(disks::kSkippedSectorFailure);
      }
    }
    const ErrorRef error = stored_.IoOp(code, first_sector, buffer, count);
    if (error && code == Fdisk::IoCode::kRead) met_other_ = true;
    return error;
  }

  // The sectors passed over that reads have met since the last call, in order.
  std::set<uint64_t> TakeMet() {
    const MutexGuard guard(mutex_);
    return std::exchange(met_, {});
  }

  // Whether every read that failed was of a sector passed over, so that what could not be read
  // lacks from the image for that alone.
  bool OnlyZeroedFailed() const { return met_zeroed_ && !met_other_; }

 private:
  Fdisk::SimpleDisk& stored_;
  const std::vector<uint64_t>& zeroed_;
  std::atomic<bool> met_zeroed_ = false;
  std::atomic<bool> met_other_ = false;
  Mutex mutex_;
  std::set<uint64_t> met_;
};

// A partition of a point of the image, as the disk had it when it was imaged.
struct ImagePartition {
  uint32_t item = 0;
  uint32_t disk_number = 0;
  uint64_t start = 0;  // Of the disk.
  uint64_t count = 0;
  char letter = 0;
  bool sector_by_sector = false;
  resizer::FsType type = resizer::FsType::kNone;
  ErrorRef read_error;  // Why its backup could not read its file system, as the image keeps it.

  bool Holds(uint32_t number, uint64_t sector) const {
    return number == disk_number && sector >= start && sector - start < count;
  }
};

uint32_t NewestPoint(const BackupImageReader& image) {
  const uint32_t items = image.GetItemCount();
  uint32_t newest = items;
  for (uint32_t item = 0; item < items; ++item) {
    if (image.GetItemKind(item) == resizer::ItemKind::kPoint) newest = item;
  }
  return newest;
}

// Each partition follows the disk that it belongs to; the item table bounds the walk.
std::vector<ImagePartition> PartitionsOfPoint(const BackupImageReader& image, uint32_t point) {
  const uint32_t items = image.GetItemCount();
  std::vector<ImagePartition> partitions;
  std::optional<uint32_t> disk_number;
  for (uint32_t item = point + 1; item < items; ++item) {
    const resizer::ItemKind kind = image.GetItemKind(item);
    if (kind == resizer::ItemKind::kPoint) break;
    if (kind == resizer::ItemKind::kDisk) {
      resizer::DiskDescription disk;
      resizer::Extent stream;
      disk_number.reset();
      if (!image.GetDiskInfo(item, disk, stream)) disk_number = disk.number;
    } else if (kind == resizer::ItemKind::kHideMode) {
      disk_number.reset();
    } else if (kind == resizer::ItemKind::kPartition && disk_number) {
      resizer::PartitionParameters partition;
      resizer::FsDescription description;
      if (image.GetPartitionInfo(item, partition, description)) continue;
      partitions.push_back(
          {.item = item,
           .disk_number = *disk_number,
           .start = partition.start_sector,
           .count = partition.partition_sectors,
           .letter = static_cast<char>(description.letters[disks::kShownLetterScheme]),
           .sector_by_sector = description.sector_by_sector,
           .type = partition.type,
           .read_error = partition.read_error});
    }
  }
  return partitions;
}

uint32_t DiskNumberOf(const SkippedRead& read) {
  const disks::stddisk* disk = disks::FindDiskByHandle(read.disk);
  return disk ? disk->GetDiskNum() : 0;
}

// The data partition of the disk that holds the sector, with a volume.
disks::holder* PartitionHolding(const SkippedRead& read) {
  const disks::stddisk* disk = disks::FindDiskByHandle(read.disk);
  if (!disk) return nullptr;
  for (disks::holder* item : disk->Holders()) {
    if (item && item->Volume() && item->Overlaps(read.sector, 1)) return item;
  }
  return nullptr;
}

String VolumeName(char letter) {
  if (!disks::IsDriveLetter(letter)) return String(texts::kVolumeWithoutLetter);
  return String(std::u16string{u'\'', static_cast<char16_t>(letter), u':', u'\''});
}

// Whether a sector passed over is why a read failed; so it is taken where the read tells no error.
bool FailedForASkip(const ErrorRef& error) {
  return !error || disks::FollowsFromSkippedSector(error);
}

// Walks one volume for the files that hold its sectors `wanted`, each folder once.
class OwnerWalk {
 public:
  // `records` are those that the root lists places for: records read through their copies, or
  // without them.
  OwnerWalk(std::vector<uint64_t> wanted, std::u16string drive, const OwnerSearchLimits& limits,
            LeftOut& left_out, std::vector<FileSystemDriver::RecordReadThroughCopy> records,
            ZerosAsUnread& device)
      : wanted_(std::move(wanted)),
        found_(wanted_.size(), false),
        drive_(std::move(drive)),
        limits_(limits),
        left_out_(left_out),
        records_(std::move(records)),
        device_(device) {}

  // False where a limit stopped it before every sector was found.
  bool Run(i_dir& root) {
    visits_.Enter(root);
    Folder(root, drive_, 0);
    return !stopped_ || AllFound();
  }
  bool Found(size_t index) const { return found_[index]; }
  // The files whose maps lay in the sectors passed over, each with the indexes of those sectors.
  const std::map<std::u16string, std::vector<size_t>>& maps() const { return maps_; }
  uint64_t entries() const { return entries_; }
  // Entries, or the rest of a folder, that could not be read: their sectors are not told. The
  // place of a record read through its copy holds no entries, and its sectors are known.
  bool Incomplete() const {
    return incomplete_ || std::ranges::any_of(unreadable_, [](const Unreadable& entry) {
             return !entry.record && !entry.cut && !entry.whole;
           });
  }
  struct Unreadable {
    std::u16string path;
    std::optional<FolderPartLoss> part;
    // The way that the volume was read for the record whose place it is.
    std::optional<Kept> record;
    // It failed for a sector passed over, not for damage of its own that the image keeps as the
    // volume had it.
    bool skipped = true;
    // The note of a file read up to where the sector passed over cut its chain, with what it kept:
    // its place names no entry that could not be read.
    std::optional<String> cut;
    // The note of a folder's sector passed over that held no entry, which the folder is whole
    // without: its place names no entry that could not be read either.
    std::optional<String> whole;
  };
  const std::vector<Unreadable>& unreadable() const { return unreadable_; }

 private:
  bool AllFound() const { return found_count_ == found_.size(); }
  bool Done() const { return stopped_ || AllFound(); }

  // False where the folder's listing stopped short: the rest of its entries is not known.
  // Where it stopped short, `stopped_for_skip`, if given, tells whether a sector passed over
  // stopped it.
  bool Folder(i_dir& folder, const std::u16string& path, int depth,
              bool* stopped_for_skip = nullptr) {
    auto entry = folder.CreateIterator();
    for (; entry && entry->ok() && !Done(); entry->Next()) {
      const std::u16string name = entry->GetName();
      if (name == u"." || name == u"..") continue;
      if (++entries_ > limits_.entries) {
        stopped_ = true;
        return true;
      }
      const std::u16string inner = path + u'\\' + name;
      const EntryKind kind = entry->GetKind();
      bool read = true;
      bool skipped = true;
      if (kind == EntryKind::kFile) {
        read = File(folder, *entry, inner, skipped);
      } else if (kind == EntryKind::kDirectory && depth < kDeepestFolder) {
        const std::unique_ptr<i_dir> below = folder.OpenDirAt(entry.get());
        read = below && below->ok();
        if (below && !read) skipped = FailedForASkip(stream_take_error(*below));
        if (read && !visits_.Entered(*below)) {
          visits_.Enter(*below);
          // A folder whose list of clusters lay in a sector passed over lists none of its entries.
          read = Folder(*below, inner, depth + 1, &skipped);
        }
      }
      // The listing goes on past an entry that could not be read. A place of the folder that
      // could not be read, as a block of it, stands for the entries that it held.
      std::optional<FolderPartLoss> part;
      std::optional<String> cut;
      std::optional<String> whole;
      if (const ErrorRef error = stream_take_error(*entry)) {
        // The note that counts the files found again by the volume's records lost nothing.
        if (KeptOf(error) == Kept::kFound) continue;
        read = false;
        part = FolderPartLossOf(error);
        if (KeptOf(error) == Kept::kCut) cut = Processor::ErrorDisplayText(error);
        skipped = FailedForASkip(error);
        if (KeptOf(error) == Kept::kWhole && skipped) whole = Processor::ErrorDisplayText(error);
        // A part of the folder whose own sectors were passed over is what they cost, and is named.
        if (part && part->sectors && skipped) FindAll(*part->sectors);
      }
      if (!read) {
        std::optional<Kept> record;
        if (const auto lost = std::ranges::find(records_, name, &LostRecord::place);
            depth == 0 && lost != records_.end()) {
          record = lost->way;
        }
        unreadable_.push_back({inner, part, record, skipped, cut, whole});
      }
    }
    const bool listed = entry ? Done() || entry->failed_with(FileError::kEndOfFile) : folder.ok();
    if (!listed) {
      incomplete_ = true;
      if (stopped_for_skip != nullptr) {
        *stopped_for_skip = !entry || FailedForASkip(stream_take_error(*entry));
      }
    }
    return listed;
  }

  // Looks up the sector of each of the file's sectors: a file system's unit may be as small as
  // one, and nothing but the driver tells where a run of them ends.
  // False where the file cannot be opened, or its map of sectors lay in a sector passed over;
  // `skipped` then tells whether a sector passed over is why.
  bool File(i_dir& folder, i_dir::iterator& entry, const std::u16string& path, bool& skipped) {
    const uint64_t size = entry.GetSize();
    const std::unique_ptr<i_file> file = folder.OpenFileAt(&entry, true);
    auto* random = dynamic_cast<raccess_file*>(file.get());
    if (!random || !file->ok()) {
      if (file) skipped = FailedForASkip(stream_take_error(*file));
      return false;
    }
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    // The bytes whose place the file's map told in a sector passed over.
    std::vector<std::pair<uint64_t, uint64_t>> unmapped;
    const auto add = [](std::vector<std::pair<uint64_t, uint64_t>>& to, uint64_t first,
                        uint64_t last) {
      if (!to.empty() && to.back().second + 1 == first) {
        to.back().second = last;
      } else {
        to.emplace_back(first, last);
      }
    };
    std::ignore = device_.TakeMet();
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
      // A hole holds no sector; a damaged map fails there alone. A part of the map that lay in a
      // sector passed over is zeros in the image, which then holds zeros for the bytes it names.
      const uint64_t last = std::min(position + kSectorBytes, size) - 1;
      if (const ErrorRef error = stream_take_error(*file)) {
        if (disks::FollowsFromSkippedSector(error)) add(unmapped, position, last);
        continue;
      }
      // Bytes stored compressed depend on each sector of their unit.
      if (where.runs.empty()) where.runs.push_back({.first = where.sector, .count = 1});
      bool wanted = false;
      for (const SectorRequest::Run& run : where.runs) {
        for (auto at = std::ranges::lower_bound(wanted_, run.first);
             at != wanted_.end() && *at - run.first < run.count; ++at) {
          Find(static_cast<size_t>(at - wanted_.begin()));
          wanted = true;
        }
      }
      if (wanted) add(ranges, position, last);
    }
    if (!unmapped.empty()) {
      // The sectors passed over that the lookups met hold the file's map.
      std::vector<size_t> held;
      for (const uint64_t sector : device_.TakeMet()) {
        const auto at = std::ranges::lower_bound(wanted_, sector);
        if (at == wanted_.end() || *at != sector) continue;
        held.push_back(static_cast<size_t>(at - wanted_.begin()));
        Find(held.back());
      }
      // Without them it is not known where the file's map lay: the file is not told as kept.
      if (held.empty()) return false;
      maps_[path] = std::move(held);
      ranges.insert(ranges.end(), unmapped.begin(), unmapped.end());
      std::ranges::sort(ranges);
    }
    for (const auto& [first, last] : ranges) left_out_.AddZeroed(path, u"", first, last);
    return true;
  }

  void Find(size_t index) {
    if (!found_[index]) ++found_count_;
    found_[index] = true;
  }
  void FindAll(const FolderPartLoss::Sectors& sectors) {
    for (auto at = std::ranges::lower_bound(wanted_, sectors.first);
         at != wanted_.end() && *at - sectors.first < sectors.count; ++at) {
      Find(static_cast<size_t>(at - wanted_.begin()));
    }
  }

  const std::vector<uint64_t> wanted_;  // In order.
  std::vector<bool> found_;
  size_t found_count_ = 0;
  const std::u16string drive_;
  const OwnerSearchLimits limits_;
  LeftOut& left_out_;
  using LostRecord = FileSystemDriver::RecordReadThroughCopy;
  const std::vector<LostRecord> records_;
  ZerosAsUnread& device_;
  std::map<std::u16string, std::vector<size_t>> maps_;
  FolderVisits visits_;
  uint64_t entries_ = 0;
  uint64_t lookups_ = 0;
  bool stopped_ = false;
  bool incomplete_ = false;
  std::vector<Unreadable> unreadable_;
};

// Those of the sectors that the image holds as zeros. A sector that a later read of the run got
// whole, as one passed over while the run prepared its work and read again as it was imaged, holds
// its data there, and the archive lacks nothing of it.
std::vector<DiskSector> HeldAsZeros(Fdisk::SimpleDisk& stored, const ImagePartition& partition,
                                    const std::vector<DiskSector>& reads) {
  std::vector<DiskSector> zeros;
  std::vector<uint8_t> sector(stored.sector_size());
  for (const DiskSector& read : reads) {
    const bool held = !stored.Read(read.sector - partition.start, sector) &&
                      std::ranges::any_of(sector, [](uint8_t byte) { return byte != 0; });
    if (!held) zeros.push_back(read);
  }
  return zeros;
}

// Those of `wanted`, sectors of the partition in order, that held the records of files in the
// volume's tables of records, as an ext2 inode table, each with the words that name those files as
// the volume's own reading names them. None where the volume cannot be read so.
std::vector<resizer::UnreadRecordSector> UnreadRecordsIn(const ImagePartition& partition,
                                                         Fdisk::SimpleDisk& device,
                                                         std::span<const uint64_t> wanted) {
  try {
    const std::unique_ptr<resizer::FSProcessor> processor =
        resizer::CreateFSProcessor(partition.type);
    processor->SetPlacement(
        {.device = &device, .partition_sectors = static_cast<uint32_t>(partition.count)});
    processor->ReadSuperblock();
    return processor->NameUnreadRecords(wanted);
  } catch (const Common::Error& error) {
    // Damage of the volume or a read of the image that fails leaves the sectors to the walk, which
    // names them as it finds them; a stop, a fault of the program or an exhausted heap goes on.
    if (error.Is(resizer::ErrorCode::kCanceled) || error.Is(resizer::ErrorCode::kInternal) ||
        error.Is(resizer::ErrorCode::kNotEnoughMemory) || error.Is(FileError::kCancelled) ||
        error.Is(FileError::kOutOfMemory)) {
      throw;
    }
    return {};
  }
}

// The files of one partition's volume in the image that hold the sectors, and a line for the rest.
void NameOwnersIn(BackupImageReader& image, const ImagePartition& partition,
                  const std::vector<DiskSector>& reads, LeftOut& left_out,
                  const OwnerSearchLimits& limits, const QuietReads& quiet) {
  const String volume = VolumeName(partition.letter);
  const std::unique_ptr<Fdisk::SimpleDisk> stored = image.OpenPartition(partition.item);
  const std::vector<DiskSector> lost = stored ? HeldAsZeros(*stored, partition, reads) : reads;
  if (lost.empty()) return;
  std::vector<uint64_t> wanted;
  for (const DiskSector& read : lost) wanted.push_back(read.sector - partition.start);
  std::optional<ZerosAsUnread> device;
  if (stored) device.emplace(*stored, wanted);
  std::vector<bool> claimed(wanted.size(), false);
  // A sector of the records of files, which the walk meets only as entries that cannot be read if
  // it can list the root at all, names them, their paths where the volume gives them.
  const auto name_unread_records = [&] {
    std::vector<uint64_t> sectors;
    for (size_t index = 0; index < wanted.size(); ++index) {
      if (!claimed[index]) sectors.push_back(wanted[index]);
    }
    if (!device || sectors.empty()) return;
    for (const auto& [sector, text, free_alone] : UnreadRecordsIn(partition, *device, sectors)) {
      const auto at = std::ranges::lower_bound(wanted, sector);
      if (at == wanted.end() || *at != sector || claimed[at - wanted.begin()]) continue;
      const auto index = static_cast<size_t>(at - wanted.begin());
      claimed[index] = true;
      left_out.AddZeroedPlace(format_message(texts::kZeroedFileRecords, volume,
                                             SectorList({lost[index]}), String(text)),
                              free_alone ? LeftOut::Cost::kNothingRestored : LeftOut::Cost::kData);
    }
  };
  // The sectors that no file has been named for yet.
  const auto unclaimed = [&] {
    std::vector<DiskSector> rest;
    for (size_t index = 0; index < lost.size(); ++index) {
      if (!claimed[index]) rest.push_back(lost[index]);
    }
    return rest;
  };
  const std::shared_ptr<FileSystemDriver> driver =
      device ? create_fs_driver(*device, 0, partition.count) : nullptr;
  const std::unique_ptr<rio_dir> root = driver ? driver->GetRoot() : nullptr;
  if (!root || !root->ok()) {
    name_unread_records();
    const std::vector<DiskSector> rest = unclaimed();
    if (rest.empty()) return;
    // A volume whose file system could not be read when it was imaged is held as its sectors.
    left_out.AddZeroedPlace(format_message(
        partition.sector_by_sector ? texts::kOwnersOfSectorCopy : texts::kOwnersUnknown, volume,
        SectorList(rest)));
    return;
  }
  std::u16string drive;
  if (disks::IsDriveLetter(partition.letter)) {
    drive = {static_cast<char16_t>(partition.letter), u':'};
  }
  // The sectors of a record that could not be read, and that the volume was read through a copy
  // of, are that record's: its place in the root names them. The walk still lists the root, where
  // that place is an entry that cannot be read.
  const std::vector<FileSystemDriver::RecordReadThroughCopy> records =
      driver->RecordsReadThroughCopies();
  // A record told as a run of pieces, as a table a sector at a time, is named once, with all the
  // sectors of it that hold zeros.
  using LostRecord = FileSystemDriver::RecordReadThroughCopy;
  std::vector<std::pair<const LostRecord*, std::vector<DiskSector>>> held_by_place;
  for (const FileSystemDriver::RecordReadThroughCopy& record : records) {
    std::vector<DiskSector> held;
    for (size_t index = 0; index < wanted.size(); ++index) {
      if (wanted[index] < record.first_sector ||
          wanted[index] - record.first_sector >= record.sector_count) {
        continue;
      }
      held.push_back(lost[index]);
      claimed[index] = true;
    }
    if (held.empty()) continue;
    auto named = std::ranges::find(held_by_place, record.place,
                                   [](const auto& entry) { return entry.first->place; });
    if (named == held_by_place.end()) named = held_by_place.insert(named, {&record, {}});
    named->second.insert(named->second.end(), held.begin(), held.end());
  }
  for (auto& [record, held] : held_by_place) {
    std::ranges::sort(held);
    left_out.AddZeroedPlace(
        format_message(record->way == Kept::kWithout || record->way == Kept::kMended
                           ? texts::kZeroedRecordReadWithout
                           : texts::kZeroedLostRecord,
                       volume, SectorList(held),
                       String(u"'" + drive + u'\\' + record->place + u"'")),
        LeftOut::Cost::kNothingRestored);
  }
  OwnerWalk walk(wanted, drive, limits, left_out, records, *device);
  const bool whole = walk.Run(*root);
  for (const auto& [path, indexes] : walk.maps()) {
    std::vector<DiskSector> held;
    for (const size_t index : indexes) held.push_back(lost[index]);
    left_out.AddZeroedPlace(format_message(texts::kZeroedFileMap, volume, SectorList(held),
                                           String(u"'" + path + u"'")));
  }

  // What the volume kept in the sectors passed over, the image holds as zeros: entries that cannot
  // be read for those sectors alone are not in it.
  if (device->OnlyZeroedFailed() && !quiet.Failed()) {
    for (const auto& [path, part, record, skipped, cut, whole] : walk.unreadable()) {
      // The place of a record read through its copy is that of the sector passed over itself.
      if (!skipped && !record) continue;
      const String what(u"'" + path + u"'");
      const String why(texts::kEntryInSkippedSector);
      if (cut) {
        // The file is kept up to where the sector cut its chain, as its note says.
        left_out.AddKept(what, *cut, Kept::kCut);
      } else if (whole) {
        // The folder lacks no entry for it, as the runs on its files name it too.
        left_out.AddKept(what, *whole, Kept::kWhole);
      } else if (part) {
        left_out.AddFolderPart(what, why, part->entries, /*asked=*/false);
      } else if (record) {
        // The volume was read through the record's copy, or without it: no file or folder was
        // left out for it.
        left_out.AddKept(what, why, *record);
      } else {
        left_out.AddEntry(what, why);
      }
    }
  }
  // The walk named the owners of those that it found; of the rest, those of records are named by
  // the records' files.
  for (size_t index = 0; index < lost.size(); ++index) {
    if (walk.Found(index)) claimed[index] = true;
  }
  name_unread_records();
  const std::vector<DiskSector> unowned = unclaimed();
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

// In the order of the disks and of the partitions on them; `sectors` are of volumes of the point.
void NameOwnersInPoint(BackupImageReader& image, const std::vector<ImagePartition>& partitions,
                       const std::vector<DiskSector>& sectors, LeftOut& left_out,
                       const OwnerSearchLimits& limits) {
  std::map<std::pair<uint32_t, uint64_t>, std::pair<const ImagePartition*, std::vector<DiskSector>>>
      volumes;
  for (const DiskSector& sector : sectors) {
    const auto held = std::ranges::find_if(partitions, [&](const ImagePartition& partition) {
      return partition.Holds(sector.number, sector.sector);
    });
    if (held == partitions.end()) continue;
    auto& [partition, held_reads] = volumes[{sector.number, held->start}];
    partition = &*held;
    held_reads.push_back(sector);
  }
  for (const auto& [where, volume] : volumes) {
    const AutoRef<QuietReads> quiet = MakeRef<QuietReads>(CallbackController::Current());
    const AttachedCallback attached(quiet);
    NameOwnersIn(image, *volume.first, volume.second, left_out, limits, *quiet);
  }
}

}  // namespace

String SectorList(const std::vector<DiskSector>& reads) {
  String list;
  size_t ranges = 0;
  for (size_t first = 0; first < reads.size();) {
    size_t last = first;
    while (last + 1 < reads.size() && reads[last + 1].number == reads[first].number &&
           reads[last + 1].sector == reads[last].sector + 1) {
      ++last;
    }
    if (ranges++ < kNamedSectors) {
      if (!list.isEmpty()) list.append(String(u", "));
      // Written as the question about the sector and the run's own list write it, in digit
      // groups. Disks of 2 TiB or more are refused, so the number fits the form that the
      // question uses.
      const auto start = static_cast<uint32_t>(reads[first].sector);
      const auto end = static_cast<uint32_t>(reads[last].sector);
      list.append(first == last
                      ? format_message(texts::kSectorOnDisk, start, reads[first].number)
                      : format_message(texts::kSectorRangeOnDisk, start, end, reads[first].number));
    }
    first = last + 1;
  }
  if (ranges > kNamedSectors) {
    list.append(String(u" "))
        .append(
            format_message(texts::kMoreZeroedRanges, static_cast<int64_t>(ranges - kNamedSectors)));
  }
  return list;
}

std::set<SkippedRead> SkippedReads::Peek() {
  const MutexGuard guard(mutex_);
  return reads_;
}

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

void SkippedReadNotes::OnSectorPassedOver(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                                          uint32_t holder_id) {
  if (code == Fdisk::IoCode::kRead) reads_.Note({disk, sector});
  CallbackDelegator::OnSectorPassedOver(disk, code, sector, holder_id);
}

void NameOwnersOfSkippedReads(const std::set<SkippedRead>& reads, BackupImageReader* image,
                              LeftOut& left_out, const OwnerSearchLimits& limits) {
  if (reads.empty()) return;
  std::vector<DiskSector> numbered;
  for (const SkippedRead& read : reads) numbered.push_back({DiskNumberOf(read), read.sector});
  if (!image) {
    left_out.AddZeroedPlace(format_message(texts::kOwnersImageUnopened, SectorList(numbered)));
    return;
  }
  const uint32_t point = NewestPoint(*image);
  const std::vector<ImagePartition> partitions = PartitionsOfPoint(*image, point);
  const std::vector<resizer::ZeroedSectors> stored = image->GetZeroedSectors(point);
  // A volume that the image does not hold is named by the disk as it is now.
  std::map<std::pair<uint32_t, uint64_t>, std::pair<char, std::vector<DiskSector>>> not_imaged;
  std::set<DiskSector> imaged;
  // Zeros that the image keeps outside its volumes, which its check and restores name so too.
  std::vector<DiskSector> outside;
  for (const SkippedRead& read : reads) {
    const DiskSector sector = {DiskNumberOf(read), read.sector};
    const bool held = std::ranges::any_of(partitions, [&](const ImagePartition& partition) {
      return partition.Holds(sector.number, sector.sector);
    });
    const bool stored_outside =
        !held && std::ranges::any_of(stored, [&](const resizer::ZeroedSectors& range) {
          return range.disk == sector.number && sector.sector >= range.first &&
                 sector.sector - range.first < range.count;
        });
    if (held) {
      imaged.insert(sector);
    } else if (stored_outside) {
      outside.push_back(sector);
    } else if (const disks::holder* live = PartitionHolding(read)) {
      auto& [letter, held_reads] = not_imaged[{sector.number, live->Begin()}];
      letter = live->Letter(disks::kShownLetterScheme);
      held_reads.push_back(sector);
    }
  }
  NameOwnersInPoint(*image, partitions, {imaged.begin(), imaged.end()}, left_out, limits);
  for (const auto& [where, volume] : not_imaged) {
    left_out.AddZeroedPlace(format_message(texts::kOwnersNotInImage, VolumeName(volume.first),
                                           SectorList(volume.second)));
  }
  if (!outside.empty()) {
    left_out.AddZeroedPlace(format_message(texts::kZeroedOutsideVolumes, SectorList(outside)));
  }
}

void NameTakenFromBase(const std::vector<resizer::ZeroedSectors>& sectors, LeftOut& left_out) {
  std::vector<DiskSector> taken;
  for (const resizer::ZeroedSectors& range : sectors) {
    for (uint64_t sector = range.first; sector - range.first < range.count; ++sector) {
      taken.push_back({range.disk, sector});
    }
  }
  if (!taken.empty()) left_out.AddFromBase(SectorList(taken));
}

std::vector<resizer::ZeroedSectors> AsZeroedSectors(const std::set<SkippedRead>& reads) {
  std::vector<resizer::ZeroedSectors> sectors;
  for (const SkippedRead& read : reads) sectors.push_back({DiskNumberOf(read), read.sector, 1});
  return resizer::JoinZeroedSectors(std::move(sectors));
}

namespace {

// Where `volumes` is given, the zeros of the partitions that it names alone.
void NameStoredZerosIn(BackupImageReader& image, uint32_t point,
                       std::optional<std::span<const ImageExtent>> volumes, LeftOut& left_out,
                       const OwnerSearchLimits& limits) {
  const std::vector<resizer::ZeroedSectors> stored = image.GetZeroedSectors(point);
  if (stored.empty()) return;
  std::vector<DiskSector> sectors;
  for (const resizer::ZeroedSectors& range : stored) {
    for (uint64_t sector = range.first; sector - range.first < range.count; ++sector) {
      // The map is the archive's: as large as a run keeps, and no more.
      if (sectors.size() == kMostStoredSectors) break;
      sectors.push_back({range.disk, sector});
    }
  }
  std::vector<ImagePartition> partitions = PartitionsOfPoint(image, point);
  if (volumes) {
    std::erase_if(partitions, [&](const ImagePartition& partition) {
      return std::ranges::none_of(*volumes, [&](const ImageExtent& volume) {
        return volume.start == partition.start && volume.count == partition.count;
      });
    });
  }
  std::vector<DiskSector> imaged;
  std::vector<DiskSector> outside;
  for (const DiskSector& sector : sectors) {
    const bool held = std::ranges::any_of(partitions, [&](const ImagePartition& partition) {
      return partition.Holds(sector.number, sector.sector);
    });
    if (held) {
      imaged.push_back(sector);
    } else if (!volumes) {
      outside.push_back(sector);
    }
  }
  NameOwnersInPoint(image, partitions, imaged, left_out, limits);
  if (!outside.empty()) {
    left_out.AddZeroedPlace(format_message(texts::kZeroedOutsideVolumes, SectorList(outside)));
  }
}

}  // namespace

String UnreadTableText(BackupImageReader& image, uint32_t point) {
  const std::vector<ImagePartition> partitions = PartitionsOfPoint(image, point);
  std::vector<DiskSector> tables;
  for (const resizer::ZeroedSectors& range : image.GetZeroedSectors(point)) {
    if (range.first != 0 || range.count == 0) continue;
    const bool has_partitions = std::ranges::any_of(
        partitions,
        [&](const ImagePartition& partition) { return partition.disk_number == range.disk; });
    if (!has_partitions) tables.push_back({range.disk, 0});
  }
  if (tables.empty()) return {};
  return format_message(texts::kImageTableUnread, SectorList(tables));
}

void NameStoredZeros(BackupImageReader& image, uint32_t point, LeftOut& left_out,
                     const OwnerSearchLimits& limits) {
  NameStoredZerosIn(image, point, std::nullopt, left_out, limits);
}

void NameStoredZerosOfVolumes(BackupImageReader& image, uint32_t point,
                              std::span<const ImageExtent> volumes, LeftOut& left_out) {
  NameStoredZerosIn(image, point, volumes, left_out, {});
}

String StoredZerosText(BackupImageReader& image, uint32_t point, uint32_t shown) {
  LeftOut found;
  NameStoredZeros(image, point, found);
  return StoredZerosText(found, shown);
}

String StoredZerosText(const LeftOut& found, uint32_t shown) {
  String text;
  for (const LeftOut::Paragraph& paragraph : found.Paragraphs(SIZE_MAX)) {
    if (!text.isEmpty()) text.append(String(u"\n"));
    text.append(paragraph.entries
                    ? paragraph.heading
                    : format_message(found.HasZeroedPlaces() ? texts::kPointZeroedPlaces
                                                             : texts::kPointZeroedFiles,
                                     shown));
    for (const String& line : paragraph.lines) text.append(String(u"\n  ")).append(line);
  }
  return text;
}

String KeptDamageText(BackupImageReader& image, uint32_t point, uint32_t shown) {
  String text;
  for (const ImagePartition& partition : PartitionsOfPoint(image, point)) {
    if (!partition.sector_by_sector || !resizer::IsVolumeDamage(partition.read_error)) continue;
    if (text.isEmpty()) text = format_message(texts::kPointKeptDamagedVolumes, shown);
    const String damage = Processor::WithErrorCode(
        Processor::ErrorDisplayText(partition.read_error), partition.read_error.Code());
    text.append(String(u"\n  "))
        .append(format_message(texts::kKeptDamagedVolume, VolumeName(partition.letter), damage));
  }
  return text;
}

String KeptByBlocksText(BackupImageReader& image, uint32_t point, uint32_t shown) {
  String text;
  for (uint32_t item = point + 1; item < image.GetItemCount(); ++item) {
    const resizer::ItemKind kind = image.GetItemKind(item);
    if (kind == resizer::ItemKind::kPoint) break;
    const std::optional<resizer::KeptVolumeDamage> kept =
        kind == resizer::ItemKind::kPartition ? image.GetKeptDamage(item) : std::nullopt;
    resizer::PartitionParameters partition;
    resizer::FsDescription description;
    if (!kept || image.GetPartitionInfo(item, partition, description)) continue;
    const std::optional<String> damage =
        KeptDamageText(kept->fat_boot_sector_copy, String(kept->whole));
    if (!damage) continue;
    if (text.isEmpty()) text = format_message(texts::kPointKeptDamagedByBlocks, shown);
    const auto letter = static_cast<char>(description.letters[disks::kShownLetterScheme]);
    text.append(String(u"\n  "))
        .append(format_message(texts::kKeptDamagedVolume, VolumeName(letter), *damage));
  }
  return text;
}

}  // namespace DaProcessor
