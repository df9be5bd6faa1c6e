// The names under which a writer has made volume files in its directory since it was opened:
// those it writes, has written, or has renamed one to. A backup whose archive lies among the files
// it reads asks them, while the writer goes on, to pass over the archive's own files by what the
// writer did, where the name alone could be a user's file as well.

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/file_request.h"
#include "runtime/scheduler/mutex.h"

namespace backupmedia {

class MadeNames {
 public:
  // Whether the name is new to the list.
  bool Add(std::u16string_view name);
  void Remove(std::u16string_view name);
  // Letter case does not count, as the volumes that hold archives do not tell names by it.
  bool Contains(std::u16string_view name) const;

 private:
  mutable Mutex mutex_;
  std::vector<std::u16string> names_;
};

// Asks a writer for its list.
struct MadeNamesRequest : TaggedRequest<RequestTag("MKNM")> {
  std::shared_ptr<const MadeNames> names;
};

}  // namespace backupmedia
