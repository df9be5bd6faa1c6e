/*
 * Gives inodes with equal attribute images one block between them, by a reference count kept in
 * the block's header. SetBlock finds or creates the block, takes a reference and only then lets go
 * of the old one. Each change of a count goes through AddReferences, which also keeps `sharable_`
 * to the blocks that can take another reference.
 */
#include "files/ext2/attribute_blocks.h"

#include "files/ext2/allocation.h"
#include "files/ext2/ext2_inode.h"

namespace parter_ext2 {
namespace {

// A block with this many references is still valid, but is no longer offered for sharing.
constexpr uint32_t kMostReferences = 1024;

AttributeHeader CheckHeader(ConstByteSpan image) {
  const auto header = LoadRecord<AttributeHeader>(image);
  const bool known =
      header.magic == AttributeHeader::kMagic || header.magic == AttributeHeader::kOldMagic;
  if (!known || header.blocks != 1 || header.references > kMostReferences) ThrowDamagedData();
  return header;
}

}  // namespace

void ext2AttrBlockCache::SetBlock(ext2InodeImpl& inode, ConstByteSpan image) {
  if (image.size() > super_.block_size()) throw Common::Error(FileError::kNotSupported);
  const uint32_t hash = CheckHeader(image).hash;
  // A damaged header in the old block throws here, before anything is changed, and not in
  // DropBlock after the new block has been counted.
  if (const uint32_t old = inode.record().attribute_block)
    CheckHeader(super_.ReadBlock(old).bytes());
  Bytes padded(image.begin(), image.end());
  padded.resize(super_.block_size());
  super_.ChangeSuperblock().compatible_features |= compatible::kExtendedAttributes;

  std::optional<uint32_t> block = FindSharable(hash, padded);
  if (!block) {
    block = AllocateBlocks(super_, 0, 1).first;
    // Whatever count the caller's image carries is dropped; AddReferences below adds the first
    // one.
    RecordAt<AttributeHeader>(padded).references = 0;
    std::ranges::copy(padded, super_.ZeroBlock(*block).Modify().begin());
  }
  // Comes before the drop because both may be the same block: setting an equal image again takes
  // its count from 1 to 2 and back, where the other order would free it.
  AddReferences(*block, 1);
  DropBlock(inode);
  inode.SetAttrBlock(*block);
}

void ext2AttrBlockCache::DropBlock(ext2InodeImpl& inode) {
  const uint32_t block = inode.record().attribute_block;
  if (block == 0) return;
  if (AddReferences(block, -1) == 0) FreeNamedBlocks(super_, {block, 1}, inode.number());
  inode.SetAttrBlock(0);
}

std::optional<uint32_t> ext2AttrBlockCache::FindSharable(uint32_t hash, ConstByteSpan image) {
  constexpr size_t kBehindReferences = offsetof(AttributeHeader, blocks);
  for (auto [known, end] = sharable_.equal_range(hash); known != end; ++known) {
    // Equal hashes do not prove equal images, so the contents are compared, but for the start of
    // the header, where the reference counts may differ.
    if (std::ranges::equal(super_.ReadBlock(known->second).bytes().subspan(kBehindReferences),
                           image.subspan(kBehindReferences))) {
      return known->second;
    }
  }
  return std::nullopt;
}

uint32_t ext2AttrBlockCache::AddReferences(uint32_t block, int change) {
  const BlockRef stored = super_.ReadBlock(block);
  AttributeHeader header = CheckHeader(stored.bytes());
  if (change < 0 && header.references == 0) ThrowDamagedData();
  header.references += change;
  // A count that grows is stored before the inodes that it counts, one that shrinks after them, so
  // that a write-back that stops between them leaves it too large at worst.
  StoreRecord(stored.Modify(change > 0 ? StructureOrder::kSpaceMaps : StructureOrder::kNames), 0,
              header);

  const auto [first, end] = sharable_.equal_range(header.hash);
  const auto known =
      std::find_if(first, end, [&](const auto& entry) { return entry.second == block; });
  // Removed and entered anew, so that a block is listed once at most. One that falls from 1024 to
  // 1023 can be shared again, and one that falls to 0 is gone from the list before it is freed.
  if (known != end) sharable_.erase(known);
  if (header.references != 0 && header.references < kMostReferences) {
    sharable_.emplace(header.hash, block);
  }
  return header.references;
}

}  // namespace parter_ext2
