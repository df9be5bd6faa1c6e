// The activity that reads a whole archive and checks every stream and trailer. It needs no
// password.
#pragma once

#include "imaging/archive/activity.h"

namespace Archive {

// `progress` may be null.
std::unique_ptr<Activity> MakeVerifier(ri_file& archive, Progress* progress);
// The same check with every stream inflated on the calling thread in order, which the one above
// must agree with: for tests.
std::unique_ptr<Activity> MakeVerifierInOrder(ri_file& archive, Progress* progress);

}  // namespace Archive
