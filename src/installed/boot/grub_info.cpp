/*
 * Records, for each disk, where its GRUB stands before the layout changes, and mends the sector
 * numbers afterwards. A stage 1.5 is kept as raw sectors, while a stage 2 is kept as partition,
 * path and two offsets in the file. AddGrubInfo must run while the old numbers still hold, since
 * it finds those offsets by comparing sectors; RestoreGrubInfo then asks the same mapping,
 * FileSectorOnPartition, for the new ones. A step that finds nothing fitting ends quietly without
 * a record or a write.
 */
#include "installed/boot/grub_info.h"

#include "disks/holders/stddisk.h"
#include "engine/core/fs_vocabulary.h"
#include "installed/boot/boot_files.h"
#include "installed/boot/boot_sector.h"
#include "installed/boot/ini_text.h"
#include "installed/boot/trace.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/file_request.h"

namespace bwl {
namespace {

using disks::kFirstBiosDisk;
using Fdisk::IoCode;

// In stage 1.
constexpr size_t kDriveField = 0x40;
constexpr size_t kStage2SectorField = 0x44;
constexpr uint8_t kStage15Drive = 0xFF;
constexpr uint8_t kLastStage2Drive = 0x8F;

// In the first sector of stage 2.
constexpr std::array<size_t, 2> kRunFields = {0x1F0, 0x1F8};
constexpr uint64_t kLargestStage2 = 200'000;
constexpr std::u16string_view kStage2Paths[] = {u"/grub/stage2", u"/boot/grub/stage2",
                                                u"/boot/stage2"};

// The disk's sector that holds a byte of a file; none when it has none that GRUB could name.
std::optional<uint32_t> FileSectorOnPartition(const partition_info& partition, ri_dir& root,
                                              std::u16string_view path, uint64_t offset) {
  const std::unique_ptr<ri_file> file = root.OpenFile(path, true);
  if (!file) return std::nullopt;
  SectorRequest request;
  // The seek chooses the byte whose place is asked for; one check of failed() follows both calls.
  file->SeekSet(offset);
  file->QueryExtension(request);
  if (file->failed()) return std::nullopt;

  // The file system counts from the start of the partition, or on FAT from the start of the data
  // area, so the areas before it are added. With 1 boot sector, 2 tables of 200 sectors and a
  // FAT16 root of 512 entries at 16 to a sector, that is 1 + 400 + 32 = 433 sectors.
  uint64_t sector = partition.begin() + request.sector;
  if (request.from_data_area && da_is_fat_type(partition.fs())) {
    const FatLayout layout = partition.fat_layout();
    sector += layout.boot + uint64_t{layout.fat} * layout.fats;
    if (partition.fs() == resizer::FsType::kFat16) {
      sector += DivideRoundingUp(layout.root_entries, kEntriesPerRootSector);
    }
  }
  // GRUB's fields have 32 bits, so a place beyond them is refused rather than cut short.
  return sector <= UINT32_MAX ? std::optional<uint32_t>(sector) : std::nullopt;
}

// Recognizes the file by its first sector alone. A path that does not exist yields no sector and
// so never matches; an empty result means that no known path fits.
std::u16string_view FindStage2Path(const partition_info& partition, ri_dir& root, uint32_t sector) {
  for (const std::u16string_view path : kStage2Paths) {
    if (FileSectorOnPartition(partition, root, path, 0) == sector) return path;
  }
  return {};
}

std::unique_ptr<rio_dir> OpenStage2Root(const partition_info& partition) {
  std::unique_ptr<rio_dir> root = partition.root_dir();
  if (!root) Trace("Stage 2 root folder not mounted");
  return root;
}

// A failed read and a sector without GRUB look the same to the callers.
std::optional<Sector> ReadStage1(const disk_info& disk) {
  Sector sector;
  if (disk.io(IoCode::kRead, 0, sector) || !IsGrubBootSector(sector)) return std::nullopt;
  return sector;
}

// The rest of the first track, as far as it lies before the first partition.
size_t Stage15Size(const disk_info& disk) {
  // With 63 sectors in a track and a first partition at 2048, sectors 1 to 62 count. If the
  // partition began at sector 1 or 0, nothing would be left, and the test for that also keeps the
  // subtraction from wrapping.
  const uint32_t sectors = std::min<uint32_t>(disk.geometry().sector, disk.boot_area_sectors());
  return sectors <= 1 ? 0 : (sectors - 1) * sizeof(Sector);
}

void RestoreStage15(Bytes saved, const disk_info& disk) {
  Trace("Stage 1.5 data found");
  const std::optional<Sector> stage1 = ReadStage1(disk);
  // The first partition may now begin earlier than when the data was saved. Cutting the copy to
  // the present gap keeps the write below out of that partition.
  saved.resize(std::min(saved.size(), Stage15Size(disk)));
  // The sectors go back only while stage 1 still leads to them; otherwise they may hold something
  // else by now.
  if (!stage1 || (*stage1)[kDriveField] != kStage15Drive || saved.empty()) return;

  Bytes present(saved.size());
  ThrowIfError(disk.io(IoCode::kRead, 1, present));
  if (present != saved) {
    Trace("Stage 1.5 data changed");
    ThrowIfError(disk.io(IoCode::kWrite, 1, saved));
    Trace("%zu sectors writed success", saved.size() / sizeof(Sector));
  }
  Trace("Stage 1.5 data restored success");
}

// Serves the one-byte drive field and the 32-bit sector fields alike. It changes only the buffer;
// the caller compares the whole sector and decides whether to write.
template <typename Field>
void Update(Field& field, uint32_t value, const std::string& name) {
  const uint32_t old = field;
  if (old != value) Trace("%s changed from %d to %d", name.c_str(), old, value);
  field = value;
}

}  // namespace

void grub_info::AddGrubInfo(const computer_info& computer, const DiskView& disk) {
  const TraceScope scope(Format("grub_info_impl::AddGrubInfo with %s, %s",
                                DescribeComputer(computer).c_str(), DescribeDisk(*disk).c_str()));
  const std::optional<Sector> stage1 = ReadStage1(*disk);
  if (!stage1) return Trace("GRUB not detected on this disk");
  Trace("GRUB detected on this disk");

  const uint8_t drive = (*stage1)[kDriveField];
  if (drive == kStage15Drive) {
    Trace("Stage 1.5 detected");
    Stage15 data(Stage15Size(*disk));
    // A failed read leaves the disk without a record, so that a later restore does not touch it.
    if (!data.empty() && !disk->io(IoCode::kRead, 1, data)) {
      records_.emplace(disk->identifier(), std::move(data));
    }
    return;
  }

  Trace("Stage 2 BIOS disk is %d", drive);
  if (drive < kFirstBiosDisk || drive > kLastStage2Drive) return;
  // The first BIOS number means the disk that stage 1 itself was started from, whatever number
  // that disk has now, so it is not looked up. RestoreStage2 writes the field by the same rule.
  const DiskView home = drive == kFirstBiosDisk ? disk : computer.find_disk_by_bios_number(drive);
  if (!home) return;
  if (auto stage2 = LocateStage2(home, LoadRecord<le32>(*stage1, kStage2SectorField))) {
    // Filed under the disk of stage 1, even when stage 2 lies on another one.
    records_.emplace(disk->identifier(), std::move(*stage2));
    Trace("Stage 2 info saved success");
  }
}

// Turns an absolute sector into a partition, a path and two file offsets. It gives up as a whole
// when one of them cannot be found, because a restore needs them all.
std::optional<grub_info::Stage2> grub_info::LocateStage2(const DiskView& disk, uint32_t sector) {
  Trace("Stage 2 sector is %d", sector);
  const PartitionView partition = disk->find_partition_containing(sector);
  if (!partition) {
    Trace("Stage 2 partition not defined");
    return std::nullopt;
  }
  Trace("Stage 2 %s", DescribePartition(*partition).c_str());
  const auto root = da_is_ext_fs_type(partition->fs()) ? OpenStage2Root(*partition) : nullptr;
  if (!root) return std::nullopt;

  Stage2 stage2{partition->identifier(), std::u16string(FindStage2Path(*partition, *root, sector))};
  if (stage2.path.empty()) {
    Trace("Stage 2 file name not defined");
    return std::nullopt;
  }
  Trace("Stage 2 file name is %s", ToNarrow(stage2.path).c_str());
  // Asking for one byte more than the limit lets a file that is too long show itself by its size.
  // One shorter than a sector could not hold the run fields.
  const std::string file = ReadFileToString(root.get(), stage2.path, kLargestStage2 + 1);
  if (file.size() < sizeof(Sector) || file.size() > kLargestStage2) return std::nullopt;
  Trace("Stage 2 file readed");

  // The file's own map tells where a run begins; equal sectors could mislead a search by content.
  for (size_t run = 0; run < kRunFields.size(); ++run) {
    const uint32_t start = LoadRecord<le32>(TextBytes(file), kRunFields[run]);
    // Starts at zero, since the braces above leave this member out, and moves on sector by sector
    // until the file's map gives the wanted number. In a file that lies in one piece from sector
    // 1000, a run at 1001 is found one sector in. Reaching the end means that the number does not
    // belong to this file.
    uint32_t& offset = stage2.run_offsets[run];
    while (FileSectorOnPartition(*partition, *root, stage2.path, offset) != start) {
      if ((offset += sizeof(Sector)) >= file.size()) return std::nullopt;
    }
  }
  return stage2;
}

void grub_info::RestoreGrubInfo(const computer_info& computer, const disk_info& disk,
                                const PartitionHistory& history) const {
  // A disk that was restored from another one is looked up by the identifier of its source, under
  // which the record was made.
  const auto record = records_.find(disk.restored_from().value_or(disk.identifier()));
  if (record == records_.end()) return;
  const TraceScope scope(Format("grub_info_impl::RestoreGrubInfo with %s, %s",
                                DescribeComputer(computer).c_str(), DescribeDisk(disk).c_str()));
  if (const auto* stage2 = std::get_if<Stage2>(&record->second)) {
    RestoreStage2(*stage2, disk, history);
  } else {
    RestoreStage15(std::get<Stage15>(record->second), disk);
  }
}

void grub_info::RestoreStage2(const Stage2& stage2, const disk_info& disk,
                              const PartitionHistory& history) {
  Trace("Stage 2 data found");
  const std::optional<Sector> old_stage1 = ReadStage1(disk);
  // The partition may have moved since, even to another disk, so it is searched through the
  // history and its disk is compared below.
  const PartitionView partition = history.FindLivePartition(stage2.partition, disk);
  if (!old_stage1 || !partition) return;
  Trace("Stage 2 %s", DescribePartition(*partition).c_str());
  const std::unique_ptr<rio_dir> root = OpenStage2Root(*partition);
  if (!root) return;

  const auto sector_of = [&](uint32_t offset) {
    return FileSectorOnPartition(*partition, *root, stage2.path, offset);
  };
  // All new numbers are gathered before the first write, so a file that is missing or cannot be
  // mapped leaves both sectors as they were. A stage 2 on another disk is accepted only if stage 1
  // is on the first BIOS disk.
  const std::optional<uint32_t> first = sector_of(0);
  const std::array runs{sector_of(stage2.run_offsets[0]), sector_of(stage2.run_offsets[1])};
  const DiskView home = partition->disk();
  const bool same_disk = home->identifier() == disk.identifier();
  if (!first || !runs[0] || !runs[1] || (!same_disk && disk.bios_number() != kFirstBiosDisk))
    return;

  // The sector list goes first: a boot record that names stage 2 before its list is whole would
  // start a stage 2 that reads the wrong sectors, where the old record may still start the old one.
  Sector old_head;
  ThrowIfError(home->io(IoCode::kRead, *first, old_head));
  Sector head = old_head;
  for (size_t run = 0; run < kRunFields.size(); ++run) {
    Update(RecordAt<le32>(head, kRunFields[run]), *runs[run], Format("Sector %zu", run + 1));
  }
  if (head != old_head) {
    ThrowIfError(home->io(IoCode::kWrite, *first, head));
    Trace("Sector %d writed success", *first);
  }

  // Starting from the sector as it was read keeps everything but the two fields, the partition
  // table included.
  Sector stage1 = *old_stage1;
  Update(stage1[kDriveField], same_disk ? kFirstBiosDisk : home->bios_number(),
         "Stage 2 disk BIOS num");
  Update(RecordAt<le32>(stage1, kStage2SectorField), *first, "Stage 2 sector");
  if (stage1 != *old_stage1) {
    ThrowIfError(disk.io(IoCode::kWrite, 0, stage1));
    Trace("MBR writed success");
  }
}

}  // namespace bwl
