// The item tree of a backup point as a read-only directory. Deleted items are invisible, names are
// compared exactly, and either slash separates them. A drive "C:\" is also found as "C:".
//
// The directories unpack the deflated tree a folder at a time, as they are looked into, and share
// what they have unpacked: only the folders that a directory or an iterator stands in, and those
// above them, are held, so that a large tree never stands whole in memory.
#pragma once

#include <memory>

#include "imaging/archive/base_tree.h"
#include "imaging/archive/item.h"

namespace Archive {

// What the directories of one point's tree share: the folders that they have unpacked.
class PitTree {
 public:
  virtual ~PitTree() = default;
  // How many folders stand unpacked for the directories and iterators that are open.
  virtual size_t UnpackedFolders() = 0;
};

// To an iterator of a point's directory: the item that it stands on, as the point holds it, and
// the stored folder below it. The item stays while the iterator stays where it is. Left empty, with
// kNotSupported, by any other iterator.
struct PitItemRequest : TaggedRequest<RequestTag("PITM")> {
  const BaseTree* tree = nullptr;  // That the point's directories unpack.
  const Item* item = nullptr;
  BaseTree::FolderId below = BaseTree::kNoFolder;
};

// `root` gives the fields of the tree's own nameless folder. The tree must outlive the directories.
std::shared_ptr<PitTree> MakePitTree(const BaseTree& tree, const ItemFields& root);
// The archive must outlive the directory and all that is opened through it. Directories opened
// on one PitTree, and all opened through them, tell each other's folders apart (i_dir::Compare).
std::unique_ptr<i_dir> OpenPitDir(ri_file& archive, std::shared_ptr<PitTree> tree);

}  // namespace Archive
