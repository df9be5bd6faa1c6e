// Files and folders as shared objects, for code that holds, lists and compares them without knowing
// the file layer.
//
// A holder has directory handles of its own and caches nothing: each answer comes from the file
// system. One thread at a time may use it.
#pragma once

#include "framework/object/iterator.h"
#include "runtime/base/directory.h"

namespace Processor {

class FileHolderError : public Error {
 public:
  enum class Code : uint32_t {
    kUnsupported = 0x130001,  // A write-only folder was asked about itself or its entries.
    kNoEntry = 0x130002,
  };

  using Error::Error;
};

// Whatever needs the entry throws kNoEntry once that is gone. Times are milliseconds since 1970.
class FileHolder : public Iface<FileHolder, 0xA0A71210> {
 public:
  virtual String GetName() = 0;
  // The name itself, unless the directory keeps a second one, such as a drive's label.
  virtual String GetAlternateName() = 0;
  virtual String GetPath() = 0;
  virtual bool Exists() = 0;
  virtual bool IsLink() = 0;
  virtual bool IsHidden() = 0;
  virtual double GetCreationTime() = 0;
  virtual double GetModificationTime() = 0;
  virtual double GetAccessTime() = 0;
  virtual uint64_t GetSize() = 0;
  // Null for a holder that was made without a parent, as the answer itself is.
  virtual AutoRef<FileHolder> GetParent() = 0;

  // The order of a listing: devices, other folders, files; each by name, whatever its case.
  bool IsLess(FileHolder& other);
};

// Until a file is open nothing is read or written.
class FileRead : public Iface<FileRead, 0x8D071210, FileHolder> {
 public:
  // Closes the file first if it is open.
  virtual bool Open(bool shared) = 0;
  virtual bool ReadExact(ByteSpan buffer) = 0;
  virtual size_t Read(ByteSpan buffer) = 0;
  // Tells a failed transfer from the end of the file, and why the file did not open.
  virtual ErrorRef GetError() = 0;
};

class FileWrite : public Iface<FileWrite, 0xA1571210, FileHolder> {
 public:
  // The holder follows its entry.
  virtual bool Rename(const String& new_name) = 0;
  // The same file as FileRead's.
  virtual bool Open(bool shared) = 0;
  virtual bool WriteExact(ConstByteSpan data) = 0;
  virtual size_t Write(ConstByteSpan data) = 0;
};

// As a container it holds a holder for each entry; its iterator only moves forward.
class FolderRead : public Iface<FolderRead, 0x8D081210, FileHolder, IfaceContainer> {
 public:
  bool IsFolder() const { return true; }

  // A read-only holder for the entry at a relative path; null if there is none.
  virtual AutoRef<FileHolder> GetFile(const String& path) = 0;
  // The folder that holds that entry, if the entry exists. Narrows `path` to its last component.
  virtual AutoRef<FileHolder> GetContainingFolder(std::u16string_view& path) = 0;

  virtual EntryKind GetKind() = 0;
  bool IsDevice() { return IsDeviceRoot(GetKind()); }

  // 0 where the directory cannot tell.
  virtual uint64_t GetFreeSpace() = 0;
  virtual uint64_t GetTotalSpace() = 0;
};

class FolderWrite : public Iface<FolderWrite, 0xA1581210, FileHolder, IfaceContainer> {
 public:
  // The holder follows its entry. False for one that is write-only or has no parent.
  virtual bool Rename(const String& new_name) = 0;
  // A write-only holder for the folder, which may have existed; null if it cannot be made.
  virtual AutoRef<FolderWrite> CreateFolder(const String& name) = 0;
};

class FolderReadWrite : public Iface<FolderReadWrite, 0xAB081210, FolderRead, FolderWrite> {};

// The root of a drive or a volume.
class FileDevice : public Iface<FileDevice, 0xA8731210, FileHolder> {
 public:
  // As it was when the holder was made.
  virtual EntryKind GetDeviceKind() = 0;
};

// These three give the file-layer objects behind a holder, which keeps owning them.
class FileHolderImplBase : public Iface<FileHolderImplBase, 0xA2071210> {
 public:
  // Null for a folder.
  virtual const file_identifier* GetIdentifier() { return nullptr; }
};

template <class Self, InterfaceId kId, class Directory>
class FileHolderDirectories : public Iface<Self, kId, FileHolder, FileHolderImplBase> {
 public:
  virtual Directory* GetParentDirectory() = 0;
  // Null for a file.
  virtual Directory* GetDirectory() { return nullptr; }
};

class FileHolderImplIBase : public FileHolderDirectories<FileHolderImplIBase, 0x96071210, i_dir> {};
class FileHolderImplOBase : public FileHolderDirectories<FileHolderImplOBase, 0x9A071210, o_dir> {};

// The factories leave the caller its objects. Holders over a rio_dir can write, those over an i_dir
// cannot, and those over an o_dir can only make folders. Holders that read answer CompareTree,
// except for folders that can also write. A missing directory or entry gives a holder that does not
// exist.

// A file or a folder, by the entry's kind.
AutoRef<FileHolder> MakeFileHolder(i_dir* directory, i_dir::iterator& entry);
AutoRef<FileHolder> MakeFileHolder(i_dir* directory, const file_identifier* id);
AutoRef<FileHolder> MakeFileHolder(rio_dir* directory, const file_identifier* id);

AutoRef<FolderRead> MakeFolderHolder(i_dir* parent, i_dir* folder);
AutoRef<FolderReadWrite> MakeFolderHolder(rio_dir* parent, rio_dir* folder);
AutoRef<FolderWrite> MakeFolderHolder(o_dir* parent, o_dir* folder);

template <class Directory>
auto MakeFolderHolder(Directory* folder) {
  return MakeFolderHolder(static_cast<Directory*>(nullptr), folder);
}

}  // namespace Processor
