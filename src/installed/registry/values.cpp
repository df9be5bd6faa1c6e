#include "installed/registry/values.h"

#include "installed/registry/hive_names.h"

namespace hive {
namespace {

// In a modern hive Windows reads larger data as a list of pieces.
constexpr size_t kLargestUnsplitData = 16344;
constexpr uint16_t kSplitDataSignature = Signature("db");

uint32_t DataSize(const ValueRecord& value) { return value.data_size & ~ValueRecord::kInline; }

}  // namespace

Values::Values(HiveFile& hive, CellOffset key)
    : hive_(hive), key_(key), record_(ReadRecord<KeyRecord>(hive, key)) {
  if (record_.value_count == 0) return;
  const Bytes list = hive.Read(record_.value_list, 0, record_.value_count * sizeof(le32));
  for (ByteReader reader(list); !reader.AtEnd();) values_.push_back(reader.Read<le32>());
}

std::u16string Values::NameAt(uint32_t index) const {
  if (index >= values_.size()) throw Common::Error(FileError::kNotFound);
  return ReadName<ValueRecord>(hive_, values_[index]);
}

std::optional<size_t> Values::Find(std::u16string_view name) const {
  for (size_t index = 0; index < values_.size(); ++index) {
    if (SameName(NameAt(index), name)) return index;
  }
  return std::nullopt;
}

// None when the data is inline or empty.
std::optional<CellOffset> Values::DataCell(const ValueRecord& value) const {
  if ((value.data_size & ValueRecord::kInline) != 0 || value.data_size == 0) return std::nullopt;
  if (value.data_size <= hive_.CellSize(value.data)) return value.data;
  if (hive_.Read<le16>(value.data) == kSplitDataSignature) {
    throw Common::Error(FileError::kNotSupported);
  }
  ThrowDamagedData();
}

std::optional<RegData> Values::Get(std::u16string_view name) const {
  const std::optional<size_t> index = Find(name);
  if (!index) return std::nullopt;
  const auto value = ReadRecord<ValueRecord>(hive_, values_[*index]);
  const auto type = static_cast<RegType>(value.type.value());
  if (const auto cell = DataCell(value))
    return RegData{type, hive_.Read(*cell, 0, DataSize(value))};
  const ConstByteSpan bytes = ByteReader(BytesOf(value.data)).ReadBytes(DataSize(value));
  return RegData{type, {bytes.begin(), bytes.end()}};
}

void Values::Set(std::u16string_view name, const RegData& data) {
  if (hive_.is_modern() && data.bytes.size() > kLargestUnsplitData) {
    throw Common::Error(FileError::kNotSupported);
  }
  if (const std::optional<size_t> index = Find(name)) {
    auto value = ReadRecord<ValueRecord>(hive_, values_[*index]);
    StoreData(value, data);
    hive_.Write(values_[*index], 0, BytesOf(value));
  } else {
    ValueRecord value{};
    StoreData(value, data);
    Append(AllocateNamed(hive_, value, name));
  }
  record_.largest_value_name =
      std::max<uint32_t>(record_.largest_value_name, name.size() * sizeof(le16));
  record_.largest_value_data = std::max<uint32_t>(record_.largest_value_data, data.bytes.size());
  hive_.Write(key_, 0, BytesOf(record_));
}

void Values::StoreData(ValueRecord& value, const RegData& data) {
  const std::optional<CellOffset> old_cell = DataCell(value);
  const size_t size = data.bytes.size();
  const bool is_inline = size <= sizeof value.data;
  if (!is_inline && old_cell && size <= DataSize(value)) {
    hive_.Write(*old_cell, 0, data.bytes);
  } else {
    value.data = is_inline ? data.AsNumber() : hive_.AllocateCell(data.bytes);
    if (old_cell) hive_.FreeCell(*old_cell);
  }
  value.data_size = size | (is_inline ? ValueRecord::kInline : 0);
  value.type = static_cast<uint32_t>(data.type);
}

void Values::Append(CellOffset value) {
  values_.push_back(value);
  const CellOffset list = hive_.AllocateCell(SerialiseList());
  if (record_.value_count != 0) hive_.FreeCell(record_.value_list);
  record_.value_list = list;
  ++record_.value_count;
}

bool Values::Delete(std::u16string_view name) {
  const std::optional<size_t> index = Find(name);
  if (!index) return false;
  hive_.FreeCell(values_[*index]);
  values_.erase(values_.begin() + *index);
  hive_.Write(record_.value_list, 0, SerialiseList());
  --record_.value_count;
  hive_.Write(key_, 0, BytesOf(record_));
  return true;
}

Bytes Values::SerialiseList() const {
  ByteWriter writer;
  for (const CellOffset value : values_) writer.Write<le32>(value);
  return writer.Take();
}

}  // namespace hive
