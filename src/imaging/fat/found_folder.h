// Chains of clusters that the table holds taken but that no folder reaches, in a tree that a copy
// writes anew: each becomes a file of every byte of its clusters, named as the checker names it
// (FSCK0000.REC and on), in a folder of the root that bears the name under which the file driver
// offers them. A copy of another size or place so keeps what a copy sector by sector would.
#pragma once

#include <span>

#include "imaging/fat/layout.h"
#include "imaging/fat/tree.h"

namespace resizer::fat {

struct FoundChain {
  std::vector<Extent> extents;  // every sector of its clusters, in the chain's order
  uint64_t clusters = 0;
};

// The entries that name the folder among the root's `root`: its long-name pieces, then its short
// entry. Its long name goes to `name`.
std::vector<DirEntry> FoundFolderEntries(std::span<const Tree::Entry> root, std::u16string& name);

// Puts the folder, named by `named`, and the chains into `tree`; each chain's entry counts the
// bytes of its clusters of `cluster_sectors` sectors, as the file driver's entry for it does.
void AddFoundFolder(Tree& tree, std::vector<DirEntry> named, std::span<const FoundChain> chains,
                    uint32_t cluster_sectors, bool is_fat32);

// The bytes of a chain's file, as its entry counts them.
uint64_t FoundChainBytes(const FoundChain& chain, uint32_t cluster_sectors);

}  // namespace resizer::fat
