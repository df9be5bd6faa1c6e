// Which volume files of a set cannot be read: each is asked of the set once, and none is asked of
// the user. A set read past a file missing in the middle holds points that need no byte of it, and
// those that do are named with it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runtime/base/file.h"

namespace backupmedia {

class VolumeProblems {
 public:
  // Hands a request to the set; false where it was not answered.
  using Query = std::function<bool(FileRequest& request)>;

  explicit VolumeProblems(Query query);

  // Whether the stream lies in two volume files or more; otherwise nothing has a problem.
  bool split() const { return ends_.size() >= 2; }
  // Why some of the `size` bytes of the stream from `offset` on cannot be read: the first volume
  // file that holds part of them and is missing, of another set or shorter than its share, named.
  // Empty where all of them can be read.
  ErrorRef In(uint64_t offset, uint64_t size);
  // Whether some volume file from the first to the one that holds `offset` cannot be read.
  bool AnyUpTo(uint64_t offset);

  // The volume file that holds the byte of the stream at `offset`, and the byte's place in it; no
  // name where the stream lies in no set of volumes or the set cannot name the file.
  struct Place {
    std::u16string name;
    uint64_t position = 0;
  };
  Place PlaceOf(uint64_t offset);

 private:
  // Volume v, from 1, holds the bytes of the stream before ends_[v - 1].
  uint32_t VolumeOf(uint64_t offset) const;
  const ErrorRef& Of(uint32_t volume);

  const Query query_;
  std::vector<uint64_t> ends_;
  std::map<uint32_t, ErrorRef> known_;
};

// The query of a set that is read as `file`, which is left without an error.
VolumeProblems::Query QueryOf(ri_file& file);

}  // namespace backupmedia
