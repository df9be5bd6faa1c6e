// Where the chunks of a random-access stream are. Each chunk owns a fixed number of slots, which
// hold one of:
//
//   nothing                      kNoValue
//   a chunk in blocks            their numbers, then kNoValue
//   a chunk in sequential form   kExtentMarker | high half of its offset | low half | size
//
// The slots are the leaves of a tree of tables (see BlockStorage), in which kNoValue also stands
// for an empty subtree. A block number with kShared set, and all below it, belongs to an earlier
// state of the image and is never overwritten.

#pragma once

#include <map>
#include <vector>

#include "imaging/image/block_storage.h"
#include "imaging/image/stream_metadata.h"

namespace resizer {

class IndexTree {
 public:
  static constexpr uint32_t kShared = 0x80000000;
  static constexpr uint32_t kExtentMarker = 0x7FFFFFFE;
  static constexpr uint32_t kExtentSlots = 4;

  // At most one of the two is set.
  struct ChunkPlace {
    std::vector<uint32_t> blocks;  // With kShared where it applies.
    std::optional<Extent> extent;
  };

  static uint32_t BlockOf(uint32_t entry) { return entry & ~kShared; }

  // `free_blocks` may be null.
  IndexTree(BlockStorage& storage, FreeBlockList* free_blocks, const RandomAccessLayout& layout);

  ChunkPlace Find(uint32_t chunk);
  // The first chunk from `chunk` on that is stored, or the number of chunks.
  uint32_t NextStored(uint32_t chunk);

  // Begins a new state, whose root is written to `block`. The present one stays as it is.
  void MoveRoot(uint32_t block);
  void Store(uint32_t chunk, const ChunkPlace& place);
  void Flush();

 private:
  struct Node {
    std::vector<uint32_t> entries;
    bool dirty = false;
  };
  struct Slot {
    uint32_t entry;
    bool in_shared_node = false;
    uint64_t subtree_end = 0;  // For an empty slot: all up to here are empty too.
  };

  Node& Load(uint32_t block);
  Slot Get(uint64_t slot);
  void Set(uint64_t slot, uint32_t entry);
  // A private copy of the node that `entry` names, each of whose entries covers `span` slots.
  Node CopyNode(uint32_t entry, uint64_t first_slot, uint64_t span);

  BlockStorage& storage_;
  FreeBlockList* free_blocks_;
  RandomAccessLayout layout_;
  const uint64_t fan_out_;
  uint64_t root_span_ = 1;
  std::map<uint32_t, Node> nodes_;  // By block.
};

}  // namespace resizer
