// A ZIP archive as a read-only directory. It is flat: a member's name is its whole path. Names are
// looked up without regard to the case of ASCII letters, with either kind of slash.
#pragma once

#include "runtime/base/directory.h"

namespace zip {
struct Directory;
}

class zip_file final : public dir_provider<si_dir> {
 public:
  // The archive may be appended to other data. `archive` must outlive this object, its copies and
  // the members opened through them. Test ok() afterwards.
  explicit zip_file(ri_file& archive);

  // Where the archive starts in its file; 0 when none was found.
  uint64_t GetBaseOffset() const;

  // A member that is damaged or of an unknown method opens, and holds the error itself.
  std::unique_ptr<si_file> OpenFile(std::u16string_view name, bool shared) override;
  std::unique_ptr<si_file> OpenFileAt(iterator* at, bool shared) override;
  std::unique_ptr<si_file> OpenFileById(const file_identifier* id, bool shared) override;

  std::unique_ptr<si_dir> OpenDir(std::u16string_view name) override;
  std::unique_ptr<si_dir> OpenDirAt(iterator* at) override;
  std::unique_ptr<si_dir> OpenDirById(const file_identifier* id) override;
  std::unique_ptr<si_dir> OpenParentDir(std::u16string_view& path) override;

  std::unique_ptr<iterator> CreateIterator() override;
  // A name that is not there leaves kEndOfFile.
  std::unique_ptr<iterator> Find(std::u16string_view name) override;
  std::unique_ptr<iterator> IteratorAt(const file_identifier* id) override;
  std::unique_ptr<iterator> GetIdentifier() override;

  DirRelation Compare(i_dir* other) override;
  int CompareIds(const file_identifier& a, const file_identifier& b) override;

 private:
  zip_file(ri_file& archive, std::shared_ptr<const zip::Directory> directory);

  std::unique_ptr<si_dir> Copy() const;
  std::nullptr_t Fail(ErrorOrigin error);

  ri_file& archive_;
  std::shared_ptr<const zip::Directory> directory_;  // Null when it could not be loaded.
};
