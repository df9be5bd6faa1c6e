// The activity that reads a whole archive and checks every stream and trailer. It needs no
// password.
#pragma once

#include "imaging/archive/activity.h"

namespace Archive {

// `progress` may be null.
std::unique_ptr<Activity> MakeVerifier(ri_file& archive, Progress* progress);

}  // namespace Archive
