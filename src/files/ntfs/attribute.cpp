#include "files/ntfs/attribute.h"

#include "files/ntfs/compressed_attribute.h"
#include "files/ntfs/damage.h"
#include "files/ntfs/efs.h"
#include "files/ntfs/nonres_attribute.h"
#include "files/ntfs/ntfs_driver.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/byte_reader.h"

namespace ntfs {
namespace {

// An index may have these flags too, but only to hand them on to new files.
bool IsDataWith(const AttributeEntry& entry, uint16_t flags) {
  return entry.type() == AttributeType::kData && (entry.header().flags & flags) != 0;
}

bool IsCompressed(const AttributeEntry& entry) {
  return IsDataWith(entry, AttributeHeader::kCompressionMask);
}

// Data of a user's file reads up to the end of its runs, whatever its allocated size says (see
// NonresAttribute). Where the value cannot be read at all, its size is the record's, and a read
// says why.
uint64_t DataSizeOf(BaseFileRecord& record, const AttributeEntry& first) {
  if (first.resident()) return first.value().size();
  const NonResidentHeader& sizes = first.extent();
  if (!record.KeepsRestOfDamaged(first.key())) return sizes.data_size;
  try {
    return NonresAttribute(record, first.key()).ReadableSize();
  } catch (const Common::Error& error) {
    if (error.Is(FileError::kCancelled)) throw;
    return sizes.data_size;
  }
}

}  // namespace

std::optional<Attribute> Attribute::Find(BaseFileRecord& record, AttributeKey key) {
  if (!record.Find(key)) return std::nullopt;
  return Attribute(record, std::move(key));
}

Attribute Attribute::Require(BaseFileRecord& record, AttributeKey key) {
  RequireSound(record.Find(key) != nullptr);
  return {record, std::move(key)};
}

Attribute Attribute::FindOrCreate(BaseFileRecord& record, AttributeKey key, Form form) {
  if (!record.Find(key)) {
    const auto& rules = record.driver().definitions().RulesOf(key.type);
    RequireSound(rules.minimum_size < record.MaxAttributeSpace());
    record.Change([&] {
      record.Insert(AttributeEntry::MakeResident(key, Bytes(rules.minimum_size)));
      if (form == Form::kNonResident && !rules.always_resident) {
        NonresAttribute::Convert(record, key);
      }
    });
  }
  return {record, std::move(key)};
}

const AttributeEntry& Attribute::entry() const {
  const AttributeEntry* entry = record_->Find(key_);
  RequireSound(entry != nullptr);
  return *entry;
}

void Attribute::Check() const {
  if (!IsResident()) NonresAttribute(*record_, key_);
}

bool Attribute::IsEncrypted() const { return IsDataWith(entry(), AttributeHeader::kEncrypted); }

bool Attribute::IsPacked() const {
  const AttributeEntry& first = entry();
  return !first.resident() && (IsCompressed(first) || IsDataWith(first, AttributeHeader::kSparse));
}

uint64_t Attribute::GetDataSize() const { return DataSizeOf(*record_, entry()); }

uint64_t Attribute::GetAllocatedSize() const {
  const AttributeEntry& first = entry();
  if (first.resident()) return RoundUp(first.value().size(), kEntryAlignment);
  return first.extent().allocated_size;
}

uint64_t Attribute::GetStoredSize() const {
  if (!IsPacked()) return GetAllocatedSize();
  return entry().stored_size().value_or(GetAllocatedSize());
}

std::vector<FileExtent> Attribute::GetDataRanges(uint64_t offset, uint64_t length) const {
  const uint64_t size = GetDataSize();
  if (offset >= size || length == 0) return {};
  length = std::min(length, size - offset);
  if (!IsPacked()) return {{offset, length}};
  const NonresAttribute clusters(*record_, key_);
  const uint64_t unit = IsCompressed(entry()) ? CompressedAttribute(clusters).unit_clusters() : 1;
  return clusters.GetDataRanges(offset, offset + length, unit);
}

uint64_t Attribute::SectorOf(uint64_t offset) const {
  if (IsResident() || IsPacked()) throw Common::Error(FileError::kNotSupported);
  return NonresAttribute(*record_, key_).SectorOf(offset);
}

std::vector<SectorRequest::Run> Attribute::SectorsOf(uint64_t offset) const {
  if (IsResident() || !IsCompressed(entry())) return {{.first = SectorOf(offset), .count = 1}};
  const NonresAttribute clusters(*record_, key_);
  return CompressedAttribute(clusters).SectorsOf(offset);
}

Attribute::Losses Attribute::GetLosses() const {
  if (!record_->KeepsRestOfDamaged(key_)) return {};
  const NonresAttribute clusters(*record_, key_);
  Losses losses{.zeroed = clusters.ZeroedRanges()};
  for (const ClusterMap::Lost& lost : clusters.map().lost()) {
    if (lost.record == 0 || losses.lost_extents.contains(lost.record)) continue;
    if (auto ranges = clusters.ZeroedRanges(lost.record); !ranges.empty()) {
      losses.lost_extents.emplace(lost.record, std::move(ranges));
    }
  }
  if (clusters.ReadableSize() < clusters.header().data_size) {
    losses.named_size = clusters.header().data_size;
  } else if (clusters.IsAllocatedSizeDamaged()) {
    losses.allocation = {.said = clusters.header().allocated_size, .held = clusters.RunBytes()};
  } else if (clusters.IsInitializedSizeDamaged()) {
    losses.initialized = clusters.header().initialized_size;
  }
  return losses;
}

std::vector<FileExtent> Attribute::UndecodedUnits() const {
  if (!record_->KeepsRestOfDamagedUnits(key_)) return {};
  const NonresAttribute clusters(*record_, key_);
  return CompressedAttribute(clusters, true).DamagedUnits();
}

bool Attribute::HasDamagedSizes() const {
  if (IsResident()) return false;
  const NonresAttribute clusters(*record_, key_);
  return clusters.IsAllocatedSizeDamaged() || clusters.IsInitializedSizeDamaged();
}

// Nothing here changes the record, so that its entry stays where it is.
size_t Attribute::Read(uint64_t offset, ByteSpan buffer) const {
  const AttributeEntry& first = entry();
  if (IsDataWith(first, AttributeHeader::kEncrypted)) RefuseDeciphering(*record_);
  const uint64_t size = DataSizeOf(*record_, first);
  if (offset >= size) return 0;
  buffer = buffer.first(std::min<uint64_t>(buffer.size(), size - offset));
  if (first.resident()) {
    const ConstByteSpan value = first.value().subspan(offset, buffer.size());
    std::copy(value.begin(), value.end(), buffer.begin());
  } else if (const NonresAttribute clusters(*record_, key_); IsCompressed(first)) {
    CompressedAttribute(clusters, record_->KeepsRestOfDamagedUnits(key_)).Read(offset, buffer);
  } else {
    clusters.Read(offset, buffer);
  }
  return buffer.size();
}

void Attribute::ReadExact(uint64_t offset, ByteSpan buffer) const {
  if (Read(offset, buffer) != buffer.size()) throw Common::Error(FileError::kRead);
}

bool Attribute::HandOverRead(uint64_t offset, uint64_t size,
                             std::vector<FileSystemDriver::BackupObject::LaterRead>& reads) const {
  reads.clear();
  const AttributeEntry& first = entry();
  if (first.resident() || IsCompressed(first) || IsDataWith(first, AttributeHeader::kEncrypted)) {
    return false;
  }
  if (!RangeFits(offset, size, DataSizeOf(*record_, first))) return false;
  return NonresAttribute::HandOverRead(*record_, first, offset, size, reads);
}

Bytes Attribute::ReadAll(size_t limit) const {
  const uint64_t size = GetDataSize();
  RequireSound(size <= limit);
  Bytes value(size);
  ReadExact(0, value);
  return value;
}

void Attribute::ReadWhole(uint64_t offset, ByteSpan buffer) const {
  if (!IsResident()) return NonresAttribute(*record_, key_).ReadWhole(offset, buffer);
  // A sector cannot be deciphered from the part of it that a record would hold.
  throw Common::Error(FileError::kNotSupported);
}

size_t Attribute::Write(uint64_t offset, ConstByteSpan data) const {
  if (IsEncrypted()) throw Common::Error(FileError::kNotSupported);
  if (IsPacked()) throw Common::Error(FileError::kReadOnly);
  if (!RangeFits(offset, data.size(), INT64_MAX)) throw Common::Error(FileError::kDiskFull);
  if (!IsResident()) return NonresAttribute(*record_, key_).Write(offset, data);

  size_t written = data.size();
  record_->Change([&] {
    if (offset + data.size() > GetDataSize()) ResizeResident(offset + data.size());
    if (IsResident()) {
      std::copy(data.begin(), data.end(), record_->Edit(entry()).value().begin() + offset);
    } else {
      written = NonresAttribute(*record_, key_).Write(offset, data);
    }
  });
  return written;
}

void Attribute::ReadStructure(uint64_t offset, ByteSpan buffer) const {
  if (IsResident() || IsPacked() || IsEncrypted() || offset + buffer.size() > GetDataSize()) {
    return ReadExact(offset, buffer);
  }
  NonresAttribute(*record_, key_).ReadStructure(offset, buffer);
}

void Attribute::WriteStructure(uint64_t offset, ConstByteSpan data) const {
  if (IsResident() || IsPacked() || IsEncrypted() || !RangeFits(offset, data.size(), INT64_MAX)) {
    return WriteExact(offset, data);
  }
  record_->Change([&] { NonresAttribute(*record_, key_).WriteStructure(offset, data); });
}

void Attribute::WriteExact(uint64_t offset, ConstByteSpan data) const {
  record_->Change([&] {
    if (Write(offset, data) != data.size()) throw Common::Error(FileError::kDiskFull);
  });
}

void Attribute::Replace(ConstByteSpan value) const {
  record_->Change([&] {
    WriteExact(0, value);
    SetSize(value.size());
  });
}

void Attribute::SetSize(uint64_t size) const {
  if (IsPacked() && size != 0) throw Common::Error(FileError::kReadOnly);
  // A file cut short stores its size first, which must not name the runs of a growth that waits.
  if (size < GetDataSize() && !record_->InChange() && record_->HasWaitingChanges()) {
    record_->WriteBack();
  }
  record_->Change([&] {
    if (IsResident()) ResizeResident(size);
    if (!IsResident()) NonresAttribute(*record_, key_).SetSize(size);
  });
}

// A value that would not fit a record moves into clusters, and keeps its size.
void Attribute::ResizeResident(uint64_t size) const {
  const auto& rules = record_->driver().definitions().RulesOf(key_.type);
  if (size > rules.maximum_size) throw Common::Error(FileError::kDiskFull);
  if (size < GetDataSize()) size = std::clamp(rules.minimum_size, size, GetDataSize());

  const size_t space = record_->MaxAttributeSpace();
  if (size < space && entry().SizeWithValue(size) <= space) {
    record_->Edit(entry()).ResizeValue(size);
  } else if (rules.always_resident) {
    throw Common::Error(FileError::kDiskFull);
  } else {
    NonresAttribute::Convert(*record_, key_);
  }
}

}  // namespace ntfs
