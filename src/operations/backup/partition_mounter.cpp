#include "operations/backup/partition_mounter.h"

#include <array>
#include <set>

#include "disks/bridge/easy_volumes.h"
#include "disks/gpt/gpt_partitions.h"
#include "disks/holders/orphan_gpt.h"
#include "disks/holders/partition_types.h"
#include "disks/holders/table_sector.h"
#include "disks/holders/whole_disk_volume.h"
#include "disks/model/scheme_constants.h"
#include "disks/mount/volume_opener.h"
#include "engine/core/da_api.h"
#include "files/driver/dir_reference.h"
#include "files/factory/driver_factory.h"
#include "imaging/image/image_reader.h"
#include "operations/model/browser.h"
#include "operations/model/regions.h"
#include "operations/model/selection.h"
#include "runtime/base/arithmetic.h"
#include "runtime/scheduler/mutex.h"

namespace DaProcessor {
namespace {

using resizer::ItemKind;

std::shared_ptr<FileSystemDriver> CreateOrRefuse(Fdisk::SimpleDisk& device, uint64_t start_sector,
                                                 uint64_t sector_count, ConstByteSpan,
                                                 ErrorRef& refusal) {
  return create_fs_driver(device, start_sector, sector_count, refusal);
}

// Opens its file system at the first look-up. A volume whose file system is known but cannot be
// mounted says why, as a mounted drive does.
class PartHandler final : public MountManager::DriveHandler {
 public:
  explicit PartHandler(uint32_t partition) : partition_(partition) {}

  std::unique_ptr<rio_dir> OpenPath(std::u16string_view driver_path) override {
    const MutexGuard guard(mutex_);
    if (!root_) root_ = disks::volume_root_dir(CreateOrRefuse, partition_, refusal_);
    return root_ ? OpenVolumePath(*root_, driver_path) : nullptr;
  }
  ErrorRef MountRefusal() override {
    const MutexGuard guard(mutex_);
    return refusal_;
  }
  EntryKind GetKind() override { return EntryKind::kVolumeRoot; }
  uint32_t GetHolderKey() override { return partition_; }

 private:
  const uint32_t partition_;
  AskingMutex mutex_;
  std::unique_ptr<rio_dir> root_;
  ErrorRef refusal_;
};

// A partition that the image holds among the sectors of its disk, as those of a GPT disk, which is
// imaged whole: no partition of the engine stands for it. Opens its file system at the first
// look-up, once.
class TablePartHandler final : public MountManager::DriveHandler {
 public:
  TablePartHandler(std::shared_ptr<Fdisk::SimpleDisk> disk, const TableDrive& place)
      : disk_(std::move(disk)), first_(place.first), count_(place.count), place_(place) {}

  // Without its letter, which the mounter gives it.
  const TableDrive& Place() const { return place_; }

  std::unique_ptr<rio_dir> OpenPath(std::u16string_view driver_path) override {
    const MutexGuard guard(mutex_);
    if (!std::exchange(opened_, true)) {
      driver_ = create_fs_driver(*disk_, first_, count_, refusal_);
      if (driver_) root_ = driver_->GetRoot();
    }
    return root_ ? OpenVolumePath(*root_, driver_path) : nullptr;
  }
  ErrorRef MountRefusal() override {
    const MutexGuard guard(mutex_);
    return refusal_;
  }
  EntryKind GetKind() override { return EntryKind::kVolumeRoot; }

 private:
  const std::shared_ptr<Fdisk::SimpleDisk> disk_;
  const uint64_t first_;
  const uint64_t count_;
  const TableDrive place_;
  AskingMutex mutex_;
  bool opened_ = false;
  std::shared_ptr<FileSystemDriver> driver_;
  std::unique_ptr<rio_dir> root_;
  ErrorRef refusal_;
};

void CollectPartitions(Processor::BrowserItem* parent, std::vector<AutoRef<Partition>>& found) {
  for (auto it = MakeRef<DaBrowser>()->CreateChildIterator(parent); it->IsValid(); it->Next()) {
    const AutoRef<Processor::BrowserItem> child = it->GetCurrentItem();
    if (Query<Disk>(child)) {
      CollectPartitions(child.get(), found);
    } else if (AutoRef<Partition> partition = Query<Partition>(child)) {
      found.push_back(std::move(partition));
    }
  }
}

using PartitionGuids = std::set<disks::VolumeGuid>;

// The items of the point that stand after it, up to the next point.
template <typename Visit>
void ForEachItemOf(BackupImageReader& reader, int32_t point, Visit visit) {
  if (point < 0) return;
  for (uint32_t item = static_cast<uint32_t>(point) + 1;
       item < reader.GetItemCount() && reader.GetItemKind(item) != ItemKind::kPoint; ++item) {
    visit(item, reader.GetItemKind(item));
  }
}

// Of the partitions that the point holds as items of their own, as those of a GPT disk backed up
// one by one: the disk's table names them too.
PartitionGuids SavedPartitionGuids(BackupImageReader& reader, int32_t point) {
  PartitionGuids guids;
  ForEachItemOf(reader, point, [&](uint32_t item, ItemKind kind) {
    resizer::PartitionParameters partition;
    resizer::FsDescription description;
    if (kind == ItemKind::kPartition && !reader.GetPartitionInfo(item, partition, description)) {
      guids.insert(description.identifier);
    }
  });
  return guids;
}

// The entries of a table that was read, each ending where its partition is shown.
std::vector<Fdisk::Gpt::GptEntry> ShownEntries(Fdisk::Gpt::GptPartitions& table) {
  if (table.LoadHeaders()) return {};
  std::vector<Fdisk::Gpt::GptEntry> entries = table.entries();
  for (Fdisk::Gpt::GptEntry& entry : entries) entry.EndingLBA = table.ShownEnd(entry);
  return entries;
}

// As the disk's GPT is read where the disk is attached: the table that the protective entry of
// its MBR covers, or the one at LBA 1 where that MBR was lost. Nothing for a disk whose sectors do
// not hold such a table.
std::vector<Fdisk::Gpt::GptEntry> ReadGpt(Fdisk::SimpleDisk& disk) {
  constexpr uint64_t kWholeDisk = 0xFFFFFFFF;
  disks::TableSector mbr;
  if (disk.sector_size() != sizeof(mbr) || disk.Read(0, WritableBytesOf(mbr))) return {};
  if (mbr.magic != disks::TableSector::kMagic) {
    if (!disks::HoldsGptWithoutProtectiveMbr(disk)) return {};
    Fdisk::Gpt::GptPartitions table(disk, 1, kWholeDisk);
    return ShownEntries(table);
  }
  for (const disks::PartitionEntry& entry : mbr.entries) {
    if (entry.type != disks::partition_type::kGpt) continue;
    Fdisk::Gpt::GptPartitions table(disk, entry.first_sector, entry.sector_count);
    return ShownEntries(table);
  }
  return {};
}

// The disks of the point whose partitions were imaged out of their sector 0: that was their
// table, though the old boot sector of a volume that once filled the disk is around it.
std::set<uint32_t> DisksWithImagedPartitions(BackupImageReader& reader, int32_t point) {
  std::set<uint32_t> found;
  std::optional<uint32_t> disk;
  ForEachItemOf(reader, point, [&](uint32_t item, ItemKind kind) {
    if (kind == ItemKind::kDisk) disk = item;
    if (kind == ItemKind::kHideMode) disk.reset();
    if (kind == ItemKind::kPartition && disk) found.insert(*disk);
  });
  return found;
}

// A disk without a table, which one volume fills from its sector 0.
bool HoldsWholeDiskVolume(Fdisk::SimpleDisk& disk) {
  return disks::KindOfWholeDiskVolume(disk) != disks::WholeDiskVolumeKind::kNone;
}

// What holds no volume of its own: the Microsoft reserved partition, and those of a dynamic disk,
// whose volumes the database in them describes.
bool HoldsNoVolume(const Fdisk::Guid& type) {
  return type == Fdisk::kGptMsReservedGuid || type == Fdisk::kGptLdmMetadataGuid ||
         type == Fdisk::kGptLdmDataGuid;
}

// The partitions of the GPT of each disk that the point holds whole, but for those that hold no
// volume and those saved as partitions of their own; of a disk without a table, the volume that
// fills it.
std::vector<std::shared_ptr<MountManager::DriveHandler>> TablePartitions(BackupImageReader& reader,
                                                                         int32_t point) {
  const PartitionGuids saved = SavedPartitionGuids(reader, point);
  const std::set<uint32_t> partitioned = DisksWithImagedPartitions(reader, point);
  std::vector<std::shared_ptr<MountManager::DriveHandler>> found;
  uint32_t disk_number = 0;
  ForEachItemOf(reader, point, [&](uint32_t item, ItemKind kind) {
    if (kind != ItemKind::kDisk) return;
    ++disk_number;
    resizer::DiskDescription description;
    resizer::Extent stream;
    if (reader.GetDiskInfo(item, description, stream) || description.saved_sectors == 0 ||
        description.tables_only) {
      return;
    }
    std::shared_ptr<Fdisk::SimpleDisk> disk = reader.OpenDisk(item);
    if (!disk) return;
    if (!partitioned.contains(item) && HoldsWholeDiskVolume(*disk)) {
      found.push_back(std::make_shared<TablePartHandler>(
          disk, TableDrive{.disk = disk_number,
                           .count = disks::WholeDiskVolumeSectors(*disk),
                           .whole_disk = true}));
      return;
    }
    for (const Fdisk::Gpt::GptEntry& entry : ReadGpt(*disk)) {
      const uint64_t first = entry.StartingLBA;
      const uint64_t last = entry.EndingLBA;
      if (HoldsNoVolume(entry.PartitionTypeGUID) ||
          saved.contains(disks::ToVolumeGuid(entry.UniquePartitionGUID)) || last < first ||
          !RangeFits(first, last - first + 1, disk->sector_count())) {
        continue;
      }
      found.push_back(
          std::make_shared<TablePartHandler>(disk, TableDrive{.disk = disk_number,
                                                              .first = first,
                                                              .count = last - first + 1,
                                                              .type = entry.PartitionTypeGUID}));
    }
  });
  return found;
}

}  // namespace

std::unique_ptr<MountManager> CreatePartitionMounter(const AutoRef<Holder>& archive) {
  const Inspection inspection;
  archive->Select();
  std::vector<AutoRef<Partition>> partitions;
  CollectPartitions(Query<Processor::BrowserItem>(archive).get(), partitions);
  BackupImageReader* reader = da_api_current_reader();
  const AutoRef<Archive> point = Query<Archive>(archive);
  std::vector<std::shared_ptr<MountManager::DriveHandler>> in_tables;
  if (reader && point) in_tables = TablePartitions(*reader, point->GetPitHandle());
  if (partitions.empty() && in_tables.empty()) return nullptr;

  // A swap partition holds no files: it takes its letter, so that the others keep theirs, but
  // no drive has it.
  std::array<bool, 'Z' - 'A' + 1> taken{};
  std::vector<std::pair<char16_t, Partition*>> lettered;
  const auto take = [&](char16_t letter, Partition& partition) {
    if (letter < u'A' || letter > u'Z' || taken[letter - u'A']) return false;
    taken[letter - u'A'] = true;
    lettered.emplace_back(letter, &partition);
    return true;
  };
  const auto first_free = [&] {
    char16_t letter = u'C';
    while (letter <= u'Z' && taken[letter - u'A']) ++letter;
    return letter;
  };
  std::vector<AutoRef<Partition>> set_aside;
  for (const AutoRef<Partition>& partition : partitions) {
    if (!take(partition->GetLetter(), *partition)) set_aside.push_back(partition);
  }
  for (const AutoRef<Partition>& partition : set_aside) take(first_free(), *partition);

  auto drives = std::make_unique<MountManager>();
  for (const auto& [letter, partition] : lettered) {
    if (partition->GetFileSystem() == resizer::FsType::kLinuxSwap) continue;
    drives->SetHandler(letter, std::make_shared<PartHandler>(partition->GetId()));
  }
  // The table holds no letters.
  for (const auto& drive : in_tables) {
    const char16_t letter = first_free();
    if (letter > u'Z') break;
    taken[letter - u'A'] = true;
    drives->SetHandler(letter, drive);
  }
  return drives;
}

std::vector<TableDrive> TableDrivesOf(const AutoRef<Holder>& archive) {
  std::vector<TableDrive> drives;
  const std::unique_ptr<MountManager> mounter = CreatePartitionMounter(archive);
  if (!mounter) return drives;
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    const auto* handler = dynamic_cast<const TablePartHandler*>(mounter->GetHandler(letter).get());
    if (!handler) continue;
    TableDrive drive = handler->Place();
    drive.letter = letter;
    drives.push_back(drive);
  }
  return drives;
}

}  // namespace DaProcessor
