/*
 * Presents the contents of a backup archive as a computer with disks and partitions, so that code
 * written for disks can work on them. Open walks the reader's items once, in order, and builds the
 * disks and holders from their records; that order alone says which disk and point a partition
 * belongs to. Stored sectors are mostly opened later: a disk's by StreamDisk on first need, a
 * partition's by ArchiveItem on each call. Disks and partitions reach the archive through the
 * computer's one reader, so their streams have to be closed before it goes. Analyses start from
 * the recorded facts instead of a look at the sectors.
 */
#include "engine/core/archive_computer.h"

#include <algorithm>
#include <atomic>
#include <span>
#include <vector>

#include "disks/bridge/easy_volumes.h"
#include "disks/holders/drive_letters.h"
#include "disks/holders/holder_ids.h"
#include "disks/holders/partition_chain.h"
#include "disks/md/member_superblock.h"
#include "engine/core/virt_fs.h"

namespace engine {

using resizer::DiskDescription;
using resizer::ItemKind;
using Origin = archive_disk::Origin;

namespace {

// A partition whose point holds some of its sectors as zeros, in place of what could not be read
// when the point was made. A read that gets such zeros passes over them, as the Skip at the backup
// did, so that a driver keeps none of them as the volume's own: a FAT folder would end at them and
// lose the entries of its clusters after. A sector that a later read of that run got whole holds
// its data, and reads as it is.
class StoredZerosPassedOver final : public Fdisk::SimpleDisk {
 public:
  // `zeroed` are ranges of the partition's sectors, sorted and apart.
  StoredZerosPassedOver(std::unique_ptr<Fdisk::SimpleDisk> stored,
                        std::vector<resizer::ZeroedSectors> zeroed)
      : SimpleDisk(stored->sector_size(), stored->sector_count(), stored->geometry()),
        stored_(std::move(stored)),
        zeroed_(std::move(zeroed)) {}

  // The zeros are delivered and the read succeeds; only the counter tells that something was
  // passed over. A caller compares passed_over_reads() before and after, as FirstSectorReads does.
  // One read adds one, however many zeroed sectors it met.
  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override {
    const ErrorRef error = stored_->IoOp(code, first_sector, buffer, count);
    if (!error && code == Fdisk::IoCode::kRead && buffer != nullptr &&
        GotZeros(first_sector, static_cast<const uint8_t*>(buffer), count)) {
      ++passed_over_;
    }
    return error;
  }
  // A handed-over read is made by the stored stream and does not come back through IoOp, so its
  // zeros would go uncounted. Any read that touches a listed range is therefore refused, even if
  // its sectors should turn out to hold data.
  std::optional<Fdisk::ConcurrentRead> HandOverRead(uint64_t first_sector,
                                                    uint64_t count) override {
    if (FirstMet(first_sector, count) != zeroed_.end()) return std::nullopt;
    return stored_->HandOverRead(first_sector, count);
  }
  // Adds what the stored stream passed over itself, so that a comparison of two values misses
  // neither source.
  uint64_t passed_over_reads() const override {
    return passed_over_ + stored_->passed_over_reads();
  }
  void ExpectReads(std::span<const uint64_t> first_sectors, uint64_t count) override {
    stored_->ExpectReads(first_sectors, count);
  }

 private:
  using Ranges = std::vector<resizer::ZeroedSectors>;

  // The first range that the read meets, or the end.
  Ranges::const_iterator FirstMet(uint64_t first_sector, uint64_t count) const {
    // Finds the first range that ends after `first_sector`; the ends ascend because the ranges are
    // sorted and apart. With ranges 10+5 and 40+2, a read of 4 sectors at 15 skips the first,
    // whose end is 15, and finds 40, which is not below 19: none is met. The same read at 14 meets
    // the first.
    const auto at = std::ranges::upper_bound(
        zeroed_, first_sector, {},
        [](const resizer::ZeroedSectors& range) { return range.first + range.count; });
    return at != zeroed_.end() && at->first < first_sector + count ? at : zeroed_.end();
  }

  // Whether a sector of the map that `bytes` hold, read from `first_sector` on, is all zeros.
  bool GotZeros(uint64_t first_sector, const uint8_t* bytes, uint64_t count) const {
    const uint64_t end = first_sector + count;
    for (auto at = FirstMet(first_sector, count); at != zeroed_.end() && at->first < end; ++at) {
      // Only the overlap is looked at, as `bytes` holds nothing outside the read. A read of 8
      // sectors at 12 and the range 10+5 give sectors 12 to 14, at offsets 0 to 2 of the buffer.
      const uint64_t from = std::max(at->first, first_sector);
      const uint64_t to = std::min(at->first + at->count, end);
      for (uint64_t sector = from; sector < to; ++sector) {
        const uint8_t* data = bytes + (sector - first_sector) * sector_size();
        if (std::all_of(data, data + sector_size(), [](uint8_t byte) { return byte == 0; })) {
          return true;
        }
      }
    }
    return false;
  }

  const std::unique_ptr<Fdisk::SimpleDisk> stored_;
  const std::vector<resizer::ZeroedSectors> zeroed_;
  // Atomic, so that reads on several threads lose no count.
  std::atomic<uint64_t> passed_over_ = 0;
};

}  // namespace

archive_computer::archive_computer(std::shared_ptr<BackupImageReader> reader)
    : da_computer(disks::ComputerFlags::kShowAssignedLetters), reader_(std::move(reader)) {}

// The disks and partitions are all built before Register makes the computer known, so a lookup
// finds it complete. The caller gets a reference, not ownership.
archive_computer& archive_computer::Open(std::shared_ptr<BackupImageReader> reader) {
  std::unique_ptr<archive_computer> computer(new archive_computer(std::move(reader)));
  computer->ReadArchive();
  return static_cast<archive_computer&>(disks::Register(std::move(computer)));
}

void archive_computer::OnDestroy() {
  // The streams must go before the reader, and the disks go after it.
  for (const disks::stddisk* disk : Disks()) AsArchive(disk)->CloseStream();
}

// Each item is placed by those before it: a point starts afresh, and a partition goes to the
// latest disk. With point 0, disk 1, partitions 2 and 3, point 4 and partition 5, the disk of item
// 1 gets 2 and 3, while 5 gets a placeholder.
void archive_computer::ReadArchive() {
  archive_disk* disk = nullptr;
  uint32_t point = 0;
  uint32_t largest_number = 0;
  for (uint32_t item = 0; item < reader_->GetItemCount(); ++item) {
    switch (reader_->GetItemKind(item)) {
      case ItemKind::kPoint:
        point = item;
        largest_number = 0;
        disk = nullptr;
        break;
      case ItemKind::kDisk:
        disk = &AddDiskItem(item, point);
        largest_number = std::max(largest_number, disk->GetDiskNum());
        break;
      case ItemKind::kHideMode:
        // The item brings no disk number, so it takes the one above the largest of its point so
        // far: after disks 0 and 2 it becomes 3. In a point without disk items the first becomes
        // 1.
        disk = &AddHideModeItem(item, point, ++largest_number);
        break;
      case ItemKind::kPartition:
        if (!disk) {
          // The placeholder stays the current disk, so further partitions join it until the next
          // disk, hide mode or point item.
          disk = AsArchive(&AddDisk(std::make_unique<archive_disk>(*this, Origin::kPlaceholder, 0,
                                                                   point, DiskDescription{})));
        }
        disk->NoteImagedPartition();
        disk->AdoptHolder(archive_partition_holder::Load(*disk, item));
        break;
      case ItemKind::kNone:
        break;
    }
  }
  current_point_ = static_cast<int32_t>(point);
}

archive_disk& archive_computer::AddDiskItem(uint32_t item, uint32_t point) {
  DiskDescription description;
  resizer::Extent stream;
  // A record that cannot be read still yields a disk, with an empty description, because the
  // partitions that follow need an owner.
  if (reader_->GetDiskInfo(item, description, stream)) {
    description = {};
  } else {
    // There is one hide mode for the whole archive; the last item that could be read decides it.
    hide_mode_ = description.hide_mode;
  }

  // Keeps the disks of a point ascending by number, whatever the order of their items: number 1
  // goes before 2 if 0 and 2 are there. Disks with equal numbers stay in item order.
  const std::vector<disks::stddisk*> known = Disks();
  const auto later = std::ranges::find_if(known, [&](const disks::stddisk* other) {
    return std::cmp_equal(AsArchive(other)->Point(), point) &&
           other->GetDiskNum() > description.number;
  });
  disks::stddisk& disk =
      AddDisk(std::make_unique<archive_disk>(*this, Origin::kDiskItem, item, point, description),
              later == known.end() ? nullptr : *later);
  if (description.saved_sectors != 0) {
    disk.AdoptHolder(std::make_unique<disks::table_holder>(&disk, 0));
  }
  return *AsArchive(&disk);
}

archive_disk& archive_computer::AddHideModeItem(uint32_t item, uint32_t point, uint32_t number) {
  // On an error the mode found earlier stays.
  if (resizer::HideMode mode = 0; !reader_->GetHideMode(item, mode)) hide_mode_ = mode;
  return *AsArchive(&AddDisk(std::make_unique<archive_disk>(
      *this, Origin::kHideModeItem, item, point, DiskDescription{.number = number})));
}

arc_pln_disk::arc_pln_disk(std::unique_ptr<Fdisk::SimpleDisk> stream)
    : plain_disk(nullptr), stream_(std::move(stream)) {
  // The body has to ask `stream_`, since the parameter is null after the move.
  last_sector_ = stream_->last_sector();
  geometry_ = stream_->geometry();
  SetSectorSize(stream_->sector_size());
  SetPresent(true);
}

ErrorRef arc_pln_disk::RawIo(Fdisk::IoCode code, uint64_t first_sector, void* buffer,
                             uint64_t count) {
  return stream_->IoOp(code, first_sector, buffer, count);
}

// Works from the description alone and opens no stream, which keeps listing an archive apart from
// reading its sectors.
archive_disk::archive_disk(archive_computer& computer, Origin origin, uint32_t item, uint32_t point,
                           const DiskDescription& description)
    : stddisk(&computer),
      origin_(origin),
      item_(item),
      point_(point),
      number_(description.number),
      saved_sectors_(description.saved_sectors),
      read_tables_(description.saved_sectors != 0 && !description.tables_only) {
  last_sector_ = description.last_sector;
  // Zero sectors per track mark a description without geometry; the base class's values then stay.
  if (description.geometry.sector != 0) geometry_ = description.geometry;
  SetSectorSize(description.sector_size);
  // `real` is 0 both for an absent number and for a recorded 0; `has_real` tells them apart.
  bios = {.has_real = description.bios_number.has_value(),
          .real = description.bios_number.value_or(0)};
  SetInterface({description.interface_type, description.host, description.bus, description.target});
  SetModel(description.model);
  texts.system_name = Processor::String(description.name).ToUtf8();
}

BackupImageReader& archive_disk::Reader() const { return AsArchive(GetComputer())->Reader(); }

// Gives a volume only if it is the disk's sole partition; holders that are no partitions do not
// count. The answer can change while ReadArchive is still adding partitions.
const archive_partition_holder* archive_disk::WholeDiskVolume() const {
  if (origin_ != Origin::kHideModeItem) return nullptr;
  const archive_partition_holder* found = nullptr;
  for (const disks::holder* item : Holders()) {
    if (!item->IsPartition()) continue;
    const archive_partition_holder* volume = AsArchive(item);
    // A partition of another class yields no GUID, and the test below then returns before it would
    // dereference `volume`.
    const std::optional<disks::VolumeGuid> guid = volume ? volume->LdmVolGuid() : std::nullopt;
    // Two volumes came from two disks, and a record that could not be read holds no sectors.
    if (found || !guid || !disks::IsWholeDiskVolumeGuid(*guid) || volume->Size() == 0) {
      return nullptr;
    }
    found = volume;
  }
  return found;
}

void archive_disk::NoteImagedPartition() {
  if (std::exchange(imaged_partitions_, true)) return;
  // A stream opened before read its tables without knowing it.
  CloseStream();
}

// Opens the stream on first use and keeps it. A failure is remembered too, so later calls return
// null without another attempt. The disk keeps ownership, so the pointer must not be used after
// CloseStream.
arc_pln_disk* archive_disk::StreamDisk() {
  if (stream_disk_ || open_failed_ || saved_sectors_ == 0) return stream_disk_.get();
  std::unique_ptr<Fdisk::SimpleDisk> stream = Reader().OpenDisk(item_);
  open_failed_ = !stream;
  if (open_failed_) return nullptr;
  stream_disk_ = std::make_unique<arc_pln_disk>(std::move(stream));
  // Has to precede ReadHolderTree, which reads the tables in the light of it.
  if (imaged_partitions_) stream_disk_->SetSectorZeroHeldATable();
  if (read_tables_) disks::ReadHolderTree(*stream_disk_);
  return stream_disk_.get();
}

ErrorRef archive_disk::RawIo(Fdisk::IoCode code, uint64_t first_sector, void* buffer,
                             uint64_t count) {
  // Answered before StreamDisk is called, so this notice succeeds without a stream and opens none.
  if (code == Fdisk::IoCode::kSectorZeroWritten) return NoError;
  if (!StreamDisk()) return make_error(Fdisk::DeviceError::kUnsupportedRequest);
  return stream_disk_->RawIo(code, first_sector, buffer, count);
}

archive_partition_holder::archive_partition_holder(archive_disk& disk, uint32_t item,
                                                   const resizer::PartitionParameters& partition,
                                                   resizer::FsDescription record)
    : partition_holder(&disk, partition.start_sector, partition.partition_sectors,
                       disks::NewDiscoveredId(), disks::kTableEntries),
      item_(item),
      record_(std::move(record)) {
  for (uint32_t scheme = 0; scheme < record_.letters.size(); ++scheme) {
    SetLetter(scheme, static_cast<char>(record_.letters[scheme]), disks::LetterFlag::kNone);
  }
  // Follows the loop because Letter() returns what SetLetter has stored. An assigned letter that
  // is already there is kept.
  if (AssignedLetter() == disks::kNoLetter) SetAssignedLetter(Letter(disks::kMountScheme));
  for (uint32_t scheme = 0; scheme < record_.numbers.size(); ++scheme) {
    SetNumber(scheme, record_.numbers[scheme]);
  }
}

// Always returns a partition: if its record cannot be read, the error is kept in the analysis and
// the item still shows up on its disk.
std::unique_ptr<archive_partition_holder> archive_partition_holder::Load(archive_disk& disk,
                                                                         uint32_t item) {
  auto fs = std::make_unique<virt_fs>();
  fs->analysis = std::make_shared<FsAnalysis>();
  FsAnalysis& analysis = *fs->analysis;
  // The record stands in for a superblock read. From kUnread, Analyse would run Detect, which
  // resets the recorded type and looks at the device.
  analysis.depth = FsAnalysis::Depth::kSuperblock;
  // A handle other than 0 makes ReadStructures go through the archive's reader, and makes
  // ForgetCheck return to kSuperblock instead of detecting again.
  analysis.archive = disk.GetComputer()->Handle();
  analysis.item = item;

  resizer::FsDescription record;
  if (const ErrorRef error = disk.Reader().GetPartitionInfo(item, analysis.information, record)) {
    analysis.information = {.read_error = error};
    record = {};
  }
  // Images do not keep what the reading of an md member found; its stored sectors still tell.
  if (record.sector_by_sector && analysis.information.type == resizer::FsType::kNone) {
    const std::unique_ptr<Fdisk::SimpleDisk> sectors = disk.Reader().OpenPartition(item);
    std::optional<Fdisk::MD::MemberSuperblock> found;
    // A stream that cannot be read here fails where the partition is restored or checked.
    if (sectors && !Fdisk::MD::FindMemberSuperblock(*sectors, found) && found) {
      analysis.information.state_flags |= resizer::fs_state::kArrayMember;
    }
  }
  std::unique_ptr<archive_partition_holder> partition(
      new archive_partition_holder(disk, item, analysis.information, std::move(record)));
  // Taken once the constructor has set letters and numbers, and before `fs` is moved away.
  fs->original = HolderFacts::Of(*partition);
  partition->SetUserData(std::move(fs));
  return partition;
}

// Opens a new stream for each call, owned by the caller; null if the reader has none. It is
// wrapped only if zeroed sectors fall within the partition.
std::unique_ptr<Fdisk::SimpleDisk> archive_partition_holder::ArchiveItem() const {
  const archive_disk& disk = *AsArchive(OwnerDisk());
  BackupImageReader& reader = disk.Reader();
  std::unique_ptr<Fdisk::SimpleDisk> stored = reader.OpenPartition(item_);
  // The zero map numbers the sectors by the disks that a point's disk items hold.
  if (!stored || disk.GetOrigin() != Origin::kDiskItem) return stored;
  resizer::PartitionParameters partition;
  resizer::FsDescription description;
  // Without the record the partition's start is unknown and the map cannot be applied, so the
  // stream goes out unwrapped.
  if (reader.GetPartitionInfo(item_, partition, description)) return stored;
  const uint64_t start = partition.start_sector;
  const uint64_t end = start + partition.partition_sectors;
  std::vector<resizer::ZeroedSectors> zeroed;
  for (const resizer::ZeroedSectors& range :
       reader.GetZeroedSectors(static_cast<uint32_t>(disk.Point()))) {
    // Cuts the range to the partition and renumbers it from the partition's start. For a partition
    // of 500 sectors at 1000, the range 900+150 becomes 0+50, and one that starts at 1500 is left
    // out.
    const uint64_t first = std::max(range.first, start);
    const uint64_t last = std::min(range.first + range.count, end);
    if (range.disk != disk.GetDiskNum() || first >= last) continue;
    zeroed.push_back(
        {.disk = range.disk, .first = first - start, .count = static_cast<uint32_t>(last - first)});
  }
  if (zeroed.empty()) return stored;
  // Joined first, because the binary search in FirstMet relies on sorted ranges that do not
  // overlap.
  return std::make_unique<StoredZerosPassedOver>(std::move(stored),
                                                 resizer::JoinZeroedSectors(std::move(zeroed)));
}

disks::EntryHiding archive_partition_holder::Hidden() const {
  // A recorded value above kBlanked counts as kBlanked.
  return std::min(disks::EntryHiding{record_.hidden}, disks::EntryHiding::kBlanked);
}

// A mount letter, once set, answers for every scheme and hides the recorded letters.
char archive_partition_holder::Letter(uint32_t scheme) const {
  return mount_letter_ != 0 ? mount_letter_ : partition_holder::Letter(scheme);
}

// Null for a null pointer or a computer of another class, so it also serves as the test for an
// archive. The result is writable even if the argument was const.
archive_computer* AsArchive(const disks::da_computer* computer) {
  return dynamic_cast<archive_computer*>(const_cast<disks::da_computer*>(computer));
}

archive_disk* AsArchive(const disks::stddisk* disk) {
  return dynamic_cast<archive_disk*>(const_cast<disks::stddisk*>(disk));
}

archive_partition_holder* AsArchive(const disks::holder* item) {
  return dynamic_cast<archive_partition_holder*>(const_cast<disks::holder*>(item));
}

// Gives the disk whose sectors can be read: the stream disk for an archived one, any other disk
// itself. Null if the archive holds no sectors of the disk or its stream did not open.
disks::stddisk* SourceDiskOf(disks::stddisk& disk) {
  archive_disk* archived = AsArchive(&disk);
  return archived ? archived->StreamDisk() : &disk;
}

// An archive answers with the mode its items recorded, any other computer with the one detected in
// its environment.
resizer::HideMode HideModeOf(const disks::da_computer& computer) {
  const archive_computer* archive = AsArchive(&computer);
  return archive ? archive->HideMode() : resizer::HideMode{computer.environment.detected};
}

}  // namespace engine
