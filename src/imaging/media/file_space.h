// Where a writer puts its volume files, and who decides where each of them must end.

#pragma once

#include <memory>
#include <string_view>

#include "imaging/media/media_request.h"
#include "runtime/base/directory.h"

namespace backupmedia {

// Every operation leaves its outcome in the space's error.
class ExtendedFileSpace : public virtual file_object {
 public:
  virtual void BeginVolume() { ClearError(); }
  virtual void EndVolume() { ClearError(); }
  // Writes out what is cached, so that the medium may be taken away.
  virtual void Dismount() = 0;
  virtual void ChangeMedium() { SetError(FileError::kNotSupported); }

  // The file takes at least `minimum` bytes. Once it is full, writes come out short.
  virtual std::unique_ptr<o_file> CreateFile(std::u16string_view name, uint64_t minimum,
                                             uint64_t maximum) = 0;
  // True when the file ended exactly at the size limit, so that the medium has room for another.
  virtual bool CloseFile(std::unique_ptr<o_file> file) = 0;
  // Makes the medium keep the bytes of a file of CreateFile, ahead of its entry, which the next
  // Dismount stores, or closing and flushing the file. False, and nothing done, where the file
  // cannot keep its bytes apart from its entry; a failure is the file's.
  virtual bool KeepContents(o_file& /*file*/) { return false; }
  virtual void DeleteFile(std::u16string_view name) = 0;
  virtual void RenameFile(std::u16string_view from, std::u16string_view to) = 0;
  // For looking at the files that are there already.
  virtual i_dir& GetDirectory() = 0;

  // Volume lengths and writes are multiples of the block size.
  virtual uint32_t GetBlockSize() = 0;
  // Of the memory that is written.
  virtual uint32_t GetAlignment() { return 1; }
  virtual bool SupportsPadding() { return false; }
  virtual uint32_t GetPaddingSize() { return 0; }
  // What the last volume needs beyond its contents.
  virtual uint32_t GetExtraSpace(uint64_t /*bytes_written*/) { return 0; }
  // A set of one volume must get its plain name while the file is still open.
  virtual bool PlainNameAtFlush() { return false; }
  virtual bool KeepNumberedNames() { return false; }
  // The length at which every volume ends, where the user has chosen one.
  virtual uint64_t GetSizeLimit() { return kNoSizeLimit; }
  virtual uint64_t GetMaxFileSize(std::u16string_view /*name*/, bool /*final*/) {
    ClearError();
    return kNoSizeLimit;
  }
};

// The space of the directory that holds `path`, which is narrowed to its last component. It leaves
// 512 KiB of the medium free. Returns null, with `error` set, unless the directory is writable.
std::unique_ptr<ExtendedFileSpace> CreateFileSpace(i_dir& root, std::u16string_view& path,
                                                   const VolumeOptions& options, ErrorRef& error);

}  // namespace backupmedia
