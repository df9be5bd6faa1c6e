// The reading half of the NTFS processor.

#include "imaging/ntfs/ntfs_processor.h"

#include "disks/holders/zeroed_reads.h"
#include "framework/text/format_message.h"
#include "imaging/ntfs/digests.h"
#include "imaging/ntfs/scan.h"
#include "imaging/ntfs/snapshot_scan.h"
#include "imaging/ntfs/unread_records.h"
#include "imaging/volume/errors.h"
#include "runtime/catalogue/text.h"
#include "texts/imaging_errors.h"

namespace resizer {
namespace {

ntfs::Counters CountersOf(const PartitionParameters& information) {
  return {.state_flags = information.state_flags,
          .free_clusters = information.free_blocks,
          .bad_clusters = information.bad_blocks,
          .log_clusters = information.journal_size,
          .free_records = information.free_inodes,
          .files = information.files,
          .directories = information.directories,
          .names = information.hard_links,
          .file_bytes = information.file_bytes,
          .required = information.required_clusters,
          .index_sectors = information.index_sectors,
          .middle_boot_copy = information.middle_boot_copy};
}

// The Linux swap signature at the end of the first 4 KiB page: swap or ext2 put where NTFS was
// leaves that volume's copy of its boot sector behind, which is not to be read.
constexpr uint32_t kSwapSignatureOffset = 4096 - 10;
constexpr std::string_view kSwapSignatures[] = {"SWAPSPACE2", "SWAP-SPACE"};
// And the magic number of an ext2/ext3 superblock, 1 KiB into the volume.
constexpr uint32_t kExtMagicOffset = 1024 + 56;
constexpr uint16_t kExtMagic = 0xEF53;

// Whether the boot sector describes a volume that can be read by it, and is sound.
bool DescribesVolume(const ntfs::BootSector& boot) {
  try {
    ntfs::Geometry::FromBootSector(boot);
    return ntfs::HasZeroReservedFields(boot);
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

// The copy stands in for a first sector that holds nothing or cannot be read. Over one that holds
// something else but no NTFS boot sector, it stands in only where it describes this very partition
// and the MFT that it names is there: one that belongs to whatever was put there since leaves the
// volume's old copy unread.
NTFSProcessor::BootSource NTFSProcessor::FindBootSector() const {
  bool passed_over = false;
  try {
    const auto boot = LoadRecord<ntfs::BootSector>(LoadFirstSector(passed_over));
    if (!IsAllZero(BytesOf(boot))) {
      if (passed_over || DescribesVolume(boot)) return {boot, BootCopy::kNone};
      const BootSource copy = ReadBootCopy(BootCopy::kForDamaged);
      return copy.copy == BootCopy::kNone ? BootSource{boot, BootCopy::kNone} : copy;
    }
  } catch (const Error& error) {
    if (!error.Is(ErrorCode::kRead)) throw;
    BootSource copy = ReadBootCopy(BootCopy::kForUnread);
    if (copy.copy == BootCopy::kNone) throw;
    return copy;
  }
  return ReadBootCopy(passed_over ? BootCopy::kForUnread : BootCopy::kForZeroed);
}

// Zeros that the read put in place of a sector that it could not read, as a Skip gives them, are
// told apart from zeros stored there; they stay noted for whoever watches the reads around this
// one.
AlignedBuffer NTFSProcessor::LoadFirstSector(bool& passed_over) const {
  AlignedBuffer sector;
  uint64_t zeroed = 0;
  {
    disks::ZeroedReadWatch watch;
    sector = LoadSectors(0, 1);
    zeroed = watch.Take();
  }
  for (uint64_t count = 0; count < zeroed; ++count) disks::NoteZeroedRead();
  passed_over = zeroed != 0;
  return sector;
}

NTFSProcessor::BootSource NTFSProcessor::ReadBootCopy(BootCopy why) const {
  try {
    return ReadBootCopyOrThrow(why);
  } catch (const Error& error) {
    if (!error.Is(ErrorCode::kRead)) throw;
    return {{}, BootCopy::kNone};
  }
}

NTFSProcessor::BootSource NTFSProcessor::ReadBootCopyOrThrow(BootCopy why) const {
  const uint32_t last = fs_sectors_ - 1;
  if (fs_sectors_ <= kSwapSignatureOffset / ntfs::kSectorSize + 1) return {{}, BootCopy::kNone};
  const AlignedBuffer page_end = LoadSectors(kSwapSignatureOffset / ntfs::kSectorSize, 1);
  const std::string_view signature(
      reinterpret_cast<const char*>(page_end.data()) + kSwapSignatureOffset % ntfs::kSectorSize,
      kSwapSignatures[0].size());
  const AlignedBuffer superblock = LoadSectors(kExtMagicOffset / ntfs::kSectorSize, 1);
  const bool holds_ext =
      LoadRecord<le16>(superblock, kExtMagicOffset % ntfs::kSectorSize) == kExtMagic;
  if (holds_ext || std::ranges::find(kSwapSignatures, signature) != std::end(kSwapSignatures)) {
    return {{}, BootCopy::kNone};
  }
  const auto copy = LoadRecord<ntfs::BootSector>(LoadSectors(last, 1));
  // The copy lies behind the volume that it describes.
  if (!ntfs::Geometry::HasSignature(copy) || copy.total_sectors > last)
    return {{}, BootCopy::kNone};
  if (why == BootCopy::kForDamaged && (copy.total_sectors != last || !HoldsFileRecord(copy)))
    return {{}, BootCopy::kNone};
  return {copy, why};
}

// Whether the MFT that the boot sector names, or its mirror, begins with a file record.
bool NTFSProcessor::HoldsFileRecord(const ntfs::BootSector& boot) const {
  if (!DescribesVolume(boot)) return false;
  for (const uint64_t cluster : {uint64_t{boot.mft_cluster}, uint64_t{boot.mirror_cluster}}) {
    const uint64_t first = cluster * boot.sectors_per_cluster;
    if (first >= fs_sectors_) continue;
    const AlignedBuffer sector = LoadSectors(first, 1);
    if (std::string_view(reinterpret_cast<const char*>(sector.data()), 4) == "FILE") return true;
  }
  return false;
}

void NTFSProcessor::ReadSuperblock() {
  if (sector_size_ != ntfs::kSectorSize) throw InvalidFileSystem();
  const BootSource found = FindBootSector();
  boot_ = found.boot;
  boot_copy_ = found.copy;
  geometry_ = ntfs::Geometry::FromBootSector(boot_);
  if (geometry_.sectors() > fs_sectors_) {
    // Named as the boot sector gives it, as the file backup names it.
    throw ErrorInSuperblock(VolumeLargerThanPartition(boot_.total_sectors, fs_sectors_));
  }
  identifier_ = {};
  std::ranges::copy(boot_.serial, identifier_.begin());
  Publish();
  NameCopyRead();
}

// A volume read through the copy of a lost record is imaged by its used clusters, read through
// that copy, as ntfsfix and chkdsk read it: the lost record stays in the image as it was read, the
// boot sector's copy behind the clusters too (`GetAreaBoundaries`), and what was lost and the copy
// that stood in for it are named. Such a volume is never written (`RefuseChangeOfCopyRead`).
void NTFSProcessor::NameCopyRead() {
  kept_damage_.clear();
  entries_damage_.clear();
  first_record_from_mirror_ = false;
  if (boot_copy_ != BootCopy::kNone) {
    kept_damage_ =
        Processor::format_message(
            CatalogueText(boot_copy_ == BootCopy::kForUnread ? texts::kErrorBootSectorUnreadUsedCopy
                          : boot_copy_ == BootCopy::kForZeroed
                              ? texts::kErrorBootSectorZeroedUsedCopy
                              : texts::kErrorBootSectorDamagedUsedCopy),
            uint64_t{fs_sectors_ - 1})
            .View();
  }
  bool first_record_unread = false;
  try {
    const ntfs::Volume volume = ntfs::Volume::LoadMft(*this, geometry_);
    first_record_from_mirror_ = volume.first_record_from_mirror();
    first_record_unread = volume.first_record_unread();
  } catch (const Error& error) {
    // Anything else is met again where the volume is read, and said there.
    if (error.Is(ErrorCode::kCanceled)) throw;
  }
  if (first_record_from_mirror_) {
    Processor::String mirror = Processor::format_message(
        CatalogueText(first_record_unread ? texts::kErrorMftRecordUnreadFromMirror
                                          : texts::kErrorMftRecordFromMirror),
        uint64_t{geometry_.mirror_cluster});
    if (!kept_damage_.empty()) {
      // The second of two stands after the first, in small.
      mirror = resizer::InSmall(mirror);
      kept_damage_ += u"; ";
    }
    kept_damage_ += mirror.View();
  }
  copy_damage_ = kept_damage_;
}

bool NTFSProcessor::ReadThroughCopy() const {
  return boot_copy_ != BootCopy::kNone || first_record_from_mirror_;
}

// Writing would put what a copy gave back over the source, or the lost record's place, or the copy.
void NTFSProcessor::RefuseChangeOfCopyRead() const {
  if (ReadThroughCopy()) Throw(ErrorCode::kReadThroughCopy);
}

bool NTFSProcessor::MayBeMine() const {
  return sector_size_ == ntfs::kSectorSize && ntfs::Geometry::HasSignature(FindBootSector().boot);
}

void NTFSProcessor::LoadMft() {
  volume_ = ntfs::Volume::LoadMft(*this, geometry_);
  ntfs::CheckSystemRecords(*volume_);
  records_ = volume_->records();
  boot_clusters_ = volume_->mft().boot_clusters;
  label_ = volume_->ReadLabel();
}

void NTFSProcessor::Publish() {
  const ntfs::Counters& counters = contents_.counters;
  block_size_ = geometry_.cluster_sectors;
  blocks_ = geometry_.clusters;
  state_flags_ = counters.state_flags;
  if (boot_copy_ != BootCopy::kNone) state_flags_ |= fs_state::kBootSectorFromCopy;
  free_blocks_ = counters.free_clusters;
  bad_blocks_ = counters.bad_clusters;
  files_ = counters.files;
  directories_ = counters.directories;
  file_bytes_ = counters.file_bytes;
}

void NTFSProcessor::ReadControlStructures(ReadMode mode, const PartitionParameters* previous) {
  LoadMft();
  const ntfs::Counters known = previous ? CountersOf(*previous) : ntfs::Counters();
  // The scan's damage is named with the lost records that the volume was read around.
  try {
    contents_ = ntfs::ScanVolume(*volume_, mode, previous ? &known : nullptr);
  } catch (const Error& error) {
    ThrowWithKeptDamage(error, copy_damage_);
  }
  Publish();
  NameKeptEntries();
}

// After what was read through a copy, each in small.
void NTFSProcessor::NameKeptEntries() {
  kept_damage_ = copy_damage_;
  entries_damage_.clear();
  for (const std::u16string& entry : contents_.kept_entries) {
    Processor::String text(entry);
    if (!kept_damage_.empty()) {
      text = resizer::InSmall(text);
      kept_damage_ += u"; ";
    }
    if (!entries_damage_.empty()) entries_damage_ += u"; ";
    kept_damage_ += text.View();
    entries_damage_ += text.View();
  }
}

void NTFSProcessor::ReadForSnapshot() {
  LoadMft();
  ntfs::SnapshotScan scan(*volume_);
  const Bitmap slots = scan.WatchedSlots();
  PrepareSnapshot(/*check_ready=*/true, 0, scan.slot_sectors(), slots.size(), &slots);
  contents_ = scan.Run([this] { return GetSnapshotValue(); });
  Publish();
}

std::vector<UnreadRecordSector> NTFSProcessor::NameUnreadRecords(
    std::span<const uint64_t> sectors) {
  const ntfs::Volume volume = ntfs::Volume::LoadMft(*this, geometry_);
  std::vector<UnreadRecordSector> named;
  for (const auto& [sector, text] : ntfs::NameUnreadMftSectors(volume, sectors)) {
    named.push_back({.sector = sector, .text = std::u16string(text.View())});
  }
  return named;
}

void NTFSProcessor::GetPartitionInformation(PartitionParameters& information) const {
  FSProcessor::GetPartitionInformation(information);
  const ntfs::Counters& counters = contents_.counters;
  const bool boot_copy_follows = geometry_.sectors() < fs_sectors_ && !counters.middle_boot_copy;
  information.fs_sectors = geometry_.sectors() + boot_copy_follows;
  // The copy that the volume was read through, in the partition's last sector, belongs to it.
  if (boot_copy_ != BootCopy::kNone) information.fs_sectors = fs_sectors_;
  information.reserved_sectors = boot_clusters_ * block_size_;
  information.inode_size = geometry_.record_bytes();
  information.inodes = records_;
  information.free_inodes = counters.free_records;
  information.hard_links = counters.names;
  information.journal_size = counters.log_clusters;
  for (size_t shift = 0; block_size_ << shift <= ntfs::kLargestUnitSectors; ++shift) {
    information.required_clusters[shift] = counters.required[shift];
  }
  information.index_sectors = counters.index_sectors;
  information.middle_boot_copy = counters.middle_boot_copy;
}

void NTFSProcessor::SetPartitionInformation(const PartitionParameters& information) {
  FSProcessor::SetPartitionInformation(information);
  if (sector_size_ != ntfs::kSectorSize) ThrowInternal("invalid NTFS sector size");
  if (information.partition_sectors < fs_sectors_ || !ntfs::IsUnitSize(block_size_) ||
      blocks_ > fs_sectors_ / block_size_) {
    ThrowInternal("invalid NTFS partition information");
  }
  fs_sectors_ = information.partition_sectors;
  geometry_.cluster_sectors = block_size_;
  geometry_.clusters = blocks_;
  geometry_.record_sectors = information.inode_size / ntfs::kSectorSize;
  records_ = information.inodes;
  boot_clusters_ = information.reserved_sectors / block_size_;
  contents_.counters = CountersOf(information);
}

void NTFSProcessor::GetBitmap(Bitmap& used_blocks) {
  std::swap(used_blocks, contents_.used_clusters);
}

// The copy of the boot sector that the volume is read through lies behind its clusters, where an
// image keeps it only so.
void NTFSProcessor::GetAreaBoundaries(NumberArray& boundaries) {
  if (boot_copy_ == BootCopy::kNone) {
    FSProcessor::GetAreaBoundaries(boundaries);
    return;
  }
  const uint32_t copy = fs_sectors_ - 1;
  boundaries.Init(3, copy + 1);
  boundaries.Set(0, copy);
  boundaries.Set(1, copy + 1);
  boundaries.Set(2, 0);
}

void NTFSProcessor::GetChangedMetadata(Bitmap& items, DigestArray& digests,
                                       Bitmap& unchanged_blocks) {
  const std::span<const uint64_t> skip_list = GetSnapshotList();
  LoadMft();
  ntfs::DigestFiles(*volume_, skip_list, items, digests, unchanged_blocks);
}

}  // namespace resizer
