/*
 * Turns the item tree into bytes and back, and copies and sums it. Slot::Write and Slot::Read
 * recurse through the children, and an item's fields follow the slot of its children, so both
 * sides must keep the same order. Fields are written in one form, through FieldsSize and
 * PutFields, while ReadItemFields also takes older ones by version.
 */
#include "imaging/archive/item.h"

#include "imaging/archive/entry_kinds.h"
#include "runtime/base/flags.h"

namespace Archive {

namespace {

struct StoredItem {
  sle64 modified;  // Milliseconds since 1970, negative before it.
  le32 check_value;
  le64 data_start;
  le64 size;
  le32 type;
  le32 state;
  le32 point_index;
};
static_assert(sizeof(StoredItem) == 40);

// An identifier record is the item's name and this.
struct IdentifierTail {
  enum Flag : uint8_t { kFile = 0, kFolder = 1, kSplit = 2 };
  Flag flag;
  le32 depth;
};
static_assert(sizeof(IdentifierTail) == 5);

// Bytes that a writer gathers before a spill takes them.
constexpr size_t kSpillSize = 64 * kKiB;

// The children go out before the item's own fields. The buffer is offered to `spill` only behind
// an item's last field, once it holds 64 KiB, so no field is split between two parts.
void WriteItem(const Item& item, ByteWriter& writer, const Slot::Spill& spill) {
  item.Write(writer, spill);
  WriteItemFields(item, writer);
  if (spill && writer.size() >= kSpillSize) spill(writer);
}

}  // namespace

namespace {

template <class Record>
uint8_t* Put(uint8_t* out, const Record& record) {
  return std::ranges::copy(BytesOf(record), out).out;
}

uint8_t* PutText16(uint8_t* out, std::u16string_view text) {
  out = Put(out, le32(static_cast<uint32_t>(text.size())));
  for (const char16_t unit : text) {
    *out++ = static_cast<uint8_t>(unit);
    *out++ = static_cast<uint8_t>(unit >> 8);
  }
  return out;
}

// Must equal to the byte what PutFields writes. The three counts belong to the two names and
// `extra`: with both names "a.txt" and no extra the sum is 12 + 20 + 40 + 8 + 4 = 84.
size_t FieldsSize(const ItemFields& item) {
  return 3 * sizeof(le32) + (item.name.size() + item.display_name.size()) * sizeof(le16) +
         sizeof(StoredItem) + sizeof(le64) + sizeof(le32) + item.extra.size();
}

// Into the FieldsSize bytes at `out`: the fields are written with one growth of their buffer.
void PutFields(const ItemFields& item, uint8_t* out) {
  out = PutText16(out, item.name);
  out = PutText16(out, item.display_name);
  out = Put(out, StoredItem{.modified = item.modified,
                            .check_value = item.check_value,
                            .data_start = item.data_start,
                            .size = item.size,
                            .type = ToNumber(item.type),
                            .state = ToNumber(item.state),
                            .point_index = item.point_index});
  out = Put(out, le64(item.data_length));
  out = Put(out, le32(item.link_id));
  out = Put(out, le32(static_cast<uint32_t>(item.extra.size())));
  std::ranges::copy(TextBytes(item.extra), out);
}

}  // namespace

void WriteItemFields(const ItemFields& item, ByteWriter& writer) {
  // An index and not a pointer, since growing may move the buffer.
  const size_t start = writer.size();
  writer.WriteZeros(FieldsSize(item));
  PutFields(item, writer.bytes().data() + start);
}

void AppendItemFields(const ItemFields& item, Bytes& bytes) {
  const size_t start = bytes.size();
  bytes.resize(start + FieldsSize(item));
  PutFields(item, bytes.data() + start);
}

void ReadItemFields(ItemFields& item, ByteReader& reader, Version version) {
  item.name = ReadText16(reader);
  item.display_name = ReadText16(reader);
  const auto stored = reader.Read<StoredItem>();
  item.modified = stored.modified;
  item.check_value = stored.check_value;
  item.data_start = stored.data_start;
  item.size = stored.size;
  item.type = EntryKind{stored.type.value()};
  item.state = ItemState{stored.state.value()};
  item.point_index = stored.point_index;
  // Fields that the version lacks keep what `item` held: for a new item a length of 0, no link and
  // an empty extra.
  if (version >= kVersionWithDataLength) item.data_length = reader.Read<le64>();
  if (version >= kVersionWithLinks) {
    item.link_id = reader.Read<le32>();
    item.extra = ReadText8(reader);
  }
}

Item& Slot::AddChild(std::unique_ptr<Item> item) { return *children.emplace_back(std::move(item)); }

// Clone leaves the children behind, so the recursion adds them level by level. Children already in
// this slot stay.
void Slot::CopyChildren(const Slot& other) {
  for (const auto& child : other.children) AddChild(child->Clone()).CopyChildren(*child);
}

// A deleted folder drops out with all below it. The children of a split file are not added to its
// own size: a folder of size 0 that holds a split file of 300 gives 300.
uint64_t Slot::TotalSize() const {
  uint64_t total = 0;
  for (const auto& child : children) {
    if (child->Exists()) total += child->size + (IsFolder(child->type) ? child->TotalSize() : 0);
  }
  return total;
}

void Slot::Write(ByteWriter& writer, const Spill& spill) const {
  writer.Write<le32>(static_cast<uint32_t>(children.size()));
  for (const auto& child : children) WriteItem(*child, writer, spill);
}

void Slot::Read(ByteReader& reader, Version version, uint32_t depth) {
  for (uint32_t count = reader.Read<le32>(); count > 0; --count) {
    // Bounds the recursion. It is checked for each item, so an empty slot may still lie one level
    // past the limit.
    if (depth > kDeepestNesting) ThrowDamagedData();
    Item& item = AddChild(std::make_unique<Item>());
    item.Read(reader, version, depth + 1);
    ReadItemFields(item, reader, version);
  }
}

std::unique_ptr<Item> Item::Clone() const {
  auto copy = std::make_unique<Item>();
  // Assigns the ItemFields part alone, so the copy starts without children and with is_later_link
  // false.
  static_cast<ItemFields&>(*copy) = *this;
  copy->data_length = 0;
  copy->link_id = 0;
  return copy;
}

void IdentifierRecord(const Item& item, uint32_t depth, Bytes& record) {
  IdentifierTail tail{IsFolder(item.type) ? IdentifierTail::kFolder : IdentifierTail::kFile, depth};
  // The split state wins over the type. A name of two units gives a record of 4 + 4 + 5 = 13
  // bytes.
  if (item.state == ItemState::kSplit) tail.flag = IdentifierTail::kSplit;
  record.resize(sizeof(le32) + item.name.size() * sizeof(le16) + sizeof(tail));
  Put(PutText16(record.data(), item.name), tail);
}

Bytes IdentifierRecord(const Item& item, uint32_t depth) {
  Bytes record;
  IdentifierRecord(item, depth, record);
  return record;
}

}  // namespace Archive
