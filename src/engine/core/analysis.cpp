#include "engine/core/analysis.h"

#include "disks/holders/lookups.h"
#include "disks/holders/partition_chain.h"
#include "engine/core/archive_computer.h"
#include "engine/core/engine.h"
#include "engine/core/fs_vocabulary.h"
#include "engine/core/notices.h"
#include "imaging/resizer/operations.h"
#include "imaging/volume/errors.h"

namespace engine {
namespace {

using resizer::FsType;
using resizer::PartitionParameters;
using Depth = FsAnalysis::Depth;

uint64_t ChangeStamp(const FsAnalysis& analysis) {
  const disks::VolumeRef volume = analysis.volume.lock();
  if (!volume) return analysis.information.change_stamp;
  // A failed flush is kept by the volume and fails the next flush of all disks.
  std::ignore = volume->FlushFileSystem();
  return volume->GetWriteCounter().value_or(0);
}

uint32_t TypesSuiting(uint8_t partition_type) {
  uint32_t types = 0;
  for (uint32_t number = 1; number < resizer::kFsTypeCount; ++number) {
    const auto type = static_cast<FsType>(number);
    if (da_fs_matches_partition_type(type, partition_type)) types |= resizer::TypeBit(type);
  }
  return types;
}

// The kinds of file system that keep a copy of what their volume's first sector holds, or read
// their volume without that sector: ext2 and ext3 their superblock further on, NTFS and FAT32
// their boot sector. In the order that the other kinds are tried.
constexpr FsType kReadWithoutFirstSector[] = {FsType::kExt3, FsType::kExt2, FsType::kNtfs,
                                              FsType::kFat32};

// Whether the partition's first sector can be read, unasked; zeros that a Skip put in its place
// are none read.
bool FirstSectorReads(const PartitionParameters& information) {
  if (information.device == nullptr || information.partition_sectors == 0) return true;
  const Fdisk::UnaskedReads unasked;
  Bytes sector(information.device->sector_size());
  const uint64_t passed_over = information.device->passed_over_reads();
  const ErrorRef unread = information.device->Read(information.start_sector, sector);
  return !unread && information.device->passed_over_reads() == passed_over;
}

ErrorRef DetectAmong(PartitionParameters& information, uint32_t types) {
  information.type = FsType::kNone;
  information.valid = false;
  information.read_error = {};
  information.candidate_types = types;
  return resizer::ReadFileSystemInfo(information);
}

// Where the first sector cannot be read, only what lies elsewhere on the volume tells what it
// holds: each kind that reads its volume without that sector is tried alone and unasked, as the
// backup of files tries them, where a kind that read the sector in the usual way ended the look.
bool DetectWithoutFirstSector(PartitionParameters& information) {
  const Fdisk::UnaskedReads unasked;
  for (const FsType type : kReadWithoutFirstSector) {
    const ErrorRef error = DetectAmong(information, resizer::TypeBit(type));
    if (!error && information.type != FsType::kNone) return true;
  }
  return false;
}

// What the entry promises is tried first: a volume can carry the superblock of its predecessor.
// A look that a read failure ended, where that was the first sector, is no end for a kind that
// keeps a copy of it.
ErrorRef Detect(FsAnalysis& analysis) {
  PartitionParameters& information = analysis.information;
  information.change_stamp = ChangeStamp(analysis);
  // Each kind of file system, and the look for an array member, reads the partition's first
  // sectors in its own way, twice over: a sector that fails there fails once.
  const Fdisk::ProbeReads probe;
  for (const uint32_t types : {TypesSuiting(analysis.partition_type), resizer::kAllFsTypes}) {
    const ErrorRef error = DetectAmong(information, types);
    if (error.Is(resizer::ErrorCode::kRead) && !FirstSectorReads(information)) {
      const PartitionParameters unread = information;
      if (DetectWithoutFirstSector(information)) return NoError;
      information = unread;
    }
    if (error) return error;
    if (information.type != FsType::kNone) break;
  }
  return NoError;
}

ErrorRef ReadFromArchive(FsAnalysis& analysis, Depth depth) {
  const archive_computer* archive = AsArchive(disks::FindComputerByHandle(analysis.archive));
  if (!archive || depth != Depth::kChecked) return NoError;
  PartitionParameters information = analysis.information;
  const ErrorRef error = archive->Reader().AnalysePartition(analysis.item, information);
  if (!error) analysis.information = information;
  return error;
}

ErrorRef ReadStructures(FsAnalysis& analysis, Depth depth) {
  PartitionParameters& information = analysis.information;
  if (information.read_error || information.type == FsType::kNone) return NoError;
  if (analysis.archive != 0) return ReadFromArchive(analysis, depth);
  return depth == Depth::kQuick ? resizer::ReadFileSystemStructuresMode1(information)
                                : resizer::ReadFileSystemStructures(information);
}

void ReadWithProgress(FsAnalysis& analysis, uint32_t holder_id, ErrorRef& cancel) {
  CheckProgress& progress = State().checks;
  if (progress.total == 0) progress = {.total = 1};
  NotifyCheck(holder_id, progress.done, progress.total);
  cancel = Analyse(analysis, Depth::kChecked);
  if (++progress.done >= progress.total) CountChecks(0);
}

}  // namespace

std::shared_ptr<FsAnalysis> AnalysisCache::Of(const holder& partition) {
  const Key key{partition.OwnerDisk()->GetOrdinal(), partition.Begin(), partition.Size(),
                partition.IsEasyVolume() ? partition.Id() : 0};
  std::shared_ptr<FsAnalysis>& entry = entries_[key];
  Fdisk::SimpleDisk* device = partition.Disk();
  if (!entry || entry->volume.lock() != partition.Volume()) {
    entry = std::make_shared<FsAnalysis>();
    entry->information = {.device = device,
                          .sector_size = device ? device->sector_size() : kDefaultSectorSize,
                          .start_sector = partition.Begin(),
                          .partition_sectors = partition.Size()};
    entry->partition_type = partition.Type();
    entry->volume = partition.Volume();
  }
  return entry;
}

FsAnalysis& AnalysisCache::OfWhole(stddisk& disk) {
  const Region whole = Region::OfDisk(disk);
  std::shared_ptr<FsAnalysis>& entry = entries_[{whole.disk, whole.begin, whole.size, 0}];
  if (!entry) {
    entry = std::make_shared<FsAnalysis>(PartitionParameters{
        .device = &disk, .sector_size = disk.sector_size(), .partition_sectors = whole.size});
  }
  return *entry;
}

void AnalysisCache::Forget(uint32_t disk, uint64_t begin, uint64_t size) {
  std::erase_if(entries_, [&](const auto& entry) {
    const Key& key = entry.first;
    return key.disk == disk && key.begin < begin + size && begin < uint64_t{key.begin} + key.size;
  });
}

virt_fs& AttachAnalysis(holder& partition) {
  auto fs = std::make_unique<virt_fs>();
  fs->analysis = State().analyses.Of(partition);
  fs->original = HolderFacts::Of(partition);
  ForgetIfChanged(*fs->analysis);
  // Only a cancel is answered, and none stops a superblock read; damage stays in the analysis.
  std::ignore = Analyse(*fs->analysis, Depth::kSuperblock);
  partition.SetUserData(std::move(fs));
  return *FsOf(partition);
}

void RefreshFileSystems() {
  for (stddisk* disk : disks::AllDisks()) {
    for (holder* item : disks::ChainHolders(*disk)) {
      if (!item->IsPartition()) continue;
      const virt_fs* fs = FsOf(*item);
      if (!fs) {
        AttachAnalysis(*item);
      } else if (fs->analysis && item->IsEasyVolume() &&
                 fs->analysis->volume.lock() != item->Volume()) {
        // A rescan gives an easy volume a new handler, and the old one, which the analysis reads
        // through, is gone.
        AttachAnalysis(*item);
      } else if (fs->analysis) {
        ForgetIfChanged(*fs->analysis);
      }
    }
  }
}

ErrorRef Analyse(FsAnalysis& analysis, Depth depth) {
  if (analysis.depth == Depth::kUnread) {
    // It is a few sectors, and every property depends on it: no cancel stops this.
    analysis.information.cancel_flag = nullptr;
    analysis.information.read_error = Detect(analysis);
    analysis.depth = Depth::kSuperblock;
  }
  if (analysis.depth >= depth) return NoError;

  analysis.information.cancel_flag = &State().cancel;
  const ErrorRef error = ReadStructures(analysis, depth);
  if (error.Is(resizer::ErrorCode::kCanceled)) return error;
  if (error) analysis.information.read_error = error;
  analysis.depth = depth;
  return NoError;
}

void ForgetCheck(FsAnalysis& analysis) {
  analysis.reported = false;
  if (analysis.archive != 0) {
    analysis.depth = Depth::kSuperblock;
    return;
  }
  analysis.depth = Depth::kUnread;
  std::ignore = Analyse(analysis, Depth::kSuperblock);  // as in AttachAnalysis
}

void ForgetIfChanged(FsAnalysis& analysis) {
  if (analysis.depth == Depth::kUnread) return;
  if (ChangeStamp(analysis) != analysis.information.change_stamp) ForgetCheck(analysis);
}

bool NeedsCheck(const holder& item) {
  const virt_fs* fs = FsOf(item);
  if (!fs || !fs->analysis) return false;
  FsAnalysis& analysis = *fs->analysis;
  ForgetIfChanged(analysis);
  return analysis.depth != Depth::kChecked ||
         (analysis.information.read_error && !analysis.reported);
}

ErrorRef CheckFileSystem(FsAnalysis& analysis, uint32_t holder_id, CheckReport report) {
  ForgetIfChanged(analysis);
  ErrorRef cancel;
  if (analysis.depth != Depth::kChecked) ReadWithProgress(analysis, holder_id, cancel);
  if (cancel) return cancel;

  const ErrorRef damage = analysis.information.read_error;
  if (damage && report != CheckReport::kSilent && !std::exchange(analysis.reported, true)) {
    NotifyError(0, holder_id, DaId::check, damage, report == CheckReport::kGoesOn);
    // Whoever declined to go on is asked again next time.
    if (State().cancel) analysis.reported = false;
  }
  return damage;
}

bool CheckPartitions(std::span<holder* const> items, CheckReport report) {
  std::vector<std::pair<uint32_t, std::shared_ptr<FsAnalysis>>> due;
  for (const holder* item : items) {
    if (NeedsCheck(*item)) due.emplace_back(item->Id(), FsOf(*item)->analysis);
  }
  CountChecks(due.size());
  for (const auto& [id, analysis] : due) {
    if (State().cancel) break;
    // Damage has been asked about or stays in the analysis, and a cancel sets the flag above.
    std::ignore = CheckFileSystem(*analysis, id, report);
  }
  CountChecks(0);
  return !State().cancel;
}

void CountChecks(uint32_t total) {
  const CheckProgress ended = std::exchange(State().checks, {.total = total});
  if (total == 0 && ended.total != 0) NotifyCheck(0, ended.total, ended.total);
}

}  // namespace engine
