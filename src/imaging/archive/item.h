// The item tree of a backup point: one item for every entry that the point knows.
//
//   slot:  le32 count | item ...
//   item:  slot of its children | text name | text display name | StoredItem
//          | le64 data length (from 1.3) | le32 link id, 8-bit text extra (from 1.4)
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/archive/format.h"
#include "runtime/base/directory.h"

namespace Archive {

enum class ItemState : uint32_t {
  kUnchanged = 0,  // The data lies in an earlier point.
  kNew = 1,
  kChanged = 2,
  kDeleted = 3,
  kDeletedEarlier = 4,
  kSplit = 5,  // The data lies in the item's children; see split_file.h.
};

struct ItemFields {
  std::u16string name;
  std::u16string display_name;
  int64_t modified = 0;
  uint32_t check_value = 0;  // Of the entry's permissions and attributes, or of a chunk's bytes.
  uint64_t size = 0;         // As allocated on the source; not the length of the data.
  EntryKind type = EntryKind::kFile;
  ItemState state = ItemState::kNew;
  uint32_t point_index = 0;
  uint64_t data_start = 0;
  uint64_t data_length = 0;  // 0: up to the next stream that is not one of the entry's.
  uint32_t link_id = 0;      // Shared by the hard links to one file; 0 for none.
  std::string extra;         // By which a volume container is found again.

  // Whether the entry is part of the point.
  bool Exists() const { return state <= ItemState::kChanged || state == ItemState::kSplit; }
};

struct Item;

struct Slot {
  Item& AddChild(std::unique_ptr<Item> item);
  // Adds deep copies of the other's children.
  void CopyChildren(const Slot& other);
  // The sizes of all items below that exist.
  uint64_t TotalSize() const;

  // `spill`, if given, is handed the writer after items now and then, to take its bytes away, so
  // that a large tree need not be held whole in memory.
  using Spill = std::function<void(ByteWriter& writer)>;
  void Write(ByteWriter& writer, const Spill& spill = {}) const;
  // Throws kDamaged.
  void Read(ByteReader& reader, Version version, uint32_t depth = 0);

  std::vector<std::unique_ptr<Item>> children;
};

struct Item : ItemFields, Slot {
  // The copy has no children, no data length and no link.
  std::unique_ptr<Item> Clone() const;

  // While a point is written: the data is that of the first item with the same link id, which the
  // writer gives this one before it is stored.
  bool is_later_link = false;
};

// What follows the slot of the item's children.
void WriteItemFields(const ItemFields& item, ByteWriter& writer);
void ReadItemFields(ItemFields& item, ByteReader& reader, Version version);
// The same as WriteItemFields, appended to `bytes`.
void AppendItemFields(const ItemFields& item, Bytes& bytes);

// The content of the stream that opens the item's data region.
Bytes IdentifierRecord(const Item& item, uint32_t depth);
// The same into `record`, whose room serves again.
void IdentifierRecord(const Item& item, uint32_t depth, Bytes& record);

}  // namespace Archive
