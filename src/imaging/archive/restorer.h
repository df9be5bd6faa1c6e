// The activity that restores the items of one backup point.
#pragma once

#include "imaging/archive/activity.h"
#include "imaging/archive/pit.h"

namespace Archive {

// The permissions of a folder that a restore makes where the archive stores none, such as the
// folder of a drive or the folders that lead to the destination, where the file system keeps
// them: those that mkdir gives under the usual umask, and that a volume's root has.
inline constexpr uint32_t kMadeFolderMode = 0755;

// `selection` and `callback` may be null. The compute pool inflates the data of the items ahead of
// the restore's writes. Throws when the tree or the selection cannot be read.
std::unique_ptr<Activity> MakeRestorer(ri_file& archive, Pit& point, rio_dir& target,
                                       RestoreFlags flags, i_dir* selection,
                                       RestoreCallback* callback);
// The same restore with every item's data inflated on the calling thread in order, which the one
// above must agree with: for tests.
std::unique_ptr<Activity> MakeRestorerInOrder(ri_file& archive, Pit& point, rio_dir& target,
                                              RestoreFlags flags, i_dir* selection,
                                              RestoreCallback* callback);

}  // namespace Archive
