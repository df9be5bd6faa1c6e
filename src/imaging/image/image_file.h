// The two ends through which the image code touches its file. Both throw.

#pragma once

#include "imaging/image/descriptions.h"
#include "imaging/media/volume_problems.h"
#include "imaging/volume/errors.h"
#include "imaging/volume/partition_parameters.h"
#include "runtime/base/file.h"
#include "runtime/scheduler/mutex.h"

namespace resizer {

// Reads by position, for any number of threads. A range outside the file is "Image corrupted".
class ImageFile {
 public:
  explicit ImageFile(ri_file& file) : file_(file) {}

  uint64_t Size();
  void ReadAt(uint64_t offset, ByteSpan buffer);
  // Allocates only what the file can fill.
  Bytes Read(const Extent& extent);
  void CheckInside(const Extent& extent);

  // These ask multi-volume media. Preload answers false when the file knows no such request.
  bool Preload(const Extent& extent);
  // Where the run of open volumes that holds `offset` begins; 0 in a plain file.
  uint64_t StartOfOpenRange(uint64_t offset);
  bool Query(FileRequest& request);

  Mutex& mutex() { return mutex_; }
  // Why the set's volume files that hold an extent cannot be read, asking for none of them.
  class Volumes {
   public:
    explicit Volumes(ImageFile& file)
        : problems_([&file](FileRequest& request) { return file.Query(request); }) {}
    bool split() const { return problems_.split(); }
    ErrorRef In(const Extent& extent) { return problems_.In(extent.offset, extent.size); }
    bool AnyUpTo(uint64_t offset) { return problems_.AnyUpTo(offset); }

   private:
    backupmedia::VolumeProblems problems_;
  };

  // The first read of its data that found the image damaged, kept for whoever later has to say why
  // a disk or a partition of it seemed to hold nothing. Both under `mutex`.
  void NoteDamage(const ErrorRef& error) {
    if (!damage_) damage_ = error;
  }
  const ErrorRef& damage() const { return damage_; }

 private:
  void CheckInside(uint64_t offset, uint64_t size);

  ri_file& file_;
  uint64_t known_size_ = 0;
  AskingMutex mutex_;
  ErrorRef damage_;
};

// Writes at the end of the image and knows where that is. After a failure it writes nothing more.
class StreamWrapper {
 public:
  StreamWrapper(o_file& file, uint64_t position);

  // Returns where the bytes lie.
  Extent Write(ConstByteSpan data);
  void Flush();
  // Lets a medium that pads do so now, and takes the padding into the position.
  void Sync();
  void ThrowIfFailed();

  uint64_t position() const { return position_; }
  bool reports_padding() const { return reports_padding_; }

 private:
  bool TakePadding();

  o_file& file_;
  uint64_t position_;
  ErrorRef error_;
  bool reports_padding_ = false;
};

inline void ThrowIfCanceled(const CancelFlag* cancel) {
  if (cancel != nullptr && *cancel) Throw(ErrorCode::kCanceled);
}

// Reports counts of any size to a callback that takes 32 bits, starting with (0, total).
class Progress {
 public:
  Progress(const ProgressCallback& callback, uint64_t total);

  void Set(uint64_t done);
  void Add(uint64_t count) { Set(done_ + count); }

 private:
  const ProgressCallback& callback_;
  uint64_t total_;
  uint64_t done_ = 0;
  int shift_;
};

}  // namespace resizer
