#include "files/fat/fat_driver.h"

#include <algorithm>

#include "files/fat/create_fat_driver.h"
#include "files/fat/fat_directory.h"
#include "files/fat/fat_names.h"
#include "files/fat/table_copies.h"
#include "files/fat/volume_repair.h"
#include "files/fat/written_volume.h"
#include "files/layer/file_names.h"
#include "framework/text/format_message.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/byte_reader.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace fat {
namespace {

// The sector, or nothing where it cannot be read. Neither read asks: a volume that is none of ours
// is not to cost a question.
std::optional<Bytes> ReadSectorUnasked(BlockCache& cache, uint64_t sector) {
  const Fdisk::UnaskedReads unasked;
  try {
    const BlockRef block = cache.FetchBlock(sector, 1);
    if (block.passed_over()) return std::nullopt;
    return Bytes(block.bytes().begin(), block.bytes().end());
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kRead)) throw;
    return std::nullopt;
  }
}

// What the refusal says of a loss that writing the active copy over a mirror would make.
TextId LossText(const MirrorLoss& loss) {
  switch (loss.kind) {
    case MirrorLoss::Kind::kFreedUnderOwner:
      return loss.folder ? texts::kFatCopyFreesFolderCluster : texts::kFatCopyFreesFileCluster;
    case MirrorLoss::Kind::kFreedUntraced:
      return texts::kFatCopyFreesUntracedCluster;
    case MirrorLoss::Kind::kActiveChainsMeet:
      break;
  }
  return loss.folder ? texts::kFatCopyFolderChainsMeet : texts::kFatCopyFileChainsMeet;
}

// Whether the copy `copy` of the table begins as a writer writes it: none where its first sector
// cannot be read, which the table's reads meet in their turn.
std::optional<bool> CopyBeginsAsWritten(BlockCache& cache, const Geometry& geometry,
                                        uint32_t copy) {
  const std::optional<Bytes> sector = ReadSectorUnasked(cache, geometry.SectorOfFat(copy));
  if (!sector) return std::nullopt;
  return TableBeginsAsWritten(*sector, static_cast<uint32_t>(geometry.type), geometry.media);
}

// Whether the copy of the boot sector read as `geometry` describes the volume in its partition,
// where the first sector holds what no writer of a boot record put there: all of the volume lies
// inside the partition, and a copy of the table begins as a writer writes it. A copy left behind
// by a volume made since over an old FAT32 meets the new volume's tables or its zeros there.
bool DescribesPartition(BlockCache& cache, const Geometry& geometry) {
  if (geometry.LargerThanPartition()) return false;
  for (uint32_t copy = 0; copy < geometry.fat_count; ++copy) {
    if (CopyBeginsAsWritten(cache, geometry, copy).value_or(false)) return true;
  }
  return false;
}

// A boot sector whose count of reserved sectors is wrong puts every copy of the table a few sectors
// off its place, and the folders read there are another's sectors: such a volume is none that it
// describes, as a checker gives it up.
Geometry PlacingItsTables(BlockCache& cache, Geometry geometry) {
  // The first copy read as a writer writes it, as ThroughSoundTable reads it anyway, costs no more.
  if (CopyBeginsAsWritten(cache, geometry, 0).value_or(true)) return geometry;
  const TablePlacement placement =
      FindTablePlacement([&](uint64_t sector) { return ReadSectorUnasked(cache, sector); },
                         geometry.SectorOfFat(0), geometry.fat_sectors, geometry.fat_count,
                         static_cast<uint32_t>(geometry.type), geometry.media);
  // Tables that begin nowhere are read where given: what their damage costs is named chain by
  // chain, as with any damaged sector of the table. Only tables found elsewhere leave the volume
  // unread, as its boot sector does not describe it.
  if (placement == TablePlacement::kAllShifted) throw Common::Error(FileError::kDamaged);
  return geometry;
}

// Whether every copy of the table begins as a writer writes it where `geometry` puts it. A mirror
// may hold nothing, as an image that keeps the active copy alone gives it back.
bool TablesStandAsWritten(BlockCache& cache, const Geometry& geometry) {
  for (uint32_t table = 0; table < geometry.fat_count; ++table) {
    if (CopyBeginsAsWritten(cache, geometry, table) == true) continue;
    const std::optional<Bytes> sector = ReadSectorUnasked(cache, geometry.SectorOfFat(table));
    if (table == geometry.active_fat || !sector ||
        !std::ranges::all_of(*sector, [](uint8_t byte) { return byte == 0; })) {
      return false;
    }
  }
  return true;
}

// The volume as the copy of its boot sector at sector 6 describes it, where that is the copy of
// `first_sector`, the volume's own boot sector with damaged fields; nothing where it is not, or
// describes no volume.
std::optional<Geometry> GeometryOfCopy(BlockCache& cache, ConstByteSpan first_sector,
                                       uint32_t sector_size, uint64_t sector_count) {
  const std::optional<Bytes> copy = ReadSectorUnasked(cache, BootSector::kFat32CopySector);
  if (!copy || !IsBootCopyOf(first_sector, *copy)) return std::nullopt;
  try {
    return ReadGeometryOfCopy(*copy, sector_size, sector_count);
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kDamaged)) throw;
    return std::nullopt;
  }
}

// A FAT32 boot sector `own` whose table size is wrong, where its copy's is sound: its table is too
// small for the clusters that it counts, or its later copy does not begin where that size puts it,
// while the copy names another size by which every copy of the table begins where it stands. The
// folders read by `own` would be another's sectors, as its checker finds it; the copy describes
// the volume as its writer left it.
std::optional<Geometry> ByCopyOfTableSize(BlockCache& cache, ConstByteSpan first_sector,
                                          const Geometry& own, uint32_t sector_size,
                                          uint64_t sector_count) {
  if (own.type != FatType::kFat32) return std::nullopt;
  const bool size_wrong =
      own.table_cuts_clusters || (own.fat_count > 1 && CopyBeginsAsWritten(cache, own, 1) == false);
  if (!size_wrong) return std::nullopt;
  std::optional<Geometry> by_copy = GeometryOfCopy(cache, first_sector, sector_size, sector_count);
  if (!by_copy) return std::nullopt;
  Geometry& geometry = *by_copy;
  // A copy damaged alike, or one that describes no more than `own` does, mends nothing.
  if (geometry.fat_sectors == own.fat_sectors || geometry.table_cuts_clusters ||
      geometry.LargerThanPartition()) {
    return std::nullopt;
  }
  if (!TablesStandAsWritten(cache, geometry)) return std::nullopt;
  geometry.fat_sectors_given = own.fat_sectors;
  return by_copy;
}

// Whether the FAT32 volume that `geometry` describes holds together, as Fat32FieldsHoldTogether
// has it.
bool HoldsTogether(BlockCache& cache, const Geometry& geometry) {
  return Fat32FieldsHoldTogether([&](uint64_t sector) { return ReadSectorUnasked(cache, sector); },
                                 {.sector_size = geometry.sector_size,
                                  .active_table = geometry.SectorOfFat(geometry.active_fat),
                                  .fat_sectors = geometry.fat_sectors,
                                  .first_data_sector = geometry.first_data_sector,
                                  .cluster_sectors = geometry.sectors_per_cluster,
                                  .clusters = geometry.cluster_count,
                                  .table_cuts_clusters = geometry.table_cuts_clusters,
                                  .root_cluster = geometry.root_cluster});
}

// A FAT32 boot sector `own` whose cluster size or root cluster is wrong, where its copy's are
// sound: its table does not fit its clusters, or its root cluster opens no root folder, while the
// copy names another cluster size or root cluster by which the volume holds together and every
// copy of the table begins where it stands. The folders read by `own` would be another's sectors.
std::optional<Geometry> ByCopyOfFields(BlockCache& cache, ConstByteSpan first_sector,
                                       const Geometry& own, uint32_t sector_size,
                                       uint64_t sector_count) {
  if (own.type != FatType::kFat32 || HoldsTogether(cache, own)) return std::nullopt;
  std::optional<Geometry> by_copy = GeometryOfCopy(cache, first_sector, sector_size, sector_count);
  if (!by_copy) return std::nullopt;
  Geometry& geometry = *by_copy;
  if (geometry.sectors_per_cluster == own.sectors_per_cluster &&
      geometry.root_cluster == own.root_cluster) {
    return std::nullopt;
  }
  if (geometry.LargerThanPartition() || !HoldsTogether(cache, geometry) ||
      !TablesStandAsWritten(cache, geometry)) {
    return std::nullopt;
  }
  geometry.boot_sector_damaged = true;
  return by_copy;
}

// A FAT32 boot sector `own` that counts more sectors than its partition holds, where its copy,
// alike in every field that places the tables, the clusters and the root, counts what fits: the
// count's bytes were damaged. Read by `own`, the volume's last clusters would lie past the
// partition.
std::optional<Geometry> ByCopyOfSectorCount(BlockCache& cache, ConstByteSpan first_sector,
                                            const Geometry& own, uint32_t sector_size,
                                            uint64_t sector_count) {
  if (own.type != FatType::kFat32 || !own.LargerThanPartition()) return std::nullopt;
  std::optional<Geometry> by_copy = GeometryOfCopy(cache, first_sector, sector_size, sector_count);
  if (!by_copy) return std::nullopt;
  Geometry& geometry = *by_copy;
  if (geometry.LargerThanPartition() || geometry.table_cuts_clusters ||
      geometry.reserved_sectors != own.reserved_sectors || geometry.fat_count != own.fat_count ||
      geometry.fat_sectors != own.fat_sectors ||
      geometry.sectors_per_cluster != own.sectors_per_cluster ||
      geometry.root_cluster != own.root_cluster || !TablesStandAsWritten(cache, geometry)) {
    return std::nullopt;
  }
  geometry.sectors_given = own.stated_sectors;
  return by_copy;
}

// By the boot sector, or where that was lost, by the copy that FAT32 keeps of it. `first_sector`
// is empty where it could not be read.
Geometry MountGeometry(BlockCache& cache, ConstByteSpan first_sector, uint32_t sector_size,
                       uint64_t sector_count) {
  std::optional<Bytes> own;
  if (first_sector.empty()) {
    own = ReadSectorUnasked(cache, 0);
    if (own) first_sector = *own;
  }
  if (!first_sector.empty() && !MayReadBootCopy(first_sector)) {
    try {
      const Geometry own = ReadGeometry(first_sector, sector_size, sector_count);
      if (std::optional<Geometry> by_copy =
              ByCopyOfTableSize(cache, first_sector, own, sector_size, sector_count)) {
        return *by_copy;
      }
      if (std::optional<Geometry> by_copy =
              ByCopyOfFields(cache, first_sector, own, sector_size, sector_count)) {
        return *by_copy;
      }
      if (std::optional<Geometry> by_copy =
              ByCopyOfSectorCount(cache, first_sector, own, sector_size, sector_count)) {
        return *by_copy;
      }
      // A first byte that is no jump is read past where the rest describes a volume whose table
      // begins where the boot sector puts it; FAT32 keeps a copy of the sector to read instead.
      if (own.jump_wrong && (own.type == FatType::kFat32 || !DescribesPartition(cache, own))) {
        throw Common::Error(FileError::kDamaged);
      }
      return PlacingItsTables(cache, own);
    } catch (const Common::Error& error) {
      // A boot sector whose fields were damaged stands in for none; its volume's copy does, and
      // so does a copy that describes the partition over a sector that is no boot record at all.
      if (!error.Is(FileError::kDamaged)) throw;
      const std::optional<Bytes> copy = ReadSectorUnasked(cache, BootSector::kFat32CopySector);
      if (!copy) throw;
      Geometry geometry;
      if (IsBootCopyOf(first_sector, *copy)) {
        geometry = PlacingItsTables(cache, ReadGeometryOfCopy(*copy, sector_size, sector_count));
      } else {
        if (!BearsNoBootRecord(first_sector)) throw;
        geometry = ReadGeometryOfCopy(*copy, sector_size, sector_count);
        if (!DescribesPartition(cache, geometry)) throw;
      }
      geometry.boot_sector_damaged = true;
      return geometry;
    }
  }
  const std::optional<Bytes> copy = ReadSectorUnasked(cache, BootSector::kFat32CopySector);
  if (!copy) throw Common::Error(FileError::kDamaged);
  return PlacingItsTables(cache, ReadGeometryOfCopy(*copy, sector_size, sector_count));
}

// A table copy that begins as no writer writes it was written over, by zeros or by what else, and
// its checker reads the volume by a mirror of it that begins as one: so is it read here. Changes
// are refused on such a volume, whose copies differ.
Geometry ThroughSoundTable(BlockCache& cache, Geometry geometry) {
  if (geometry.fat_count < 2 || !geometry.mirror_fats) return geometry;
  if (CopyBeginsAsWritten(cache, geometry, geometry.active_fat).value_or(true)) return geometry;
  for (uint32_t copy = 0; copy < geometry.fat_count; ++copy) {
    if (copy != geometry.active_fat && CopyBeginsAsWritten(cache, geometry, copy).value_or(false)) {
      geometry.fat_passed_over = geometry.active_fat;
      geometry.active_fat = copy;
      break;
    }
  }
  return geometry;
}

}  // namespace

FATDriver::FATDriver(Fdisk::SimpleDisk& device, uint64_t start_sector, uint64_t sector_count,
                     ConstByteSpan first_sector)
    : FileSystemDriverWindows(device, start_sector, sector_count),
      geometry_(ThroughSoundTable(
          cache(), MountGeometry(cache(), first_sector, sector_size(), sector_count))),
      table_(cache(), geometry_, start_sector) {
  // The copy is never written back over the lost sector: that is a repair for a checker to make.
  if (geometry_.boot_copy_sector != 0) cache().SetReadOnly(BootCopyNote(/*refusal=*/true));
  // What lies inside the partition is read; a change could reach past it.
  if (geometry_.LargerThanPartition()) {
    cache().SetReadOnly(
        make_error_wtext(VolumeError::kRefusesChanges,
                         Processor::format_message(CatalogueText(texts::kFatLargerThanPartition),
                                                   uint64_t{geometry_.stated_sectors},
                                                   geometry_.partition_sectors)));
  }
  const size_t serial_at = geometry_.type == FatType::kFat32 ? BootSector::kFat32SerialOffset
                                                             : BootSector::kSerialOffset;
  // Out of what the mount was handed: a lost first sector is not read again for it, nor its copy.
  if (geometry_.boot_copy_sector == 0 && first_sector.size() >= serial_at + sizeof(le32)) {
    const ConstByteSpan serial = first_sector.subspan(serial_at, sizeof(le32));
    serial_.assign(serial.begin(), serial.end());
  }
  try {
    left_in_use_ = IsLeftInUse(cache(), geometry_);
  } catch (const Common::Error& error) {
    // Reading goes on as far as it can; the repair meets the failure before the first change.
    if (!error.Is(FileError::kRead)) throw;
    left_in_use_ = true;
  }
  // The count that a run stored before it was cut short may be behind its table.
  if (left_in_use_) table_.DistrustStoredCount(/*store=*/false);
  cache().SetBeforeFirstChange([this] {
    RefuseIfCopiesDisagree();
    if (geometry_.type != FatType::kFat12) BeginWriting();
  });
  // A cluster that the table marks free where an entry names it as a file's first, or a chain
  // leads into it, is never handed out; the walk over every folder meets each before the first
  // cluster is taken, where no listing made it before.
  table_.SetBeforeFirstTake([this] { file_claims_.Survey(*this); });
  // An entry must never reach the medium before the clusters that it names: a file's data, or the
  // first cluster of a new folder.
  cache().WriteStructuresLast();
}

// The mark goes ahead of the first write of the mount, so that a run cut short between its writes
// leaves a volume that others read as not cleanly dismounted, and that the next mount repairs
// before it changes anything. A change that is never written leaves the medium as it was.
void FATDriver::BeginWriting() {
  if (repair_failure_) throw Common::Error(repair_failure_);
  try {
    // The table's own window may be in the middle of a change, which waits for this.
    Table table(cache(), geometry_, table_.volume_start());
    if (left_in_use_) {
      LostChains lost;
      keep_mark_ = !RepairVolume(cache(), geometry_, table, lost);
      left_in_use_ = false;
      table_.DistrustStoredCount(/*store=*/true);
      // The chains that no entry names stay taken, and offered as found while the run goes on,
      // which may be reading them: they become files of the root once it has written the rest.
      // Those found beyond the checker's names stay taken as they were, and the mark stays.
      chains_to_save_ = std::move(lost.chains);
      chains_left_ += lost.more;
    }
    table.SetInUse(true);
    cache().WriteFirst(geometry_.SectorOfFat(geometry_.active_fat));
  } catch (const Common::Error& error) {
    repair_failure_ = error;
    throw;
  }
  in_use_ = true;
}

// Copies of the table that a run cut short left apart lie behind the active one, which the repair
// writes again to each. Any other difference is damage that the checker is to judge: the copy
// that holds the chains may be either, and a change made by the active one would hand out the
// clusters of the files that the other describes, and the repair would write it over the other.
// A run of ours frees a cluster only once no entry that it wrote names it, and never links a
// chain into another, so an active copy that frees what a mirror still gives to a file or a
// folder, or whose chains meet where the mirror's do not, is never what a cut of ours left.
void FATDriver::RefuseIfCopiesDisagree() {
  if (copies_refusal_)
    throw Common::Error(make_error(FileError::kReadOnly).CausedBy(copies_refusal_));
  if (geometry_.fat_count < 2) return;
  const std::vector<uint32_t> differing = DifferingFatSectors(cache(), geometry_);
  if (differing.empty()) return;
  // A copy passed over for its mirror is never taken for one that a run cut short: the mirror is
  // not written over it.
  std::optional<MirrorLoss> loss;
  if (left_in_use_ && TableBeginsAsWritten() && !geometry_.fat_passed_over) {
    loss = FindMirrorLoss(cache(), geometry_, differing);
    if (!loss) return;
  }
  const uint64_t active = geometry_.SectorOfFat(geometry_.active_fat);
  Processor::String text = Processor::format_message(
      CatalogueText(texts::kFatCopiesDiffer), active + differing[0], uint64_t{differing.size()});
  if (loss) {
    text += u" ";
    text += Processor::format_message(CatalogueText(LossText(*loss)), uint64_t{loss->cluster},
                                      active, uint64_t{geometry_.SectorOfFat(loss->copy)},
                                      Processor::String(ShownVolumePath(loss->path)),
                                      Processor::String(ShownVolumePath(loss->other_path)));
  }
  copies_refusal_ = make_error_wtext(VolumeError::kRefusesChanges, text);
  cache().SetReadOnly(copies_refusal_);
  throw Common::Error(make_error(FileError::kReadOnly).CausedBy(copies_refusal_));
}

// The last write: everything else has been written.
void FATDriver::EndWriting() {
  if (!in_use_) return;
  // A mark that the repair keeps for the checker still lets the chains that it found be saved.
  if (!chains_to_save_.empty()) {
    SaveLostChains();
    table_.StoreFreeCount();
    ThrowIfError(cache().Flush());
  }
  if (keep_mark_) return;
  table_.SetInUse(false);
  // When nothing was written, the mark never was either.
  cache().WriteFirst(std::nullopt);
  ThrowIfError(cache().Flush());
  in_use_ = false;
  cache().SetBeforeFirstChange([this] { BeginWriting(); });
}

// As the checker saves them: each chain a file of the root, FSCK0000.REC and on, by the first name
// that no entry holds. Outside of any change of the run's, so that the root's own entries know of
// them. A chain that the root has no room for stays taken, and the mark asks for the checker.
void FATDriver::SaveLostChains() {
  const std::vector<LostChain> chains = std::exchange(chains_to_save_, {});
  const std::shared_ptr<FATDirectory> root = GetDirectory(kRootDirectoryId);
  EntryTable& entries = root->entries();
  size_t number = 0;
  size_t done = 0;
  for (const LostChain& chain : chains) {
    while (number < LostChains::kMostOffered && entries.FindEntry(LostChainName(number))) ++number;
    if (number == LostChains::kMostOffered) {
      keep_mark_ = true;
      break;
    }
    DirEntry entry = LostChainEntry(number, chain.clusters, geometry_.cluster_size());
    geometry_.SetFirstCluster(entry, chain.first);
    try {
      entries.CreateEntry(LostChainName(number), entry);
    } catch (const Common::Error& error) {
      // A root that cannot grow: on a full volume, or a fixed root whose slots are all taken.
      ErrorRef cause = error;
      while (cause && !cause.Is(FileError::kCreate) && !cause.Is(FileError::kDiskFull)) {
        cause = cause.Cause();
      }
      if (!cause) throw;
      keep_mark_ = true;
      break;
    }
    saved_chains_.push_back(
        {.name = LostChainName(number), .first = chain.first, .bytes = entry.size.value()});
    ++number;
    ++done;
  }
  chains_left_ += chains.size() - done;
  // They are the root's files now, and no longer found.
  found_chains_.emplace();
  found_provisional_ = false;
  found_hang_on_reads_ = false;
  MakeDirectoryAgain(kFoundDirectoryId);
  ClearPathCache();
}

FileSystemDriver::RecordReadThroughCopy FATDriver::BootRecord() {
  return {.place = std::u16string(CatalogueText(texts::kBootSectorName)),
          .first_sector = 0,
          .sector_count = 1};
}

// The table's sectors are known once every part of the table was read, which needs the driver's
// lock: this is asked from outside the driver too.
std::vector<FileSystemDriver::RecordReadThroughCopy> FATDriver::RecordsReadThroughCopies() const {
  std::vector<RecordReadThroughCopy> records;
  if (geometry_.boot_copy_sector != 0) records.push_back(BootRecord());
  if (geometry_.fat_passed_over) return records;
  auto& self = const_cast<FATDriver&>(*this);
  const MutexGuard guard(self.mutex());
  if (const std::map<uint32_t, uint32_t>* read = self.table_.SectorsReadByCopy()) {
    const uint64_t active = geometry_.SectorOfFat(geometry_.active_fat);
    for (const auto& [sector, copy] : *read) {
      records.push_back({.place = std::u16string(CatalogueText(texts::kFatTableName)),
                         .first_sector = active + sector,
                         .sector_count = 1});
    }
  }
  return records;
}

bool FATDriver::EmptiedAtStart(const EntryTable& entries, Slot slot, const DirEntry& entry) {
  if (entry.IsDirectory() || entry.size == 0) return false;
  const Cluster first = geometry_.FirstClusterOf(entry);
  if (geometry_.IsCluster(first)) {
    try {
      if (!table_.IsUnusable(table_.GetEntry(first))) return false;
    } catch (const Common::Error& error) {
      // A first cluster whose link no copy gives back is not known to be free: it holds the
      // file's first bytes, which its entry names.
      if (!Table::IsLostSector(error)) throw;
      return false;
    }
  }
  const uint64_t data_bytes = uint64_t{geometry_.cluster_count} * geometry_.cluster_size();
  if (!MayBeEmptiedFile(entry, data_bytes) || !TableBeginsAsWritten() ||
      !BlockIsWritten(entries, slot)) {
    return false;
  }
  if (geometry_.IsCluster(first)) table_.UnusableStart(first);
  return true;
}

bool FATDriver::TableBeginsAsWritten() {
  if (table_begins_as_written_) return *table_begins_as_written_;
  try {
    const Fdisk::UnaskedReads unasked;
    table_begins_as_written_ =
        LeadingEntriesAsWritten(static_cast<uint32_t>(geometry_.type), table_.GetEntry(0),
                                table_.GetEntry(1), geometry_.media);
  } catch (const Common::Error& error) {
    if (!Table::IsLostSector(error)) throw;
    // Work done beside the walk may fail where the walk's own read, or its question, would read:
    // only a failure of the walk's own stands.
    if (!cache().FailedReadsAreFinal()) return false;
    table_begins_as_written_ = false;
  }
  return *table_begins_as_written_;
}

bool FATDriver::BlockIsWritten(const EntryTable& entries, Slot slot) {
  const Slot first = slot - slot % entries.slots_per_block();
  const Slot end = std::min<Slot>(first + entries.slots_per_block(), entries.end());
  std::vector<DirEntry> block;
  for (Slot at = first; at < end; ++at) {
    if (!entries.UnreadAt(at)) block.push_back(entries[at]);
  }
  return IsMostlyWritten(block);
}

ErrorRef FATDriver::TableCopyNote() const {
  return make_error_wtext(
      FileError::kDamaged,
      Processor::format_message(CatalogueText(texts::kFatTableReadByCopy),
                                uint64_t{geometry_.SectorOfFat(*geometry_.fat_passed_over)},
                                uint64_t{geometry_.SectorOfFat(geometry_.active_fat)}));
}

std::optional<ErrorRef> FATDriver::TableSectorsCopyNote() {
  const std::map<uint32_t, uint32_t>* read_by_copy = table_.SectorsReadByCopy();
  if (!read_by_copy) return std::nullopt;
  const std::map<uint32_t, uint32_t>& read = *read_by_copy;
  if (read.empty()) return NoError;
  const auto& [first, copy] = *read.begin();
  const uint64_t active = geometry_.SectorOfFat(geometry_.active_fat);
  const uint64_t stand_in = geometry_.SectorOfFat(copy);
  return make_error_wtext(
      FileError::kDamaged,
      read.size() == 1
          ? Processor::format_message(CatalogueText(texts::kFatTableSectorReadByCopy),
                                      active + first, active, stand_in)
          : Processor::format_message(CatalogueText(texts::kFatTableSectorsReadByCopy),
                                      active + first, active, stand_in, uint64_t{read.size()}));
}

std::optional<Processor::String> FATDriver::BootFieldNote() const {
  if (geometry_.large_count_passed_over != 0) {
    return Processor::format_message(CatalogueText(texts::kBootSectorLargeCountPassedOver),
                                     uint64_t{geometry_.stated_sectors},
                                     uint64_t{geometry_.large_count_passed_over});
  }
  if (geometry_.jump_wrong) return Processor::String(CatalogueText(texts::kBootSectorJumpWrong));
  return std::nullopt;
}

ErrorRef FATDriver::BootCopyNote(bool refusal) const {
  const Processor::String text = [&] {
    if (geometry_.fat_sectors_given != 0) {
      return Processor::format_message(CatalogueText(texts::kBootSectorTableSizeReadByCopy),
                                       uint64_t{geometry_.fat_sectors_given},
                                       uint64_t{geometry_.boot_copy_sector},
                                       uint64_t{geometry_.fat_sectors});
    }
    if (geometry_.sectors_given != 0) {
      return Processor::format_message(
          CatalogueText(texts::kBootSectorCountReadByCopy), uint64_t{geometry_.sectors_given},
          uint64_t{geometry_.boot_copy_sector}, uint64_t{geometry_.stated_sectors});
    }
    return Processor::format_message(
        CatalogueText(geometry_.boot_sector_damaged ? texts::kBootSectorDamagedReadByCopy
                                                    : texts::kBootSectorReadByCopy),
        uint64_t{geometry_.boot_copy_sector});
  }();
  return refusal ? make_error_wtext(VolumeError::kRefusesChanges, text)
                 : make_error_wtext(FileError::kDamaged, text);
}

SpaceInfo FATDriver::GetSpaceInfo() {
  const uint64_t free = uint64_t{table_.CountFreeClusters()} * geometry_.cluster_size();
  return {.total = geometry_.SectorOf(geometry_.end_cluster()) * sector_size(),
          .free = free,
          .available = free};
}

ShortName FATDriver::ReadLabelBytes() {
  if (const auto label = GetDirectory(kRootDirectoryId)->FindLabel()) return *label;
  const size_t offset =
      geometry_.type == FatType::kFat32 ? BootSector::kFat32LabelOffset : BootSector::kLabelOffset;
  return LoadRecord<ShortName>(cache().FetchBlock(geometry_.boot_copy_sector, 1).bytes(), offset);
}

Bytes FATDriver::GetSerial() { return serial_; }

uint64_t FATDriver::GetVolumeBytes() {
  return geometry_.SectorOf(geometry_.end_cluster()) * sector_size();
}

std::u16string FATDriver::GetLabel() {
  std::u16string label = FromCodePage(BytesAsText(ReadLabelBytes())).value_or(u"");
  std::ranges::replace(label, u'\0', u' ');
  return label.substr(0, label.find_last_not_of(u' ') + 1);
}

int FATDriver::CompareIds(const the_identifier& a, const the_identifier& b) {
  return BytesAsText(a.data()).compare(BytesAsText(b.data()));
}

void FATDriver::NormaliseName(std::u16string& name) { name = FoldCase(name); }

void FATDriver::QueryExtension(FileRequest& request) {
  if (auto* names = request.As<MoveEntriesFirstRequest>()) {
    ClearPathCache();
    GetDirectory(kRootDirectoryId)->MoveEntriesFirst(names->first, names->second);
  } else if (auto* limits = request.As<VolumeLimitsRequest>()) {
    DescribeLimits(*limits);
  } else if (auto* saved = request.As<SavedChainsRequest>()) {
    for (const SavedChain& chain : saved_chains_) {
      saved->saved.push_back({.path = u"\\" + chain.name, .bytes = chain.bytes});
    }
    saved->left_taken += chains_left_;
  } else {
    FileSystemDriver::QueryExtension(request);
  }
}

// An entry counts a file's bytes in 32 bits; a long name takes at most 255 UTF-16 units.
void FATDriver::DescribeLimits(VolumeLimitsRequest& limits) const {
  switch (geometry_.type) {
    case FatType::kFat12:
      limits.file_system = u"FAT12";
      break;
    case FatType::kFat16:
      limits.file_system = u"FAT16";
      break;
    case FatType::kFat32:
      limits.file_system = u"FAT32";
      break;
  }
  limits.largest_file = UINT32_MAX;
  limits.longest_name = kMaxNameLength;
}

const std::vector<ClusterRun>& FATDriver::FolderClustersEndingAt(Cluster last) {
  const std::array stamp{cache().changes(), BlockCache::forgets(), folder_tails_.generation()};
  if (stamp != folder_clusters_stamp_) {
    folder_clusters_.clear();
    folder_clusters_stamp_ = stamp;
  }
  if (const auto known = folder_clusters_.find(last); known != folder_clusters_.end()) {
    return known->second;
  }
  std::vector<ClusterRun> runs;
  for (const FolderTails::Folder& folder : folder_tails_.AllEndingAt(last)) {
    const Cluster first = FirstClusterOf(folder);
    uint64_t clusters = 0;
    table_.ReadChain(first, [&](ClusterRun run) {
      clusters += run.size();
      if (clusters > EntryTable::MostClusters(geometry_)) throw Common::Error(FileError::kDamaged);
      runs.push_back(run);
    });
  }
  // Chains that meet share the clusters after, so those of different folders overlap.
  std::ranges::sort(runs, {}, &ClusterRun::first);
  std::vector<ClusterRun> joined;
  for (const ClusterRun run : runs) {
    if (!joined.empty() && run.first <= joined.back().end) {
      joined.back().end = std::max(joined.back().end, run.end);
    } else {
      joined.push_back(run);
    }
  }
  return folder_clusters_.emplace(last, std::move(joined)).first->second;
}

std::optional<std::u16string> FATDriver::FileStartingAt(Cluster cluster) {
  const std::optional<ShortName> name = file_starts_.FileStartingAt(cluster, cache().changes());
  if (!name) return std::nullopt;
  return ShortDisplayName(*name);
}

namespace {

bool Holds(std::span<const ClusterRun> runs, Cluster cluster) {
  return std::ranges::any_of(
      runs, [cluster](ClusterRun run) { return run.first <= cluster && cluster < run.end; });
}

}  // namespace

std::optional<std::pair<Cluster, std::u16string>> FATDriver::FileJoinedBy(
    std::span<const ClusterRun> chain) {
  // A folder of one cluster runs into nothing.
  if (chain.size() == 1 && chain.front().size() == 1) return std::nullopt;
  const auto whole_end = [this](Cluster first, uint32_t size) -> std::optional<Cluster> {
    const uint64_t clusters = DivideRoundingUp(uint64_t{size}, geometry_.cluster_size());
    try {
      const ChainMemo::Rest rest = table_.ReadChainEnd(first, clusters);
      if (rest.loops || rest.clusters != clusters) return std::nullopt;
      return rest.last;
    } catch (const Common::Error& error) {
      // Longer than its size, or a part of the table unread: not proven whole.
      if (error.Is(FileError::kDamaged) || error.Is(FileError::kRead)) return std::nullopt;
      throw;
    }
  };
  const Cluster last = chain.back().end - 1;
  for (const Cluster first : file_starts_.WholeChainsEndingAt(last, cache().changes(), whole_end)) {
    // A file whose first cluster the folder holds is met at that cluster, and one whose chain
    // holds the folder's first has run into the folder.
    if (Holds(chain, first)) continue;
    const std::vector<ClusterRun> file = table_.ReadChain(first);
    if (Holds(file, chain.front().first)) continue;
    for (const ClusterRun run : chain) {
      for (Cluster cluster = run.first; cluster < run.end; ++cluster) {
        if (Holds(file, cluster)) {
          return std::pair(cluster, *FileStartingAt(first));
        }
      }
    }
  }
  return std::nullopt;
}

std::shared_ptr<FATDirectory> FATDriver::GetDirectory(DirectoryId id) {
  return std::static_pointer_cast<FATDirectory>(GetDirectoryObject(id));
}

const LostChains& FATDriver::FoundChains() {
  // Work done ahead of the walk, or beside it, comes before the walk's questions about the places
  // that could not be read: what it finds stands only until the walk itself asks.
  const bool final = cache().FailedReadsAreFinal();
  // What places that the run passed over held is sought anew once they may read again.
  if (found_chains_ && (!found_provisional_ || !final) &&
      (!found_hang_on_reads_ || found_forgets_ == BlockCache::forgets())) {
    return *found_chains_;
  }
  const bool again = found_chains_.has_value();
  found_chains_.emplace();
  found_forgets_ = BlockCache::forgets();
  const std::optional<std::vector<bool>> reached =
      file_claims_.TakeReached(*this, again, /*may_walk=*/final);
  found_hang_on_reads_ = file_claims_.reach_waits() || file_claims_.reach_passed_over();
  // Work done ahead that could not walk again, or whose walk waits for questions, finds none for
  // now.
  found_provisional_ = !final && !reached;
  // On garbage the table's taken clusters are garbage too. Work beside the walk may not read the
  // table's first sector, nor a sector that the walk has yet to ask about: what it does not find
  // stands only until the walk itself looks.
  if (!reached || !TableBeginsAsWritten()) {
    found_provisional_ = !final;
    return *found_chains_;
  }
  try {
    const Fdisk::UnaskedReads unasked;
    *found_chains_ = FindLostChains(table_, geometry_, *reached);
    found_chains_->behind_passed_over =
        found_chains_->behind_passed_over || file_claims_.reach_passed_over();
  } catch (const Common::Error& error) {
    // A sector of the table that does not read hides what it links: nothing is known lost.
    if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged)) throw;
    *found_chains_ = {};
    found_provisional_ = !final;
  }
  return *found_chains_;
}

// Each as the checker makes it.
std::vector<DirEntry> FATDriver::FoundEntries() {
  std::vector<DirEntry> entries;
  const LostChains& found = FoundChains();
  for (size_t index = 0; index < found.chains.size(); ++index) {
    const LostChain& chain = found.chains[index];
    DirEntry entry = LostChainEntry(index, chain.clusters, geometry_.cluster_size());
    geometry_.SetFirstCluster(entry, chain.first);
    entries.push_back(entry);
  }
  return entries;
}

std::shared_ptr<FileSystemDriver::DirectoryObject> FATDriver::OpenDirectory(DirectoryId id) {
  if (id == kFoundDirectoryId) return std::make_shared<FATDirectory>(*this, id);
  if (id != kRootDirectoryId && !geometry_.IsCluster(id)) throw Common::Error(FileError::kOpen);
  return std::make_shared<FATDirectory>(*this, id);
}

}  // namespace fat

std::shared_ptr<FileSystemDriver> CreateFATDriver(Fdisk::SimpleDisk& device, uint64_t start_sector,
                                                  uint64_t sector_count,
                                                  ConstByteSpan first_sector) {
  return MountDriver<fat::FATDriver>(device, start_sector, sector_count, first_sector);
}
