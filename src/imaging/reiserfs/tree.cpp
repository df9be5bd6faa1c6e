/*
 * Loads the block bitmap of a ReiserFS volume and walks the tree from its root to prove that the
 * two agree. ParseNode turns a block into pointers into that same block, so one parser serves both
 * WalkTree, which reads through them, and RewritePointers, which writes through them. WalkTree
 * expects the bitmap as ReadUsedBlocks returns it, and compares it at the end with the blocks it
 * has reached.
 */
#include "imaging/reiserfs/tree.h"

#include "runtime/base/byte_reader.h"

namespace resizer::reiserfs {
namespace {

enum class FileType {
  kFifo = 0x1,
  kCharacterDevice = 0x2,
  kDirectory = 0x4,
  kBlockDevice = 0x6,
  kRegular = 0x8,
  kSymbolicLink = 0xA,
  kSocket = 0xC,
};
// The type is the top four bits of a 16-bit mode: 0x81A4 >> 12 is 0x8, a regular file.
constexpr int kFileTypeShift = 12;

[[noreturn]] void ThrowCorruptNode() { throw CorruptNodeError(); }

// What a checked node holds. The pointers point into it.
struct Node {
  struct File {
    uint16_t mode;
    uint32_t links;
    uint64_t size;
  };

  // Filled for internal nodes only, so a level made up of leaves ends the walk.
  std::vector<le32*> children;
  std::vector<le32*> data_pointers;  // without those of holes
  std::vector<File> files;
};

// Brings the old and the new stat layout to one form, so that Count need not know which it was.
template <typename Stat>
Node::File ReadStatData(ConstByteSpan item) {
  const auto stat = LoadRecord<Stat>(item, 0, ThrowCorruptNode);
  return {stat.mode, stat.links, stat.size};
}

void ParseItem(const ItemHeader& header, ByteSpan item, Node& node) {
  // The format bits decide how the key is read: a new key holds its type in the upper bits of the
  // field, an old one is compared as a whole.
  const bool is_new = (header.format & ItemHeader::kFormatMask) != 0;
  const ItemType new_type{header.key.type >> Key::kTypeShift};
  if (is_new ? new_type == ItemType::kStatData : header.key.type == Key::kOldStatData) {
    node.files.push_back(is_new ? ReadStatData<StatData>(item) : ReadStatData<OldStatData>(item));
  } else if (is_new ? new_type == ItemType::kIndirect : header.key.type == Key::kOldIndirect) {
    // The division rounds down, so each index leaves room for a whole pointer inside the item.
    for (size_t index = 0; index < item.size() / sizeof(le32); ++index) {
      le32& pointer = RecordAt<le32>(item, index * sizeof(le32));
      if (pointer != 0) node.data_pointers.push_back(&pointer);
    }
  }
}

Node ParseLeaf(ByteSpan block, size_t item_count) {
  const size_t headers_end = sizeof(NodeHeader) + item_count * sizeof(ItemHeader);
  // Must precede the loop, which loads the headers without a check of its own.
  if (headers_end > block.size()) ThrowCorruptNode();
  Node node;
  size_t limit = block.size();
  for (size_t offset = sizeof(NodeHeader); offset < headers_end; offset += sizeof(ItemHeader)) {
    const auto header = LoadRecord<ItemHeader>(block, offset);
    ByteSpan item;
    // An empty item has no place to check and does not move the limit.
    if (header.length != 0) {
      if (header.location < headers_end || !RangeFits(header.location, header.length, limit)) {
        ThrowCorruptNode();
      }
      // Items are laid from the end of the block towards the headers, so each must end where the
      // one before it starts, or lower. In a block of 4096 bytes, an item at 4000 with length 96
      // lowers the limit to 4000; a next one at 3900 may have 100 bytes, not 101.
      limit = header.location;
      item = block.subspan(header.location, header.length);
    }
    ParseItem(header, item, node);
  }
  return node;
}

Node ParseNode(ByteSpan block) {
  const auto header = LoadRecord<NodeHeader>(block);
  if (header.level == NodeHeader::kLeafLevel) return ParseLeaf(block, header.item_count);
  if (header.level == 0 || header.level > NodeHeader::kHighestLevel) ThrowCorruptNode();
  Node node;
  const size_t first_child = sizeof(header) + header.item_count * sizeof(Key);
  // There is one more child than there are keys, hence the <=: three keys separate four children.
  for (size_t index = 0; index <= header.item_count; ++index) {
    const size_t offset = first_child + index * sizeof(Child);
    node.children.push_back(&RecordAt<Child>(block, offset, ThrowCorruptNode).block);
  }
  return node;
}

void Count(const Node::File& file, Counters& counters) {
  switch (FileType{file.mode >> kFileTypeShift}) {
    case FileType::kRegular:
      ++counters.files;
      // A link count of 0 is raised to 1 so that the unsigned subtraction cannot wrap; three links
      // add two.
      counters.hard_links += std::max(file.links, 1u) - 1;
      counters.file_bytes += file.size;
      break;
    case FileType::kDirectory:
      ++counters.directories;
      break;
    case FileType::kSymbolicLink:
      ++counters.symbolic_links;
      break;
    case FileType::kBlockDevice:
      ++counters.block_devices;
      break;
    case FileType::kCharacterDevice:
      ++counters.character_devices;
      break;
    case FileType::kSocket:
      ++counters.sockets;
      break;
    case FileType::kFifo:
      ++counters.fifos;
      break;
  }
}

}  // namespace

Bitmap ReadUsedBlocks(const JournalOverlay& volume, const Layout& layout, uint32_t root) {
  Bitmap used(layout.blocks);
  for (uint32_t group = 0; group < layout.groups(); ++group) {
    const uint64_t first = uint64_t{group} * layout.group_blocks();
    const uint64_t fixed_end = group == 0 ? layout.data_start() : first + 1;
    used.LoadBytes(first, volume.LoadBlock(layout.BitmapBlock(group)));
    // The fixed blocks must all be marked as used, which has to be tested before the next line
    // clears them. Cleared, they let the bitmap equal what the tree alone can reach.
    if (used.NextClear(first) < fixed_end) Throw(ErrorCode::kBlockBitmapCorrupted);
    used.SetRange(first, fixed_end, false);
  }
  // Tested after the clearing, so a root inside a fixed block is refused too.
  if (!used.Test(root)) Throw(ErrorCode::kBlockBitmapCorrupted);
  return used;
}

Tree WalkTree(const JournalOverlay& volume, const Layout& layout, uint32_t root,
              const Bitmap& used) {
  Tree tree{.pointer_blocks = Bitmap(layout.blocks)};
  Bitmap reached(layout.blocks);
  const auto reach = [&](uint32_t block) {
    // The range comes first, because the bitmaps cover only the volume's blocks. Refusing a block
    // met twice also keeps a loop in the tree from making the walk endless.
    if (block < layout.data_start() || block >= layout.blocks || reached.Test(block)) {
      ThrowCorruptNode();
    }
    if (!used.Test(block)) Throw(ErrorCode::kBlockBitmapCorrupted);
    reached.SetBit(block);
    return block;
  };

  // Level by level, each in the order of the disk.
  for (std::vector<uint32_t> level = {reach(root)}; !level.empty();) {
    std::ranges::sort(level);
    std::vector<uint32_t> below;
    AlignedBuffer buffer(std::min(level.size(), layout.batch_blocks()) * layout.block_bytes);
    for (size_t index = 0; index < level.size(); ++index) {
      // With ten nodes and batches of four, reads happen at index 0, 4 and 8, for 4, 4 and 2
      // blocks.
      const size_t slot = index % layout.batch_blocks();
      if (slot == 0) {
        const size_t count = std::min(level.size() - index, layout.batch_blocks());
        volume.ReadBlocks(std::span(level).subspan(index, count), buffer);
      }
      // The node points into the buffer, which the next batch overwrites, so it is used up within
      // this turn.
      const Node node =
          ParseNode(buffer.span().subspan(slot * layout.block_bytes, layout.block_bytes));
      for (const le32* child : node.children) below.push_back(reach(*child));
      for (const le32* pointer : node.data_pointers) reach(*pointer);
      for (const Node::File& file : node.files) Count(file, tree.counters);
      tree.pointer_blocks.SetBit(level[index],
                                 !node.children.empty() || !node.data_pointers.empty());
    }
    level = std::move(below);
  }
  // Every block reached was found in `used`, so a difference means a used block that the tree does
  // not hold.
  if (reached != used) Throw(ErrorCode::kBlockBitmapCorrupted);
  return tree;
}

// All pointers are collected before the first is changed, so a node that fails to parse stays
// untouched. Holes are never passed to `new_place`.
void RewritePointers(ByteSpan block, const std::function<uint32_t(uint32_t)>& new_place) {
  try {
    const Node node = ParseNode(block);
    for (le32* child : node.children) *child = new_place(*child);
    for (le32* pointer : node.data_pointers) *pointer = new_place(*pointer);
  } catch (const CorruptNodeError&) {
    ThrowInternal("node became corrupted");
  }
}

}  // namespace resizer::reiserfs
