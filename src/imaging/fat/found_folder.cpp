/*
 * Turns chains that no folder reaches into files of a new folder in the root of a tree.
 * FoundFolderEntries makes the entries that name the folder, and AddFoundFolder takes them and
 * puts the nodes in place.
 */
#include "imaging/fat/found_folder.h"

#include "files/fat/found_chains.h"
#include "imaging/fat/merge_source.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace resizer::fat {
namespace {

constexpr ShortName kDotName{'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr ShortName kDotDotName{'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

}  // namespace

std::vector<DirEntry> FoundFolderEntries(std::span<const Tree::Entry> root, std::u16string& name) {
  return MakeFolderEntries(CatalogueText(texts::kExt2FoundFolderName), root, &name);
}

// Takes the size from the same entry that AddFoundFolder stores, so that the two agree.
uint64_t FoundChainBytes(const FoundChain& chain, uint32_t cluster_sectors) {
  return ::fat::LostChainEntry(0, chain.clusters, cluster_sectors * kSectorSize).size.value();
}

void AddFoundFolder(Tree& tree, std::vector<DirEntry> named, std::span<const FoundChain> chains,
                    uint32_t cluster_sectors, bool is_fat32) {
  // The folder gets the next free index and the chains follow in order, so chain 2 is node folder
  // + 3. The pushes below must keep to this.
  const auto folder = static_cast<uint32_t>(tree.nodes.size());
  Tree::Node node{.is_directory = true};
  node.entries = {{MakeEntry(kDotName, DosAttribute::kDirectory), folder, is_fat32},
                  {MakeEntry(kDotDotName, DosAttribute::kDirectory), Tree::kRoot, is_fat32}};
  for (size_t index = 0; index < chains.size(); ++index) {
    const DirEntry entry =
        ::fat::LostChainEntry(index, chains[index].clusters, cluster_sectors * kSectorSize);
    node.entries.push_back({entry, static_cast<uint32_t>(folder + 1 + index), is_fat32});
  }
  tree.nodes.push_back(std::move(node));
  for (const FoundChain& chain : chains) tree.nodes.push_back({.extents = chain.extents});
  // Taken only after the nodes are added, as a push may move them and leave the reference
  // dangling.
  std::vector<Tree::Entry>& root = tree.nodes[Tree::kRoot].entries;
  for (const DirEntry& entry : named) root.push_back({entry});
  // Only the last entry, the short one, leads to the folder; the long-name pieces before it have
  // no node.
  root.back().node = folder;
  root.back().from_fat32 = is_fat32;
}

}  // namespace resizer::fat
