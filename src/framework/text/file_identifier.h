// Names one file of one directory, so that it can be opened later.
#pragma once

#include <memory>

#include "runtime/base/directory.h"

namespace Processor {

// It holds a directory of its own, and may write only when it was made from a writable one. An
// operation that fails answers null and leaves its error in GetFolder().
class FileIdentifier {
 public:
  FileIdentifier(i_dir* folder, String name);
  FileIdentifier(rio_dir* folder, String name);
  FileIdentifier(i_dir* folder, const file_identifier& id);
  // By the file system's own identifier of the entry where there is one, else by its name.
  FileIdentifier(i_dir* folder, i_dir::iterator& entry);
  FileIdentifier(rio_dir* folder, i_dir::iterator& entry);

  FileIdentifier(const FileIdentifier& other);
  FileIdentifier(FileIdentifier&&) = default;
  FileIdentifier& operator=(const FileIdentifier& other) { return *this = FileIdentifier(other); }
  FileIdentifier& operator=(FileIdentifier&&) = default;

  i_dir* GetFolder() const { return writable_ ? writable_.get() : read_only_.get(); }
  rio_dir* GetWritableFolder() const { return writable_.get(); }

  std::unique_ptr<i_dir::iterator> Locate() const;
  // Empty when an entry known by its identifier is gone.
  String GetName() const;
  std::unique_ptr<i_file> OpenRead() const;
  std::unique_ptr<ro_file> OpenWrite() const;
  // Only a file known by its name can be created.
  std::unique_ptr<rio_file> Create() const;

 private:
  void Remember(i_dir::iterator& entry);

  // At most one of these is set.
  std::unique_ptr<i_dir> read_only_;
  std::unique_ptr<rio_dir> writable_;

  std::unique_ptr<file_identifier> id_;
  String name_;  // Counts when there is no identifier.
};

// True also when the name exists already. A failure is traced, and its error stays in `parent`.
bool MakeDirectory(rio_dir& parent, const String& name, uint32_t mode = 0);

}  // namespace Processor
