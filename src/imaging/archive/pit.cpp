#include "imaging/archive/pit.h"

#include "imaging/archive/errors.h"
#include "imaging/archive/pit_dir.h"

namespace Archive {

::Uuid Pit::Uuid() const {
  const le64 halves[2] = {Time(), ~Time()};
  return LoadRecord<::Uuid>(BytesOf(halves));
}

namespace {

void Unpack(BaseTree::FolderReader& reader, BaseTree::FolderId folder, Slot& slot) {
  if (folder == BaseTree::kNoFolder) return;
  const std::vector<BaseTree::FolderId> below = reader.Read(folder, slot);
  for (size_t index = 0; index < below.size(); ++index) {
    Unpack(reader, below[index], *slot.children[index]);
  }
}

}  // namespace

// The tree is read, and so checked, at once; its directories unpack it a folder at a time.
std::unique_ptr<i_dir> Pit::OpenDir(ErrorRef& error) {
  return ResultOr(error, [&] {
    if (!folders_) folders_ = MakePitTree(Packed(), RootFields());
    return OpenPitDir(archive_, folders_);
  });
}

ItemFields Pit::RootFields() const {
  ItemFields root;
  root.type = EntryKind::kDirectory;
  root.state = ItemState::kUnchanged;
  root.point_index = record_.index;
  return root;
}

const BaseTree& Pit::Packed() {
  if (!packed_) packed_ = BaseTree::Read(archive_, record_);
  return *packed_;
}

const Item& Pit::GetRoot() {
  if (!root_) {
    const BaseTree& tree = Packed();
    auto root = std::make_unique<Item>();
    BaseTree::FolderReader reader(tree);
    Unpack(reader, tree.root(), *root);
    static_cast<ItemFields&>(*root) = RootFields();
    root_ = std::move(root);
  }
  return *root_;
}

}  // namespace Archive
