/*
 * Cancellation leaves Execute as a thrown kCancelled, which Run hands back as an error.
 */
#include "imaging/archive/activity.h"

#include "imaging/archive/errors.h"

namespace Archive {

ErrorRef Activity::Run() {
  return ReturningErrors([this] { Execute(); });
}

void Activity::ThrowIfCancelled() const {
  if (IsCancelled()) throw Common::Error(FileError::kCancelled);
}

}  // namespace Archive
