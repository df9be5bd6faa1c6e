// A folder node of a selection as an ordinary read-only directory.
#pragma once

#include "imaging/archive/selection_node.h"

namespace Archive {

// Files are opened by iterator or identifier only. Find asks the real folder, so it also finds
// what is not selected.
std::unique_ptr<i_dir> OpenSelectionDir(std::shared_ptr<SelectedDir> folder);
// The node behind a directory that OpenSelectionDir made; null for any other directory.
std::shared_ptr<SelectedDir> SelectionNodeOf(i_dir& folder);

}  // namespace Archive
