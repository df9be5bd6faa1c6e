// Blocks of extended attributes, which the driver carries as opaque images.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "runtime/base/bytes.h"

namespace parter_ext2 {

class ext2InodeImpl;
class ext2Super;

// Lets inodes with equal images share one block. It knows the blocks changed since mounting.
class ext2AttrBlockCache {
 public:
  explicit ext2AttrBlockCache(ext2Super& super) : super_(super) {}

  // An inode that cannot be given the new image keeps its old one.
  void SetBlock(ext2InodeImpl& inode, ConstByteSpan image);
  void DropBlock(ext2InodeImpl& inode);

 private:
  std::optional<uint32_t> FindSharable(uint32_t hash, ConstByteSpan image);
  // The references that are left.
  uint32_t AddReferences(uint32_t block, int change);

  ext2Super& super_;
  std::multimap<uint32_t, uint32_t> sharable_;  // Blocks by their hash.
};

}  // namespace parter_ext2
