// The errors of images and file systems.
//
//   Throw(ErrorCode::kImageCorrupted);
//   ThrowInternal("too many sectors");
#pragma once

#include <new>
#include <source_location>
#include <string_view>
#include <vector>

#include "imaging/volume/fs_type.h"
#include "imaging/volume/partition_parameters.h"
#include "runtime/base/resizer_error.h"

namespace resizer {

// Images store the low word of these.
enum class ErrorCode : uint32_t {
  kInternal = kInternalErrorCode,
  kNotEnoughMemory = 0x70002,
  kRead = 0x70003,
  kWrite = 0x70004,
  kInvalidFormat = 0x70005,
  kInvalidPartitionSize = 0x70006,
  kFormatImpossible = 0x70007,
  kResizeImpossible = 0x70008,
  kUnableToSetLabel = 0x70009,
  kUnsupportedFsVersion = 0x7000A,
  kFatCorrupted = 0x7000B,
  kDirectoryCorrupted = 0x7000E,
  kInvalidFileSize = 0x7000F,
  kUnsupportedFileSystem = 0x70010,
  kGroupDescriptorCorrupted = 0x70011,
  kInodeCorrupted = 0x70012,
  kInconsistentLinkCount = 0x70013,
  kInvalidBlockList = 0x70014,
  kDiskFull = 0x70015,
  kBlockBitmapCorrupted = 0x70016,
  kInodeBitmapCorrupted = 0x70017,
  kMftBitmapCorrupted = 0x70018,
  kFileRecordCorrupted = 0x70019,
  kInvalidFileReference = 0x7001A,
  kAttributeListCorrupted = 0x7001B,
  kRunlistCorrupted = 0x7001C,
  kNodeCorrupted = 0x7001D,
  kUnfinishedTransactions = 0x7001E,
  kUnsupportedImageVersion = 0x7001F,
  kImageCorrupted = 0x70020,
  kSnapshotFailed = 0x70021,
  kCanceled = 0x70022,
  kBadBlocks = 0x70023,
  kMergeImpossible = 0x70024,
  kIndexCorrupted = 0x70025,
  kRunPastVolume = 0x70026,
  // A primary record of the volume (a superblock, a boot sector) is lost and its copy was read.
  kReadThroughCopy = 0x70027,
  // Blocks of the volume that two files' maps, or one map twice, name.
  kSharedBlocks = 0x70028,
};

using SourcePlace = std::source_location;

// The error of that code with its message.
ErrorRef MakeError(ErrorCode code, SourcePlace place = SourcePlace::current());
// kInvalidPartitionSize of a file system that its boot sector makes larger than its partition,
// with both sizes in sectors.
ErrorRef VolumeLargerThanPartition(uint64_t volume_sectors, uint64_t partition_sectors,
                                   SourcePlace place = SourcePlace::current());
// The text of the error's code, as the user reads it; null for a code of no other area or of none.
const char16_t* CatalogueTextOf(const ErrorRef& error);
// "Internal error: " and `detail`, which names the broken invariant.
ErrorRef MakeInternalError(std::string_view detail, SourcePlace place = SourcePlace::current());
// A line of damage to stand after a colon or "; ", its first letter in small. A word in capitals,
// as "FAT" or "MFT", keeps them.
Processor::String InSmall(Processor::String text);
// The error whose code has the low word `index`, as an image stores it; none for 0.
ErrorRef ErrorFromCode(uint32_t index);

// Each throws resizer::Error.
[[noreturn]] void Throw(ErrorCode code, SourcePlace place = SourcePlace::current());
[[noreturn]] void ThrowCausedBy(ErrorCode code, const ErrorRef& cause,
                                SourcePlace place = SourcePlace::current());
[[noreturn]] void ThrowInternal(std::string_view detail,
                                SourcePlace place = SourcePlace::current());

// Throws what a failure of the file layer means to the user of an image, with `file_error` as its
// cause. `fallback` is kRead or kWrite.
[[noreturn]] void ThrowFileError(const ErrorRef& file_error, ErrorCode fallback,
                                 SourcePlace place = SourcePlace::current());

// Damage that a reading of a volume found, named with the file or folder that holds it.
class FoundInError : public Error {
 public:
  using Error::Error;
};

// Throws FoundInError: `error` with `subject` ("папка '\\docs'") after its text; its code and its
// cause stay. A cancel, an internal error and one named already go on as they are.
[[noreturn]] void ThrowFoundIn(const Error& error, const Processor::String& subject);

// Runs `action`, naming what it throws with `subject()`, which is asked only then.
template <typename Action, typename Subject>
decltype(auto) NamingDamage(Action&& action, Subject&& subject) {
  try {
    return action();
  } catch (const FoundInError&) {
    throw;
  } catch (const Error& error) {
    ThrowFoundIn(error, subject());
  }
}

// Whether the error says that the structures of a volume are damaged, as a reading of them finds
// them: not a read that failed, a cancel, an internal fault or a volume that is not read at all.
bool IsVolumeDamage(uint32_t code);
inline bool IsVolumeDamage(const ErrorRef& error) { return IsVolumeDamage(error.Code()); }

// Damage that a reading of a volume goes on past, so that the error that ends the reading names
// all of it, not only the first that it met. Bounded: beyond kMostTold, "и другие".
class FoundDamage {
 public:
  static constexpr size_t kMostTold = 16;

  void Add(const ErrorRef& error);
  bool empty() const { return found_.empty(); }
  // Throws FoundInError with the first's code and cause and the texts of all, each after the
  // first in small after "; "; `more`, where given, is damage that the reading kept besides, told
  // last. Returns where nothing was added.
  void ThrowIfAny(std::u16string_view more = {}) const;
  // The same, with the damage of `then`, where it holds any, told after all of these as one more.
  void ThrowIfAnyBefore(const FoundDamage& then) const;

 private:
  std::vector<ErrorRef> found_;
  bool crowded_ = false;
};

// Runs `action`, keeping the damage that it finds in `damage` and going on, so that the error that
// ends a reading names every damage, not only the first. Neither a cancel, an internal error nor an
// exhausted heap is damage: those go on as they are.
template <typename Action>
void Collecting(FoundDamage& damage, Action&& action) {
  try {
    action();
  } catch (const Error& error) {
    if (error.Is(ErrorCode::kCanceled) || error.Is(ErrorCode::kInternal) ||
        error.Is(ErrorCode::kNotEnoughMemory)) {
      throw;
    }
    damage.Add(error);
  }
}

// As Collecting, but keeps only damage of the volume's structures, as IsVolumeDamage tells it:
// anything else, a read that failed among them, goes on as it is and ends the reading.
template <typename Action>
void CollectingDamage(FoundDamage& damage, Action&& action) {
  try {
    action();
  } catch (const Error& error) {
    if (!IsVolumeDamage(error.Code())) throw;
    damage.Add(error);
  }
}

// Called in the handler that caught `error`: throws it with `more` told after its text, as
// FoundDamage tells it, or throws it on as it is where `more` is empty or it is no damage.
[[noreturn]] void ThrowWithKeptDamage(const Error& error, std::u16string_view more);

// An exception that stands for one code and is caught by its class.
template <ErrorCode kCode>
class FixedError : public Error {
 public:
  explicit FixedError(SourcePlace place = SourcePlace::current())
      : Error(MakeError(kCode, place)) {}
};

using NotEnoughMemory = FixedError<ErrorCode::kNotEnoughMemory>;

// The partition does not hold this file system; another may be tried.
using InvalidFileSystem = FixedError<ErrorCode::kInvalidFormat>;

// The change needs the volume to be rewritten.
using ResizeRequired = FixedError<ErrorCode::kResizeImpossible>;

// The partition holds this file system, but it cannot be used.
class ErrorInSuperblock : public Error {
 public:
  explicit ErrorInSuperblock(ErrorCode code, SourcePlace place = SourcePlace::current())
      : Error(MakeError(code, place)) {}
  explicit ErrorInSuperblock(ErrorRef error) : Error(std::move(error)) {}

  FsType type = FsType::kNone;  // filled in by whoever opened the processor
  // What the superblock still told of a volume that is not used: its label, and for ext2 and ext3
  // the size of its inodes, the usual reason. Zero where it was not read.
  LabelBytes label{};
  uint32_t inode_size = 0;
  uint32_t state_flags = 0;  // fs_state, as far as the superblock told them
  uint32_t options = 0;      // fs_option, as far as the superblock told them
};

// Runs `action` and turns an exhausted heap into NotEnoughMemory.
template <typename Action>
decltype(auto) NotEnoughMemoryGuard(Action&& action) {
  try {
    return action();
  } catch (const std::bad_alloc&) {
    throw NotEnoughMemory();
  }
}

// For entry points that return their failure: runs `action` under NotEnoughMemoryGuard.
template <typename Action>
ErrorRef CatchErrors(Action&& action) {
  try {
    NotEnoughMemoryGuard(action);
    return {};
  } catch (const Common::Error& error) {
    return error;
  }
}

}  // namespace resizer
