/*
 * Turns the stored bytes of an index node into items, child links and flaws, and writes nodes
 * back. Parsed items are views into the node's `stored`, where their headers are rewritten to leaf
 * form: the length leaves out the child link and the flags are cleared. WriteEntries adds links,
 * lengths and flags again, so one item fits a leaf as well as an inner node. A broken entry, or a
 * root header that does not hold, becomes a flaw in the node, while a block whose own header fails
 * is refused.
 */
#include "files/ntfs/index_node.h"

#include "files/ntfs/damage.h"
#include "files/ntfs_format/fixups.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"

namespace ntfs {
namespace {

constexpr size_t kNodeOffsetInBlock = offsetof(IndexBlockHeader, node);

// Takes the place of IndexEntry::file.
struct DataLocation {
  // Counted from the start of the entry, not from the end of the key: behind a key of 4 bytes the
  // data begins at 16 + 4 = 20.
  le16 offset;
  le16 length;
  le32 reserved;
};
static_assert(sizeof(DataLocation) == sizeof(FileReference));

// The first part is the key and must be there, as its size alone becomes the key length. The entry
// length stays 0 here, since the IndexItem constructor sets it from the padded size.
IndexItem MakeItem(const FileReference& head, std::initializer_list<ConstByteSpan> parts) {
  ByteWriter writer;
  writer.Write(IndexEntry{head, 0, parts.begin()->size(), 0});
  for (const ConstByteSpan part : parts) writer.WriteBytes(part);
  writer.PadToMultipleOf(kEntryAlignment);
  return IndexItem(writer.bytes());
}

// The update sequence follows the header, and the entries start aligned behind it. For 4096 bytes
// in sectors of 512 that is 40 + 9 * 2 = 58, rounded up to 64.
size_t BlockHeadSize(uint32_t block_size) {
  return RoundUp(sizeof(IndexBlockHeader) + UpdateSequenceCount(block_size) * sizeof(le16),
                 kEntryAlignment);
}

void WriteEntries(const IndexNode& node, ByteWriter& writer) {
  const IndexEntry end{.file = {}, .length = 0, .key_length = 0, .flags = IndexEntry::kLast};
  // Runs one past the items for the end entry, which in an inner node carries the last child; so
  // `children` must hold one more than `items`.
  for (size_t index = 0; index <= node.items.size(); ++index) {
    const size_t start = writer.size();
    writer.WriteBytes(index < node.items.size() ? node.items[index].bytes() : BytesOf(end));
    if (!node.is_leaf()) writer.Write<le64>(node.children[index]);
    auto& entry = RecordAt<IndexEntry>(writer.bytes(), start);
    // The item's own length knows nothing of the link just written: 96 bytes in a leaf become 104
    // in an inner node.
    entry.length = writer.size() - start;
    if (!node.is_leaf()) entry.flags |= IndexEntry::kHasSubNode;
  }
}

// All three sizes count from the node header, not from the start of the block or the root.
IndexNodeHeader MakeNodeHeader(const IndexNode& node, size_t entries_offset, size_t room) {
  return {.entries_offset = entries_offset,
          .total_size = entries_offset + node.StoredSize(),
          .allocated_size = entries_offset + room,
          .flags = node.is_leaf() ? uint8_t{0} : IndexNodeHeader::kHasSubNodes,
          .reserved = {}};
}

}  // namespace

IndexItem IndexItem::ForFile(const FileReference& file, ConstByteSpan key) {
  return MakeItem(file, {key});
}

IndexItem IndexItem::ForData(ConstByteSpan key, ConstByteSpan data, ConstByteSpan padding) {
  const DataLocation location{sizeof(IndexEntry) + key.size(), data.size(), 0};
  return MakeItem(LoadRecord<FileReference>(BytesOf(location)), {key, data, padding});
}

// `stored` must come without a child link, because its whole size becomes the entry's length.
IndexItem::IndexItem(ConstByteSpan stored) : owned_(stored.begin(), stored.end()) {
  auto& entry = RecordAt<IndexEntry>(owned_);
  RequireSound(sizeof entry + entry.key_length <= owned_.size());
  entry.length = owned_.size();
  entry.flags = 0;
  bytes_ = owned_;
}

IndexItem::IndexItem(InPlace, ByteSpan stored) {
  auto& entry = RecordAt<IndexEntry>(stored);
  RequireSound(sizeof entry + entry.key_length <= stored.size());
  // This writes into the node's own bytes, so in an inner node the length there no longer leads to
  // the next entry.
  entry.length = stored.size();
  entry.flags = 0;
  bytes_ = stored;
}

IndexItem& IndexItem::operator=(const IndexItem& other) {
  // The copy is made first and then moved in, so a failure while copying leaves this item as it
  // was.
  if (this != &other) *this = IndexItem(other);
  return *this;
}

// The bytes that it owns move with it; those of its node stay where they are.
IndexItem::IndexItem(IndexItem&& other) noexcept
    : owned_(std::move(other.owned_)), bytes_(std::exchange(other.bytes_, {})) {}

IndexItem& IndexItem::operator=(IndexItem&& other) noexcept {
  if (this == &other) return *this;
  owned_ = std::move(other.owned_);
  // The view has to be taken from `other` too, or it would still point at bytes that `other` no
  // longer owns. Left empty, `other` reads as flawed.
  bytes_ = std::exchange(other.bytes_, {});
  return *this;
}

// A flawed item has nothing to copy and stays flawed.
void IndexItem::Own() {
  if (!owned_.empty()) return;
  owned_.assign(bytes_.begin(), bytes_.end());
  bytes_ = owned_;
}

ConstByteSpan IndexItem::key() const {
  // The length was checked against the bytes on construction. A flawed item has no header to read,
  // so ask flawed() first.
  return bytes_.subspan(sizeof(IndexEntry), LoadRecord<IndexEntry>(bytes_).key_length);
}

FileReference IndexItem::file() const { return LoadRecord<IndexEntry>(bytes_).file; }

// For items laid out as ForData makes them; in a directory the same bytes are a file reference.
// Construction checks the key's length but not this location.
ConstByteSpan IndexItem::data() const {
  const auto location = LoadRecord<DataLocation>(bytes_);
  return ByteReader(bytes_).BytesAt(location.offset, location.length);
}

IndexNode IndexNode::Parse(ConstByteSpan stored) {
  UninitializedBytes copy(stored.size());
  std::ranges::copy(stored, copy.begin());
  // Tested beforehand because ParseEntries refuses such a header, whereas a root should still give
  // a node that can be listed.
  if (!HeaderHolds(copy)) return LostWhole(std::move(copy));
  return ParseEntries(std::move(copy), 0);
}

bool IndexNode::HeaderHolds(ConstByteSpan bytes) {
  if (bytes.size() < sizeof(IndexNodeHeader)) return false;
  const auto header = LoadRecord<IndexNodeHeader>(bytes);
  return header.entries_offset >= sizeof header && header.total_size <= bytes.size() &&
         header.entries_offset <= header.total_size;
}

IndexNode IndexNode::LostWhole(UninitializedBytes stored) {
  IndexNode node;
  node.stored = std::move(stored);
  node.items.push_back(IndexItem::Flawed());
  // MarkFlawed looks up the offset, so it has to be there first. Without children the node counts
  // as a leaf.
  node.offsets.push_back(0);
  node.MarkFlawed(0, IndexFlaw::Kind::kRest);
  return node;
}

// The node header lies at `offset`; the items are made in place. An entry whose key does not fit
// it is flawed alone; where the lengths no longer chain, the rest of the node is.
IndexNode IndexNode::ParseEntries(UninitializedBytes stored, size_t offset) {
  IndexNode node;
  node.stored = std::move(stored);
  const ByteSpan bytes = ByteSpan(node.stored).subspan(offset);
  const auto header = LoadRecord<IndexNodeHeader>(bytes);
  const bool has_children = (header.flags & IndexNodeHeader::kHasSubNodes) != 0;
  const size_t link_size = has_children ? sizeof(le64) : 0;
  RequireSound(header.entries_offset >= sizeof header);
  const ByteSpan entries = bytes.first(ByteReader(bytes).BytesAt(0, header.total_size).size());
  RequireSound(header.entries_offset <= entries.size());

  // Entries are at least as long as their header, so the room shows how many there may be; each
  // step moves on by at least that much.
  node.items.reserve((header.total_size - header.entries_offset) / sizeof(IndexEntry));
  // `start` never passes the end of the entries, so the subtractions below cannot wrap. The loop
  // ends at the end entry or where the chain breaks; running out of room without an end entry is
  // such a break.
  for (size_t start = header.entries_offset;;) {
    const auto place = static_cast<uint32_t>(offset + start);
    const bool fits = sizeof(IndexEntry) <= entries.size() - start;
    const auto entry = fits ? LoadRecord<IndexEntry>(entries, start) : IndexEntry{};
    // With a link, the least length is 16 + 8 = 24. An entry must also agree with the node header
    // on having a child, or its last 8 bytes would be misread.
    const bool chains = fits && entry.length >= sizeof entry + link_size &&
                        entry.length % kEntryAlignment == 0 &&
                        entry.length <= entries.size() - start &&
                        ((entry.flags & IndexEntry::kHasSubNode) != 0) == has_children;
    if (!chains) {
      node.items.push_back(IndexItem::Flawed());
      // One lost child before the flawed item and one behind it keep the count right: after 3
      // whole items there are 3 children, and the flaw makes it 4 items and 5 children.
      if (has_children) node.children.insert(node.children.end(), 2, kLostChild);
      node.offsets.push_back(place);
      node.MarkFlawed(node.items.size() - 1, IndexFlaw::Kind::kRest);
      return node;
    }
    const size_t body = entry.length - link_size;
    // The link is the last 8 bytes of the entry: at 96 where the length is 104.
    if (has_children) node.children.push_back(LoadRecord<le64>(entries, start + body));
    node.offsets.push_back(place);
    // The end entry leaves its child and offset but no item, so `offsets` is then one longer than
    // `items`. Its key length is not looked at.
    if ((entry.flags & IndexEntry::kLast) != 0) return node;
    if (sizeof entry + entry.key_length <= body) {
      node.items.push_back(IndexItem(IndexItem::InPlace{}, entries.subspan(start, body)));
    } else {
      node.items.push_back(IndexItem::Flawed());
      node.MarkFlawed(node.items.size() - 1, IndexFlaw::Kind::kEntry, entry.file);
    }
    // Steps by the copy loaded above, as the length in the node's bytes may have been shortened by
    // now.
    start += entry.length;
  }
}

void IndexNode::MarkFlawed(size_t position, IndexFlaw::Kind kind,
                           std::optional<FileReference> file) {
  items[position] = IndexItem::Flawed();
  flaws[position] = {kind, offsets.at(position), file};
}

IndexNode IndexNode::ParseBlock(UninitializedBytes block, uint64_t vcn) {
  // Must come before the entries are read, since the end of each sector holds the update number
  // until its real bytes are put back.
  RequireSound(UnprotectSectors(block, sizeof(IndexBlockHeader)));
  const auto header = LoadRecord<IndexBlockHeader>(block);
  // A sound block that belongs at another VCN is refused as well.
  RequireSound(header.protection.magic == IndexBlockHeader::kMagic && header.vcn == vcn);
  // Read before the block is moved into the node.
  const uint16_t update_number = LoadRecord<le16>(block, header.protection.update_offset);
  IndexNode node = ParseEntries(std::move(block), kNodeOffsetInBlock);
  node.update_number = update_number;
  return node;
}

size_t IndexNode::BlockCapacity(uint32_t block_size) {
  // Includes the room of the end entry: 4096 - 64 = 4032.
  return block_size - BlockHeadSize(block_size);
}

size_t IndexNode::StoredSizeOf(const IndexItem& item) const {
  return item.bytes().size() + (is_leaf() ? 0 : sizeof(le64));
}

size_t IndexNode::StoredSize() const {
  // The end entry plus one link for each child. An inner node with two items of 96 bytes takes 16
  // + 3 * 8 + 192 = 232.
  size_t size = sizeof(IndexEntry) + children.size() * sizeof(le64);
  for (const IndexItem& item : items) size += item.bytes().size();
  return size;
}

Bytes IndexNode::SerializeRoot(IndexRoot root) const {
  // The root has no spare room, so its used and allocated sizes are equal.
  root.node = MakeNodeHeader(*this, sizeof(IndexNodeHeader), StoredSize());
  ByteWriter writer;
  writer.Write(root);
  WriteEntries(*this, writer);
  return writer.Take();
}

Bytes IndexNode::SerializeBlock(uint64_t vcn, uint32_t block_size) {
  const size_t head_size = BlockHeadSize(block_size);
  ByteWriter writer;
  writer.Write(IndexBlockHeader{
      .protection = {IndexBlockHeader::kMagic, sizeof(IndexBlockHeader),
                     UpdateSequenceCount(block_size)},
      .log_sequence = 0,
      .vcn = vcn,
      .node = MakeNodeHeader(*this, head_size - kNodeOffsetInBlock, BlockCapacity(block_size))});
  writer.Write<le16>(update_number);
  writer.WriteZeros(head_size - writer.size());
  WriteEntries(*this, writer);
  // Checked before the resize, which would cut off entries that do not fit.
  RequireSound(writer.size() <= block_size);

  Bytes block = writer.Take();
  block.resize(block_size);
  RequireSound(ProtectSectors(block));
  // Keeps the number that ProtectSectors left in the block, so that the next write goes on from
  // it.
  update_number = LoadRecord<le16>(block, sizeof(IndexBlockHeader));
  return block;
}

}  // namespace ntfs
