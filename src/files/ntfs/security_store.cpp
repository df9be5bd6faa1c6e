/*
 * Keeps security descriptors in $Secure: the records in the $SDS stream, with $SII leading to them
 * by id and $SDH by hash. An index entry's data is the record's header, with its offset and
 * length, so each read starts from an index and checks the stored record against it. Every record
 * is written twice, the second copy one block behind the first. AddDescriptor looks for an equal
 * descriptor before it appends one and enters it in both indexes, while DescriptorOf keeps a few
 * descriptors in memory.
 */
#include "files/ntfs/security_store.h"

#include "files/ntfs/damage.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"

namespace ntfs {
namespace {

constexpr uint64_t kBlockSize = kSecurityBlockSize;
constexpr uint64_t kRecordAlignment = 16;
constexpr uint32_t kFirstId = 0x100;
constexpr size_t kKnownDescriptors = 16;
constexpr uint8_t kHashEntryPadding[] = {'I', 0, 'I', 0};

using HashKey = SecurityHashKey;

}  // namespace

SecurityStore::SecurityStore(RecordPtr secure)
    : record_(std::move(secure)),
      stream_(Attribute::Require(*record_, {AttributeType::kData, u"$SDS"})),
      by_id_(record_, u"$SII", Collation::kNumber),
      by_hash_(record_, u"$SDH", Collation::kSecurityHash) {}

Bytes SecurityStore::ReadCopy(const Header& header, uint64_t offset) const {
  // The length comes from the index entry, so it is bounded before memory is allocated for it.
  RequireSound(header.length >= sizeof header && header.length <= kBlockSize);
  Bytes stored(header.length);
  RequireSound(stream_.Read(offset, stored) == stored.size());
  RequireSound(IsSecurityRecord(header, stored));
  stored.erase(stored.begin(), stored.begin() + sizeof header);
  return stored;
}

// A first copy that cannot be read, or is not the record that the index describes, is read from
// the second; where that fails too, the first's failure tells.
Bytes SecurityStore::ReadDescriptor(const Header& header, Copy* copy) const {
  if (copy) *copy = Copy::kFirst;
  try {
    return ReadCopy(header, header.offset);
  } catch (const Common::Error& error) {
    // Other errors say nothing about the copy, so they pass on without a second attempt.
    if (!error.Is(FileError::kDamaged) && !error.Is(FileError::kRead)) throw;
    try {
      Bytes second = ReadCopy(header, header.offset + kBlockSize);
      if (copy) *copy = Copy::kSecond;
      return second;
    } catch (const Common::Error& again) {
      if (!again.Is(FileError::kDamaged) && !again.Is(FileError::kRead)) throw;
    }
    // The inner handler has ended by now, so this rethrows the first copy's error.
    throw;
  }
}

Bytes SecurityStore::GetDescriptor(uint32_t id) { return DescriptorOf(id); }

const Bytes& SecurityStore::DescriptorOf(uint32_t id, Copy* copy) {
  const auto known = std::ranges::find(known_, id, &Known::id);
  if (known != known_.end()) {
    if (copy) *copy = known->copy;
    return known->descriptor;
  }
  const auto item = by_id_.Find(BytesOf(le32(id)));
  if (!item) throw Common::Error(FileError::kNotFound);
  Copy read = Copy::kFirst;
  // Braces evaluate from left to right, so ReadDescriptor has set `read` before the last member
  // copies it.
  Known found{id, ReadDescriptor(LoadRecord<Header>(item->data()), &read), read};
  if (copy) *copy = read;
  if (known_.size() < kKnownDescriptors) return known_.emplace_back(std::move(found)).descriptor;
  // Once 16 are kept, they are replaced in turn: the 17th takes slot 0, the 18th slot 1.
  // References given out earlier change with this, or dangle when the vector grows.
  Known& kept = known_[next_known_];
  kept = std::move(found);
  next_known_ = (next_known_ + 1) % kKnownDescriptors;
  return kept.descriptor;
}

SecurityStore::Damage SecurityStore::Survey() {
  Damage found;
  Index::Cursor cursor;
  std::optional<Index::NodeDamage> lost_part;
  for (const IndexItem* item; found.surveyed < kMostSurveyed &&
                              ((item = by_id_.NextListed(cursor, lost_part)) || lost_part);) {
    // No item but a lost part: the walk goes on behind it, and it does not count towards
    // kMostSurveyed.
    if (!item) {
      found.index_damaged = true;
      continue;
    }
    ++found.surveyed;
    try {
      const auto header = LoadRecord<Header>(item->data());
      Copy copy = Copy::kFirst;
      ReadDescriptor(header, &copy);
      if (copy == Copy::kSecond) found.second_copy_read.push_back(header.key.id);
    } catch (const Common::Error& error) {
      if (!error.Is(FileError::kDamaged) && !error.Is(FileError::kRead)) throw;
      // The id is taken from the key, as the entry's data may be what failed; a key too short for
      // one is listed as 0.
      found.lost.push_back(
          item->key().size() >= sizeof(le32) ? LoadRecord<le32>(item->key()).value() : 0);
    }
  }
  return found;
}

std::optional<uint32_t> SecurityStore::FindEqual(uint32_t hash, ConstByteSpan descriptor) {
  // The comparison never says equal, so it finds the first entry with this hash, whatever its id.
  // Among hashes 5, 7, 7, 9 a search for 7 starts at the first 7, compares both and stops at 9.
  auto item = by_hash_.LowerBound(
      [hash](ConstByteSpan key) { return LoadRecord<HashKey>(key).hash < hash ? -1 : 1; });
  for (; item; item = by_hash_.After(item->key())) {
    const auto header = LoadRecord<Header>(item->data());
    if (header.key.hash != hash) break;
    // The stored length includes the header. Comparing it first saves reading records that cannot
    // match.
    if (header.length == sizeof header + descriptor.size() &&
        std::ranges::equal(ReadDescriptor(header), descriptor)) {
      return header.key.id;
    }
  }
  return std::nullopt;
}

uint32_t SecurityStore::AddDescriptor(ConstByteSpan descriptor) {
  if (descriptor.empty()) return 0;
  RequireSound(descriptor.size() <= kLargestDescriptor);
  const uint32_t hash = SecurityHashOf(descriptor);
  if (const auto id = FindEqual(hash, descriptor)) return *id;

  // The record is written before the index entries that lead to it.
  const Header header = AppendRecord(hash, descriptor);
  by_id_.Insert(IndexItem::ForData(BytesOf(header.key.id), BytesOf(header)));
  by_hash_.Insert(IndexItem::ForData(BytesOf(header.key), BytesOf(header), kHashEntryPadding));
  return header.key.id;
}

// `used` is the end of the last first copy, found by clearing the block bit. With blocks of
// 0x40000, a stream that ends at 0x41080 gives 0x1080.
SecurityStore::Header SecurityStore::AppendRecord(uint32_t hash, ConstByteSpan descriptor) {
  // The stream ends with the second copy of the last record.
  const uint64_t used = stream_.GetDataSize() & ~kBlockSize;
  uint32_t id = kFirstId;
  if (const auto item = by_id_.Last()) {
    const auto last = LoadRecord<Header>(item->data());
    if (last.key.id == UINT32_MAX) throw Common::Error(FileError::kDiskFull);
    // The newest record must end within the used part, or appending would overwrite it.
    RequireSound(RangeFits(last.offset, last.length, used));
    id = last.key.id + 1;
  }

  Header header{{hash, id}, RoundUp(used, kRecordAlignment), sizeof header + descriptor.size()};
  uint64_t fill_end = header.offset;
  // Readers take a header of zeros for the end of a block, so one must fit behind the record.
  if (used % kBlockSize + (header.offset - used) + header.length + sizeof header > kBlockSize) {
    // The next block holds second copies, so the record moves on by two. With blocks of 0x40000
    // and `used` at 0x3FFF0, zeros fill up to 0x40000 and the record goes to 0x80000.
    fill_end = RoundDown(used, kBlockSize) + kBlockSize;
    header.offset = fill_end + kBlockSize;
  }

  ByteWriter record;
  record.Write(header);
  record.WriteBytes(descriptor);
  record_->Change([&] {
    // Written first, the second copy carries the stream to its new end, and the zeros and the
    // first copy then fall inside it.
    stream_.WriteExact(header.offset + kBlockSize, record.bytes());
    stream_.WriteExact(used, Bytes(fill_end - used));
    stream_.WriteExact(header.offset, record.bytes());
  });
  return header;
}

}  // namespace ntfs
