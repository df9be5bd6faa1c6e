// The activity that reads a whole archive and checks every stream and trailer. It needs no
// password.
#pragma once

#include <functional>
#include <vector>

#include "imaging/archive/activity.h"

namespace Archive {

// `progress` may be null.
std::unique_ptr<Activity> MakeVerifier(ri_file& archive, Progress* progress);
// The same, where the points' data starts are known: each point that lies in part in a volume
// file that cannot be read is passed over, and nothing asks for that file; the caller names it and
// the points that need it. Damage found in a stream is handed to `name_damage` with the bytes that
// hold it, as far as they are known: the byte at which the stream stopped inflating, all of the
// data that its check value covers, or, where the order of the streams shows it, the stream from
// its start, with a length of 0. What it answers is thrown in its place.
using DamageNamer =
    std::function<ErrorRef(uint64_t offset, uint64_t length, const ErrorRef& damage)>;
std::unique_ptr<Activity> MakeVerifierOfPoints(ri_file& archive, Progress* progress,
                                               std::vector<uint64_t> point_starts,
                                               DamageNamer name_damage);
// The same check with every stream inflated on the calling thread in order, which the one above
// must agree with: for tests.
std::unique_ptr<Activity> MakeVerifierInOrder(ri_file& archive, Progress* progress);

}  // namespace Archive
