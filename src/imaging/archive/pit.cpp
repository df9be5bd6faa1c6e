#include "imaging/archive/pit.h"

#include "imaging/archive/errors.h"
#include "imaging/archive/pit_dir.h"

namespace Archive {

::Uuid Pit::Uuid() const {
  const le64 halves[2] = {Time(), ~Time()};
  return LoadRecord<::Uuid>(BytesOf(halves));
}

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

}  // namespace Archive
