// The blocks of the files of a mounted ext2 volume whose maps a listing has read, by the inode
// that holds them: data and tables of pointers alike.
//
// Two files whose maps name one block both read its bytes, and neither can tell whose they are;
// a file whose map gives one of its own tables of pointers as data reads those pointers as its
// bytes. Both are kept as they read, as a checker's clone keeps them, and named: each with the
// other file that holds the block.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/ext2/block_map.h"

namespace parter_ext2 {

class BlockClaims {
 public:
  struct Owner {
    uint32_t inode = 0;
    uint32_t folder = 0;  // The inode of the folder whose listing met it.
    std::u16string name;
  };
  struct Found {
    std::optional<Owner> other;         // The first file met that holds one of its blocks too.
    std::optional<uint32_t> own_table;  // A table of its own pointers that its map gives as data.
  };

  // Claims the blocks for `owner`. What was noted holds only as long as the volume does not
  // change: `changes` is its count of changes now. An inode met again, by another name or
  // listing, is told what it was told the first time.
  Found Claim(const std::vector<BlockMap::Run>& data, const std::vector<uint32_t>& tables,
              const Owner& owner, uint64_t changes);

 private:
  std::optional<size_t> HolderWithin(uint32_t first, uint64_t count) const;
  void Take(uint32_t first, uint64_t count, size_t index);

  struct Claimed {
    Owner owner;
    Found found;
  };
  // By first block, the end of each run and its owner. Runs never overlap: a later file's part
  // that would is not kept.
  std::map<uint32_t, std::pair<uint64_t, size_t>> runs_;
  std::vector<Claimed> owners_;
  std::map<uint32_t, size_t> by_inode_;
  uint64_t changes_ = 0;
};

}  // namespace parter_ext2
