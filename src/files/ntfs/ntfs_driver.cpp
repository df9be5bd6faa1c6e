#include "files/ntfs/ntfs_driver.h"

#include "files/ntfs/cluster_claims.h"
#include "files/ntfs/create_ntfs_driver.h"
#include "files/ntfs/damage.h"
#include "files/ntfs/file_link.h"
#include "files/ntfs/log_file.h"
#include "files/ntfs/ntfs_directory.h"
#include "files/ntfs/ntfs_file.h"
#include "files/ntfs_format/attribute_definitions.h"
#include "framework/text/format_message.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/scope_exit.h"
#include "runtime/base/simple_disk.h"
#include "runtime/base/up_case.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace ntfs {
namespace {

constexpr size_t kLargestLabel = 4 * kKiB;

// The Linux swap signature at the end of the first 4 KiB page: a partition that holds swap
// where NTFS was before keeps that volume's copy of its boot sector, which is not to be read.
constexpr uint64_t kSwapSignatureOffset = 4096 - 10;
constexpr std::string_view kSwapSignatures[] = {"SWAPSPACE2", "SWAP-SPACE"};
// And the magic number of an ext2/ext3 superblock, 1 KiB into the volume, which a damaged one may
// still hold where its driver refused it.
constexpr uint64_t kExtMagicOffset = 1024 + 56;
constexpr uint16_t kExtMagic = 0xEF53;

bool HoldsExt(FileSystemDriver& driver) {
  const uint32_t sector_size = driver.sector_size();
  if (driver.sector_count() * sector_size < kExtMagicOffset + sizeof(le16)) return false;
  Bytes sector(sector_size);
  driver.cache().ReadSectors(kExtMagicOffset / sector_size, sector);
  return LoadRecord<le16>(sector, kExtMagicOffset % sector_size) == kExtMagic;
}

bool HoldsSwap(FileSystemDriver& driver) {
  const uint32_t sector_size = driver.sector_size();
  if (driver.sector_count() * sector_size < kSwapSignatureOffset + kSwapSignatures[0].size()) {
    return false;
  }
  Bytes sector(sector_size);
  driver.cache().ReadSectors(kSwapSignatureOffset / sector_size, sector);
  const std::string_view found(
      reinterpret_cast<const char*>(sector.data()) + kSwapSignatureOffset % sector_size,
      kSwapSignatures[0].size());
  return std::ranges::find(kSwapSignatures, found) != std::end(kSwapSignatures);
}

// Whether the sector is an NTFS boot sector that the volume can be read by, and sound.
bool DescribesVolume(FileSystemDriver& driver, ConstByteSpan sector) {
  try {
    VolumeGeometry::Read(sector, driver.sector_size(), driver.sector_count());
    return HasZeroReservedFields(LoadRecord<BootSector>(sector));
  } catch (const Common::Error&) {
    return false;
  }
}

// Whether the MFT that the geometry names, or its mirror, begins with a file record.
bool HoldsFileRecord(FileSystemDriver& driver, const VolumeGeometry& geometry) {
  Bytes sector(driver.sector_size());
  for (const uint32_t cluster : {geometry.mft_cluster, geometry.mirror_cluster}) {
    const uint64_t first = uint64_t{cluster} * geometry.cluster_size / driver.sector_size();
    if (first >= driver.sector_count()) continue;
    driver.cache().ReadSectors(first, sector);
    if (std::string_view(reinterpret_cast<const char*>(sector.data()), 4) == "FILE") return true;
  }
  return false;
}

// The copy stands in for a first sector that holds nothing, or that the caller could not read and
// so gives none. Over one that holds something else but no NTFS boot sector, it stands in only
// where it describes this very partition and the MFT that it names is still there: a first sector
// that belongs to whatever was put there since leaves the volume's old copy unread.
VolumeGeometry ReadGeometryFromCopy(FileSystemDriver& driver, ConstByteSpan first_sector,
                                    std::vector<NTFSDriver::CopyUsed>& copies_used) {
  const bool unread = first_sector.empty();
  const bool zeroed = !unread && IsAllZero(first_sector);
  const bool damaged = !unread && !zeroed;
  RequireSound(driver.sector_count() > 1 && (!damaged || !DescribesVolume(driver, first_sector)));
  RequireSound(!HoldsSwap(driver) && !HoldsExt(driver));
  const uint64_t last = driver.sector_count() - 1;
  Bytes copy(driver.sector_size());
  driver.cache().ReadSectors(last, copy);
  VolumeGeometry geometry = VolumeGeometry::Read(copy, driver.sector_size(), driver.sector_count());
  // The copy lies behind the volume that it describes.
  RequireSound(geometry.total_sectors <= last);
  RequireSound(!damaged || (geometry.total_sectors == last && HoldsFileRecord(driver, geometry)));
  const Processor::String reason =
      Processor::format_message(CatalogueText(unread   ? texts::kNtfsBootUnreadUsedCopy
                                              : zeroed ? texts::kNtfsBootZeroedUsedCopy
                                                       : texts::kNtfsBootDamagedUsedCopy),
                                last);
  copies_used.push_back({.place = CatalogueText(texts::kBootSectorName),
                         .reason = make_error_wtext(FileError::kDamaged, reason),
                         .first_sector = 0,
                         .sector_count = 1});
  return geometry;
}

// Whether the copy would stand in for the first sector, as it does for a damaged one.
bool CopyStandsIn(FileSystemDriver& driver, ConstByteSpan first_sector) {
  std::vector<NTFSDriver::CopyUsed> unused;
  try {
    ReadGeometryFromCopy(driver, first_sector, unused);
    return true;
  } catch (const Common::Error&) {
    return false;
  }
}

VolumeGeometry ReadGeometry(FileSystemDriver& driver, ConstByteSpan first_sector,
                            NTFSDriver::BootSource boot,
                            std::vector<NTFSDriver::CopyUsed>& copies_used) {
  if (boot == NTFSDriver::BootSource::kCopy) {
    return ReadGeometryFromCopy(driver, first_sector, copies_used);
  }
  Bytes sector(first_sector.begin(), first_sector.end());
  if (sector.empty()) {
    sector.resize(driver.sector_size());
    driver.cache().ReadSectors(0, sector);
  }
  VolumeGeometry geometry =
      VolumeGeometry::Read(sector, driver.sector_size(), driver.sector_count());
  // A first sector that is damaged only in fields that NTFS leaves at zero is read where no sound
  // copy stands in for it; where one does, the volume is read through that copy.
  RequireSound(HasZeroReservedFields(LoadRecord<BootSector>(sector)) ||
               !CopyStandsIn(driver, sector));
  return geometry;
}

// The clusters in a step of the device's grid; 1 where no cluster lies on it. Sizes are powers of
// two, so clusters smaller than the grid start on it only where all of them lie on multiples of
// their size.
uint32_t GridClusters(const VolumeGeometry& geometry, uint64_t start_sector) {
  const uint64_t start = start_sector * geometry.sector_size;
  if (geometry.cluster_size >= NTFSDriver::kGridBytes || start % geometry.cluster_size != 0)
    return 1;
  return NTFSDriver::kGridBytes / geometry.cluster_size;
}

// What a removal may take (see NTFSDriver::RoomKeptForRemovals): a copy of each node on the way
// from a leaf to the root of a deep index, and a split where an item of an emptied node goes down
// again; an index bitmap that moves, and an attribute list rewritten elsewhere. Never more than a
// small part of a small volume.
constexpr uint64_t kRemovalBlocks = 8;
constexpr uint64_t kRemovalClusters = 4;
constexpr uint64_t kLargestKeptPart = 64;

uint64_t ClustersKeptForRemovals(const VolumeGeometry& geometry) {
  const uint64_t wanted = DivideRoundingUp(kRemovalBlocks * geometry.index_block_size,
                                           uint64_t{geometry.cluster_size}) +
                          kRemovalClusters;
  return std::min<uint64_t>(wanted, geometry.cluster_count / kLargestKeptPart);
}

}  // namespace

NTFSDriver::NTFSDriver(Fdisk::SimpleDisk& device, uint64_t start_sector, uint64_t sector_count,
                       ConstByteSpan first_sector, BootSource boot)
    : FileSystemDriverWindows(device, start_sector, sector_count),
      device_(device),
      geometry_(ReadGeometry(*this, first_sector, boot, copies_used_)),
      grid_clusters_(GridClusters(geometry_, start_sector)),
      grid_phase_(start_sector * geometry_.sector_size / geometry_.cluster_size % grid_clusters_),
      io_(cache(), geometry_),
      mft_(*this, ReadFirstRecord(*this)),
      records_(*this),
      kept_clusters_(ClustersKeptForRemovals(geometry_)),
      cluster_claims_(std::make_unique<ClusterClaims>(*this)) {
  // Out of what the mount was handed: a lost first sector is not read again for it.
  if (first_sector.size() >= sizeof(BootSector))
    serial_ = LoadRecord<BootSector>(first_sector).serial;
  // A damaged first sector holds no serial of the volume: its copy does.
  if (boot == BootSource::kCopy && !first_sector.empty() && !IsAllZero(first_sector)) {
    Bytes copy(sector_size());
    cache().ReadSectors(sector_count - 1, copy);
    serial_ = LoadRecord<BootSector>(copy).serial;
  }
  // An index or a record that is only partly written loses names that the volume had before: a
  // failed write-out leaves the volume as the last complete flush left it.
  cache().PutBackOnFailure();
  // What lies inside the partition is read; a change could reach past it.
  if (geometry_.LargerThanPartition()) {
    cache().SetReadOnly(make_error_wtext(
        VolumeError::kRefusesChanges,
        Processor::format_message(CatalogueText(texts::kNtfsLargerThanPartition),
                                  uint64_t{geometry_.total_sectors}, geometry_.partition_sectors)));
  }
  if (mft_.read_from_mirror()) {
    const uint64_t cluster_sectors = geometry_.cluster_size / geometry_.sector_size;
    copies_used_.push_back(
        {.place = CatalogueText(texts::kMftRecordPlaceName),
         .reason = make_error_wtext(
             mft_.own_copy_unread() ? FileError::kRead : FileError::kDamaged,
             Processor::format_message(
                 CatalogueText(mft_.own_copy_unread() ? texts::kMftRecordUnreadUsedMirror
                                                      : texts::kMftRecordUsedMirror),
                 uint64_t{geometry_.mirror_cluster})),
         .first_sector = uint64_t{geometry_.mft_cluster} * cluster_sectors,
         .sector_count = DivideRoundingUp(geometry_.record_size, geometry_.sector_size)});
  }
  // Writing would put what a copy gave back over the source.
  if (!copies_used_.empty()) {
    cache().SetReadOnly(
        make_error_wtext(VolumeError::kRefusesChanges, CatalogueText(texts::kReadThroughCopies)));
  }
  const size_t copies_of_records = copies_used_.size();
  // A write-back that stops anywhere leaves no name of a record not yet written, no record on space
  // that a bitmap offers, and the MFT's first records as their mirror has them: records come after
  // the bitmaps that give them space, names after records, and the first records last.
  cache().OrderStructures(StructureOrder::kRecords);
  mft_.LoadExtensions();
  ReadTables();
  bitmap_record_ = records_.OpenRecord(kBitmapRecord);
  clusters_.emplace(Attribute::Require(*bitmap_record_, {AttributeType::kData}), 0,
                    geometry_.cluster_count);
  // A put-back brings back records that name the clusters that they gave up: new data in those
  // would show as theirs.
  clusters_->HoldFreedUntilSettled(cache());
  ReadVolumeRecord();
  if (HasVersion3()) {
    OpenSecurity();
    extend_indexes_.Open(
        *this, [&](uint32_t record, std::u16string_view name, ExtendIndexes::Without without,
                   const std::function<void()>& open) {
          ReadOrStandIn(record, name, open, [without] {
            return Processor::String(CatalogueText(without == ExtendIndexes::Without::kQuotas
                                                       ? texts::kQuotasLostFilesReadWithout
                                                       : texts::kExtendIndexLostFilesReadWithout));
          });
        });
  }
  // A system record that the volume was read without would be written over by the first change.
  if (copies_used_.size() > copies_of_records && copies_of_records == 0) {
    cache().SetReadOnly(make_error_wtext(VolumeError::kRefusesChanges,
                                         CatalogueText(texts::kSystemRecordsLostReadOnly)));
  }
}

NTFSDriver::~NTFSDriver() { records_.StopKeeping(); }

std::optional<std::u16string_view> NTFSDriver::SystemFileSharing(const ClusterMap& map) {
  static constexpr std::pair<uint32_t, std::u16string_view> kInPlace[] = {
      {kMirrorRecord, u"$MFTMirr"}, {kLogFileRecord, u"$LogFile"}, {kAttrDefRecord, u"$AttrDef"},
      {kBitmapRecord, u"$Bitmap"},  {kBootRecord, u"$Boot"},       {kUpCaseRecord, u"$UpCase"}};
  if (!system_files_) {
    std::vector<SystemFileClusters> files;
    for (const auto& [record, name] : kInPlace) {
      try {
        files.push_back({name, records_.OpenRecord(record)->MapOf({AttributeType::kData})});
      } catch (const Common::Error& error) {
        // Work done ahead of its turn may not read: the walk in its turn reads these records.
        if (cache().quiet() || error.Is(FileError::kCancelled)) throw;
        // A damaged system file is the check's to name; it takes no user file's clusters.
      }
    }
    system_files_ = std::move(files);
  }
  for (const SystemFileClusters& file : *system_files_) {
    if (map.SharesClustersWith(file.map)) return file.name;
  }
  return std::nullopt;
}

Bytes NTFSDriver::ReadSystemFile(uint32_t record, size_t limit) {
  return Attribute::Require(*records_.OpenRecord(record), {AttributeType::kData}).ReadAll(limit);
}

// A system record that cannot be read, or holds nothing that makes sense, stands in the root as a
// place of its own, as a record read through its copy does, but as one that the volume was read
// without: its reason says what stood in for it, or what was done without.
bool NTFSDriver::ReadOrStandIn(uint32_t record, std::u16string_view name,
                               const std::function<void()>& read,
                               const std::function<Processor::String()>& stand_in) {
  try {
    read();
    return true;
  } catch (const Common::Error& error) {
    if (error.Is(FileError::kCancelled)) throw;
    const bool unread = error.Is(FileError::kRead) || mft_.ReadFailed(record);
    const Processor::String reason =
        Processor::format_message(CatalogueText(unread ? texts::kSystemRecordUnreadStandardUsed
                                                       : texts::kSystemRecordDamagedStandardUsed),
                                  uint64_t{record}, Processor::String(name), stand_in());
    const Processor::String place =
        Processor::format_message(CatalogueText(texts::kSystemRecordPlaceName), uint64_t{record});
    copies_used_.push_back(
        {.place = std::u16string(place.View()),
         .reason = make_error_wtext(unread ? FileError::kRead : FileError::kDamaged, reason),
         .first_sector = mft_.FirstSectorOf(record),
         .sector_count = DivideRoundingUp(geometry_.record_size, geometry_.sector_size),
         .way = Kept::kWithout});
    return false;
  }
}

// The rules of attributes matter to changes alone, which such a volume refuses; names are
// compared as a new volume's table compares them.
void NTFSDriver::ReadTables() {
  ReadOrStandIn(
      kAttrDefRecord, u"$AttrDef",
      [&] {
        definitions_.emplace(ReadSystemFile(kAttrDefRecord, AttributeDefinitions::kLargestSize));
      },
      [&] {
        definitions_.emplace(MakeAttributeDefinitions());
        return Processor::String(CatalogueText(texts::kStandardAttrDefUsed));
      });
  ReadOrStandIn(
      kUpCaseRecord, u"$UpCase",
      [&] { upcase_.emplace(ReadSystemFile(kUpCaseRecord, UpcaseTable::kLargestSize)); },
      [&] {
        upcase_.emplace(MakeUpCaseTable());
        return Processor::String(CatalogueText(texts::kStandardUpcaseUsed));
      });
}

// Without its record, the volume's version is told by $Secure, which version 3.0 brought; it is
// taken as clean, as nothing is written to it.
void NTFSDriver::ReadVolumeRecord() {
  const bool read = ReadOrStandIn(
      kVolumeRecord, u"$Volume",
      [&] {
        const RecordPtr volume = records_.OpenRecord(kVolumeRecord);
        Attribute::Require(*volume, {AttributeType::kVolumeInformation})
            .ReadExact(0, WritableBytesOf(information_));
        const auto id = Attribute::Find(*volume, {AttributeType::kObjectId});
        if (HasVersion3() && id && id->GetDataSize() >= volume_id_.size()) {
          id->ReadExact(0, volume_id_);
        }
      },
      [&] {
        information_ = {};
        volume_id_ = {};
        try {
          security_.emplace(records_.OpenRecord(kSecureRecord));
        } catch (const Common::Error& error) {
          if (error.Is(FileError::kCancelled)) throw;
        }
        information_.major_version = security_ ? 3 : 1;
        information_.minor_version = security_ ? 1 : 2;
        return Processor::format_message(CatalogueText(texts::kVolumeRecordLostVersionTaken),
                                         Processor::String(security_ ? u"3.1" : u"1.2"));
      });
  volume_record_lost_ = !read;
}

// Files whose descriptors $Secure keeps are read without them where it is lost.
void NTFSDriver::OpenSecurity() {
  if (security_) return;
  ReadOrStandIn(
      kSecureRecord, u"$Secure", [&] { security_.emplace(records_.OpenRecord(kSecureRecord)); },
      [] { return Processor::String(CatalogueText(texts::kSecureRecordLostNoSecurity)); });
}

bool NTFSDriver::SecurityLost() const { return HasVersion3() && !security_; }

void NTFSDriver::SurveySecurity() {
  if (security_surveyed_ || !security_) return;
  security_surveyed_ = true;
  SecurityStore::Damage damage;
  try {
    // A place that fails is named here as lost; the file that needs it asks in its turn.
    const Fdisk::UnaskedReads unasked;
    damage = security_->Survey();
  } catch (const Common::Error& error) {
    if (error.Is(FileError::kCancelled)) throw;
    damage.index_damaged = true;
  }
  if (!damage.Any()) return;
  Processor::String said;
  const auto add = [&](const Processor::String& clause) {
    if (!said.isEmpty()) said.append(u"; ");
    said.append(clause);
  };
  if (!damage.lost.empty()) {
    add(Processor::format_message(CatalogueText(texts::kSecureDescriptorsLost),
                                  SecurityIdsShown(damage.lost), uint64_t{damage.lost.size()},
                                  damage.surveyed));
  }
  if (!damage.second_copy_read.empty()) {
    add(Processor::format_message(CatalogueText(texts::kSecureDescriptorsFromCopy),
                                  SecurityIdsShown(damage.second_copy_read),
                                  uint64_t{damage.second_copy_read.size()}, damage.surveyed));
  }
  if (damage.index_damaged) add(Processor::String(CatalogueText(texts::kSecureIndexDamaged)));
  const Processor::String reason =
      Processor::format_message(CatalogueText(texts::kSystemRecordDamagedStandardUsed),
                                uint64_t{kSecureRecord}, Processor::String(u"$Secure"), said);
  copies_used_.push_back(
      {.place =
           std::u16string(Processor::format_message(CatalogueText(texts::kSystemRecordPlaceName),
                                                    uint64_t{kSecureRecord})
                              .View()),
       .reason = make_error_wtext(FileError::kDamaged, reason),
       .first_sector = mft_.FirstSectorOf(kSecureRecord),
       .sector_count = DivideRoundingUp(geometry_.record_size, geometry_.sector_size),
       // Descriptors read from their second copy alone were read through a copy.
       .way = damage.lost.empty() && !damage.index_damaged ? Kept::kThroughCopy : Kept::kWithout});
}

std::vector<FileSystemDriver::RecordReadThroughCopy> NTFSDriver::RecordsReadThroughCopies() const {
  std::vector<RecordReadThroughCopy> records;
  for (const CopyUsed& copy : copies_used_) {
    records.push_back({.place = copy.place,
                       .first_sector = copy.first_sector,
                       .sector_count = copy.sector_count,
                       .way = copy.way});
  }
  return records;
}

SpaceInfo NTFSDriver::GetSpaceInfo() {
  const uint64_t counted = clusters_->FreeCount();
  const uint64_t free = geometry_.BytesIn(counted > kept_clusters_ ? counted - kept_clusters_ : 0);
  return {
      .total = uint64_t{geometry_.total_sectors} * sector_size(), .free = free, .available = free};
}

std::u16string NTFSDriver::GetLabel() {
  if (volume_record_lost_) return {};
  const RecordPtr volume = records_.OpenRecord(kVolumeRecord);
  const auto name = Attribute::Find(*volume, {AttributeType::kVolumeName});
  if (!name) return {};
  const Bytes stored = name->ReadAll(kLargestLabel);
  return ByteReader(stored).ReadUtf16(stored.size() / sizeof(char16_t));
}

Bytes NTFSDriver::GetSerial() { return {serial_.begin(), serial_.end()}; }

uint64_t NTFSDriver::GetVolumeBytes() { return uint64_t{geometry_.total_sectors} * sector_size(); }

int NTFSDriver::CompareIds(const the_identifier& a, const the_identifier& b) {
  return upcase_->CompareIgnoringCase(a.name(), b.name());
}

void NTFSDriver::NormaliseName(std::u16string& name) {
  for (char16_t& unit : name) unit = upcase_->Map(unit);
}

void NTFSDriver::QueryExtension(FileRequest& request) {
  if (auto* limits = request.As<VolumeLimitsRequest>()) {
    limits->file_system = u"NTFS";
    limits->longest_name = kLongestName;
    return;
  }
  // What $Secure lost is known once it was looked over, as the root's listing does first.
  if (request.Is<VolumeNotesRequest>() && !Fdisk::ReadsBeside::Active()) SurveySecurity();
  auto* system_files = request.As<SystemFilesRequest>();
  if (!system_files) return FileSystemDriver::QueryExtension(request);
  if (system_files->set) hide_system_files_ = system_files->hide;
  system_files->hide = hide_system_files_;
}

SecurityStore& NTFSDriver::security() {
  RequireSound(security_.has_value());
  return *security_;
}

ClusterRuns NTFSDriver::AllocateClusters(uint64_t count, uint64_t vcn,
                                         std::optional<uint64_t> after) {
  // Where the sizes of files being written cannot go with the flush, the change goes on without
  // the freed clusters.
  if (io_.writes() == writes_at_change_ && clusters_->HoldsFreed() && UsableClusters() < count &&
      StoreWaitingSizes()) {
    ThrowIfError(cache().Flush());
  }
  count = std::min(count, UsableClusters());
  if (count == 0) return {};
  return clusters_->Allocate(
      count, {.after = after,
              .grid = grid_clusters_,
              .phase = (grid_phase_ + grid_clusters_ - vcn % grid_clusters_) % grid_clusters_});
}

void NTFSDriver::FreeClusters(std::span<const ClusterRun> runs) {
  for (const ClusterRun& run : runs) {
    if (run.sparse()) continue;
    io_.Discard(run);
    clusters_->Free(run.lcn, run.length);
  }
}

void NTFSDriver::GiveBackClusters(std::span<const ClusterRun> runs) {
  for (const ClusterRun& run : runs) {
    if (run.sparse()) continue;
    io_.Discard(run);
    clusters_->Free(run.lcn, run.length, BitAllocator::Freed::kNeverStored);
  }
}

NTFSDriver::UnsettledBlocks& NTFSDriver::UnsettledIndexBlocks(const BaseFileRecord& record,
                                                              std::u16string_view index) {
  IndexBlocks& known = unsettled_index_blocks_[{record.number(), std::u16string(index)}];
  if (known.since != cache().settled_flushes() || known.file != record.GetFileReference()) {
    known = {.file = record.GetFileReference(), .since = cache().settled_flushes()};
  }
  // A write-back that did not settle the cache may have stored the root that names the blocks
  // taken before it: from then on they are copied like any other.
  if (known.written_back != cache().write_backs()) {
    known.blocks.taken.clear();
    known.written_back = cache().write_backs();
  }
  return known.blocks;
}

bool NTFSDriver::ListMovedUnsettled(const BaseFileRecord& record) {
  const auto found = moved_lists_.find(record.number());
  if (found == moved_lists_.end()) return false;
  if (found->second.since == cache().settled_flushes() &&
      found->second.file == record.GetFileReference()) {
    return true;
  }
  moved_lists_.erase(found);
  return false;
}

void NTFSDriver::NoteMovedList(const BaseFileRecord& record) {
  moved_lists_[record.number()] = {.file = record.GetFileReference(),
                                   .since = cache().settled_flushes()};
  flush_at_change_end_ = true;
}

bool NTFSDriver::AfterWriteOut() {
  std::erase_if(unsettled_index_blocks_,
                [&](const auto& known) { return known.second.since != cache().settled_flushes(); });
  std::erase_if(moved_lists_,
                [&](const auto& known) { return known.second.since != cache().settled_flushes(); });
  const bool changed = clusters_->ReleaseFreed();
  return mft_.ReleaseFreed() || changed;
}

NTFSDriver::ChangeScope::ChangeScope(NTFSDriver& driver, uint64_t bytes)
    : driver_(driver), hold_(driver.cache()) {
  if (driver.changes_ == 0) {
    driver.SettleFor(bytes);
    driver.writes_at_change_ = driver.io_.writes();
  }
  ++driver.changes_;
}

NTFSDriver::ChangeScope::~ChangeScope() {
  if (--driver_.changes_ == 0 && std::exchange(driver_.flush_at_change_end_, false)) {
    driver_.KeepingErrors([this] { ThrowIfError(driver_.cache().Flush()); });
  }
}

uint64_t NTFSDriver::UsableClusters() {
  const uint64_t free = clusters_->FreeCount();
  const uint64_t unusable = clusters_->HeldCount() + (removals_ > 0 ? 0 : kept_clusters_);
  return free > unusable ? free - unusable : 0;
}

void NTFSDriver::SettleFor(uint64_t bytes) {
  if (bytes == 0 || !clusters_->HoldsFreed()) return;
  if (UsableClusters() >=
      DivideRoundingUp(std::min<uint64_t>(bytes, INT64_MAX), uint64_t{geometry_.cluster_size})) {
    return;
  }
  // Files' new sizes go with it. Their records change on the way, which must not settle again.
  ++changes_;
  ScopeExit settled([this] { --changes_; });
  StoreWaitingSizes();
  ThrowIfError(FlushLocked());
}

// The flush that writes the bitmap's blocks that give clusters to files being written must write
// the records that name them too, or a cut after it would leave those clusters taken by nobody;
// and a file's data must reach the medium before the record that names it. So the data goes
// first, and is stored, and then the records that wait for the write-back go into the cache.
bool NTFSDriver::StoreWaitingSizes() {
  bool waiting = false;
  for (const auto& [number, open] : open_files_) {
    const std::shared_ptr<NTFSFile> file = open.lock();
    if (!file || !file->record().HasWaitingChanges()) continue;
    waiting = true;
    if (cache().WriteOutData(file->data_owner())) return false;
  }
  if (waiting) {
    const ErrorRef synced = device_.Flush();
    if (synced && !synced.Is(Fdisk::DeviceError::kUnsupportedRequest)) return false;
  }
  return records_.StoreWaitingChanges();
}

// A system that wakes up goes on from what it had in memory, over whatever we wrote.
bool NTFSDriver::IsHibernated() {
  const auto entry = NameIndex(records_.OpenRecord(kRootRecord)).Find(u"hiberfil.sys");
  if (!entry) return false;
  const RecordPtr file = records_.OpenRecord(entry->file);
  const auto data = Attribute::Find(*file, {AttributeType::kData});
  std::array<uint8_t, 4> signature{};
  if (data) data->Read(0, signature);
  return BytesAsText(signature) == "hibr" || BytesAsText(signature) == "HIBR";
}

void NTFSDriver::PrepareWrite() {
  if (write_prepared_) return;
  // A record that a change edits is stored, or freed, as its last user lets go, which a kept one
  // would put off.
  records_.StopKeeping();
  mft_.StopReadingAhead();
  LogFile log(*this);
  const auto refuse = [](TextId text) {
    throw Common::Error(
        make_error(FileError::kReadOnly)
            .CausedBy(make_error_wtext(VolumeError::kRefusesChanges, CatalogueText(text))));
  };
  if ((information_.flags & VolumeInformation::kDirty) != 0) refuse(texts::kVolumeNotUnmounted);
  if (log.HasLaterFormat()) refuse(texts::kVolumeLogNewer);
  if (IsHibernated()) refuse(texts::kVolumeHibernated);
  // Some of these are written or freed only after a change has stored its records.
  mft_.CheckForWriting();
  clusters_->Check(geometry_.cluster_count);
  CheckUsage();
  cache().PrepareBlockWrite(geometry_.BytesIn(geometry_.mft_cluster) / sector_size());

  // Writing the journal comes through here too.
  write_prepared_ = true;
  ScopeExit unprepared([this] { write_prepared_ = false; });
  log.Neutralise();
  unprepared.Dismiss();
}

void NTFSDriver::WithoutWayBack(const std::function<void()>& action) {
  try {
    action();
  } catch (const Common::Error& error) {
    cache().KeepWriteError(error);
    throw;
  }
}

FileSystemDriver::DirectoryId NTFSDriver::DirectoryIdOf(uint32_t record) {
  if (record < kFirstUserRecord && record != kRootRecord) throw Common::Error(FileError::kOpen);
  return record - kRootRecord;
}

std::shared_ptr<NTFSDirectory> NTFSDriver::GetDirectory(uint32_t record) {
  return std::static_pointer_cast<NTFSDirectory>(GetDirectoryObject(DirectoryIdOf(record)));
}

std::shared_ptr<FileSystemDriver::DirectoryObject> NTFSDriver::OpenDirectory(DirectoryId id) {
  if (id == DirectoryIdOf(kFoundFolderRecord)) {
    return std::make_shared<NTFSDirectory>(VirtualFolderRecord(kFoundFolderRecord),
                                           NTFSDirectory::Place::kFound);
  }
  if (id != DirectoryIdOf(kRootRecord)) {
    return std::make_shared<NTFSDirectory>(records_.OpenNamed(id + kRootRecord));
  }
  // A root whose record is damaged, or no folder's, loses only its own entries: what it held is
  // found by the records, as a checker that makes the root anew finds it. A record that could not
  // be read is asked about, and a Retry may read it.
  if (!root_loss_) {
    try {
      return std::make_shared<NTFSDirectory>(records_.OpenNamed(kRootRecord));
    } catch (const Common::Error& error) {
      if (!error.Is(FileError::kDamaged)) throw;
      root_loss_ = error;
    }
    cache().SetReadOnly(make_error_wtext(VolumeError::kRefusesChanges,
                                         CatalogueText(texts::kSystemRecordsLostReadOnly)));
  }
  return std::make_shared<NTFSDirectory>(VirtualFolderRecord(kRootRecord),
                                         NTFSDirectory::Place::kStandInRoot);
}

std::shared_ptr<NTFSFile> NTFSDriver::FindOpenFile(uint32_t record) const {
  const auto found = open_files_.find(record);
  return found == open_files_.end() ? nullptr : found->second.lock();
}

std::shared_ptr<NTFSFile> NTFSDriver::OpenFile(RecordPtr record) {
  const uint32_t number = record->number();
  if (auto file = FindOpenFile(number)) return file;
  auto file = std::make_shared<NTFSFile>(std::move(record));
  open_files_[number] = file;
  return file;
}

}  // namespace ntfs

std::shared_ptr<FileSystemDriver> create_ntfs_driver(Fdisk::SimpleDisk& device,
                                                     uint64_t start_sector, uint64_t sector_count,
                                                     ConstByteSpan first_sector) {
  return MountDriver<ntfs::NTFSDriver>(device, start_sector, sector_count, first_sector);
}

std::shared_ptr<FileSystemDriver> create_ntfs_driver_from_copy(Fdisk::SimpleDisk& device,
                                                               uint64_t start_sector,
                                                               uint64_t sector_count,
                                                               ConstByteSpan first_sector) {
  return MountDriver<ntfs::NTFSDriver>(device, start_sector, sector_count, first_sector,
                                       ntfs::NTFSDriver::BootSource::kCopy);
}

std::shared_ptr<FileSystemDriver> create_ntfs_driver_or_refusal(Fdisk::SimpleDisk& device,
                                                                uint64_t start_sector,
                                                                uint64_t sector_count,
                                                                ConstByteSpan first_sector,
                                                                ErrorRef& refusal) {
  return MountDriverOrRefusal<ntfs::NTFSDriver>(refusal, device, start_sector, sector_count,
                                                first_sector);
}

std::shared_ptr<FileSystemDriver> create_ntfs_driver_from_copy_or_refusal(
    Fdisk::SimpleDisk& device, uint64_t start_sector, uint64_t sector_count,
    ConstByteSpan first_sector, ErrorRef& refusal) {
  return MountDriverOrRefusal<ntfs::NTFSDriver>(refusal, device, start_sector, sector_count,
                                                first_sector, ntfs::NTFSDriver::BootSource::kCopy);
}
