// An opened image archive as a computer: each backup point brings its own disks, and each disk the
// partitions that were saved of it.
#pragma once

#include <memory>

#include "disks/holders/computer.h"
#include "disks/holders/partition_holder.h"
#include "disks/holders/plain_disk.h"
#include "imaging/image/image_reader.h"

namespace engine {

class archive_disk;
class archive_partition_holder;

class archive_computer : public disks::da_computer {
 public:
  // Lists the reader's items and registers the computer.
  static archive_computer& Open(std::shared_ptr<BackupImageReader> reader);

  Kind GetKind() const override { return Kind::kArchive; }
  bool IsEditable() const override { return false; }

  BackupImageReader& Reader() const { return *reader_; }
  // The newest one.
  int32_t CurrentPoint() const { return current_point_; }
  resizer::HideMode HideMode() const { return hide_mode_; }
  // The partition on which the archive lies, or 0.
  uint32_t HomeId() const { return home_id_; }

 private:
  explicit archive_computer(std::shared_ptr<BackupImageReader> reader);

  void OnDestroy() override;
  void ReadArchive();
  archive_disk& AddDiskItem(uint32_t item, uint32_t point);
  archive_disk& AddHideModeItem(uint32_t item, uint32_t point, uint32_t number);

  std::shared_ptr<BackupImageReader> reader_;
  uint32_t home_id_ = reader_->GetHolderKey();
  int32_t current_point_ = -1;
  resizer::HideMode hide_mode_ = 0;
};

// The disk's own sectors as the archive has them: enough to walk its partition tables.
class arc_pln_disk : public disks::plain_disk {
 public:
  explicit arc_pln_disk(std::unique_ptr<Fdisk::SimpleDisk> stream);

  bool IsWritable() const override { return false; }
  ErrorRef RawIo(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;
  // A sector that the stream lacks was not saved, or the archive is damaged: no answer mends that.
  bool AsksAboutFailedSectors() const override { return false; }
  bool SectorZeroHeldATable() const override { return held_a_table_; }
  void SetSectorZeroHeldATable() { held_a_table_ = true; }

 private:
  std::unique_ptr<Fdisk::SimpleDisk> stream_;
  bool held_a_table_ = false;
};

class archive_disk : public disks::stddisk {
 public:
  enum class Origin {
    kDiskItem,
    kHideModeItem,  // It lists easy volumes.
    kPlaceholder,   // For partitions that were saved without a disk.
  };

  archive_disk(archive_computer& computer, Origin origin, uint32_t item, uint32_t point,
               const resizer::DiskDescription& description);

  ErrorRef RawIo(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;
  // As its stream does not.
  bool AsksAboutFailedSectors() const override { return false; }
  uint32_t GetDiskNum() const override { return number_; }
  // Whether the whole disk was backed up, not just some of its partitions.
  bool IsCopied() const override { return read_tables_; }
  bool IsEasyVolDisk() const override { return origin_ == Origin::kHideModeItem; }

  Origin GetOrigin() const { return origin_; }
  uint32_t Item() const { return item_; }
  int32_t Point() const { return static_cast<int32_t>(point_); }
  uint32_t SavedSectors() const { return saved_sectors_; }
  BackupImageReader& Reader() const;
  // Of a stand-in disk whose one volume filled a disk from its sector 0, without a table: that
  // volume, with which the disk goes back whole as it was. Null for any other disk.
  const archive_partition_holder* WholeDiskVolume() const;

  // Partitions imaged out of its sector 0 tell that it was their table, where the old boot sector
  // of a volume that once filled the disk is still around it: the stream lacks the partitions'
  // sectors by which such a table is told from that boot sector on a disk.
  void NoteImagedPartition();
  // Opened on first use; null when the archive has no sectors of the disk, or cannot give them.
  arc_pln_disk* StreamDisk();
  void CloseStream() { stream_disk_.reset(); }

 private:
  Origin origin_;
  uint32_t item_;
  uint32_t point_;
  uint32_t number_;
  uint32_t saved_sectors_;
  bool read_tables_;
  bool imaged_partitions_ = false;
  bool open_failed_ = false;
  std::unique_ptr<arc_pln_disk> stream_disk_;
};

class archive_partition_holder : public disks::partition_holder {
 public:
  // A record that cannot be read gives a partition without sectors, which carries the error.
  static std::unique_ptr<archive_partition_holder> Load(archive_disk& disk, uint32_t item);

  Fdisk::SimpleDisk* Disk() const override { return nullptr; }
  std::unique_ptr<Fdisk::SimpleDisk> ArchiveItem() const override;
  uint8_t Type() const override { return record_.type_code; }
  bool IsTypePresent() const override { return record_.type_code != 0; }
  bool IsPrimary() const override { return record_.primary; }
  bool Active() const override { return record_.active; }
  disks::EntryHiding Hidden() const override;
  std::optional<disks::VolumeGuid> LdmVolGuid() const override { return record_.identifier; }
  std::u16string VolSysname() const override { return record_.name; }
  char Letter(uint32_t scheme) const override;
  char MountLetter() const override { return mount_letter_; }
  void SetMountLetter(char letter) override { mount_letter_ = letter; }

  uint32_t Item() const { return item_; }
  bool IsSectorBySector() const { return record_.sector_by_sector; }

 private:
  archive_partition_holder(archive_disk& disk, uint32_t item,
                           const resizer::PartitionParameters& partition,
                           resizer::FsDescription record);

  uint32_t item_;
  resizer::FsDescription record_;
  char mount_letter_ = 0;
};

// Null for an object of any other computer.
archive_computer* AsArchive(const disks::da_computer* computer);
archive_disk* AsArchive(const disks::stddisk* disk);
archive_partition_holder* AsArchive(const disks::holder* item);

// Where a disk's own sectors are read: the stream of an archived disk, else the disk itself.
disks::stddisk* SourceDiskOf(disks::stddisk& disk);
// What `computer_value` reads and a backup stores.
resizer::HideMode HideModeOf(const disks::da_computer& computer);

}  // namespace engine
