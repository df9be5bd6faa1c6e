// The abstract directories, their iterators and entry identifiers. Prefixes and the error model
// are those of file.h: a null result leaves its reason in the directory that was asked, and a
// successful open or change clears the directory's error.
//
// To implement a directory, derive from rio_dir or, when it is read-only, from
// dir_provider<i_dir>, dir_provider<si_dir> or dir_provider<ri_dir>.

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/base/file.h"

// What an entry or a directory is. The values are stored in archives.
enum class EntryKind : uint32_t {
  kFile = 0x00,
  kCharacterDevice = 0x01,
  kBlockDevice = 0x02,
  kFifo = 0x03,
  kSocket = 0x04,
  kSymlink = 0x05,
  kDirectory = 0x80,
  kVolumeRoot = 0x83,
  kOther = 0x89,
  kNameSpaceRoot = 0x8A,  // The directory whose entries are the drive letters.
  kJunction = 0x96,
  kDirectorySymlink = 0x97,
};

constexpr bool IsDirectory(EntryKind kind) { return kind >= EntryKind::kDirectory; }
constexpr bool IsDeviceRoot(EntryKind kind) {
  return kind > EntryKind::kDirectory && kind <= EntryKind::kOther;
}

namespace DosAttribute {
inline constexpr uint32_t kReadOnly = 0x01;
inline constexpr uint32_t kHidden = 0x02;
inline constexpr uint32_t kSystem = 0x04;
inline constexpr uint32_t kVolumeLabel = 0x08;
inline constexpr uint32_t kDirectory = 0x10;
inline constexpr uint32_t kArchive = 0x20;
inline constexpr uint32_t kEncrypted = 0x4000;
}  // namespace DosAttribute

// The attributes, mode, user or group of an entry whose file system keeps none.
inline constexpr uint32_t kNoEntryValue = 0xFFFFFFFF;

// Where another directory lies, seen from this one.
enum class DirRelation { kSame, kInside, kUnrelated };

// Bytes of a volume.
struct SpaceInfo {
  uint64_t total = 0;
  uint64_t free = 0;
  uint64_t available = 0;
};

// Records where an entry lives. It outlives its iterator, and means something only to the kind of
// directory that made it.
class file_identifier {
 public:
  virtual ~file_identifier() = default;
  virtual std::unique_ptr<file_identifier> Clone() const = 0;
};

class rio_dir;

// What a walk over a tree reads of an entry, asked in one call: see i_dir::iterator::GetDetails.
// Its strings and bytes keep their room from one entry to the next.
struct EntryDetails {
  enum Part : uint32_t {
    kName = 0x01,
    kIdentifier = 0x02,
    kLongName = 0x04,
    kKindAndSize = 0x08,
    // The time of the last write, the size on the volume, the link count (and a file's id where
    // it has several links), the mode, the attributes, the security descriptor and the inode
    // flags.
    kProperties = 0x10,
    kAll = 0x1F,
  };

  std::u16string name;
  std::unique_ptr<file_identifier> id;
  std::u16string long_name;
  EntryKind kind = EntryKind::kFile;
  uint64_t size = 0;
  uint64_t allocated_size = 0;
  int64_t write_time = 0;
  uint32_t link_count = 1;
  uint64_t file_id = 0;  // Of a file with more than one link; else 0.
  uint32_t mode = kNoEntryValue;
  uint32_t attributes = kNoEntryValue;
  bool has_security = false;  // False where the provider keeps no security descriptors.
  Bytes security;
  uint32_t inode_flags = 0;  // Those that a user sets (InodeFlagsRequest); 0 where there are none.
};

// Names are UTF-16 and may be paths. Opening with `shared` lets others read and write the file
// meanwhile; without it a reader keeps out writers and a writer keeps out everyone.
class i_dir : public virtual file_object {
 public:
  class iterator;
  class notification;
  struct Reference;
  using file_type = i_file;

  std::unique_ptr<i_file> OpenFile(std::u16string_view name, bool shared) {
    return OpenAnyFile(name, shared);
  }
  std::unique_ptr<i_file> OpenFileAt(iterator* at, bool shared) {
    return OpenAnyFileAt(at, shared);
  }
  std::unique_ptr<i_file> OpenFileById(const file_identifier* id, bool shared) {
    return OpenAnyFileById(id, shared);
  }
  // The name "." opens this directory once more, as an independent object.
  std::unique_ptr<i_dir> OpenDir(std::u16string_view name) { return OpenAnyDir(name); }
  std::unique_ptr<i_dir> OpenDirAt(iterator* at) { return OpenAnyDirAt(at); }
  std::unique_ptr<i_dir> OpenDirById(const file_identifier* id) { return OpenAnyDirById(id); }
  // Opens the directory that holds the last component and, on success, narrows `path` to that.
  std::unique_ptr<i_dir> OpenParentDir(std::u16string_view& path) { return OpenAnyParentDir(path); }

  // This directory opened again for changes; null when it is read-only.
  virtual std::unique_ptr<rio_dir> AsReadWrite();
  // A new directory of a kind that the provider knows, such as the root of its name space.
  virtual std::unique_ptr<i_dir> CreateObject(EntryKind kind);

  // Stands on the first entry. The iterator of an empty directory holds kEndOfFile.
  virtual std::unique_ptr<iterator> CreateIterator() = 0;
  virtual std::unique_ptr<iterator> Find(std::u16string_view name) = 0;
  virtual std::unique_ptr<iterator> IteratorAt(const file_identifier* id) = 0;
  // An iterator that stands on this directory's own entry in its parent.
  virtual std::unique_ptr<iterator> GetIdentifier() = 0;

  // Empty when the provider has no paths.
  virtual std::u16string GetPath() { return {}; }
  virtual DirRelation Compare(i_dir* other) = 0;
  // 0 when both identify the same entry.
  virtual int CompareIds(const file_identifier& a, const file_identifier& b) = 0;
  virtual EntryKind GetDirKind() { return EntryKind::kOther; }
  virtual SpaceInfo GetSpaceInfo();
  virtual std::u16string GetVolumeLabel();
  virtual bool IsSeparator(char16_t unit) const { return unit == u'\\' || unit == u'/'; }
  virtual char16_t GetSeparator() const { return u'\\'; }

  // Unlike a file, a directory replaces a pending error by kNotSupported.
  void QueryExtension(FileRequest& request) override;

  // Registers the sink that hears of changes; null for none.
  virtual void SetNotification(std::shared_ptr<notification> sink);
  // A sink calls this after it has handled OnChange.
  virtual void Poll() {}

  // The caller's own copies of this directory and of `id`, which may be null.
  Reference MakeReference(const file_identifier* id);

 private:
  // Smart pointers are not covariant, so dir_provider leads these to the provider's typed opens.
  virtual std::unique_ptr<i_file> OpenAnyFile(std::u16string_view name, bool shared) = 0;
  virtual std::unique_ptr<i_file> OpenAnyFileAt(iterator* at, bool shared) = 0;
  virtual std::unique_ptr<i_file> OpenAnyFileById(const file_identifier* id, bool shared) = 0;
  virtual std::unique_ptr<i_dir> OpenAnyDir(std::u16string_view name) = 0;
  virtual std::unique_ptr<i_dir> OpenAnyDirAt(iterator* at) = 0;
  virtual std::unique_ptr<i_dir> OpenAnyDirById(const file_identifier* id) = 0;
  virtual std::unique_ptr<i_dir> OpenAnyParentDir(std::u16string_view& path) = 0;
};

// Stands on one entry at a time:  for (auto it = dir.CreateIterator(); it && it->ok(); it->Next())
// A listing is complete only when it ends with kEndOfFile; see at_end().
// Times are milliseconds since 1970, 0 when there is none.
class i_dir::iterator : public virtual file_object {
 public:
  bool at_end() const { return failed_with(FileError::kEndOfFile); }

  virtual void Next() = 0;
  virtual std::unique_ptr<file_identifier> GetIdentifier() = 0;
  virtual std::u16string GetName() = 0;
  // The 8.3 name; empty where the file system keeps none.
  virtual std::u16string GetShortName() { return {}; }
  virtual std::u16string GetLongName() { return GetName(); }
  virtual uint64_t GetSize() = 0;
  virtual uint64_t GetAllocatedSize() { return GetSize(); }
  virtual EntryKind GetKind() = 0;
  virtual int64_t GetWriteTime() { return 0; }
  virtual int64_t GetCreationTime() { return 0; }
  virtual int64_t GetAccessTime() { return 0; }
  virtual uint32_t GetAttributes() { return kNoEntryValue; }
  virtual uint32_t GetMode() { return kNoEntryValue; }
  virtual bool IsHidden() { return false; }
  virtual uint32_t GetUser() { return kNoEntryValue; }
  virtual uint32_t GetGroup() { return kNoEntryValue; }
  virtual uint32_t GetLinkCount() { return 1; }
  virtual uint32_t GetDeviceMajor() { return 0; }
  virtual uint32_t GetDeviceMinor() { return 0; }
  // Identifies the entry within its volume.
  virtual uint64_t GetFileId() { return 0; }
  virtual std::u16string GetSymlinkTarget() { return {}; }

  // Reads the `parts` of the entry in one call, where the calls above would take one each. The
  // first failure stays in the iterator, as it would after those calls, and what comes after it
  // is left as it was. By default it makes those calls.
  virtual void GetDetails(EntryDetails& details, uint32_t parts);
};

class i_dir::notification {
 public:
  virtual ~notification() = default;
  virtual void OnChange(i_dir& directory) = 0;
};

struct i_dir::Reference {
  std::unique_ptr<i_dir> directory;
  std::unique_ptr<file_identifier> identifier;
};

namespace file_detail {

// Gives the opens of `Base` the narrower results that dir_provider<Dir> guarantees.
template <class Base, class File, class Dir>
class narrowed_dir : public Base {
 public:
  using file_type = File;

  std::unique_ptr<File> OpenFile(std::u16string_view name, bool shared) {
    return Narrow<File>(i_dir::OpenFile(name, shared));
  }
  std::unique_ptr<File> OpenFileAt(i_dir::iterator* at, bool shared) {
    return Narrow<File>(i_dir::OpenFileAt(at, shared));
  }
  std::unique_ptr<File> OpenFileById(const file_identifier* id, bool shared) {
    return Narrow<File>(i_dir::OpenFileById(id, shared));
  }
  std::unique_ptr<Dir> OpenDir(std::u16string_view name) {
    return Narrow<Dir>(i_dir::OpenDir(name));
  }
  std::unique_ptr<Dir> OpenDirAt(i_dir::iterator* at) { return Narrow<Dir>(i_dir::OpenDirAt(at)); }
  std::unique_ptr<Dir> OpenDirById(const file_identifier* id) {
    return Narrow<Dir>(i_dir::OpenDirById(id));
  }
  std::unique_ptr<Dir> OpenParentDir(std::u16string_view& path) {
    return Narrow<Dir>(i_dir::OpenParentDir(path));
  }

 private:
  template <class To, class From>
  static std::unique_ptr<To> Narrow(std::unique_ptr<From> object) {
    return std::unique_ptr<To>(static_cast<To*>(object.release()));
  }
};

}  // namespace file_detail

class si_dir : public file_detail::narrowed_dir<i_dir, si_file, si_dir> {};
class ri_dir : public file_detail::narrowed_dir<si_dir, ri_file, ri_dir> {};

// The base of every implementation of `Interface`: it declares the opens with their exact results.
template <class Interface, class Dir = Interface>
class dir_provider : public Interface {
 public:
  using file_type = typename Interface::file_type;

  virtual std::unique_ptr<file_type> OpenFile(std::u16string_view name, bool shared) = 0;
  virtual std::unique_ptr<file_type> OpenFileAt(i_dir::iterator* at, bool shared) = 0;
  virtual std::unique_ptr<file_type> OpenFileById(const file_identifier* id, bool shared) = 0;
  virtual std::unique_ptr<Dir> OpenDir(std::u16string_view name) = 0;
  virtual std::unique_ptr<Dir> OpenDirAt(i_dir::iterator* at) = 0;
  virtual std::unique_ptr<Dir> OpenDirById(const file_identifier* id) = 0;
  virtual std::unique_ptr<Dir> OpenParentDir(std::u16string_view& path) = 0;

 private:
  std::unique_ptr<i_file> OpenAnyFile(std::u16string_view name, bool shared) final {
    return OpenFile(name, shared);
  }
  std::unique_ptr<i_file> OpenAnyFileAt(i_dir::iterator* at, bool shared) final {
    return OpenFileAt(at, shared);
  }
  std::unique_ptr<i_file> OpenAnyFileById(const file_identifier* id, bool shared) final {
    return OpenFileById(id, shared);
  }
  std::unique_ptr<i_dir> OpenAnyDir(std::u16string_view name) final { return OpenDir(name); }
  std::unique_ptr<i_dir> OpenAnyDirAt(i_dir::iterator* at) final { return OpenDirAt(at); }
  std::unique_ptr<i_dir> OpenAnyDirById(const file_identifier* id) final { return OpenDirById(id); }
  std::unique_ptr<i_dir> OpenAnyParentDir(std::u16string_view& path) final {
    return OpenParentDir(path);
  }
};

// A `mode` is the POSIX permission word of a new entry; 0 asks for the default. The operations
// that are not pure answer kNotSupported unless the provider has them.
class o_dir : public virtual file_object {
 public:
  std::unique_ptr<o_file> OpenFileWrite(std::u16string_view name, bool shared) {
    return OpenAnyFileWrite(name, shared);
  }
  // Creates the file, or empties the one that exists.
  std::unique_ptr<o_file> CreateFile(std::u16string_view name, bool shared, uint32_t mode = 0) {
    return CreateAnyFile(name, shared, mode);
  }
  virtual std::unique_ptr<o_dir> OpenDirWrite(std::u16string_view name) = 0;
  virtual std::unique_ptr<o_dir> OpenParentDirWrite(std::u16string_view& path) = 0;

  virtual void DeleteFile(std::u16string_view name) = 0;
  // Renames or moves an entry, files and directories alike.
  virtual void MoveDirectory(std::u16string_view from, std::u16string_view to) = 0;
  virtual void CreateDirectory(std::u16string_view name, uint32_t mode = 0) = 0;
  virtual void RemoveDirectory(std::u16string_view name) = 0;

  virtual void CreateHardLink(std::u16string_view name, std::u16string_view existing);
  virtual void CreateSymlink(std::u16string_view name, std::u16string_view target);
  // Creates a device node, a FIFO or a socket.
  virtual void MakeNode(std::u16string_view name, EntryKind kind, uint32_t mode, uint32_t major,
                        uint32_t minor);
  virtual void SetAttributes(std::u16string_view name, uint32_t attributes);
  virtual void SetMode(std::u16string_view name, uint32_t mode);
  virtual void SetOwner(std::u16string_view name, uint32_t user, uint32_t group);

  void QueryExtension(FileRequest& request) override;

 private:
  virtual std::unique_ptr<o_file> OpenAnyFileWrite(std::u16string_view name, bool shared) = 0;
  virtual std::unique_ptr<o_file> CreateAnyFile(std::u16string_view name, bool shared,
                                                uint32_t mode) = 0;
};

class ro_dir : public o_dir {};

class rio_dir : public dir_provider<ri_dir, rio_dir>, public ro_dir {
 public:
  // Unless overridden, these three are the read/write opens narrowed to writing.
  virtual std::unique_ptr<ro_file> OpenFileWrite(std::u16string_view name, bool shared);
  virtual std::unique_ptr<ro_file> OpenFileWriteAt(iterator* at, bool shared);
  virtual std::unique_ptr<ro_file> OpenFileWriteById(const file_identifier* id, bool shared);

  virtual std::unique_ptr<rio_file> OpenFileReadWrite(std::u16string_view name, bool shared) = 0;
  virtual std::unique_ptr<rio_file> OpenFileReadWriteAt(iterator* at, bool shared) = 0;
  virtual std::unique_ptr<rio_file> OpenFileReadWriteById(const file_identifier* id,
                                                          bool shared) = 0;
  virtual std::unique_ptr<rio_file> CreateFile(std::u16string_view name, bool shared,
                                               uint32_t mode = 0) = 0;

  std::unique_ptr<rio_dir> AsReadWrite() override;
  std::unique_ptr<o_dir> OpenDirWrite(std::u16string_view name) override;
  std::unique_ptr<o_dir> OpenParentDirWrite(std::u16string_view& path) override;
  void QueryExtension(FileRequest& request) override;

 private:
  std::unique_ptr<o_file> OpenAnyFileWrite(std::u16string_view name, bool shared) final;
  std::unique_ptr<o_file> CreateAnyFile(std::u16string_view name, bool shared, uint32_t mode) final;
};
