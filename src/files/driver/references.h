// A driver's files and iterators as the file layer sees them. A reference keeps the driver alive,
// holds its mutex around each call and turns its exceptions into the last error.

#pragma once

#include <memory>
#include <new>
#include <type_traits>

#include "files/driver/driver_objects.h"

// Runs `action`. When it throws, `object` gets the error and the result is value-initialised.
template <class Action>
std::invoke_result_t<Action> RecordingErrors(file_object& object, Action&& action) {
  try {
    return action();
  } catch (const Common::Error& error) {
    object.SetError(error);
  } catch (const std::bad_alloc&) {
    object.SetError(FileError::kOutOfMemory);
  }
  return std::invoke_result_t<Action>();
}

enum class FileAccess { kRead, kWrite };

// Closing the last writer updates the file's entry in the cache only. A failure of that, or of the
// later write-back, is reported by the next Flush of any file of the volume and by DismountRequest.
class FileSystemDriver::FileReference final : public rio_file {
 public:
  // Throws kOpen when another open of the file rules this one out. Needs the driver's mutex.
  FileReference(FileSystemDriver& driver, std::shared_ptr<FileObject> file, FileAccess access,
                bool shared);
  ~FileReference() override;

  size_t Read(ByteSpan buffer) override;
  // A full volume gives a short count and no error.
  size_t Write(ConstByteSpan data) override;
  // Returns when the file, and all that was done on the volume before, is on the medium.
  void Flush() override;
  uint64_t SeekSet(uint64_t position) override;
  uint64_t SeekCur(int64_t offset) override;
  uint64_t SeekEnd(int64_t offset) override;
  uint64_t GetSize() override;
  void SetSize(uint64_t size) override;
  void QueryExtension(FileRequest& request) override;

  FileObject& object() { return *file_; }

 private:
  template <class Action>
  void CallIfOk(Action&& action);
  bool ConflictsWithOtherOpens() const;
  void RequireWritable() const;

  const std::shared_ptr<FileSystemDriver> driver_;
  std::shared_ptr<FileObject> file_;
  const bool writes_;
  const bool shared_;
  bool has_stored_contents_;
  uint64_t position_ = 0;
};

class FileSystemDriver::IteratorReference final : public i_dir::iterator {
 public:
  // A null object stands for an empty listing.
  IteratorReference(FileSystemDriver& driver, std::unique_ptr<IteratorObject> object);
  ~IteratorReference() override;

  // The driver's object behind `at`; throws kOpen unless that stands on an entry of `driver`.
  static IteratorObject& ObjectOf(i_dir::iterator* at, const FileSystemDriver& driver);

  void Next() override;
  std::unique_ptr<file_identifier> GetIdentifier() override;
  std::u16string GetName() override;
  std::u16string GetShortName() override;
  uint64_t GetSize() override;
  uint64_t GetAllocatedSize() override;
  EntryKind GetKind() override;
  int64_t GetWriteTime() override;
  int64_t GetCreationTime() override;
  int64_t GetAccessTime() override;
  uint32_t GetAttributes() override;
  uint32_t GetMode() override;
  bool IsHidden() override;
  uint32_t GetUser() override;
  uint32_t GetGroup() override;
  uint32_t GetLinkCount() override;
  uint32_t GetDeviceMajor() override;
  uint32_t GetDeviceMinor() override;
  uint64_t GetFileId() override;
  std::u16string GetSymlinkTarget() override;
  void GetDetails(EntryDetails& details, uint32_t parts) override;
  void QueryExtension(FileRequest& request) override;

 private:
  template <class Action>
  void CallIfOk(Action&& action);
  template <class Result>
  Result Ask(Result (IteratorObject::*query)(), Result on_error = {});

  const std::shared_ptr<FileSystemDriver> driver_;
  std::unique_ptr<IteratorObject> object_;
};
