#include "installed/registry/subkeys.h"

#include "installed/registry/hive_names.h"

namespace hive {
namespace {

constexpr size_t kLongestHintedList = 505;
constexpr uint64_t kSubkeyTimeStep = 0x100;

bool HasHashes(ListKind kind) { return kind == ListKind::kHinted || kind == ListKind::kHashed; }

}  // namespace

Bytes Subkeys::List::Serialise() const {
  ByteWriter writer;
  writer.Write(ListHeader{static_cast<uint16_t>(kind), static_cast<uint16_t>(entries.size())});
  for (const Entry& entry : entries) {
    writer.Write<le32>(entry.cell);
    if (HasHashes(kind)) writer.Write<le32>(entry.hash);
  }
  return writer.Take();
}

Subkeys::Subkeys(HiveFile& hive, CellOffset key)
    : hive_(hive), key_(key), record_(ReadRecord<KeyRecord>(hive, key)) {
  if (record_.subkey_count == 0) return;
  List top = ReadList(record_.subkey_list);
  if (top.kind != ListKind::kIndex) {
    leaves_.push_back(std::move(top));
  } else {
    index_ = std::move(top);
    std::set<CellOffset> seen;
    for (const Entry& entry : index_->entries) {
      leaves_.push_back(ReadList(entry.cell));
      if (leaves_.back().kind == ListKind::kIndex || !seen.insert(entry.cell).second) {
        ThrowDamagedData();
      }
    }
  }

  uint64_t count = 0;
  for (const List& leaf : leaves_) count += leaf.entries.size();
  if (count != record_.subkey_count) ThrowDamagedData();
}

Subkeys::List Subkeys::ReadList(CellOffset cell) const {
  const auto header = hive_.Read<ListHeader>(cell);
  const auto kind = static_cast<ListKind>(header.kind.value());
  if (!HasHashes(kind) && kind != ListKind::kPlain && kind != ListKind::kIndex) ThrowDamagedData();

  const size_t entry_size = sizeof(le32) * (HasHashes(kind) ? 2 : 1);
  const Bytes stored = hive_.Read(cell, sizeof header, header.count * entry_size);
  ByteReader reader(stored);
  List list{cell, kind, std::vector<Entry>(header.count)};
  for (Entry& entry : list.entries) {
    entry.cell = reader.Read<le32>();
    if (HasHashes(kind)) entry.hash = reader.Read<le32>();
  }
  return list;
}

CellOffset Subkeys::At(uint32_t index) const {
  for (const List& leaf : leaves_) {
    if (index < leaf.entries.size()) return leaf.entries[index].cell;
    index -= leaf.entries.size();
  }
  throw Common::Error(FileError::kNotFound);
}

std::optional<CellOffset> Subkeys::Find(std::u16string_view name) const {
  const std::optional<Place> place = Locate(name);
  if (!place) return std::nullopt;
  return leaves_[place->leaf].entries[place->entry].cell;
}

// Names decide, not hashes or order: other writers get both wrong outside ASCII. Yet a hash that
// matches is the likely place, so those entries are read first, and the rest only when none is it.
std::optional<Subkeys::Place> Subkeys::Locate(std::u16string_view name) const {
  for (const bool by_hash : {true, false}) {
    for (size_t leaf = 0; leaf < leaves_.size(); ++leaf) {
      const ListKind kind = leaves_[leaf].kind;
      if (by_hash && kind != ListKind::kHashed) continue;
      const uint32_t hash = NameHash(kind, name);
      const std::vector<Entry>& entries = leaves_[leaf].entries;
      for (size_t entry = 0; entry < entries.size(); ++entry) {
        const bool hash_matches = kind == ListKind::kHashed && entries[entry].hash == hash;
        if (hash_matches != by_hash) continue;
        if (SameName(ReadName<KeyRecord>(hive_, entries[entry].cell), name)) {
          return Place{leaf, entry};
        }
      }
    }
  }
  return std::nullopt;
}

// Before the first key that sorts after `name`, else at the very end.
Subkeys::Place Subkeys::PlaceFor(std::u16string_view name) const {
  const auto sorts_after = [&](const Entry& entry) {
    return CompareNames(ReadName<KeyRecord>(hive_, entry.cell), name) > 0;
  };
  for (size_t leaf = 0; leaf < leaves_.size(); ++leaf) {
    const std::vector<Entry>& entries = leaves_[leaf].entries;
    const auto next = std::ranges::find_if(entries, sorts_after);
    if (next != entries.end()) return {leaf, static_cast<size_t>(next - entries.begin())};
  }
  return {leaves_.size() - 1, leaves_.back().entries.size()};
}

CellOffset Subkeys::Create(std::u16string_view name) {
  if (leaves_.empty()) {
    leaves_.push_back({.kind = hive_.is_modern() ? ListKind::kHashed : ListKind::kHinted});
  }
  const Place place = PlaceFor(name);
  List& leaf = leaves_[place.leaf];
  const size_t limit = leaf.kind == ListKind::kHinted ? kLongestHintedList : UINT16_MAX;
  if (name.empty() || leaf.entries.size() >= limit) throw Common::Error(FileError::kCreate);

  const CellOffset subkey = AllocateKey(name);
  leaf.entries.insert(leaf.entries.begin() + place.entry, {subkey, NameHash(leaf.kind, name)});
  ReplaceLeaf(place.leaf);

  ++record_.subkey_count;
  record_.largest_subkey_name =
      std::max<uint16_t>(record_.largest_subkey_name, name.size() * sizeof(le16));
  hive_.Write(key_, 0, BytesOf(record_));
  return subkey;
}

CellOffset Subkeys::AllocateKey(std::u16string_view name) {
  const CellOffset subkey = AllocateNamed(hive_,
                                          KeyRecord{
                                              .written_at = record_.written_at + kSubkeyTimeStep,
                                              .parent = key_,
                                              .subkey_list = kNoCell,
                                              .volatile_subkey_list = kNoCell,
                                              .value_list = kNoCell,
                                              .security = record_.security,
                                              .class_name = kNoCell,
                                          },
                                          name);
  try {
    auto security = ReadRecord<SecurityRecord>(hive_, record_.security);
    ++security.reference_count;
    hive_.Write(record_.security, 0, BytesOf(security));
  } catch (const Common::Error& error) {
    // A parent without a sound security record has no count to raise.
    if (!error.Is(FileError::kDamaged)) throw;
  }
  return subkey;
}

// Moves a list that has grown to a new cell.
void Subkeys::ReplaceLeaf(size_t leaf) {
  List& list = leaves_[leaf];
  const CellOffset old_cell = std::exchange(list.cell, hive_.AllocateCell(list.Serialise()));
  if (index_) {
    index_->entries[leaf].cell = list.cell;
    hive_.Write(index_->cell, 0, index_->Serialise());
  } else {
    record_.subkey_list = list.cell;
  }
  if (old_cell != kNoCell) hive_.FreeCell(old_cell);
}

bool Subkeys::Delete(std::u16string_view name) {
  const std::optional<Place> place = Locate(name);
  if (!place) return false;
  List& leaf = leaves_[place->leaf];
  const CellOffset subkey = leaf.entries[place->entry].cell;
  if (ReadRecord<KeyRecord>(hive_, subkey).subkey_count != 0) return false;

  hive_.FreeCell(subkey);
  leaf.entries.erase(leaf.entries.begin() + place->entry);
  if (leaf.entries.empty()) {
    DropLeaf(place->leaf);
  } else {
    hive_.Write(leaf.cell, 0, leaf.Serialise());
  }
  --record_.subkey_count;
  hive_.Write(key_, 0, BytesOf(record_));
  return true;
}

// Windows takes an empty list for damage.
void Subkeys::DropLeaf(size_t leaf) {
  hive_.FreeCell(leaves_[leaf].cell);
  leaves_.erase(leaves_.begin() + leaf);
  if (leaves_.empty()) record_.subkey_list = kNoCell;
  if (!index_) return;

  index_->entries.erase(index_->entries.begin() + leaf);
  if (index_->entries.empty()) {
    hive_.FreeCell(index_->cell);
  } else {
    hive_.Write(index_->cell, 0, index_->Serialise());
  }
}

}  // namespace hive
