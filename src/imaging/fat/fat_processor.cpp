// The reading half of FATProcessor; fat_processor_write.cpp has the other.
#include "imaging/fat/fat_processor.h"

#include <algorithm>
#include <limits>

#include "files/fat/fat_geometry.h"
#include "files/fat/written_volume.h"
#include "framework/text/format_message.h"
#include "imaging/fat/boot_sector.h"
#include "imaging/fat/directory_entry.h"
#include "imaging/fat/merge_source.h"
#include "imaging/volume/errors.h"
#include "imaging/volume/indexed_bit_view.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/simple_disk.h"
#include "runtime/catalogue/text.h"
#include "texts/imaging_errors.h"

namespace resizer {

struct FATProcessor::ParsedWithCopy {
  fat::ParsedBootSector own;
  fat::ParsedBootSector copy;
};

void FATProcessor::AdoptLayout(const fat::Layout& layout) {
  layout_ = layout;
  block_size_ = layout.cluster_sectors;
  blocks_ = layout.clusters;
  fs_sectors_ = layout.TotalSectors();
}

// The boot sector, or the copy of it that FAT32 keeps, where the volume's own cannot be read or
// is blank; the copy is only read, never written back.
AlignedBuffer FATProcessor::LoadBootSector(bool& from_copy, uint32_t& count_given) const {
  from_copy = false;
  // An earlier read of this run that took the copy for the count of sectors gave that count.
  count_given = boot_sector_from_copy_ ? boot_count_given_ : 0;
  std::optional<AlignedBuffer> own;
  // Where an earlier read of this run took the copy, the volume's own sector, which may take long
  // to fail again, is not read for it once more.
  try {
    const ::Fdisk::UnaskedReads unasked;
    if (!layout_.is_fat32 || !boot_sector_from_copy_) own = LoadSectors(0, 1);
  } catch (const Error& error) {
    if (!error.Is(ErrorCode::kRead)) throw;
  }
  // Only a sector that holds nothing, a boot sector of this very volume whose fields were damaged,
  // or one that is no boot record at all where the copy describes the partition, is stood in for:
  // one that holds something else belongs to whatever was put there since, as a volume made over
  // an old FAT32, which leaves its copy.
  // So is one whose table size or count of sectors is wrong where its copy's is sound.
  const bool blank = own && std::ranges::all_of(*own, [](uint8_t byte) { return byte == 0; });
  std::optional<AlignedBuffer> copy;
  if (own && (!layout_.is_fat32 || (!blank && DescribesVolume(*own)))) {
    if (layout_.is_fat32 && !boot_sector_from_copy_) copy = LoadBootCopy();
    if (copy && (CopyMendsTableSize(*own, *copy) || CopyMendsVersion(*own, *copy) ||
                 CopyMendsFields(*own, *copy) || CopyMendsSectorCount(*own, *copy, count_given))) {
      from_copy = true;
      return std::move(*copy);
    }
    return std::move(*own);
  }
  if (!copy) copy = LoadBootCopy();
  if (copy) {
    const bool stands_in = !own || blank || (IsCopyOf(*own, *copy) && DescribesVolume(*copy)) ||
                           (::fat::BearsNoBootRecord(*own) && DescribesPartition(*copy));
    if (stands_in) {
      from_copy = true;
      return std::move(*copy);
    }
  }
  // Where no copy stands in, the volume's own sector is read again in the usual way, which asks
  // the user about it: a Retry may read it, a Skip gives its zeros, a Cancel stops the run. A
  // damaged one is named by what it says.
  if (!own) return LoadSectors(0, 1);
  if (!blank) return std::move(*own);
  throw InvalidFileSystem();
}

// The sector where FAT32 keeps the copy of its boot sector, where it holds a FAT32 boot sector;
// read unasked, as the volume's own sector decides whether it is wanted. FAT12 and FAT16 keep none.
std::optional<AlignedBuffer> FATProcessor::LoadBootCopy() const {
  if (!layout_.is_fat32 || partition_sectors_ <= fat::kBackupBootSector) return std::nullopt;
  try {
    const ::Fdisk::UnaskedReads unasked;
    AlignedBuffer copy = LoadSectors(fat::kBackupBootSector, 1);
    if (fat::HasBootSignatureOf(copy, /*is_fat32=*/true)) return copy;
  } catch (const Error& error) {
    if (!error.Is(ErrorCode::kRead)) throw;
  }
  return std::nullopt;
}

// Whether the FAT32 boot sector `copy` describes the volume in this partition whole: all of it
// lies inside, and a copy of the table begins as a writer writes it. A copy that a volume made
// since over an old FAT32 left behind meets the new volume's sectors there.
bool FATProcessor::DescribesPartition(ConstByteSpan copy) const {
  try {
    return SomeTableBeginsAsWritten(
        fat::ParseBootSector(copy, /*is_fat32=*/true, partition_sectors_).layout);
  } catch (const Error&) {
    // No volume, one larger than its partition or of a later version.
  }
  return false;
}

// Whether a copy of the table begins, by `layout`, as a writer writes it: none where no first
// sector of them can be read.
bool FATProcessor::SomeTableBeginsAsWritten(const fat::Layout& layout) const {
  for (uint32_t table = 0; table < layout.fat_count; ++table) {
    if (TableBeginsAsWritten(layout, table) == true) return true;
  }
  return false;
}

// Whether the FAT32 boot sector `own` names a version that is not read where its copy, of the same
// serial number, names the one that is: its version's bytes were damaged, and the copy describes
// the volume as its writer left it, as the backup of files reads it.
bool FATProcessor::CopyMendsVersion(AlignedBuffer& own, AlignedBuffer& copy) const {
  if (fat::Fat32VersionOf(own) == 0 || fat::Fat32VersionOf(copy) != 0 || !IsCopyOf(own, copy)) {
    return false;
  }
  try {
    fat::ParseBootSector(copy, /*is_fat32=*/true, partition_sectors_);
    return true;
  } catch (const Error&) {
    return false;
  }
}

// Whether the copy `table` of the table begins, by `layout`, as a writer writes it: nothing where
// its first sector cannot be read.
std::optional<bool> FATProcessor::TableBeginsAsWritten(const fat::Layout& layout,
                                                       uint32_t table) const {
  try {
    const ::Fdisk::UnaskedReads unasked;
    return ::fat::TableBeginsAsWritten(LoadSectors(layout.FatSector(table), 1), layout.EntryBits(),
                                       layout.media);
  } catch (const Error& error) {
    if (!error.Is(ErrorCode::kRead)) throw;
    return std::nullopt;
  }
}

bool FATProcessor::TableSectorIsBlank(const fat::Layout& layout, uint32_t table) const {
  try {
    const ::Fdisk::UnaskedReads unasked;
    const AlignedBuffer sector = LoadSectors(layout.FatSector(table), 1);
    return std::ranges::all_of(sector, [](uint8_t byte) { return byte == 0; });
  } catch (const Error& error) {
    if (!error.Is(ErrorCode::kRead)) throw;
    return false;
  }
}

// Whether the volume's own boot sector `own` gives its table a wrong size that its copy mends: the
// table is too small for the clusters that `own` counts, or its later copy does not begin where
// that size puts it, while the copy names another size by which every copy of the table begins
// where it stands. The folders read by `own` would be another's sectors, as the checker finds it.
bool FATProcessor::CopyMendsTableSize(AlignedBuffer& own, AlignedBuffer& copy) const {
  const std::optional<ParsedWithCopy> both = ParseWithCopy(own, copy, partition_sectors_);
  if (!both) return false;
  const auto& [mine, copied] = *both;
  // A copy damaged alike, or one that describes no more than `own` does, mends nothing.
  if (copied.fat_too_small || copied.layout.fat_sectors == mine.layout.fat_sectors) return false;
  const bool size_wrong = mine.fat_too_small || (mine.layout.fat_count > 1 &&
                                                 TableBeginsAsWritten(mine.layout, 1) == false);
  return size_wrong && TablesStandAsWritten(copied.layout);
}

// Whether the volume's own boot sector `own` counts more sectors than its partition holds where
// its copy, alike in every field that places the tables, the clusters and the root, counts what
// fits: the count's bytes were damaged, and the copy describes the volume as its writer left it.
// Read by `own`, its last clusters would lie past the partition. The count that `own` gives goes
// to `count_given`.
bool FATProcessor::CopyMendsSectorCount(AlignedBuffer& own, AlignedBuffer& copy,
                                        uint32_t& count_given) const {
  const std::optional<ParsedWithCopy> both =
      ParseWithCopy(own, copy, std::numeric_limits<uint32_t>::max());
  if (!both) return false;
  const auto& [mine, copied] = *both;
  const fat::Layout& given = mine.layout;
  const fat::Layout& kept = copied.layout;
  if (given.TotalSectors() <= partition_sectors_ || copied.fat_too_small ||
      given.reserved_sectors != kept.reserved_sectors || given.fat_count != kept.fat_count ||
      given.fat_sectors != kept.fat_sectors || given.cluster_sectors != kept.cluster_sectors ||
      given.root_cluster != kept.root_cluster || !TablesStandAsWritten(kept)) {
    return false;
  }
  count_given = mine.stated_sectors;
  return true;
}

// Both boot sectors parsed, where `copy` is the copy of the volume's own `own`, the copy describes
// a volume in the partition and `own` one in `own_bound` sectors; nothing where either does not.
std::optional<FATProcessor::ParsedWithCopy> FATProcessor::ParseWithCopy(ConstByteSpan own,
                                                                        ConstByteSpan copy,
                                                                        uint32_t own_bound) const {
  if (!IsCopyOf(own, copy)) return std::nullopt;
  try {
    return ParsedWithCopy{fat::ParseBootSector(own, /*is_fat32=*/true, own_bound),
                          fat::ParseBootSector(copy, /*is_fat32=*/true, partition_sectors_)};
  } catch (const Error&) {
    // A sector that describes no volume here, which the caller names by what it says.
    return std::nullopt;
  }
}

// Whether every copy of the table begins as a writer writes it where `layout` puts it. A mirror
// may hold nothing, as an image that keeps the active copy alone gives it back.
bool FATProcessor::TablesStandAsWritten(const fat::Layout& layout) const {
  for (uint32_t table = 0; table < layout.fat_count; ++table) {
    if (TableBeginsAsWritten(layout, table) == true) continue;
    if (table == layout.active_fat || !TableSectorIsBlank(layout, table)) return false;
  }
  return true;
}

// Whether the FAT32 volume that `parsed` describes holds together, as Fat32FieldsHoldTogether has
// it.
bool FATProcessor::HoldsTogether(const fat::ParsedBootSector& parsed) const {
  const fat::Layout& layout = parsed.layout;
  const auto read = [&](uint64_t sector) -> std::optional<Bytes> {
    try {
      const ::Fdisk::UnaskedReads unasked;
      const AlignedBuffer bytes = LoadSectors(static_cast<uint32_t>(sector), 1);
      return Bytes(bytes.begin(), bytes.end());
    } catch (const Error& error) {
      if (!error.Is(ErrorCode::kRead)) throw;
      return std::nullopt;
    }
  };
  return ::fat::Fat32FieldsHoldTogether(
      read, {.sector_size = fat::kSectorSize,
             .active_table = layout.FatSector(layout.active_fat),
             .fat_sectors = layout.fat_sectors,
             .first_data_sector = layout.GetFirstDataSector(),
             .cluster_sectors = layout.cluster_sectors,
             .clusters = layout.clusters,
             .table_cuts_clusters = parsed.fat_too_small,
             .root_cluster = layout.root_cluster + fat::kFirstStoredCluster});
}

// Whether the volume's own boot sector `own` gives a wrong cluster size, root cluster or count of
// reserved sectors that its copy mends: by `own` the volume does not hold together, or its table
// begins as none where `own` puts it, while the copy names others by which the volume holds
// together and every copy of the table begins where it stands, as the backup of files reads it.
bool FATProcessor::CopyMendsFields(AlignedBuffer& own, AlignedBuffer& copy) const {
  const std::optional<ParsedWithCopy> both = ParseWithCopy(own, copy, partition_sectors_);
  if (!both) return false;
  const auto& [mine, copied] = *both;
  const bool tables_moved = copied.layout.reserved_sectors != mine.layout.reserved_sectors;
  if (copied.layout.cluster_sectors == mine.layout.cluster_sectors &&
      copied.layout.root_cluster == mine.layout.root_cluster && !tables_moved) {
    return false;
  }
  // A count of reserved sectors that is wrong puts the tables where none begins.
  const bool misplaced =
      tables_moved && TableBeginsAsWritten(mine.layout, mine.layout.active_fat) == false;
  return (misplaced || !HoldsTogether(mine)) && HoldsTogether(copied) &&
         TablesStandAsWritten(copied.layout);
}

// Whether the boot sector describes a volume in its partition, or one that is named by what it
// says (larger than its partition, of a version not known).
bool FATProcessor::DescribesVolume(ConstByteSpan sector) const {
  try {
    fat::ParseBootSector(sector, layout_.is_fat32, partition_sectors_);
    return true;
  } catch (const InvalidFileSystem&) {
    return false;
  } catch (const Error&) {
    return true;
  }
}

// Whether `copy` is the copy of the volume's own boot sector `own`, whose fields were damaged, by
// the rule that the backup of files keeps: `own` still bears the signature of a boot sector, its
// jump or version may be the damaged bytes, and both name one serial number.
bool FATProcessor::IsCopyOf(ConstByteSpan own, ConstByteSpan copy) const {
  return layout_.is_fat32 && ::fat::IsBootCopyOf(own, copy);
}

void FATProcessor::ReadSuperblock() {
  if (sector_size_ != fat::kSectorSize) throw InvalidFileSystem();
  bool from_copy = false;
  uint32_t count_given = 0;
  AlignedBuffer sector = LoadBootSector(from_copy, count_given);
  const fat::ParsedBootSector parsed =
      fat::ParseBootSector(sector, layout_.is_fat32, partition_sectors_);
  const fat::Layout& layout = parsed.layout;
  const bool fat_too_small = parsed.fat_too_small;
  AdoptLayout(layout);
  boot_fields_.clear();
  if (parsed.jump_wrong) {
    // Read by its other fields only where a table begins where they put it, as the backup of
    // files reads it.
    if (!SomeTableBeginsAsWritten(layout)) throw InvalidFileSystem();
    boot_fields_ = CatalogueText(texts::kFatBootJumpWrongKept);
  }
  if (parsed.large_count_passed_over != 0) {
    boot_fields_ = Processor::format_message(CatalogueText(texts::kFatBootLargeCountKept),
                                             uint64_t{layout.TotalSectors()},
                                             uint64_t{parsed.large_count_passed_over})
                       .View();
  }
  boot_count_given_ = count_given;
  if (count_given != 0) {
    boot_fields_ = Processor::format_message(CatalogueText(texts::kFatBootCountMendedByCopy),
                                             uint64_t{count_given}, uint64_t{partition_sectors_},
                                             uint64_t{parsed.stated_sectors})
                       .View();
  }
  if (fat_too_small) state_flags_ |= fs_state::kFatTooSmall;
  if (from_copy) state_flags_ |= fs_state::kBootSectorFromCopy;
  const ExtendedBootRecord& record = fat::ExtendedRecordOf(sector, layout_.is_fat32);
  identifier_ = {};
  std::ranges::copy(record.serial, identifier_.begin());
  boot_code_ = fat::DetectOs(sector, layout_.is_fat32);
  // The root's label entry, once the tree is read, takes its place; a volume whose tree cannot be
  // read is still shown by the label that its boot sector keeps.
  label_ = {};
  if (record.signature == ExtendedBootRecord::kSignature && !fat::IsBlank(record.label) &&
      !std::ranges::equal(record.label, TextBytes("NO NAME    "))) {
    std::ranges::copy(record.label, label_.begin());
  }
}

// A volume whose tables all lie a few sectors off their places, as a wrong count of reserved
// sectors puts them, or whose later copy does, as a wrong table size puts it, is damaged: its
// folders read there are another's sectors, and an image that kept it by its clusters would write
// a copy of the table over sectors of another's at a restore. Only a table that begins as no writer
// writes it, or copies that differ, cost the reads of the sectors around them.
void FATProcessor::CheckTablePlacement(const fat::VolumeScan& scan) const {
  if (::fat::LeadingEntriesAsWritten(layout_.EntryBits(), scan.table.leading_entry(0),
                                     scan.table.leading_entry(1), layout_.media) &&
      !scan.copies_differ) {
    return;
  }
  const auto read = [&](uint64_t sector) -> std::optional<Bytes> {
    try {
      const ::Fdisk::UnaskedReads unasked;
      const AlignedBuffer bytes = LoadSectors(static_cast<uint32_t>(sector), 1);
      return Bytes(bytes.begin(), bytes.end());
    } catch (const Error&) {
      return std::nullopt;
    }
  };
  // A table too small for the volume had its clusters cut to what it holds: the size that the
  // partition's clusters need tells where its later copy would stand.
  uint64_t needed = 0;
  if ((state_flags_ & fs_state::kFatTooSmall) != 0 &&
      partition_sectors_ > layout_.GetFirstDataSector()) {
    const uint64_t clusters =
        (partition_sectors_ - layout_.GetFirstDataSector()) / layout_.cluster_sectors;
    needed = DivideRoundingUp((clusters + fat::kFirstStoredCluster) * layout_.EntryBits(),
                              uint64_t{fat::kSectorSize} * 8);
  }
  if (::fat::FindTablePlacement(read, layout_.FatSector(0), layout_.fat_sectors, layout_.fat_count,
                                layout_.EntryBits(), layout_.media,
                                needed) != ::fat::TablePlacement::kAsGiven) {
    Throw(ErrorCode::kFatCorrupted);
  }
}

bool FATProcessor::MayBeMine() const {
  if (sector_size_ != fat::kSectorSize) return false;
  bool from_copy = false;
  uint32_t count_given = 0;
  try {
    const AlignedBuffer boot = LoadBootSector(from_copy, count_given);
    if (fat::HasBootSignatureOf(boot, layout_.is_fat32)) return true;
    if (fat::IsUnsignedBootSectorOf(boot, layout_.is_fat32)) return DescribesVolume(boot);
    if (!fat::IsJumplessBootSectorOf(boot, layout_.is_fat32)) return false;
    return SomeTableBeginsAsWritten(
        fat::ParseBootSector(boot, layout_.is_fat32, partition_sectors_).layout);
  } catch (const InvalidFileSystem&) {
    return false;
  }
}

fat::VolumeScan FATProcessor::Scan(const fat::ScanOptions& options) {
  fat::VolumeScan scan = fat::ScanVolume(*this, layout_, options);
  // Where the active copy of the table cannot be read, the one that could stands in for it, in
  // what an image keeps of the volume too.
  unread_active_copy_ = scan.table.unread_active_sector()
                            ? std::optional<uint32_t>(scan.table.active_copy())
                            : std::nullopt;
  layout_.active_fat = scan.table.loaded_copy();
  free_blocks_ = blocks_ - scan.table.allocated().Count();
  bad_blocks_ = scan.bad_clusters;
  state_flags_ |= scan.state_flags;
  files_ = scan.files;
  directories_ = scan.directories;
  file_bytes_ = scan.file_bytes;
  label_ = scan.label;
  needs_ = scan.needs;
  found_ = {scan.found_chains, scan.found_chains_beyond, scan.found_folder};
  NameKeptDamage(scan);
  return scan;
}

// What the image keeps as it was read, each after the one before in small: copies of the table
// that differ, files whose chains run into another's, then chains cut where a checker cuts them.
// Each list names up to as many as any damage is named, then "и другие".
void FATProcessor::NameKeptDamage(const fat::VolumeScan& scan) {
  kept_damage_.clear();
  const auto add = [&](const Processor::String& text) {
    if (kept_damage_.empty()) {
      kept_damage_ = text.View();
      return;
    }
    kept_damage_ += u"; ";
    kept_damage_ += resizer::InSmall(text).View();
  };
  // The active copy that could not be read whole, and the one that stands in for it.
  if (const std::optional<uint32_t> unread = scan.table.unread_active_sector()) {
    const uint32_t active = scan.table.active_copy();
    add(Processor::format_message(CatalogueText(texts::kFatActiveCopyUnreadKept),
                                  uint64_t{layout_.FatSector(active)} + *unread,
                                  uint64_t{layout_.FatSector(active)},
                                  uint64_t{layout_.FatSector(scan.table.loaded_copy())}));
  }
  // A checker reads the first copy, as the table was loaded, and names the difference.
  if (scan.copies_differ) {
    add(Processor::format_message(CatalogueText(texts::kFatCopiesDifferKept),
                                  uint64_t{scan.copies_differ->cluster},
                                  uint64_t{layout_.FatSector(scan.table.loaded_copy())},
                                  uint64_t{layout_.FatSector(scan.copies_differ->other_copy)}));
  }
  const Processor::String others(CatalogueText(texts::kSharedBlockFilesMore));
  if (!scan.crossings.empty()) {
    Processor::String crossings;
    size_t told = 0;
    for (const fat::VolumeScan::Crossing& crossing : scan.crossings) {
      if (!crossings.isEmpty()) crossings.append(u"; ");
      if (told++ == FoundDamage::kMostTold) {
        crossings.append(others);
        break;
      }
      crossings.append(crossing.other.empty()
                           ? Processor::format_message(
                                 CatalogueText(texts::kFatChainRunsIntoAnother),
                                 Processor::String(crossing.file), uint64_t{crossing.cluster})
                           : Processor::format_message(CatalogueText(texts::kFatChainRunsIntoFile),
                                                       Processor::String(crossing.file),
                                                       uint64_t{crossing.cluster},
                                                       Processor::String(crossing.other)));
    }
    add(Processor::format_message(CatalogueText(texts::kFatChainsCrossKept), crossings));
  }
  for (const Processor::String& cut : scan.cut_chains) add(cut);
  if (scan.cut_chain_count > scan.cut_chains.size()) add(others);
  damage_of_entries_ = kept_damage_;
  // A field of the boot sector that the volume was read without stands first; a restore that
  // writes the volume anew gives it a sound boot sector, and its files hold none of it.
  const auto after_boot_fields = [&](const std::u16string& rest) {
    if (boot_fields_.empty()) return rest;
    if (rest.empty()) return boot_fields_;
    return boot_fields_ + u"; " + std::u16string(resizer::InSmall(Processor::String(rest)).View());
  };
  damage_beside_found_ = after_boot_fields(damage_of_entries_);
  // The file roads name the chains that no entry reaches as found; the image keeps their clusters.
  // Those beyond what a copy of another size keeps were named among the cut chains.
  if (scan.found_chains != 0 && scan.found_chains_beyond == 0) {
    add(Processor::format_message(CatalogueText(texts::kFatFoundChainsKept),
                                  uint64_t{scan.found_chains},
                                  Processor::String(scan.found_folder)));
  }
  kept_damage_ = after_boot_fields(kept_damage_);
}

void FATProcessor::ReadVolume(fat::ScanOptions options) {
  options.keep_tree = !options.quick;
  fat::VolumeScan scan = Scan(options);
  CheckTablePlacement(scan);
  used_clusters_ = std::move(scan.used_clusters);
  boot_sector_files_ = std::move(scan.boot_sector_files);
  if (options.keep_tree) tree_ = std::move(scan.tree);
}

void FATProcessor::ReadControlStructures(ReadMode mode, const PartitionParameters* previous) {
  ReadVolume({
      .quick = HasFlag(mode, ReadMode::kQuick),
      .skip_swap_files = HasFlag(mode, ReadMode::kSkipSwapFiles),
      .compare_copies = !previous && !HasFlag(mode, ReadMode::kQuick | ReadMode::kFromImage),
  });
}

void FATProcessor::ReadForSnapshot() {
  PrepareSnapshot(/*check_ready=*/true, layout_.GetFirstDataSector(), block_size_, blocks_,
                  nullptr);
  const uint32_t active = layout_.FatSector(layout_.active_fat);
  const uint32_t active_end = active + layout_.GetMinFatSectors();
  TouchSectors(0, active);
  TouchSectors(active_end, layout_.RootSector() - active_end);
  ReadVolume({.touch_bad_clusters = true});
}

const fat::Tree& FATProcessor::GetTree() const {
  if (!tree_) ThrowInternal("unable to invert FAT");
  return *tree_;
}

std::unique_ptr<FSProcessor> FATProcessor::Merge(std::unique_ptr<FSProcessor> first,
                                                 std::unique_ptr<FSProcessor> second,
                                                 const std::optional<std::u16string>& folder) {
  if (first.get() != this) ThrowInternal("merge called on the second volume");
  if (!dynamic_cast<FATProcessor*>(second.get())) Throw(ErrorCode::kMergeImpossible);
  std::unique_ptr<FATProcessor> first_fat(static_cast<FATProcessor*>(first.release()));
  std::unique_ptr<FATProcessor> second_fat(static_cast<FATProcessor*>(second.release()));
  return std::make_unique<FATMergeProcessor>(std::move(first_fat), std::move(second_fat), folder);
}

void FATProcessor::GetBitmap(Bitmap& used_blocks) { used_blocks = used_clusters_; }

// The copy that the volume names as its active one stays beside the one that stood in for it, as
// it was read: what it could not give is held as zeros that the image names, so that a reader of
// the image meets the same copy and the same sector unread as the backup did.
void FATProcessor::GetAreaBoundaries(NumberArray& boundaries) {
  std::vector<uint32_t> sectors{0};
  const auto kept = [&](uint32_t copy) {
    return copy == layout_.active_fat || copy == unread_active_copy_;
  };
  for (uint32_t copy = 0; copy < layout_.fat_count;) {
    if (kept(copy)) {
      ++copy;
      continue;
    }
    sectors.push_back(layout_.FatSector(copy));
    while (copy < layout_.fat_count && !kept(copy)) ++copy;
    sectors.push_back(layout_.FatSector(copy));
  }
  if (sectors.back() != layout_.GetFirstDataSector()) {
    sectors.push_back(layout_.GetFirstDataSector());
  }
  boundaries.Init(sectors.size(), sectors.back());
  for (size_t i = 0; i < sectors.size(); ++i) boundaries.Set(i, sectors[i]);
}

void FATProcessor::GetChangedMetadata(Bitmap& items, DigestArray& digests,
                                      Bitmap& unchanged_blocks) {
  const std::span<const uint64_t> list = GetSnapshotList();
  std::vector<uint64_t> open_files(list.begin(), list.end());
  std::ranges::sort(open_files);
  fat::VolumeScan scan = Scan({.make_digests = true, .open_files = open_files});
  std::ranges::sort(scan.digests, {}, &fat::ItemDigest::first_cluster);

  unchanged_blocks.Resize(blocks_);
  const IndexedBitView previous(items);
  for (const auto& [first, digest] : scan.digests) {
    const uint64_t rank = previous.Count(0, first);
    if (!items.Test(first) || rank >= digests.size() || digests[rank] != digest) continue;
    for (int32_t cluster = first; cluster >= 0; cluster = scan.table.Next(cluster)) {
      unchanged_blocks.SetBit(cluster);
    }
  }

  items.Resize(scan.digests.empty() ? 0 : scan.digests.back().first_cluster + 1);
  digests.clear();
  for (const auto& [first, digest] : scan.digests) {
    items.SetBit(first);
    digests.push_back(digest);
  }
}

void FATProcessor::GetPartitionInformation(PartitionParameters& information) const {
  FSProcessor::GetPartitionInformation(information);
  information.reserved_sectors = layout_.reserved_sectors;
  information.options = layout_.EntryBits() == 12 ? fs_option::kFat12 : 0;
  information.fat_sectors = layout_.fat_sectors;
  information.fat_count = layout_.fat_count;
  information.root_sectors = layout_.root_sectors;
  information.root_entries = needs_.root_entries;
  information.required_clusters = needs_.clusters;
  information.active_fat = layout_.active_fat;
  information.found_chains_written = written_found_.chains;
  information.found_chains_beyond = written_found_.beyond;
  information.found_folder = written_found_.folder;
  information.found_chains_read = found_.chains + found_.beyond;
  information.damage_beside_found = damage_beside_found_;
  information.damage_of_entries = damage_of_entries_;
}

void FATProcessor::SetPartitionInformation(const PartitionParameters& information) {
  FSProcessor::SetPartitionInformation(information);
  if (sector_size_ != fat::kSectorSize) ThrowInternal("invalid FAT sector size");
  fat::CheckClusterSize(block_size_);
  layout_ = {.is_fat32 = layout_.is_fat32,
             .reserved_sectors = information.reserved_sectors,
             .fat_count = information.fat_count,
             .fat_sectors = information.fat_sectors,
             .root_sectors = layout_.is_fat32 ? 0 : information.root_sectors,
             .cluster_sectors = block_size_,
             .clusters = blocks_,
             .active_fat = information.active_fat};
  needs_ = {information.required_clusters, information.root_entries};

  if (layout_.reserved_sectors == 0 || layout_.active_fat >= layout_.fat_count ||
      layout_.fat_count > fat::kMaxFatCount || layout_.fat_sectors < layout_.GetMinFatSectors() ||
      layout_.TotalSectors() != fs_sectors_) {
    ThrowInternal("invalid FAT partition information");
  }
  if (layout_.is_fat32) return;
  if (layout_.root_sectors > fat::kMaxRootSectors) {
    ThrowInternal("invalid FAT16 partition information");
  }
  // A full root has no room for the entry that is kept for the label. A root that needs more
  // entries than the place that its boot sector gives it, with those of the folder of the chains
  // that no entry names, is named so: a boot sector that counts too few root entries leaves it.
  const uint32_t root_room = layout_.root_sectors * fat::kEntriesPerSector;
  if (needs_.root_entries > root_room + 1) {
    throw Error(make_error_wtext(
        {ErrorCode::kDirectoryCorrupted},
        Processor::format_message(CatalogueText(texts::kFatRootNeedsMoreThanItsPlace),
                                  uint64_t{needs_.root_entries - 1}, uint64_t{root_room})));
  }
}

}  // namespace resizer
