/*
 * Looks up and changes the slots of chunks in a tree of tables, while earlier states of the tree
 * stay as they were. Lookups walk down from the root through tables cached by block. Changes copy
 * on write: MoveRoot makes a private root whose children count as shared, and Set gives a shared
 * or empty node on its way a block of its own before it goes below it. Changed entries wait in the
 * cache, so MoveRoot comes before Store, and Flush after it.
 */
#include "imaging/image/index_tree.h"

namespace resizer {
namespace {

bool IsEmpty(uint32_t entry) { return IndexTree::BlockOf(entry) == kNoValue; }
bool IsExtentMarker(uint32_t entry) {
  return IndexTree::BlockOf(entry) == IndexTree::kExtentMarker;
}

}  // namespace

IndexTree::IndexTree(BlockStorage& storage, FreeBlockList* free_blocks,
                     const RandomAccessLayout& layout)
    : storage_(storage),
      free_blocks_(free_blocks),
      layout_(layout),
      fan_out_(storage.entries_per_table()) {
  // One entry of the root covers root_span_ slots. With 256 entries a table and 1000 slots, it
  // grows from 1 to 256 and stops there, as 65536 is past 1000: a root and one level below it.
  const uint64_t slots = uint64_t{layout.chunk_count} * layout.slots_per_chunk;
  if (layout.slots_per_chunk == 0 || slots > UINT32_MAX) ThrowImageCorrupted();
  while (root_span_ * fan_out_ <= slots) root_span_ *= fan_out_;
}

// The reference holds while other tables are loaded, since a std::map does not move its elements.
// Set relies on that.
IndexTree::Node& IndexTree::Load(uint32_t block) {
  const auto cached = nodes_.find(block);
  if (cached != nodes_.end()) return cached->second;
  return nodes_.emplace(block, Node{storage_.ReadTable(block)}).first->second;
}

IndexTree::Slot IndexTree::Get(uint64_t slot) {
  Slot found = {.entry = layout_.root};
  for (uint64_t span = root_span_ * fan_out_;; span /= fan_out_) {
    found.subtree_end = RoundDown(slot, span) + span;
    if (span == 1) return found;
    if (IsEmpty(found.entry)) return {kNoValue, false, found.subtree_end};
    found.in_shared_node |= (found.entry & kShared) != 0;
    // With 256 entries a table and a root span of 256, slot 1000 is found through entry 3 of the
    // root and entry 232 of the table below.
    found.entry = Load(BlockOf(found.entry)).entries[slot % span / (span / fan_out_)];
  }
}

IndexTree::ChunkPlace IndexTree::Find(uint32_t chunk) {
  const uint64_t first = uint64_t{chunk} * layout_.slots_per_chunk;
  const uint32_t head = Get(first).entry;
  if (IsEmpty(head)) return {};
  if (IsExtentMarker(head)) {
    if (layout_.slots_per_chunk < kExtentSlots) ThrowImageCorrupted();
    const uint64_t offset = uint64_t{Get(first + 1).entry} << 32 | Get(first + 2).entry;
    return {.extent = Extent{offset, Get(first + 3).entry}};
  }

  ChunkPlace place;
  for (uint32_t index = 0; index < layout_.slots_per_chunk; ++index) {
    const Slot slot = Get(first + index);
    if (IsEmpty(slot.entry)) continue;
    // Blocks fill a chunk's slots from the first on: a block at index 2 after an empty index 1
    // finds only one block collected, and is damage.
    if (IsExtentMarker(slot.entry) || place.blocks.size() != index) ThrowImageCorrupted();
    place.blocks.push_back(slot.entry | (slot.in_shared_node ? kShared : 0));
  }
  return place;
}

uint32_t IndexTree::NextStored(uint32_t chunk) {
  for (uint64_t next = chunk; next < layout_.chunk_count;) {
    const Slot slot = Get(next * layout_.slots_per_chunk);
    if (!IsEmpty(slot.entry)) return next;
    // The end may lie inside a chunk. With 3 slots a chunk and all empty up to slot 256, chunk 85
    // begins at the empty slot 255, so the search goes on at 86.
    next = DivideRoundingUp(slot.subtree_end, layout_.slots_per_chunk);
  }
  return layout_.chunk_count;
}

IndexTree::Node IndexTree::CopyNode(uint32_t entry, uint64_t first_slot, uint64_t span) {
  if (IsEmpty(entry)) return {std::vector(fan_out_, kNoValue)};
  Node copy = {Load(BlockOf(entry)).entries};
  for (uint64_t index = 0; index < fan_out_; ++index) {
    // The slots of an extent hold no block numbers.
    const uint64_t head = RoundDown(first_slot + index, layout_.slots_per_chunk);
    // The flag would change an extent's offset or size. Its head may lie in another table than
    // this slot, so it is looked up from the root.
    if (IsEmpty(copy.entries[index]) || (span == 1 && IsExtentMarker(Get(head).entry))) continue;
    copy.entries[index] |= kShared;
  }
  return copy;
}

void IndexTree::MoveRoot(uint32_t block) {
  Node root = CopyNode(layout_.root, 0, root_span_);
  storage_.WriteBlock(block, storage_.EncodeTable(root.entries));
  nodes_[block] = std::move(root);
  layout_.root = block;
}

void IndexTree::Set(uint64_t slot, uint32_t entry) {
  Node* node = &Load(layout_.root);
  for (uint64_t span = root_span_; span > 1; span /= fan_out_) {
    uint32_t& child = node->entries[slot / span % fan_out_];
    if (IsEmpty(child) || (child & kShared) != 0) {
      // Copied while `child` still names the old node, as CopyNode may look up heads through it.
      Node copy = CopyNode(child, RoundDown(slot, span), span / fan_out_);
      child = StoreInNewBlock(storage_, free_blocks_, storage_.EncodeTable(copy.entries));
      nodes_[child] = std::move(copy);
      node->dirty = true;
    }
    node = &Load(child);
  }
  node->entries[slot % fan_out_] = entry;
  node->dirty = true;
}

void IndexTree::Store(uint32_t chunk, const ChunkPlace& place) {
  std::vector<uint32_t> entries = place.blocks;
  if (const std::optional<Extent>& extent = place.extent) {
    entries = {kExtentMarker, static_cast<uint32_t>(extent->offset >> 32),
               static_cast<uint32_t>(extent->offset), extent->size};
  }
  // Slots that the old place used and the new one does not are emptied: after 5 blocks, a place of
  // 2 writes 3 times kNoValue, or Find would still return the old blocks behind the new.
  const ChunkPlace old = Find(chunk);
  entries.resize(std::max<size_t>(entries.size(), old.extent ? kExtentSlots : old.blocks.size()),
                 kNoValue);
  for (size_t index = 0; index < entries.size(); ++index) {
    Set(uint64_t{chunk} * layout_.slots_per_chunk + index, entries[index]);
  }
}

void IndexTree::Flush() {
  for (auto& [block, node] : nodes_) {
    if (node.dirty) storage_.WriteBlock(block, storage_.EncodeTable(node.entries));
    node.dirty = false;
  }
}

}  // namespace resizer
