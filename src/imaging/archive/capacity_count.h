// The bytes that a full backup will read, counted beside the backup so that its progress can be
// shown in percent. The count walks the source on its own, as the backup's walk would without a
// base point, but makes no items and, in the folders that a selection takes whole, no nodes: of
// each entry it reads what its filter, its kind and its size need, into one reused room.
#pragma once

#include <functional>

#include "runtime/base/directory.h"

namespace Archive {

// The sizes of the entries that a backup's walk over `source` meets: all that its folders list
// and admit but for the links to folders, the entries that cannot be read and what lies in the
// folders that cannot be listed or lie too deep. A listing that fails on its way is counted up to
// there. Stops with what it has counted once `must_stop` says so.
uint64_t CountFullCapacity(i_dir& source, const std::function<bool()>& must_stop);

}  // namespace Archive
