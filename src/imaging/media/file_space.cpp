/*
 * Creates volume files in a directory and settles beforehand how many bytes each may take.
 * CreateFileSpace picks the wrapper: one that writes through the directory's UncachedWriter where
 * it offers one, else one that uses the directory's own files. CreateFile weighs the free room
 * against the size limit and hands out a SizeLimitator, which cuts writes at the smaller of the
 * two. CloseFile and KeepContents cast back to that type, so they may be given only files from
 * CreateFile of this space.
 */
#include "imaging/media/file_space.h"

#include "runtime/base/arithmetic.h"

namespace backupmedia {
namespace {

// Ends a volume at the size limit or at the end of the free room.
class SizeLimitator final : public o_file {
 public:
  SizeLimitator(std::unique_ptr<o_file> file, uint64_t room, bool is_size_limit)
      : file_(std::move(file)), room_(room), is_size_limit_(is_size_limit) {}

  size_t Write(ConstByteSpan data) override {
    data = data.first(std::min<uint64_t>(data.size(), room_));
    // A full file takes nothing and sets no error, so a caller must look at the count to see that
    // the volume has ended.
    if (failed() || data.empty()) return 0;
    const size_t count = file_->Write(data);
    SetError(file_->last_error());
    // Only what the file took counts, so a short write leaves the rest of the room usable.
    room_ -= count;
    return count;
  }

  void Flush() override {
    if (failed()) return;
    file_->Flush();
    SetError(file_->last_error());
  }

  // False where the free room set the end, even though the file is just as full.
  bool ReachedSizeLimit() const { return is_size_limit_ && room_ == 0; }

  bool KeepContents() {
    // True here means only that the request was not refused; the failure itself stays in the
    // file's error.
    if (failed()) return true;
    KeepContentsRequest request;
    file_->QueryExtension(request);
    if (file_->failed_with(FileError::kNotSupported)) {
      // Left in place, the refusal would be copied into this file's error by the next Write or
      // Flush.
      file_->ClearError();
      return false;
    }
    SetError(file_->last_error());
    return true;
  }

 private:
  std::unique_ptr<o_file> file_;
  uint64_t room_;
  bool is_size_limit_;
};

class FileSpaceWrapper : public ExtendedFileSpace {
 public:
  FileSpaceWrapper(std::unique_ptr<rio_dir> directory, const VolumeOptions& options)
      : directory_(std::move(directory)), options_(options) {}

  void QueryExtension(FileRequest& request) override {
    ClearError();
    if (const auto* split = request.As<SplitRequest>()) {
      // Files already open keep the room they were given; the new limit counts from the next
      // CreateFile.
      options_ = split->options;
    } else {
      GetDirectory().QueryExtension(request);
      TakeDirectoryError();
    }
  }

  void Dismount() override {
    DismountRequest request;
    QueryExtension(request);
    // A directory that does not know the request counts as dismounted; other failures remain.
    if (failed_with(FileError::kNotSupported)) ClearError();
  }

  std::unique_ptr<o_file> CreateFile(std::u16string_view name, uint64_t minimum,
                                     uint64_t maximum) override {
    // With blocks of 4096 bytes, a minimum of 5000 becomes 8192, which must still fit within
    // `maximum`.
    minimum = RoundUp(minimum, GetBlockSize());
    if (minimum > maximum) {
      SetError(FileError::kCreate);
      return nullptr;
    }
    std::unique_ptr<o_file> file = CreateRawFile(name);
    if (!file) return nullptr;
    // Measured once the file is there: its entry may be the volume's first change, which repairs a
    // volume that a cut left in use.
    const uint64_t room = RoundDown(GetFreeSpace(), GetBlockSize());
    // Where the free space could not be measured, `room` is 0 and the error is already set; the
    // test of ok() keeps that reason from turning into kDiskFull.
    if (ok() && minimum > room) SetError(FileError::kDiskFull);
    if (failed()) {
      // DeleteFile puts its own outcome in the space's error, so the reason is saved first and set
      // again afterwards. The file is closed before it is deleted.
      const ErrorRef error = last_error();
      file.reset();
      DeleteFile(name);
      SetError(error);
      return nullptr;
    }
    // The minimum wins over a smaller size limit. With a limit of 650 MiB, 700 MiB of room ends
    // the file at 650 by the limit, while 600 MiB ends it at 600 by the room. Equal values count
    // as the room, since nothing is left for another volume.
    const uint64_t limit = std::max(SizeLimit(), minimum);
    return std::make_unique<SizeLimitator>(std::move(file), std::min(room, limit), room > limit);
  }

  bool CloseFile(std::unique_ptr<o_file> file) override {
    return file && static_cast<SizeLimitator&>(*file).ReachedSizeLimit();
  }

  bool KeepContents(o_file& file) override {
    return static_cast<SizeLimitator&>(file).KeepContents();
  }

  void DeleteFile(std::u16string_view name) override {
    directory_->DeleteFile(name);
    TakeDirectoryError();
  }

  void RenameFile(std::u16string_view from, std::u16string_view to) override {
    directory_->MoveDirectory(from, to);
    TakeDirectoryError();
  }

  i_dir& GetDirectory() override {
    directory_->ClearError();
    return *directory_;
  }

  uint32_t GetBlockSize() override { return 1; }

  uint64_t GetMaxFileSize(std::u16string_view /*name*/, bool final) override {
    ClearError();
    // Unless `final` is set, the answer is kNoSizeLimit even where the options hold a limit;
    // GetSizeLimit reports that one.
    const uint64_t room = final ? GetFreeSpace() : kNoSizeLimit;
    if (room == kNoSizeLimit) return kNoSizeLimit;
    return std::min(SizeLimit(), RoundDown(room, GetBlockSize()));
  }

 protected:
  virtual std::unique_ptr<o_file> CreateRawFile(std::u16string_view name) {
    std::unique_ptr<o_file> file = directory_->CreateFile(name, false);
    SetError(file ? ErrorRef() : ReasonOf(*directory_));
    return file;
  }

  // 0 on failure.
  virtual uint64_t GetFreeSpace() {
    ClearError();
    return kNoSizeLimit;
  }

  void TakeDirectoryError() { SetError(stream_take_error(*directory_)); }

 private:
  uint64_t SizeLimit() { return RoundDown(options_.size_limit, GetBlockSize()); }
  uint64_t GetSizeLimit() override {
    // The constant is passed on unrounded, so that callers can still compare with it.
    return options_.size_limit == kNoSizeLimit ? kNoSizeLimit : SizeLimit();
  }

  std::unique_ptr<rio_dir> directory_;
  VolumeOptions options_;
};

class FileSpaceWrapperWithReserve : public FileSpaceWrapper {
 public:
  using FileSpaceWrapper::FileSpaceWrapper;

 protected:
  uint64_t GetFreeSpace() override {
    constexpr uint64_t kKeptFree = 512 * kKiB;
    // GetDirectory clears the directory's old error, so the one taken next belongs to this query.
    const uint64_t free = GetDirectory().GetSpaceInfo().free;
    TakeDirectoryError();
    // Below 512 KiB the unsigned subtraction would wrap to a huge room. 1.5 MiB free gives 1 MiB,
    // and exactly 512 KiB gives 0 without an error.
    if (ok() && free < kKeptFree) SetError(FileError::kDiskFull);
    return ok() ? free - kKeptFree : 0;
  }
};

class FileSpaceWrapperNoCache final : public FileSpaceWrapperWithReserve {
 public:
  FileSpaceWrapperNoCache(std::unique_ptr<rio_dir> directory, const VolumeOptions& options,
                          std::unique_ptr<UncachedWriter> writer)
      : FileSpaceWrapperWithReserve(std::move(directory), options), writer_(std::move(writer)) {}

  // The base class rounds the minimum, the room and the limit to this unit, so a volume's end
  // falls on a unit boundary, as the writer needs.
  uint32_t GetBlockSize() override { return writer_->GetUnit(); }
  uint32_t GetAlignment() override { return writer_->GetUnit(); }

 private:
  std::unique_ptr<o_file> CreateRawFile(std::u16string_view name) override {
    std::unique_ptr<o_file> file = writer_->CreateFile(name);
    SetError(file ? ErrorRef() : ReasonOf(*writer_));
    return file;
  }

  std::unique_ptr<UncachedWriter> writer_;
};

}  // namespace

std::unique_ptr<ExtendedFileSpace> CreateFileSpace(i_dir& root, std::u16string_view& path,
                                                   const VolumeOptions& options, ErrorRef& error) {
  const std::unique_ptr<i_dir> parent = root.OpenParentDir(path);
  std::unique_ptr<rio_dir> directory = parent ? parent->AsReadWrite() : nullptr;
  // The reason comes from the step that failed: `root` if the parent did not open, else the parent
  // that is not writable.
  error = directory ? ErrorRef() : ReasonOf(parent ? *parent : root);
  if (error) return nullptr;

  UncachedWriterRequest request;
  directory->QueryExtension(request);
  // A directory that refuses the request or leaves the writer null gets the plain wrapper, and its
  // error is taken so that it does not linger.
  if (!stream_take_error(*directory) && request.writer) {
    return std::make_unique<FileSpaceWrapperNoCache>(std::move(directory), options,
                                                     std::move(request.writer));
  }
  return std::make_unique<FileSpaceWrapperWithReserve>(std::move(directory), options);
}

}  // namespace backupmedia
