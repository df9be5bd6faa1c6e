#include "files/ntfs/mft.h"

#include "files/ntfs/damage.h"
#include "files/ntfs/nonres_attribute.h"
#include "files/ntfs/ntfs_driver.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/scope_exit.h"

namespace ntfs {
namespace {

// The records below it are left to the system, which needs them when its own files grow.
constexpr uint32_t kFirstAllocatedRecord = 24;
// Clusters are taken ahead, or the files written meanwhile would cut the MFT into tiny runs. They
// are only a small share of what is free: on a nearly full volume they would take the room that
// the file for which the record is needed was told of.
constexpr uint64_t kGrowthDivisor = 8;
constexpr uint64_t kLargestGrowth = 16 * kMiB;
constexpr uint64_t kFreeSpaceDivisor = 64;

AttributeKey DataKey() { return {AttributeType::kData}; }

RecordSegment ReadFirstRecord(NTFSDriver& driver) {
  Bytes stored(driver.geometry().record_size);
  driver.io().ReadAt(driver.geometry().BytesIn(driver.geometry().mft_cluster), stored);
  return RecordSegment::Parse(kMftRecord, std::move(stored));
}

}  // namespace

Mft::Mft(NTFSDriver& driver)
    : driver_(driver), record_(std::make_shared<BaseFileRecord>(driver, ReadFirstRecord(driver))) {}

void Mft::LoadExtensions() {
  record_->LoadExtensions();
  Attribute::Require(*record_, DataKey());
  const NonresAttribute data(*record_, DataKey());
  RequireSound(data.map().RunFrom(0).lcn == driver_.geometry().mft_cluster);
}

uint64_t Mft::OffsetOf(uint64_t number) const { return number * driver_.geometry().record_size; }

uint64_t Mft::RecordCount() const {
  const Attribute data = Attribute::Require(*record_, DataKey());
  return data.entry().extent().initialized_size / driver_.geometry().record_size;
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

void Mft::WriteStored(uint32_t number, ConstByteSpan stored) {
  mirror();
  driver_.io().Write(record_->MapOf(DataKey()), OffsetOf(number), stored);
  const auto copies = Attribute::Find(*mirror_, DataKey());
  if (copies && OffsetOf(number) + stored.size() <= copies->GetDataSize()) {
    driver_.io().Write(mirror_->MapOf(DataKey()), OffsetOf(number), stored);
  }
}

RecordSegment Mft::ReadSegment(uint32_t number) {
  return RecordSegment::Parse(number, ReadStored(number));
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
  if (!spare_) spare_ = AllocateNewRecord();
  return AllocateNewRecord();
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
  const auto grow = [&](bool ahead) {
    NonresAttribute data(*record_, DataKey());
    if (size > data.header().allocated_size) data.Reserve(size + (ahead ? BytesAhead(size) : 0));
    for (uint32_t number = RecordCount(); number < record_count; ++number) {
      RecordSegment unused = RecordSegment::MakeNew(number, Bytes(OffsetOf(1)));
      unused.header().flags = 0;
      const Bytes stored = unused.Serialize();
      Attribute::Require(*record_, DataKey()).WriteExact(OffsetOf(number), stored);
      WriteStored(number, stored);
    }
  };
  try {
    record_->Change([&] { grow(/*ahead=*/true); });
  } catch (const Common::Error& error) {
    // Scattered free space gives more runs at once than the one spare record can take.
    if (!error.Is(FileError::kDiskFull)) throw;
    record_->Change([&] { grow(/*ahead=*/false); });
  }
}

void Mft::FreeRecord(uint32_t number) {
  RetireRecord(number);
  ReleaseRecord(number);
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

void Mft::ReleaseRecord(uint32_t number) {
  if (number >= kFirstUserRecord) allocator().Free(number, 1);
}

void Mft::FreeSpareRecord() {
  if (spare_) FreeRecord(TakeSpareRecord().number());
}

}  // namespace ntfs
