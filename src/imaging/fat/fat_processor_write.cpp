// The writing half of FATProcessor. A format is the copy of an empty tree.
#include "imaging/fat/boot_sector.h"
#include "imaging/fat/fat_processor.h"
#include "imaging/fat/tree_copier.h"
#include "imaging/volume/errors.h"
#include "runtime/base/byte_reader.h"

namespace resizer {
namespace {

// Bounds the buffer that CopyActiveFat holds at one time, however large the table is.
constexpr uint32_t kFatCopyPieceSectors = 8192;
// The boot sector and FSInfo sector of a volume with one table, on the way to all of them.
constexpr uint32_t kSwitchSectors = 2;

// Asks for the interface and not for FATProcessor, so that a source that shows several volumes as
// one passes too.
const FATSourceProcessor& AsFatSource(const FSProcessor& source) {
  const auto* fat_source = dynamic_cast<const FATSourceProcessor*>(&source);
  if (!fat_source) Throw(ErrorCode::kResizeImpossible);
  return *fat_source;
}

// "NO NAME" fills seven of the eleven bytes; the other four stay as the blank label has them.
void StoreBootLabel(ExtendedBootRecord& record, const fat::ShortName& label) {
  record.label = label;
  if (fat::IsBlank(label)) std::ranges::copy(TextBytes("NO NAME"), record.label.begin());
}

}  // namespace

// The order matters: what the source hands over comes first, so that a label asked for replaces
// the source's, and the needs must be known before a layout can be chosen for them.
void FATProcessor::CalculateParameters(const FormatParameters& parameters, FSProcessor* source) {
  if (sector_size_ != fat::kSectorSize) Throw(ErrorCode::kFormatImpossible);
  const FATSourceProcessor* from = source ? &AsFatSource(*source) : nullptr;
  if (from) TakeOver(*from, parameters);
  if (parameters.SetVolumeLabel) SetLabel(parameters.VolumeLabel);

  const fat::Layout* source_layout = from ? &from->GetFatProcessor().layout_ : nullptr;
  AdoptLayout(fat::CalculateLayout(layout_.is_fat32, partition_sectors_, parameters, source_layout,
                                   needs_));
  if (from && device_) {
    const FATProcessor& volume = from->GetFatProcessor();
    // In place means one volume, not a merge, that is written back to its own first sector. A
    // number of reserved sectors asked for rules it out, as KeepDataStart picks that number
    // itself.
    const bool in_place = &volume == from && volume.IsOnSameDevice(*this) &&
                          volume.start_sector_ == start_sector_ && parameters.ReservedSectors == 0;
    const auto kept = in_place
                          ? fat::KeepDataStart(layout_, volume.layout_, partition_sectors_, needs_)
                          : std::nullopt;
    if (!parameters.DisableFitting) {
      AdoptLayout(kept ? *kept : fat::AlignWithSource(layout_, from->GetTree(), *this, needs_));
    }
    // Must follow the last AdoptLayout, since the check depends on where the data area begins.
    CheckMetadataAreaIsGood(from->GetTree());
  }
  // A first figure: WriteFileSystem takes the bad clusters off once the copier has counted them.
  free_blocks_ = blocks_ - needs_.GetRequiredClusters(layout_);
  // Counted from the start that the parameters give for the extended partition: a volume at sector
  // 10063 with that start at 10000 gets 63, and with 0 it gets 10063.
  hidden_sectors_ = start_sector_ - parameters.ExtPartitionStart;
}

// Of a merge, the needs, label and serial number are those of the source as a whole, while the
// boot code comes from the one volume that it names for this.
void FATProcessor::TakeOver(const FATSourceProcessor& source, const FormatParameters& parameters) {
  needs_ = source.GetNeeds();
  boot_code_ = source.GetFatProcessor().boot_code_;
  label_ = source.label();
  CopyFileCounters(source);
  if (!parameters.NewSerialNumber) identifier_ = source.identifier();
}

// Boot sector, tables and the fixed root cannot be moved around a bad sector, so one among them
// ends the operation. With the volume at 1000 and its data at 1100, a bad run of 4 sectors at 1099
// throws, and one at 1100 passes. The 64-bit sum keeps the end from wrapping.
void FATProcessor::CheckMetadataAreaIsGood(const fat::Tree& tree) const {
  const uint64_t end = uint64_t{start_sector_} + layout_.GetFirstDataSector();
  for (const fat::Extent& bad : tree.bad_sectors) {
    if (bad.volume->IsOnSameDevice(*this) && bad.DeviceSector() < end &&
        bad.DeviceSector() + bad.count > start_sector_) {
      Throw(ErrorCode::kBadBlocks);
    }
  }
}

void FATProcessor::SetLabel(const LabelBytes& label) {
  const fat::ShortName stored = fat::ToStoredLabel(label);
  label_ = {};
  std::ranges::copy(stored, label_.begin());
  // Tells MakeReservedArea to store the label even in a boot record kept from the source.
  label_changed_ = true;
}

// Without a source no boot code is kept, and no copies of the boot sector are looked for.
void FATProcessor::Format() { WriteFileSystem({}, nullptr); }

void FATProcessor::Resize(FSProcessor& source) {
  const FATSourceProcessor& from = AsFatSource(source);
  // A merge's tree holds the found files of each volume below its own folders.
  if (const auto* read = dynamic_cast<const FATProcessor*>(&source)) written_found_ = read->found_;
  WriteFileSystem(from.GetTree(), &from.GetFatProcessor());
}

void FATProcessor::WriteFileSystem(const fat::Tree& tree, const FATProcessor* source) {
  // Where every cluster keeps its number and place, a folder is best rewritten where it lies: the
  // tables then change only where files move, and a cut among their writes loses nothing.
  // Elsewhere the files and folders that move go where the old volume has nothing, so that a cut
  // while they move leaves it whole; unless the tables are written by way of the last one alone.
  const bool through_last_table = source && SwitchesThroughLastTable(*source);
  // With the same first data sector on the device and the same cluster size, cluster N covers the
  // same sectors in both volumes, even if the volumes start at different places.
  const bool keeps_clusters =
      source && source->IsOnSameDevice(*this) &&
      uint64_t{source->start_sector_} + source->layout_.GetFirstDataSector() ==
          uint64_t{start_sector_} + layout_.GetFirstDataSector() &&
      source->layout_.cluster_sectors == layout_.cluster_sectors;
  fat::TreeCopier copier(tree, *this, layout_, fat::ToStoredLabel(label_),
                         /*copy_on_write=*/through_last_table || !keeps_clusters);
  // The layout was chosen for the precalculated count, and the free count rests on it, so a
  // difference must stop the work before the first write.
  if (copier.used_clusters() != needs_.GetRequiredClusters(layout_)) {
    ThrowInternal("used block count precalculated incorrectly");
  }
  // MakeReservedArea stores the root cluster and the free count, so both must be final before it
  // runs.
  layout_.root_cluster = copier.root_cluster();
  bad_blocks_ = copier.bad_clusters();
  free_blocks_ -= bad_blocks_;
  const AlignedBuffer reserved_area = MakeReservedArea(source);

  // Counts all that is written from here to CheckCopiedCount: everything before the data area, the
  // clusters that move and, on the way through the last table, the two leading sectors, which are
  // then written twice.
  SetSectorsToCopy(layout_.GetFirstDataSector() + copier.moving_clusters() * block_size_ +
                   (through_last_table ? kSwitchSectors : 0));
  copier.CopyClusters();
  if (through_last_table) {
    SwitchThroughLastTable(copier, reserved_area);
  } else {
    // The boot sector goes last, so that it describes the new volume only once the tables it
    // points to are there.
    copier.WriteTables();
    WriteSectors(0, reserved_area);
  }
  ReportProgress();
  CheckCopiedCount();
  if (!source) return;

  const bool was_fat32 = source->layout_.is_fat32;
  // The tag holds sector numbers on the device, which the copier translates to where their
  // contents now lie. The first one is taken for a copy of the boot sector, and is cleared if it
  // turns out not to be one.
  std::ranges::transform(source->placement_tag_, placement_tag_.begin(),
                         [&](uint32_t sector) { return copier.RemapSector(*source, sector); });
  if (!UpdateBootSectorCopy(placement_tag_[0], reserved_area, was_fat32)) placement_tag_[0] = 0;
  for (const uint32_t old_sector : source->boot_sector_files_) {
    if (old_sector == source->placement_tag_[0]) continue;
    UpdateBootSectorCopy(copier.RemapSector(*source, old_sector), reserved_area, was_fat32);
  }
}

// The new last table may not begin before the old second one, or it would run over the old first
// table, which must stay whole. Take an old volume with 32 reserved sectors, two tables of 1000
// and data at 2032: its second table is at 1032. New tables of 1010 sectors would put the last at
// 1022, so the answer is no. The sector of the last table must also fit 16 bits, since it serves
// for a while as the number of reserved sectors.
bool FATProcessor::SwitchesThroughLastTable(const FATProcessor& source) const {
  const fat::Layout& old = source.layout_;
  const uint32_t last = layout_.fat_count - 1;
  return layout_.is_fat32 && old.is_fat32 && source.IsOnSameDevice(*this) &&
         source.start_sector_ == start_sector_ && old.mirrored && old.active_fat == 0 &&
         layout_.GetFirstDataSector() == old.GetFirstDataSector() && layout_.fat_count > 1 &&
         layout_.FatSector(last) >= old.FatSector(1) && layout_.FatSector(last) <= UINT16_MAX;
}

// Until its boot sector changes, the old volume has its first table whole and the new volume's
// last one where its others were. Then the boot sector names that last table alone, with the
// others in a reserved area, and the new volume is whole while they are written. Free clusters are
// counted by whoever looks next, until the last boot sector.
void FATProcessor::SwitchThroughLastTable(fat::TreeCopier& copier, ConstByteSpan reserved_area) {
  constexpr uint32_t kFreeClustersUnknown = UINT32_MAX;
  const uint32_t last = layout_.fat_count - 1;
  copier.WriteTable(last);

  // The data area stays where it is: with 32 reserved sectors and two tables of 1000, this layout
  // has 1032 reserved and one table, and both put the data at 2032.
  fat::Layout alone = layout_;
  alone.fat_count = 1;
  alone.reserved_sectors = layout_.FatSector(last);
  AlignedBuffer lead(kSwitchSectors * fat::kSectorSize);
  std::ranges::copy(reserved_area.first(lead.size()), lead.begin());
  fat::StoreLayout(lead, alone);
  fat::FinishFat32ReservedArea(lead, kFreeClustersUnknown);
  WriteSectors(0, lead);

  // The tables written here lie in what the boot sector on the disk now calls reserved. The full
  // reserved area then brings back the real number of tables and the free count.
  for (uint32_t copy = 0; copy < last; ++copy) copier.WriteTable(copy);
  WriteSectors(0, reserved_area);
}

// Builds in layers: the template for the boot code, over it the source's own sectors if the type
// stays the same, and last the fields of the new volume. The fields must come last, as the sectors
// read carry the old sizes.
AlignedBuffer FATProcessor::MakeReservedArea(const FATProcessor* source) const {
  AlignedBuffer area(layout_.reserved_sectors * fat::kSectorSize);
  fat::BuildReservedArea(area, boot_code_, layout_.is_fat32);
  const bool keeps_boot_code = source && source->GetType() == GetType();
  if (keeps_boot_code) {
    // The smaller count keeps the reading out of the source's tables and within the new area;
    // sectors past it keep the template.
    const uint32_t sectors = std::min(layout_.reserved_sectors, source->layout_.reserved_sectors);
    source->ReadSectors(0, area.span().first(sectors * fat::kSectorSize));
  }

  ExtendedBootRecord& record = fat::ExtendedRecordOf(area, layout_.is_fat32);
  if (label_changed_ || record.signature != ExtendedBootRecord::kSignature) {
    StoreBootLabel(record, fat::ToStoredLabel(label_));
  }
  std::copy_n(identifier_.begin(), record.serial.size(), record.serial.begin());
  fat::StoreLayout(area, layout_);
  SetBootGeometry(area, GetGeometry(), hidden_sectors_);
  if (layout_.is_fat32) fat::FinishFat32ReservedArea(area, free_blocks_);
  return area;
}

// False when the sector is no copy of a boot sector that can be kept working.
bool FATProcessor::UpdateBootSectorCopy(uint32_t device_sector, ConstByteSpan boot_sector,
                                        bool was_fat32) {
  // This is the volume's own boot sector, which is already written.
  if (device_sector == start_sector_) return true;
  if (device_sector == 0) return false;
  AlignedBuffer copy = LoadSectors(device_sector - start_sector_, 1);
  if (!IsBootSector(copy)) return false;
  // Code for one variant cannot start the other, so it is replaced, but only where the system it
  // belongs to is known.
  if (was_fat32 != layout_.is_fat32) {
    const fat::BootCode code = fat::DetectOs(copy, was_fat32);
    if (code.kind == fat::OsKind::kUnknown) return false;
    fat::GetBootCodeTemplate(copy, code, layout_.is_fat32);
  }
  // Only the parameters are taken over. The bytes before them and the code behind them stay the
  // copy's own, as they may differ from those of the volume.
  constexpr size_t kFirstParameter = offsetof(BootParameterBlock, bytes_per_sector);
  std::ranges::copy(
      boot_sector.first(fat::BootCodeOffset(layout_.is_fat32)).subspan(kFirstParameter),
      copy.begin() + kFirstParameter);
  // Here the start counts from the beginning of the device, unlike hidden_sectors_, which may
  // count from the extended partition.
  RecordAt<BootParameterBlock>(copy).hidden_sectors = start_sector_;
  WriteSectors(device_sector - start_sector_, copy);
  return true;
}

// The tables are made equal even where the geometry is to be left alone.
void FATProcessor::UpdateBootRecord(const FormatParameters& parameters) {
  if (!parameters.DoNotFixGeometry) {
    AlignedBuffer sector = LoadSectors(0, 1);
    SetBootGeometry(sector, GetGeometry(), start_sector_ - parameters.ExtPartitionStart);
    WriteSectors(0, sector);
    WriteBackupBootSector(sector);
  }
  CopyActiveFat();
}

void FATProcessor::WriteBackupBootSector(ConstByteSpan sector) {
  // With a shorter reserved area that sector would belong to a table.
  if (layout_.is_fat32 && layout_.reserved_sectors > fat::kBackupBootSector) {
    WriteSectors(fat::kBackupBootSector, sector);
  }
}

void FATProcessor::CopyActiveFat() {
  if (layout_.fat_count == 1) return;
  // A table of 20000 sectors goes in pieces of 8192, 8192 and 3616.
  for (uint32_t done = 0; done < layout_.fat_sectors; done += kFatCopyPieceSectors) {
    const AlignedBuffer piece =
        LoadSectors(layout_.FatSector(layout_.active_fat) + done,
                    std::min(kFatCopyPieceSectors, layout_.fat_sectors - done));
    for (uint32_t copy = 0; copy < layout_.fat_count; ++copy) {
      if (copy != layout_.active_fat) WriteSectors(layout_.FatSector(copy) + done, piece);
    }
  }
}

void FATProcessor::ApplyVolumeLabel(const FormatParameters& parameters) {
  const fat::VolumeScan scan = Scan({.quick = true, .keep_tree = true});
  if (!parameters.SetVolumeLabel) return;
  SetLabel(parameters.VolumeLabel);
  // From here the root and the boot record change one after the other, and a cancel between them
  // would leave two different labels.
  DisableCancel();
  WriteRootWithLabel(scan.tree.nodes[fat::Tree::kRoot]);

  AlignedBuffer sector = LoadSectors(0, 1);
  ExtendedBootRecord& record = fat::ExtendedRecordOf(sector, layout_.is_fat32);
  // The oldest boot sectors have code in this place.
  if (record.signature != ExtendedBootRecord::kSignature) return;
  StoreBootLabel(record, fat::ToStoredLabel(label_));
  WriteSectors(0, sector);
  WriteBackupBootSector(sector);
}

void FATProcessor::WriteRootWithLabel(const fat::Tree::Node& root) {
  AlignedBuffer bytes(fat::SectorsOf(root.extents) * fat::kSectorSize);
  // The root is not extended here. Throwing before the first write leaves the directory as it was.
  if (needs_.root_entries * sizeof(fat::DirEntry) > bytes.size()) throw ResizeRequired();
  size_t offset = 0;
  for (const fat::Tree::Entry& entry : root.entries) {
    StoreRecord(bytes, offset, entry.stored);
    offset += sizeof(entry.stored);
  }
  // A blank label gets no entry, so a volume without a label has none in its root.
  if (const fat::ShortName label = fat::ToStoredLabel(label_); !fat::IsBlank(label)) {
    StoreRecord(bytes, offset, fat::MakeEntry(label, DosAttribute::kVolumeLabel));
  }

  // The extents need not adjoin, so the buffer is cut into pieces in their order.
  ConstByteSpan rest = bytes;
  for (const fat::Extent& extent : root.extents) {
    WriteSectors(extent.sector, rest.first(extent.count * fat::kSectorSize));
    rest = rest.subspan(extent.count * fat::kSectorSize);
  }
}

}  // namespace resizer
