// The activity that restores the items of one backup point.
#pragma once

#include "imaging/archive/activity.h"
#include "imaging/archive/pit.h"

namespace Archive {

// `selection` and `callback` may be null. Throws when the tree or the selection cannot be read.
std::unique_ptr<Activity> MakeRestorer(ri_file& archive, Pit& point, rio_dir& target,
                                       RestoreFlags flags, i_dir* selection,
                                       RestoreCallback* callback);

}  // namespace Archive
