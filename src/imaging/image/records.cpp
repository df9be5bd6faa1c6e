#include "imaging/image/records.h"

#include "imaging/volume/errors.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"

namespace resizer {
namespace {

constexpr uint8_t kLongLength = 0x80;

}  // namespace

void RecordWriter::Put(RecordId id, ConstByteSpan value, Keep keep) {
  if (id > UINT16_MAX) ThrowInternal("invalid record id");
  while (!value.empty() && value.back() == 0) value = value.first(value.size() - 1);
  if (value.empty() && keep == Keep::kNo) return;
  if (value.size() > kMaxValueSize) ThrowInternal("record is greater then 32K");

  ByteWriter record;
  record.Write<le16>(id);
  if (value.size() < kLongLength) {
    record.Write<uint8_t>(value.size());
  } else {
    record.Write<be16>(kLongLength << 8 | value.size());
  }
  record.WriteBytes(value);
  records_.emplace_back(id, record.Take());
  size_ += records_.back().second.size();
}

void RecordWriter::PutExtent(RecordId id, const Extent& extent) {
  PutU64(id, extent.offset);
  PutU32(id + 1, extent.size);
}

Bytes RecordWriter::Serialize() const {
  auto sorted = records_;
  std::ranges::sort(sorted);
  const auto same_id = [](const auto& a, const auto& b) { return a.first == b.first; };
  if (std::ranges::adjacent_find(sorted, same_id) != sorted.end()) {
    ThrowInternal("two records with the same id");
  }
  ByteWriter block;
  for (const auto& [id, record] : sorted) block.WriteBytes(record);
  return block.Take();
}

RecordReader::RecordReader(ConstByteSpan block) {
  ByteReader reader(block, ThrowImageCorrupted);
  do {
    const RecordId id = reader.Read<le16>();
    if (!records_.empty() && id <= records_.back().id) ThrowImageCorrupted();
    size_t length = reader.Read<uint8_t>();
    if (length >= kLongLength) length = (length - kLongLength) << 8 | reader.Read<uint8_t>();
    records_.push_back({id, reader.ReadBytes(length)});
  } while (!reader.AtEnd());
}

std::optional<ConstByteSpan> RecordReader::Find(RecordId id) {
  const auto record = std::ranges::lower_bound(records_, id, {}, &Record::id);
  if (record == records_.end() || record->id != id) return std::nullopt;
  record->read = true;
  return record->value;
}

bool RecordReader::GetFixed(RecordId id, ByteSpan field) {
  std::ranges::fill(field, 0);
  const std::optional<ConstByteSpan> value = Find(id);
  if (!value) return false;
  if (value->size() > field.size()) Throw(ErrorCode::kUnsupportedImageVersion);
  std::ranges::copy(*value, field.begin());
  return true;
}

void RecordReader::CheckAllRead() const {
  if (!std::ranges::all_of(records_, &Record::read)) Throw(ErrorCode::kUnsupportedImageVersion);
}

void ThrowImageCorrupted() { Throw(ErrorCode::kImageCorrupted); }

void TransposeBytes(ByteSpan data, size_t item_size, size_t count) {
  const Bytes items(data.begin(), data.end());
  for (size_t item = 0; item < count; ++item) {
    for (size_t plane = 0; plane < item_size; ++plane) {
      data[plane * count + item] = items[item * item_size + plane];
    }
  }
}

}  // namespace resizer
