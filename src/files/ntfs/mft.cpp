#include "files/ntfs/mft.h"

#include <variant>

#include "files/ntfs/damage.h"
#include "files/ntfs/nonres_attribute.h"
#include "files/ntfs/ntfs_driver.h"
#include "files/ntfs_format/mft_extent.h"
#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/scope_exit.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace ntfs {
namespace {

// Records read at once ahead of a walk: 64 KiB of the usual 1 KiB records.
constexpr uint32_t kRecordsAhead = 64;
// The records below it are left to the system, which needs them when its own files grow.
constexpr uint32_t kFirstAllocatedRecord = 24;
// Clusters are taken ahead, or the files written meanwhile would cut the MFT into tiny runs. They
// are only a small share of what is free: on a nearly full volume they would take the room that
// the file for which the record is needed was told of.
constexpr uint64_t kGrowthDivisor = 8;
constexpr uint64_t kLargestGrowth = 16 * kMiB;
constexpr uint64_t kFreeSpaceDivisor = 64;

// Rooms kept at most: a walk lets go a record for each that it reads.
constexpr size_t kSpareRooms = 16;

AttributeKey DataKey() { return {AttributeType::kData}; }

template <class T>
struct RoomAllocator {
  using value_type = T;

  explicit RoomAllocator(RecordRooms& rooms) : rooms(&rooms) {}
  template <class U>
  explicit RoomAllocator(const RoomAllocator<U>& other) : rooms(other.rooms) {}

  T* allocate(size_t count) { return static_cast<T*>(rooms->Take(count * sizeof(T))); }
  void deallocate(T* room, size_t count) noexcept { rooms->Give(room, count * sizeof(T)); }
  bool operator==(const RoomAllocator& other) const { return rooms == other.rooms; }

  RecordRooms* rooms;
};

RecordSegment ReadFirstRecordAt(NTFSDriver& driver, uint32_t cluster) {
  Bytes stored(driver.geometry().record_size);
  driver.io().ReadAt(driver.geometry().BytesIn(cluster), stored);
  return RecordSegment::Parse(kMftRecord, std::move(stored));
}

// What reading a copy of the first record met, where it failed: a sector that the disk did not
// give (or whose zeros a Skip put in its place), or bytes that hold no record.
struct CopyFailure {
  Common::Error error;
  bool unread;
};

// The first record as the copy at `cluster` holds it, or why not. A cancel goes on.
std::variant<RecordSegment, CopyFailure> TryFirstRecordAt(NTFSDriver& driver, uint32_t cluster) {
  const uint64_t passed_over = driver.cache().passed_over();
  try {
    return ReadFirstRecordAt(driver, cluster);
  } catch (const Common::Error& error) {
    if (error.Is(FileError::kCancelled)) throw;
    return CopyFailure{error,
                       error.Is(FileError::kRead) || driver.cache().passed_over() != passed_over};
  }
}

// The volume that neither copy of its first record gives cannot be read at all: why, in the words
// true of each copy.
[[noreturn]] void ThrowBothCopiesLost(NTFSDriver& driver, const CopyFailure& own,
                                      const CopyFailure& mirror) {
  const TextId text = own.unread ? (mirror.unread ? texts::kMftRecordAndMirrorUnread
                                                  : texts::kMftRecordUnreadMirrorDamaged)
                                 : (mirror.unread ? texts::kMftRecordDamagedMirrorUnread
                                                  : texts::kMftRecordAndMirrorDamaged);
  // The line names both copies as they were lost: what the MFT's copy met below it stays for the
  // code alone.
  const bool unread = own.unread && mirror.unread;
  throw UnmountableVolume(
      make_error_wtext(unread ? FileError::kRead : FileError::kDamaged,
                       Processor::format_message(CatalogueText(text),
                                                 uint64_t{driver.geometry().mirror_cluster}),
                       {{Processor::kCausesUntoldMark, int64_t{1}}})
          .CausedBy(own.error));
}

// Whether the record is a base record whose unnamed $DATA can describe the MFT that the boot
// sector places. A cancel goes on.
bool CanBeMftRecord(NTFSDriver& driver, const RecordSegment& record) {
  if (!record.header().base.IsNull()) return false;
  const auto data = std::ranges::find_if(record.entries, [](const AttributeEntry& entry) {
    return entry.key() == DataKey() && entry.lowest_vcn() == 0;
  });
  if (data == record.entries.end() || data->resident()) return false;
  const bool listed = std::ranges::any_of(record.entries, [](const AttributeEntry& entry) {
    return entry.type() == AttributeType::kAttributeList;
  });
  const VolumeGeometry& geometry = driver.geometry();
  try {
    return DescribesMft(data->extent(), data->Runs(geometry.cluster_count), listed,
                        {.mft_cluster = geometry.mft_cluster,
                         .cluster_size = geometry.cluster_size,
                         .record_size = geometry.record_size,
                         .cluster_count = geometry.cluster_count});
  } catch (const Common::Error& error) {
    if (error.Is(FileError::kCancelled)) throw;
    return false;
  }
}

}  // namespace

FirstRecord ReadFirstRecord(NTFSDriver& driver) {
  auto own = TryFirstRecordAt(driver, driver.geometry().mft_cluster);
  RecordSegment* own_record = std::get_if<RecordSegment>(&own);
  if (own_record && CanBeMftRecord(driver, *own_record)) return {std::move(*own_record)};
  auto mirror = TryFirstRecordAt(driver, driver.geometry().mirror_cluster);
  RecordSegment* mirror_record = std::get_if<RecordSegment>(&mirror);
  const bool own_unread = !own_record && std::get<CopyFailure>(own).unread;
  const FirstRecord::Copy through_mirror =
      own_unread ? FirstRecord::kOwnUnread : FirstRecord::kOwnDamaged;
  if (mirror_record && CanBeMftRecord(driver, *mirror_record)) {
    return {std::move(*mirror_record), through_mirror};
  }
  // Where neither copy describes the MFT, the one that is a record at all is read as it is, and
  // the volume fails where that record does.
  if (own_record) return {std::move(*own_record)};
  if (mirror_record) return {std::move(*mirror_record), through_mirror};
  ThrowBothCopiesLost(driver, std::get<CopyFailure>(own), std::get<CopyFailure>(mirror));
}

RecordRooms::RecordRooms() { spare_.reserve(kSpareRooms); }

RecordRooms::~RecordRooms() {
  for (void* room : spare_) ::operator delete(room);
}

void* RecordRooms::Take(size_t size) {
  if (spare_.empty() || size != size_) return ::operator new(size);
  void* room = spare_.back();
  spare_.pop_back();
  return room;
}

void RecordRooms::Give(void* room, size_t size) noexcept {
  if (spare_.empty()) size_ = size;
  if (size != size_ || spare_.size() == kSpareRooms) return ::operator delete(room);
  spare_.push_back(room);
}

Mft::Mft(NTFSDriver& driver, FirstRecord first)
    : driver_(driver),
      first_copy_(first.copy),
      record_(std::make_shared<BaseFileRecord>(driver, std::move(first.segment))) {}

void Mft::LoadExtensions() {
  record_->LoadExtensions();
  Attribute::Require(*record_, DataKey());
  const NonresAttribute data(*record_, DataKey());
  RequireSound(data.map().RunFrom(0).lcn == driver_.geometry().mft_cluster);
}

uint64_t Mft::OffsetOf(uint64_t number) const { return number * driver_.geometry().record_size; }

uint64_t Mft::RecordCount() const {
  const AttributeEntry* data = record_->Find(DataKey());
  RequireSound(data != nullptr);
  return data->extent().initialized_size / driver_.geometry().record_size;
}

uint64_t Mft::FirstSectorOf(uint32_t number) const {
  const VolumeGeometry& geometry = driver_.geometry();
  const uint64_t offset = OffsetOf(number);
  try {
    const ClusterRun run = record_->MapOf(DataKey()).RunFrom(offset / geometry.cluster_size);
    if (run.sparse()) return 0;
    return (uint64_t{run.lcn} * geometry.cluster_size + offset % geometry.cluster_size) /
           geometry.sector_size;
  } catch (const Common::Error& error) {
    if (error.Is(FileError::kCancelled)) throw;
    return 0;
  }
}

Bytes Mft::ReadStored(uint32_t number) {
  RequireSound(number < RecordCount());
  Bytes stored(driver_.geometry().record_size);
  driver_.io().Read(record_->MapOf(DataKey()), OffsetOf(number), stored);
  return stored;
}

const BaseFileRecord& Mft::mirror() {
  if (!mirror_) {
    auto mirror = std::make_shared<BaseFileRecord>(driver_, ReadSegment(kMirrorRecord));
    mirror->LoadExtensions();
    if (const auto copies = Attribute::Find(*mirror, DataKey())) copies->Check();
    mirror_ = std::move(mirror);
  }
  return *mirror_;
}

void Mft::CheckForWriting() {
  mirror();
  allocator().Check(0);
}

// The records that the mirror repeats go last, each copy right behind the other: they name the
// rest, and a write-back that stops between the two leaves them different. The MFT's own record
// goes with its copy after the other records and before the names: the records that hold the rest
// of its runs, which it names, are stored first, and where the MFT grows, the index entries that
// name records in its new part, which no tool reads before that record tells it, come after.
void Mft::WriteStored(uint32_t number, ConstByteSpan stored) {
  mirror();
  const auto copies = Attribute::Find(*mirror_, DataKey());
  const bool mirrored = copies && OffsetOf(number) + stored.size() <= copies->GetDataSize();
  std::optional<BlockCache::OrderScope> last;
  if (mirrored) {
    last.emplace(driver_.cache(),
                 number == kMftRecord ? StructureOrder::kTableRecord : StructureOrder::kTotals);
  }
  driver_.io().Write(record_->MapOf(DataKey()), OffsetOf(number), stored);
  if (mirrored) driver_.io().Write(mirror_->MapOf(DataKey()), OffsetOf(number), stored);
}

RecordSegment Mft::ReadSegment(uint32_t number) {
  const uint64_t record_count = RecordCount();
  RequireSound(number < record_count);
  // The segment's entries lie in it, for as long as they are not changed in size.
  const size_t size = driver_.geometry().record_size;
  auto record = std::allocate_shared_for_overwrite<uint8_t[]>(RoomAllocator<uint8_t>(rooms_), size);
  const ByteSpan stored(record.get(), size);
  if (!ReadAhead(number, record_count, stored)) {
    const ClusterMap& map = record_->MapOf(DataKey());
    ClusterIo& io = driver_.io();
    const uint64_t offset = OffsetOf(number);
    // A block that could not be read holds the records of other files too: this one's own sectors
    // may read well. One that failed before is not read again for each of them.
    if (!io.ReadFailedAt(map, offset, size) || !io.ReadSectorsAlone(map, offset, stored)) {
      try {
        io.Read(map, offset, stored);
      } catch (const Common::Error& error) {
        if (!error.Is(FileError::kRead) || !io.ReadSectorsAlone(map, offset, stored)) throw;
      }
    }
  }
  return RecordSegment::Parse(number, std::move(record), size);
}

bool Mft::HoldsNoFile(uint32_t number) {
  if (number >= RecordCount() || ReadFailed(number)) return false;
  try {
    try {
      return !ReadSegment(number).header().base.IsNull();
    } catch (const Common::Error& error) {
      if (!error.Is(FileError::kDamaged)) throw;
    }
    // A free record is taken apart no further than its head.
    const Bytes stored = ReadStored(number);
    const auto header = LoadRecord<FileRecordHeader>(stored);
    return header.protection.magic == FileRecordHeader::kMagic && !IsRecordInUse(stored);
  } catch (const Common::Error& error) {
    if (error.Is(FileError::kCancelled)) throw;
    return false;
  }
}

bool Mft::ReadFailed(uint32_t number) {
  return number < RecordCount() &&
         driver_.io().ReadFailedAt(record_->MapOf(DataKey()), OffsetOf(number),
                                   driver_.geometry().record_size);
}

bool Mft::PassedOver(uint32_t number) {
  return number < RecordCount() &&
         driver_.io().PassedOverAt(record_->MapOf(DataKey()), OffsetOf(number),
                                   driver_.geometry().record_size);
}

// Whatever stops the read ahead is left to the record's own read, which meets it in its turn.
bool Mft::ReadAhead(uint32_t number, uint64_t record_count, ByteSpan stored) {
  const uint32_t last = std::exchange(last_read_, number);
  ClusterIo& io = driver_.io();
  if (ahead_.writes == io.writes() && ahead_.forgets == BlockCache::forgets() &&
      number >= ahead_.first && number - ahead_.first < ahead_.count) {
    const ConstByteSpan kept =
        ConstByteSpan(ahead_.bytes)
            .subspan(size_t{number - ahead_.first} * stored.size(), stored.size());
    std::copy(kept.begin(), kept.end(), stored.begin());
    return true;
  }
  // Elsewhere one record is all that is wanted.
  if (!reads_ahead_ || number <= last || number - last > kRecordsAhead) return false;
  ahead_.count = 0;
  try {
    const ClusterMap& map = record_->MapOf(DataKey());
    const VolumeGeometry& geometry = driver_.geometry();
    const uint64_t offset = OffsetOf(number);
    const ClusterRun run = map.RunFrom(offset / geometry.cluster_size);
    if (run.sparse()) return false;
    const uint64_t in_run = geometry.BytesIn(run.length) - offset % geometry.cluster_size;
    const uint64_t count =
        std::min({uint64_t{kRecordsAhead}, in_run / stored.size(), record_count - number});
    // A run of records that failed once is read a record at a time, which fails only where it must.
    if (count < 2 || io.ReadFailedAt(map, offset, count * stored.size())) return false;
    ahead_.bytes.resize(count * stored.size());
    const uint64_t forgets = BlockCache::forgets();
    io.Read(map, offset, ahead_.bytes);
    // Zeros that stand for sectors passed over are no record's: each is read in its own turn,
    // which names it, and reads it anew after a Retry.
    if (io.ReadFailedAt(map, offset, count * stored.size())) return false;
    ahead_ = {number, static_cast<uint32_t>(count), io.writes(), forgets, std::move(ahead_.bytes)};
  } catch (const Common::Error&) {
    return false;
  }
  std::copy_n(ahead_.bytes.begin(), stored.size(), stored.begin());
  return true;
}

void Mft::StopReadingAhead() {
  reads_ahead_ = false;
  ahead_ = {};
}

void Mft::WriteSegment(RecordSegment& segment) {
  WriteStored(segment.number(), segment.Serialize());
}

BitAllocator& Mft::allocator() {
  if (!allocator_) {
    allocator_.emplace(Attribute::Require(*record_, {AttributeType::kBitmap}),
                       kFirstAllocatedRecord);
  }
  return *allocator_;
}

RecordSegment Mft::AllocateRecord() {
  const NTFSDriver::ChangeScope scope(driver_);
  KeepSpare();
  return AllocateNewRecord();
}

// Taken only where the MFT has room for it without more clusters: the growth that needs a spare
// cannot make one. Every growth leaves that room, so a spare is there for the next.
void Mft::KeepSpare() {
  if (spare_) return;
  const uint32_t number = allocator().AllocateOne();
  ScopeExit give_back([&] { driver_.KeepingErrors([&] { allocator().Free(number, 1); }); });
  const uint64_t allocated = Attribute::Require(*record_, DataKey()).GetAllocatedSize();
  if (OffsetOf(uint64_t{number} + 1) > allocated) return;
  if (number >= RecordCount()) GrowTo(number + 1);
  const Bytes old = ReadStored(number);
  RequireSound(!IsRecordInUse(old));
  give_back.Dismiss();
  spare_ = RecordSegment::MakeNew(number, old);
}

RecordSegment Mft::TakeSpareRecord() {
  if (!spare_) throw Common::Error(FileError::kDiskFull);
  return *std::exchange(spare_, std::nullopt);
}

RecordSegment Mft::ReuseSystemRecord(uint32_t number) {
  return RecordSegment::MakeNew(number, ReadStored(number));
}

RecordSegment Mft::AllocateNewRecord() {
  const uint32_t number = allocator().AllocateOne();
  ScopeExit give_back([&] { driver_.KeepingErrors([&] { allocator().Free(number, 1); }); });
  if (number >= RecordCount()) GrowTo(number + 1);
  const Bytes old = ReadStored(number);
  RequireSound(!IsRecordInUse(old));
  give_back.Dismiss();
  return RecordSegment::MakeNew(number, old);
}

uint64_t Mft::BytesAhead(uint64_t size) {
  return std::min(
      {size / kGrowthDivisor, kLargestGrowth, driver_.GetSpaceInfo().free / kFreeSpaceDivisor});
}

void Mft::GrowTo(uint32_t record_count) {
  const uint64_t size = OffsetOf(record_count);
  const auto grow = [&](uint64_t ahead) {
    NonresAttribute data(*record_, DataKey());
    if (size > data.header().allocated_size) data.Reserve(size + ahead);
    for (uint32_t number = RecordCount(); number < record_count; ++number) {
      RecordSegment unused = RecordSegment::MakeNew(number, Bytes(OffsetOf(1)));
      unused.header().flags = 0;
      const Bytes stored = unused.Serialize();
      Attribute::Require(*record_, DataKey()).WriteExact(OffsetOf(number), stored);
      WriteStored(number, stored);
    }
  };
  const uint64_t allocated = Attribute::Require(*record_, DataKey()).GetAllocatedSize();
  if (size <= allocated) return record_->Change([&] { grow(0); });

  // Scattered free space gives more runs at once than the one spare record can take, and a full
  // volume less than is asked: each try takes less. All but the last leave room for the next spare.
  const uint64_t aheads[] = {std::max(BytesAhead(size), OffsetOf(1)), OffsetOf(1), 0};
  for (const uint64_t ahead : aheads) {
    try {
      // A try that failed has given back the spare that it took.
      KeepSpare();
      record_->Change([&] { grow(ahead); });
      break;
    } catch (const Common::Error& error) {
      if (!error.Is(FileError::kDiskFull) || ahead == 0) throw;
    }
  }
  KeepSpare();
}

void Mft::FreeRecord(uint32_t number, Freed freed) {
  if (freed == Freed::kNeverStored) {
    RetireRecord(number);
    return ReleaseRecord(number, freed);
  }
  // A record shares a block of the cache with others, which may go ahead of the base record that
  // stops naming it: it is marked free only once that base is stored, and given up after that.
  if (number < kFirstUserRecord) return;
  ReleaseFreed();
  if (unnamed_.empty()) unnamed_since_ = driver_.cache().settled_flushes();
  unnamed_.push_back(number);
}

void Mft::RetireRecord(uint32_t number) {
  if (number < kFirstUserRecord) return;
  if (Bytes stored = ReadStored(number); IsRecordInUse(stored)) {
    RecordSegment segment = RecordSegment::Parse(number, std::move(stored));
    ++segment.header().sequence;
    segment.header().flags &= ~FileRecordHeader::kInUse;
    WriteSegment(segment);
  }
}

void Mft::ReleaseRecord(uint32_t number, Freed freed) {
  if (number < kFirstUserRecord) return;
  if (freed == Freed::kNeverStored) return allocator().Free(number, 1);
  ReleaseFreed();
  if (retired_.empty()) retired_since_ = driver_.cache().settled_flushes();
  retired_.push_back(number);
}

bool Mft::ReleaseFreed() {
  const uint64_t settled = driver_.cache().settled_flushes();
  bool changed = false;
  if (!retired_.empty() && retired_since_ != settled) {
    for (const uint32_t number : std::exchange(retired_, {})) allocator().Free(number, 1);
    changed = true;
  }
  if (!unnamed_.empty() && unnamed_since_ != settled) {
    retired_since_ = settled;
    for (const uint32_t number : std::exchange(unnamed_, {})) {
      RetireRecord(number);
      retired_.push_back(number);
    }
    changed = true;
  }
  return changed;
}

void Mft::FreeSpareRecord() {
  if (spare_) FreeRecord(TakeSpareRecord().number(), Freed::kNeverStored);
}

}  // namespace ntfs
