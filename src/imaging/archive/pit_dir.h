// The item tree of a backup point as a read-only directory. Deleted items are invisible, names are
// compared exactly, and either slash separates them. A drive "C:\" is also found as "C:".
#pragma once

#include <functional>

#include "imaging/archive/item.h"

namespace Archive {

// The archive and the tree must outlive the directory and all that is opened through it.
std::unique_ptr<i_dir> OpenPitDir(ri_file& archive, const Item& root);
// The same, with the tree's root asked for once the directory is first used. The loader throws
// what keeps the tree from being read.
using RootLoader = std::function<const Item&()>;
std::unique_ptr<i_dir> OpenPitDir(ri_file& archive, RootLoader root);

}  // namespace Archive
