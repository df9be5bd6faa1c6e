#include "imaging/archive/pit.h"

#include "imaging/archive/errors.h"
#include "imaging/archive/pit_dir.h"
#include "imaging/archive/reader.h"

namespace Archive {

::Uuid Pit::Uuid() const {
  const le64 halves[2] = {Time(), ~Time()};
  return LoadRecord<::Uuid>(BytesOf(halves));
}

std::unique_ptr<i_dir> Pit::OpenDir(ErrorRef& error) {
  return ResultOr(error, [&] { return OpenPitDir(archive_, GetRoot()); });
}

const Item& Pit::GetRoot() {
  if (!root_) {
    Reader reader(archive_);
    auto root = std::make_unique<Item>();
    root->children = ReadItemTree(reader, record_).children;
    root->type = EntryKind::kDirectory;
    root->state = ItemState::kUnchanged;
    root->point_index = record_.index;
    root_ = std::move(root);
  }
  return *root_;
}

}  // namespace Archive
