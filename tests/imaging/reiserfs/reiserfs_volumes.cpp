/*
 * Fills a freshly made, empty ReiserFS volume with six files by writing blocks straight into the
 * image. TreeBuilder draws blocks in shuffled order and stores each file's data, then the leaf
 * pointing to it, and at last the internal node over the leaves. Bitmap bits change in the image
 * with each stored block, while the superblock stays in memory and is written last, once the root,
 * the free count and the ids are known. RootEntries and Build each number the files from 3 in the
 * order of the tree, and the two must agree.
 */
#include "reiserfs_volumes.h"

#include <random>

#include "imaging/reiserfs/records.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"

namespace support {
namespace {

using namespace resizer::reiserfs;

constexpr uint32_t kBlock = 4096;
constexpr uint32_t kGroup = kBlock * 8;

struct Item {
  ItemHeader header;
  Bytes body;
};

// Where the R5 hash puts a name in its directory.
uint32_t OffsetOfName(std::string_view name) {
  // For "a", 97, this gives (1552 + 6) * 11 = 17138, which the mask turns into 17024. Names with
  // equal results would replace each other in the map of RootEntries.
  uint32_t hash = 0;
  for (const char letter : name) hash = (hash + (letter << 4) + (letter >> 4)) * 11;
  return hash & 0x7FFFFF80;
}

Item StatItem(uint32_t directory, uint32_t id, const StatData& stat) {
  return {{.key = {directory, id, 0, 0}, .format = 1},
          {BytesOf(stat).begin(), BytesOf(stat).end()}};
}

// Files get the ids from 3 on.
Item RootEntries(const FileTree& tree) {
  // The map keeps the entries sorted by offset, as a directory item needs them.
  std::map<uint32_t, std::pair<std::string, DirectoryEntry>> entries = {{1, {".", {1, 1, 2}}},
                                                                        {2, {"..", {2, 0, 1}}}};
  for (const auto& [name, content] : tree) {
    const uint32_t id = entries.size() + 1;
    entries[OffsetOfName(name)] = {name, {OffsetOfName(name), 2, id}};
  }
  // Entries fill the body from the front, names from the back in slots of 8 bytes, so no name may
  // be longer than that.
  Bytes body(entries.size() * (sizeof(DirectoryEntry) + 8));
  size_t index = 0;
  for (auto& [offset, named] : entries) {
    auto& [name, entry] = named;
    entry.name_location = body.size() - 8 * (index + 1);
    entry.state = DirectoryEntry::kVisible;
    std::ranges::copy(name, &body[entry.name_location]);
    StoreRecord(body, index++ * sizeof(entry), entry);
  }
  return {{.key = {1, 2, 1, Key::kOldDirectory}, .entry_count = entries.size()}, body};
}

// One leaf for the root directory and one for each file, under one internal node.
class TreeBuilder {
 public:
  explicit TreeBuilder(const Path& image)
      : image_(image), superblock_(ReadFileRange(image, kSuperblockOffset, kBlock)) {
    // The old root's block joins the pool with all blocks behind it, except the bitmap blocks that
    // begin the later groups. The fixed seed repeats the same scatter on each run.
    Mark(head().root_block, false);
    for (uint32_t block = head().root_block; block < head().block_count; ++block) {
      if (block % kGroup != 0) free_.push_back(block);
    }
    std::ranges::shuffle(free_, std::mt19937(1));
  }

  void Build(const FileTree& tree) {
    const Item entries = RootEntries(tree);
    const uint32_t size = entries.body.size();
    // Leaves must be added in ascending key order, because the internal node takes them as they
    // come: (1, 2) for the directory, then (2, 3), (2, 4) and so on.
    AddLeaf({StatItem(1, 2, {.mode = 040755, .links = 3, .size = size, .sectors = 1}), entries});
    uint32_t id = 3;
    for (const auto& [name, content] : tree) AddFile(id++, content);

    ByteWriter root;
    // Seven leaves need six keys between them, so the first leaf's key is dropped: 24 + 6 * 16 + 7
    // * 8 = 176 bytes are used.
    const size_t used = sizeof(NodeHeader) + keys_.size() - sizeof(Key) + children_.size();
    root.Write(NodeHeader{2, tree.size(), kBlock - used});
    root.WriteBytes(keys_.bytes().subspan(sizeof(Key)));
    root.WriteBytes(children_.bytes());
    head().root_block = Store(root.bytes());
    head().tree_height = 3;
    // Counted only after the root has taken its block.
    head().free_blocks = free_.size();
    // The map of object ids follows the superblock; its second word is the first unused id, 9
    // after six files.
    StoreRecord<le32>(superblock_, sizeof(Superblock) + sizeof(le32), id);
    WriteFileRange(image_, kSuperblockOffset, superblock_);
  }

 private:
  Superblock& head() { return RecordAt<Superblock>(superblock_); }

  void Mark(uint32_t block, bool used) {
    const uint64_t bitmap =
        block < kGroup ? kSuperblockOffset + kBlock : block / kGroup * kGroup * kBlock;
    Bytes byte = ReadFileRange(image_, bitmap + block % kGroup / 8, 1);
    byte[0] = (byte[0] & ~(1 << block % 8)) | used << block % 8;
    WriteFileRange(image_, bitmap + block % kGroup / 8, byte);
  }

  // Takes a block from the pool, which must not be empty. Contents shorter than a block leave its
  // remaining bytes as they were.
  uint32_t Store(ConstByteSpan contents) {
    const uint32_t block = free_.back();
    free_.pop_back();
    Mark(block, true);
    WriteFileRange(image_, uint64_t{block} * kBlock, contents);
    return block;
  }

  void AddFile(uint32_t id, ConstByteSpan content) {
    ByteWriter pointers;
    for (size_t offset = 0; offset < content.size(); offset += kBlock) {
      const size_t size = std::min<size_t>(kBlock, content.size() - offset);
      pointers.Write<le32>(Store(content.subspan(offset, size)));
    }
    const uint32_t sectors = pointers.size() / sizeof(le32) * 8;
    // One leaf has to hold all pointers of a file: 995 fit beside the headers and the stat data,
    // and the largest file here needs 770.
    AddLeaf(
        {StatItem(2, id, {.mode = 0100644, .links = 1, .size = content.size(), .sectors = sectors}),
         {{.key = {2, id, 1, 1 << Key::kTypeShift}, .format = 1}, pointers.Take()}});
  }

  // Headers grow from the front and bodies from the back, and the gap between them is the free
  // space. The first item must have the lowest key, as it stands for the whole leaf.
  void AddLeaf(std::vector<Item> items) {
    Bytes leaf(kBlock);
    size_t start = sizeof(NodeHeader);
    size_t end = kBlock;
    for (auto& [header, body] : items) {
      header.length = body.size();
      header.location = end -= body.size();
      std::ranges::copy(body, &leaf[end]);
      StoreRecord(leaf, std::exchange(start, start + sizeof(header)), header);
    }
    StoreRecord(leaf, 0, NodeHeader{1, items.size(), end - start});
    keys_.Write(items[0].header.key);
    children_.Write(Child{Store(leaf), kBlock - sizeof(NodeHeader) - (end - start)});
  }

  Path image_;
  Bytes superblock_;
  std::vector<uint32_t> free_;
  ByteWriter keys_;
  ByteWriter children_;
};

}  // namespace

FileTree MakeScatteredReiserFs(const Path& image, uint32_t mib) {
  MakeVolume(image, VolumeType::kReiserFs, mib * kMiB, {}, {"-l", "old"});
  FileTree tree;
  for (const char* name : {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"}) {
    // The right side is evaluated before the name is inserted, so alpha gets seed 0 and exactly 3
    // MiB, bravo seed 1 and 999 bytes more.
    tree[name] = RandomContent(3 * kMiB + tree.size() * 999, tree.size());
  }
  TreeBuilder(image).Build(tree);
  return tree;
}

testing::AssertionResult IsSoundReiserFs(const Path& image, const FileTree& tree) {
  if (auto clean = VolumeIsClean(image, VolumeType::kReiserFs); !clean) return clean;
  FileTree found;
  // The checker does not compare contents, so each expected file is also read back, by a reader
  // other than the resizer's own.
  for (const auto& [name, expected] : tree) {
    const std::string content = OutputOf({"grub-fstest", image, "cat", "/" + name});
    found[name].assign(content.begin(), content.end());
  }
  return SameTree(found, tree);
}

}  // namespace support
