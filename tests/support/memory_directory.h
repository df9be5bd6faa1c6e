// A flat directory in memory: a medium that can fill up, fail and be looked at.
#pragma once

#include <functional>
#include <map>

#include "runtime/base/directory.h"
#include "runtime/base/file_request.h"

namespace support {

struct Medium {
  std::map<std::u16string, Bytes> files;
  uint64_t capacity = 64 * kGiB;
  EntryKind kind = EntryKind::kOther;
  // Asked before each change and flush; true fails it with kWrite.
  std::function<bool()> fails;
  // Asked once a delete has taken the file away; true still fails the delete with kWrite, as a
  // file system does whose entry is gone when the write of its allocation table fails.
  std::function<bool(std::u16string_view name)> fails_once_deleted;
  // Asked before each read of a file, with its name and the position; true fails it with kRead.
  std::function<bool(std::u16string_view name, uint64_t position)> unreadable;
  // Returns whether it has answered.
  std::function<bool(FileRequest&)> answers;

  std::vector<std::u16string> Names() const;
};

// The medium must outlive the directory and its files.
std::unique_ptr<rio_dir> OpenDirectory(Medium& medium);

}  // namespace support
