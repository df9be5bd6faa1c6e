// What a concrete file-system driver implements: its directories, files, iterators and the objects
// that save and restore one entry. A name is always one path component. The operations that are
// not pure throw kNotSupported, or answer "none", unless the driver has them.

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/driver/file_system_driver.h"
#include "files/layer/backup_stream.h"
#include "runtime/base/file_request.h"

class FileNotFound : public Common::Error {
 public:
  explicit FileNotFound(ErrorSite site = std::source_location::current())
      : Common::Error(ErrorOrigin(FileError::kNotFound, site)) {}
};

// Produces the stream sequence of one entry, piece by piece.
class FileSystemDriver::BackupObject {
 public:
  virtual ~BackupObject() = default;

  // Fills the start of `buffer`, which has chunk_size() bytes, with the next piece of the stream
  // kind(), and returns its length. It may return 0 after it has changed the kind or the size.
  virtual size_t Produce(ByteSpan buffer) = 0;

  // A read of the medium that another thread may make, and how many bytes of the piece it fills.
  struct LaterRead {
    Fdisk::ConcurrentRead from;
    size_t size;
  };
  // In place of Produce: the next piece as reads of the medium that other threads may make, which
  // then give the bytes that Produce would, and where the piece begins in the entry's data. False,
  // with nothing changed, where the piece cannot be handed over: Produce must make it.
  virtual bool HandOver(std::vector<LaterRead>& /*reads*/, uint64_t& /*position*/) { return false; }
  // For a backup that prepares entries ahead of their turn: makes the next piece as Produce would,
  // but reads nothing of the medium here. A piece of ready bytes goes into `head`; a piece of the
  // file's data becomes reads of the medium that other threads may make, which give the bytes that
  // Produce would. False, with nothing changed, where the piece must be produced in its turn.
  virtual bool Prepare(Bytes& /*head*/, std::vector<LaterRead>& /*reads*/) { return false; }
  // Reads bytes of a piece that HandOver gave again, as Produce would have read them, from
  // `position` of the entry's data on: for a read that failed on the other thread.
  virtual void ReadAgain(uint64_t /*position*/, ByteSpan /*buffer*/) {
    throw Common::Error(FileError::kNotSupported);
  }

  // kNone when there is nothing more.
  BackupStreamKind kind() const { return kind_; }
  size_t chunk_size() const { return chunk_size_; }
  size_t alignment() const { return alignment_; }

 protected:
  BackupStreamKind kind_ = BackupStreamKind::kNone;
  size_t chunk_size_ = 64 * kKiB;
  size_t alignment_ = 1;  // Of the buffer's address.
};

// Makes one entry from its stream sequence.
class FileSystemDriver::RestoreObject {
 public:
  virtual ~RestoreObject() = default;

  // Takes all of the next piece of a stream. Only a stream's first piece may be empty.
  virtual void Consume(BackupStreamKind kind, ConstByteSpan piece) = 0;
  // The sequence has ended without an error: do here whatever remains and can fail.
  virtual void Finish() {}
};

// One open file. Every open of the same file must yield the same object, or sharing is not
// enforced: a driver keeps weak pointers to its open files.
class FileSystemDriver::FileObject {
 public:
  virtual ~FileObject() = default;

  virtual uint64_t GetSize() = 0;
  // The volume's sector that holds the byte.
  virtual uint64_t GetSectorOf(uint64_t position) = 0;
  // The volume's sectors that the byte depends on: more than the one that holds it where it is
  // stored compressed with others.
  virtual std::vector<SectorRequest::Run> GetSectorsOf(uint64_t position) {
    return {{.first = GetSectorOf(position), .count = 1}};
  }
  // `done` starts at 0 and counts the bytes moved, also when the call then throws.
  virtual void Read(ByteSpan buffer, uint64_t position, size_t& done) = 0;
  virtual void Write(ConstByteSpan data, uint64_t position, size_t& done) = 0;
  virtual void SetSize(uint64_t size) = 0;
  // True where a time was beyond what the file system holds, and the nearest one was written.
  virtual bool SetTimes(const FileTimes& times) = 0;
  // Brings the directory entry and the allocation up to date in the cache. It runs when the last
  // writer closes and whenever the volume is flushed.
  virtual void Flush() = 0;

  // Answers AllocationMapRequest and SetTimesRequest.
  virtual void QueryExtension(FileRequest& request);
  // The ranges that hold data.
  virtual std::vector<FileExtent> QueryAllocation(uint64_t offset, uint64_t length);
  // The file outlives these objects.
  virtual std::unique_ptr<BackupObject> CreateBackupObject(const BackupOptions& options);
  virtual std::unique_ptr<RestoreObject> CreateRestoreObject(const RestoreOptions& options);

  // What names this file's data in the cache (BlockRef::ModifyData), unique in the process.
  uint64_t data_owner() const { return data_owner_; }

 private:
  friend class FileReference;
  const uint64_t data_owner_ = NewDataOwner();
  static uint64_t NewDataOwner();
  int opens_ = 0;
  int writers_ = 0;
  int exclusive_opens_ = 0;
};

// Stands on one entry. An iterator that needs its directory must hold a shared pointer to it.
class FileSystemDriver::IteratorObject {
 public:
  virtual ~IteratorObject() = default;

  // Throws kEndOfFile past the last entry.
  virtual void Next() = 0;
  // The same, but false past the last entry instead of kEndOfFile. A driver whose listings end
  // often answers it without an exception; by default it wraps Next.
  virtual bool TryNext();
  // A directory's identifier must carry its name.
  virtual the_identifier GetIdentifier() = 0;
  // The same into `id`, whose room a driver may reuse.
  virtual void ReadIdentifier(the_identifier& id) { id = GetIdentifier(); }
  virtual std::u16string GetName() = 0;
  virtual uint64_t GetSize() = 0;
  virtual uint64_t GetAllocatedSize() = 0;
  virtual EntryKind GetKind() = 0;
  // The same, but the reason why the entry's place fails in `error` rather than thrown: a driver
  // whose listings may stand on many such places answers it without an exception, which costs
  // more than the rest of the entry. By default it calls GetKind.
  virtual EntryKind TryGetKind(ErrorRef& error);
  virtual int64_t GetWriteTime() = 0;
  virtual int64_t GetCreationTime() = 0;
  virtual int64_t GetAccessTime() = 0;
  virtual bool IsHidden() = 0;
  // What users see as the file id.
  virtual uint64_t GetPosition() = 0;

  virtual std::u16string GetShortName() { return {}; }
  virtual uint32_t GetAttributes() { return kNoEntryValue; }
  virtual uint32_t GetMode() { return kNoEntryValue; }
  virtual Bytes GetSecurityData() { return {}; }
  virtual uint32_t GetLinkCount() { return 1; }
  virtual uint32_t GetUser() { return kNoEntryValue; }
  virtual uint32_t GetGroup() { return kNoEntryValue; }
  virtual uint32_t GetDeviceMajor() { return 0; }
  virtual uint32_t GetDeviceMinor() { return 0; }
  virtual std::u16string GetSymlinkTarget() { return {}; }
  // A driver whose listing notes losses of a file that only a read of its data tells answers
  // this (see DataNotesRequest); by default there are none.
  virtual void AnswerDataNotes(DataNotesRequest&) {}
  // The `parts` of EntryDetails but the identifier, which the framework makes of GetIdentifier,
  // in one call: a driver may read them at once. By default through the calls above.
  virtual void GetDetails(EntryDetails& details, uint32_t parts);

 protected:
  // The part of GetDetails after the names that an override may take as it is, through the calls
  // above: kind and size, and of the properties the write time and the allocated size. Whether
  // the properties are asked for.
  bool GetKindSizeAndTimes(EntryDetails& details, uint32_t parts);
};

// A name that is not there is FileNotFound. The directories and iterators that an operation is
// given are this driver's own, but an iterator may be of another directory.
class FileSystemDriver::DirectoryObject : public std::enable_shared_from_this<DirectoryObject> {
 public:
  explicit DirectoryObject(DirectoryId id) : id_(id) {}
  virtual ~DirectoryObject() = default;

  DirectoryId id() const { return id_; }
  // A directory that keeps its open files itself stays the one object of its directory while any
  // is open: a second would neither know them nor keep the folder's entries in step with the first.
  virtual bool HasOpenFiles() const { return false; }

  // Stands on the first entry; throws kEndOfFile when there is none.
  virtual std::unique_ptr<IteratorObject> CreateIterator() = 0;
  // A driver implements one of these two, each of which the other defaults to. The second serves
  // callers that ask whether a name is there, as a restore does for each new entry: a name that is
  // not gives null, and the error that the first would throw in `missing`.
  virtual std::unique_ptr<IteratorObject> FindName(std::u16string_view name);
  virtual std::unique_ptr<IteratorObject> FindNameIfPresent(std::u16string_view name,
                                                            ErrorRef& missing);
  virtual std::unique_ptr<IteratorObject> FindIdentifier(const the_identifier& id) = 0;
  // Throws kOpen when the entry is no directory.
  virtual DirectoryId GetDirId(std::u16string_view name) = 0;

  virtual std::shared_ptr<FileObject> OpenFileByName(std::u16string_view name) = 0;
  virtual std::shared_ptr<FileObject> OpenFileByIterator(IteratorObject& iterator) = 0;
  virtual std::shared_ptr<FileObject> OpenFileById(const the_identifier& id) = 0;
  // A new file, or the existing one cut to nothing. Sharing is checked only afterwards, so this
  // must refuse a file that is open (kCreate).
  virtual std::shared_ptr<FileObject> CreateFile(std::u16string_view name) = 0;

  virtual void DeleteFile(std::u16string_view name) = 0;
  // The framework has made sure that the directory is empty and that its object is gone.
  virtual void RemoveDirectory(std::u16string_view name) = 0;
  virtual void CreateDirectory(std::u16string_view name) = 0;
  // Files and directories alike; an existing new name is kAlreadyExists.
  virtual void Rename(std::u16string_view name, DirectoryObject& target,
                      std::u16string_view new_name) = 0;

  virtual void CreateHardLink(std::u16string_view name, DirectoryObject& source,
                              std::u16string_view source_name);
  virtual void CreateSymlink(std::u16string_view name, std::u16string_view target);
  virtual void MakeNode(std::u16string_view name, EntryKind kind, uint32_t mode, uint32_t major,
                        uint32_t minor);
  virtual void SetSecurityData(std::u16string_view name, ConstByteSpan data);
  // See SetExtendedAttributesRequest.
  virtual void SetExtendedAttributes(std::u16string_view name, ConstByteSpan attributes,
                                     std::vector<std::string>& left_out);
  // These answer false, having looked at nothing, where the file system keeps no such property:
  // the framework reports kNotSupported then, which a restore meets for every entry.
  virtual bool SetAttributes(std::u16string_view name, uint32_t attributes);
  virtual bool SetMode(std::u16string_view name, uint32_t mode);
  virtual bool SetOwner(std::u16string_view name, uint32_t user, uint32_t group);
  // Of a folder as well as a file; `moved` as FileObject::SetTimes answers.
  virtual bool SetTimes(std::u16string_view name, const FileTimes& times, bool& moved);
  // The same of this directory itself, which a volume's root, that no folder lists, needs.
  virtual bool SetOwnTimes(const FileTimes& times, bool& moved);
  // See InodeFlagsRequest.
  virtual bool GetInodeFlags(std::u16string_view name, uint32_t& flags);
  virtual bool SetInodeFlags(std::u16string_view name, uint32_t flags);
  virtual void SetShortName(std::u16string_view name, std::u16string_view short_name);

  // Of an entry that is neither a file nor a directory or, for null, of this directory itself.
  // The directory and the iterator outlive these objects.
  virtual std::unique_ptr<BackupObject> CreateBackupObject(IteratorObject* entry,
                                                           const BackupOptions& options);
  virtual std::unique_ptr<RestoreObject> CreateRestoreObject(const RestoreOptions& options);

 private:
  const DirectoryId id_;
};
