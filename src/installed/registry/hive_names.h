// Names of keys and values, and the records that carry them. Case never matters.
#pragma once

#include <compare>
#include <string>
#include <string_view>

#include "installed/registry/hive_file.h"
#include "runtime/base/byte_writer.h"

namespace hive {

// The order in which Windows keeps and searches subkeys: by upper-cased code units.
std::weak_ordering CompareNames(std::u16string_view a, std::u16string_view b);
inline bool SameName(std::u16string_view a, std::u16string_view b) {
  return CompareNames(a, b) == 0;
}

// What a list of that kind keeps beside a key's offset.
uint32_t NameHash(ListKind kind, std::u16string_view name);

// Reads a KeyRecord, ValueRecord or SecurityRecord and checks that it is one.
template <typename Record>
Record ReadRecord(HiveFile& hive, CellOffset cell) {
  const auto record = hive.Read<Record>(cell);
  if (record.signature != Record::kSignature) ThrowDamagedData();
  return record;
}

template <typename Record>
std::u16string ReadName(HiveFile& hive, CellOffset cell) {
  const auto record = ReadRecord<Record>(hive, cell);
  const Bytes name = hive.Read(cell, sizeof(Record), record.name_size);
  if ((record.flags & Record::kNarrowName) != 0) return {name.begin(), name.end()};
  return ByteReader(name).ReadUtf16(name.size() / sizeof(le16));
}

// Stores a new record with its name, one byte a character where that loses nothing.
template <typename Record>
CellOffset AllocateNamed(HiveFile& hive, Record record, std::u16string_view name) {
  constexpr size_t kTerminatorRoom = 6;
  const bool narrow = std::ranges::all_of(name, [](char16_t unit) { return unit <= UINT8_MAX; });
  if (name.size() * sizeof(le16) > UINT16_MAX) throw Common::Error(FileError::kCreate);
  record.signature = Record::kSignature;
  record.flags = narrow ? Record::kNarrowName : 0;
  record.name_size = name.size() * (narrow ? 1 : sizeof(le16));

  ByteWriter writer;
  writer.Write(record);
  if (narrow) {
    writer.WriteBytes(Bytes(name.begin(), name.end()));
  } else {
    writer.WriteUtf16(name);
  }
  writer.WriteZeros(kTerminatorRoom);
  return hive.AllocateCell(writer.bytes());
}

}  // namespace hive
