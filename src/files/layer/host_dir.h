// What the two kinds of directory for the program's own files have in common.
#pragma once

#include <optional>

#include "platform/host_files.h"
#include "runtime/base/directory.h"
#include "runtime/base/file_request.h"
#include "runtime/scheduler/mutex.h"

// Held during every operation on the program's own files.
Mutex& DosMutex();

// Creates a private file, or fails with kAlreadyExists: safe in a folder that other users share.
struct CreateNewFileRequest : TaggedRequest<RequestTag("CNEW")> {
  std::u16string_view name;
  std::unique_ptr<rio_file> file;
};

// Stands for a path on the host, which need not exist, and cannot be listed. Relative names are
// taken from that path; the empty path is the current directory.
class host_dir : public rio_dir {
 public:
  std::unique_ptr<ri_file> OpenFile(std::u16string_view name, bool shared) override;
  std::unique_ptr<ro_file> OpenFileWrite(std::u16string_view name, bool shared) override;
  std::unique_ptr<rio_file> OpenFileReadWrite(std::u16string_view name, bool shared) override;
  std::unique_ptr<rio_file> CreateFile(std::u16string_view name, bool shared,
                                       uint32_t mode = 0) override;

  std::unique_ptr<rio_dir> OpenDir(std::u16string_view name) override;
  std::unique_ptr<rio_dir> OpenParentDir(std::u16string_view& path) override;

  void DeleteFile(std::u16string_view name) override;
  // Never replaces an existing entry.
  void MoveDirectory(std::u16string_view from, std::u16string_view to) override;
  void CreateDirectory(std::u16string_view name, uint32_t mode = 0) override;
  void RemoveDirectory(std::u16string_view name) override;
  void QueryExtension(FileRequest& request) override;

  std::u16string GetPath() override { return path_; }
  char16_t GetSeparator() const override { return u'/'; }
  DirRelation Compare(i_dir*) override { return DirRelation::kUnrelated; }
  int CompareIds(const file_identifier&, const file_identifier&) override { return 0; }

  // There are no iterators or identifiers.
  using Id = const file_identifier*;
  std::unique_ptr<iterator> CreateIterator() override { return Unsupported(); }
  std::unique_ptr<iterator> Find(std::u16string_view) override { return Unsupported(); }
  std::unique_ptr<iterator> IteratorAt(Id) override { return Unsupported(); }
  std::unique_ptr<iterator> GetIdentifier() override { return Unsupported(); }
  std::unique_ptr<ri_file> OpenFileAt(iterator*, bool) override { return Unsupported(); }
  std::unique_ptr<ri_file> OpenFileById(Id, bool) override { return Unsupported(); }
  std::unique_ptr<rio_file> OpenFileReadWriteAt(iterator*, bool) override { return Unsupported(); }
  std::unique_ptr<rio_file> OpenFileReadWriteById(Id, bool) override { return Unsupported(); }
  std::unique_ptr<rio_dir> OpenDirAt(iterator*) override { return Unsupported(); }
  std::unique_ptr<rio_dir> OpenDirById(Id) override { return Unsupported(); }

 protected:
  // The errors in which the kinds differ.
  struct Refusals {
    FileError delete_missing;
    FileError move;
  };

  host_dir(std::u16string_view path, Refusals refusals) : path_(path), refusals_(refusals) {}

  // Empty when the name has no form that the host understands.
  std::optional<std::string> HostPathOf(std::u16string_view name) const;

 private:
  virtual std::unique_ptr<rio_dir> MakeDir(std::u16string_view path) const = 0;
  virtual std::unique_ptr<rio_file> MakeFile(std::unique_ptr<platform::HostFile> file,
                                             const std::string& path,
                                             platform::FileAccess access) const = 0;
  // Called before the host is asked to do anything with a path.
  virtual void PrepareHost() {}

  std::u16string Join(std::u16string_view name) const;
  // Like HostPathOf, but calls PrepareHost and stores the error or clears it.
  std::optional<std::string> BeginOperation(std::u16string_view name);
  std::unique_ptr<rio_file> Open(std::u16string_view name, platform::FileAccess access,
                                 bool shared);
  std::nullptr_t Unsupported();

  const std::u16string path_;
  const Refusals refusals_;
};
