/*
 * Turns the raw items of a directory's index into entries with a file and a name, and back again.
 * A lookup runs probes on the stored keys and parses the one key that matches. A walk hands its
 * cursor on to the index and converts the item that comes back, and a change serializes its names
 * into keys before the index is called. An item with an empty name counts as damage.
 */
#include "files/ntfs/name_index.h"

#include <array>
#include <bit>
#include <cstring>

#include "files/ntfs/damage.h"
#include "files/ntfs/ntfs_driver.h"
#include "runtime/base/byte_reader.h"

namespace ntfs {
namespace {

std::optional<DirectoryEntry> EntryOf(const IndexItem* item) {
  if (!item) return std::nullopt;
  DirectoryEntry entry{item->file(), FileLink::Parse(item->key())};
  RequireSound(!entry.link.name.empty());
  return entry;
}

std::optional<DirectoryEntry> EntryOf(const std::optional<IndexItem>& item) {
  return EntryOf(item ? &*item : nullptr);
}

IndexItem ItemOf(const DirectoryEntry& entry) {
  return IndexItem::ForFile(entry.file, entry.link.Serialize());
}

}  // namespace

// `upcase_` is declared ahead of `index_` and so is set first, while `directory` has not been
// moved from yet.
NameIndex::NameIndex(RecordPtr directory)
    : upcase_(directory->driver().upcase()),
      index_(std::move(directory), kDirectoryIndexName, Collation::kFileName) {}

std::optional<DirectoryEntry> NameIndex::Find(std::u16string_view name) {
  // A stored name has at most 255 units: one that is longer is still looked for, in a room of its
  // own.
  std::array<uint8_t, 255 * sizeof(char16_t)> room;
  Bytes longer;
  ByteSpan units(room.data(), name.size() * sizeof(char16_t));
  // A name of 300 units needs 600 bytes where the room has 510, so it moves to `longer` before a
  // unit is written.
  if (units.size() > room.size()) {
    longer.resize(units.size());
    units = longer;
  }
  for (size_t index = 0; index < name.size(); ++index) {
    RecordAt<le16>(units, index * sizeof(char16_t)) = name[index];
  }
  const Index::Probe exact = [&](ConstByteSpan key) {
    return upcase_.CollateStored(StoredNameInKey(key), units);
  };
  const Index::Probe in_any_case = [&](ConstByteSpan key) {
    return upcase_.CompareIgnoringCase(NameOfKey(key).view(), name);
  };
  // A lower bound may be a later name: with "a" and "c" stored, "b" comes to "c", so the probe is
  // run once more on the key found. The exact order goes first, or another spelling could win.
  for (const Index::Probe* probe : {&exact, &in_any_case}) {
    const IndexItem* item = index_.FindLowerBound(*probe);
    if (item && (*probe)(item->key()) == 0) return EntryOf(item);
  }
  return std::nullopt;
}

std::optional<DirectoryEntry> NameIndex::First() { return EntryOf(index_.First()); }

std::optional<DirectoryEntry> NameIndex::After(const DirectoryEntry& entry) {
  return EntryOf(index_.After(entry.link.Serialize()));
}

std::optional<DirectoryEntry> NameIndex::Next(Index::Cursor& cursor) {
  return EntryOf(index_.Next(cursor));
}

bool NameIndex::Next(Index::Cursor& cursor, DirectoryEntry& entry) {
  return Take(index_.Next(cursor), entry);
}

bool NameIndex::NextListed(Index::Cursor& cursor, DirectoryEntry& entry,
                           std::optional<Index::NodeDamage>& damage) {
  return Take(index_.NextListed(cursor, damage), entry);
}

// The key is read and its name checked before `entry` is touched, so a null item or an empty name
// leaves it as it was.
bool NameIndex::Take(const IndexItem* item, DirectoryEntry& entry) {
  if (!item) return false;
  ByteReader reader(item->key());
  const auto fields = reader.Read<FileName>();
  const ConstByteSpan name = reader.ReadBytes(uint64_t{fields.name_length} * sizeof(char16_t));
  RequireSound(!name.empty());
  entry.file = item->file();
  entry.link.fields = fields;
  entry.link.name.resize(fields.name_length);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(entry.link.name.data(), name.data(), name.size());
  } else {
    for (size_t index = 0; index < entry.link.name.size(); ++index) {
      entry.link.name[index] = LoadRecord<le16>(name, index * sizeof(char16_t));
    }
  }
  return true;
}

void NameIndex::Exchange(const std::vector<FileLink>& removed,
                         const std::vector<DirectoryEntry>& added) {
  std::vector<Bytes> keys;
  std::ranges::transform(removed, std::back_inserter(keys), &FileLink::Serialize);
  std::vector<IndexItem> items;
  std::ranges::transform(added, std::back_inserter(items), ItemOf);
  index_.Exchange(keys, items);
}

// The result is dropped: the search is made for the nodes it reads, with the very key that Update
// looks for.
void NameIndex::PrepareUpdate(const DirectoryEntry& entry) { index_.Find(ItemOf(entry).key()); }

void NameIndex::Update(const DirectoryEntry& entry) {
  const IndexItem item = ItemOf(entry);
  const std::optional<IndexItem> old = index_.Find(item.key());
  // The name may belong to another file by now, whose entry must stay. Keys are found by name
  // alone, so the old one may differ in its sizes or times; equal bytes need no write.
  if (!old || old->file().record != entry.file.record) return;
  if (!std::ranges::equal(old->key(), item.key())) index_.ReplaceEntry(item);
}

}  // namespace ntfs
