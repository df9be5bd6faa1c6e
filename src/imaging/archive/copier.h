// The activity that copies a tree of files, such as a selection on the volumes of a disk image, by
// the rules of a restore.
#pragma once

#include "imaging/archive/activity.h"

namespace Archive {

// `callback` may be null.
std::unique_ptr<Activity> MakeCopier(i_dir& source, rio_dir& target, RestoreFlags flags,
                                     RestoreCallback* callback);

}  // namespace Archive
