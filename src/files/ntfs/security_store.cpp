#include "files/ntfs/security_store.h"

#include "files/ntfs/damage.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"

namespace ntfs {
namespace {

constexpr uint64_t kBlockSize = 256 * kKiB;
constexpr uint64_t kRecordAlignment = 16;
constexpr uint32_t kFirstId = 0x100;
constexpr size_t kKnownDescriptors = 16;
constexpr uint8_t kHashEntryPadding[] = {'I', 0, 'I', 0};

struct HashKey {
  le32 hash;
  le32 id;
};
static_assert(sizeof(HashKey) == 8);

uint32_t HashOf(ConstByteSpan descriptor) {
  uint32_t hash = 0;
  for (ByteReader reader(descriptor); reader.remaining() >= sizeof(le32);) {
    hash = std::rotl(hash, 3) + reader.Read<le32>();
  }
  return hash;
}

}  // namespace

struct SecurityStore::Header {
  HashKey key;
  le64 offset;
  le32 length;  // With this header.
};

SecurityStore::SecurityStore(RecordPtr secure)
    : record_(std::move(secure)),
      stream_(Attribute::Require(*record_, {AttributeType::kData, u"$SDS"})),
      by_id_(record_, u"$SII", Collation::kNumber),
      by_hash_(record_, u"$SDH", Collation::kSecurityHash) {
  static_assert(sizeof(Header) == 0x14);
}

Bytes SecurityStore::ReadDescriptor(const Header& header) const {
  RequireSound(header.length >= sizeof header && header.length <= kBlockSize);
  Bytes stored(header.length);
  RequireSound(stream_.Read(header.offset, stored) == stored.size());
  RequireSound(std::ranges::equal(std::span(stored).first(sizeof header), BytesOf(header)));
  stored.erase(stored.begin(), stored.begin() + sizeof header);
  return stored;
}

Bytes SecurityStore::GetDescriptor(uint32_t id) { return DescriptorOf(id); }

const Bytes& SecurityStore::DescriptorOf(uint32_t id) {
  const auto known = std::ranges::find(known_, id, &std::pair<uint32_t, Bytes>::first);
  if (known != known_.end()) return known->second;
  const auto item = by_id_.Find(BytesOf(le32(id)));
  if (!item) throw Common::Error(FileError::kNotFound);
  Bytes descriptor = ReadDescriptor(LoadRecord<Header>(item->data()));
  if (known_.size() < kKnownDescriptors)
    return known_.emplace_back(id, std::move(descriptor)).second;
  auto& kept = known_[next_known_];
  kept = {id, std::move(descriptor)};
  next_known_ = (next_known_ + 1) % kKnownDescriptors;
  return kept.second;
}

std::optional<uint32_t> SecurityStore::FindEqual(uint32_t hash, ConstByteSpan descriptor) {
  auto item = by_hash_.LowerBound(
      [hash](ConstByteSpan key) { return LoadRecord<HashKey>(key).hash < hash ? -1 : 1; });
  for (; item; item = by_hash_.After(item->key())) {
    const auto header = LoadRecord<Header>(item->data());
    if (header.key.hash != hash) break;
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
  const uint32_t hash = HashOf(descriptor);
  if (const auto id = FindEqual(hash, descriptor)) return *id;

  const Header header = AppendRecord(hash, descriptor);
  by_id_.Insert(IndexItem::ForData(BytesOf(header.key.id), BytesOf(header)));
  by_hash_.Insert(IndexItem::ForData(BytesOf(header.key), BytesOf(header), kHashEntryPadding));
  return header.key.id;
}

SecurityStore::Header SecurityStore::AppendRecord(uint32_t hash, ConstByteSpan descriptor) {
  // The stream ends with the second copy of the last record.
  const uint64_t used = stream_.GetDataSize() & ~kBlockSize;
  uint32_t id = kFirstId;
  if (const auto item = by_id_.Last()) {
    const auto last = LoadRecord<Header>(item->data());
    if (last.key.id == UINT32_MAX) throw Common::Error(FileError::kDiskFull);
    RequireSound(RangeFits(last.offset, last.length, used));
    id = last.key.id + 1;
  }

  Header header{{hash, id}, RoundUp(used, kRecordAlignment), sizeof header + descriptor.size()};
  uint64_t fill_end = header.offset;
  // Readers take a header of zeros for the end of a block, so one must fit behind the record.
  if (used % kBlockSize + (header.offset - used) + header.length + sizeof header > kBlockSize) {
    fill_end = RoundDown(used, kBlockSize) + kBlockSize;
    header.offset = fill_end + kBlockSize;
  }

  ByteWriter record;
  record.Write(header);
  record.WriteBytes(descriptor);
  record_->Change([&] {
    stream_.WriteExact(header.offset + kBlockSize, record.bytes());
    stream_.WriteExact(used, Bytes(fill_end - used));
    stream_.WriteExact(header.offset, record.bytes());
  });
  return header;
}

}  // namespace ntfs
