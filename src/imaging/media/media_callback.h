// Who is asked when a volume is missing or a new one needs the user.

#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/base/error.h"
#include "runtime/base/file_error.h"
#include "runtime/base/file_request.h"

namespace backupmedia {

// The answer that tells a writer that the medium has been changed.
inline constexpr FileError kMediumChanged = FileError::kUnexplained;

class MultiFileArchiveCallBack {
 public:
  virtual ~MultiFileArchiveCallBack() = default;

  // `volume` counts from 1: the one that is missing, or the one about to be created. `reason` is
  // empty when nothing has failed. No error means "try (again)"; an error ends the work with it.
  // No file of the archive is open during the call.
  virtual ErrorRef RequestVolume(uint32_t volume, const ErrorRef& reason) = 0;
  // Once the archive is written out: the medium, a volume left in use, kept the chains of clusters
  // that no entry named as files of its root, or left taken those that the root had no room for
  // (`medium` is the path of the folder that holds the archive).
  virtual void OnChainsSaved(std::u16string_view /*medium*/, const SavedChainsRequest& /*chains*/) {
  }
  // Asked between the steps that finish a set, each of which may wait long for a slow medium, up
  // to the one that gives the set its place: true ends the finish there, as cancelled, and the
  // writer takes back what it wrote. Asked on the writer's thread, with no interrupt point between
  // the last question and OnCommitted.
  virtual bool StopsBeforeCommit() { return false; }
  // The set has reached the step that gives it its place: from here on the finish goes to its
  // end, and a stop that comes meanwhile can no longer take the set back.
  virtual void OnCommitted() {}
};

// For where nobody may be asked: goes on as long as nothing has failed.
class DummyMultiFileArchiveCallBack : public MultiFileArchiveCallBack {
 public:
  ErrorRef RequestVolume(uint32_t /*volume*/, const ErrorRef& reason) override { return reason; }
};

}  // namespace backupmedia
