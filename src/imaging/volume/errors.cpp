#include "imaging/volume/errors.h"

#include <string>

#include "runtime/base/file_error.h"

namespace resizer {
namespace {

struct Definition {
  ErrorCode code;
  const char* text;
};

constexpr Definition kDefinitions[] = {
    {ErrorCode::kNotEnoughMemory, "Not enough memory"},
    {ErrorCode::kRead, "Read error"},
    {ErrorCode::kWrite, "Write error"},
    {ErrorCode::kInvalidFormat, "Invalid format"},
    {ErrorCode::kInvalidPartitionSize, "Invalid partition size"},
    {ErrorCode::kFormatImpossible, "Format impossible"},
    {ErrorCode::kResizeImpossible, "Resize impossible"},
    {ErrorCode::kUnableToSetLabel, "Unable to set volume label"},
    {ErrorCode::kUnsupportedFsVersion, "Unsupported FS version"},
    {ErrorCode::kFatCorrupted, "FAT corrupted"},
    {ErrorCode::kDirectoryCorrupted, "Directory corrupted"},
    {ErrorCode::kInvalidFileSize, "Invalid file size"},
    {ErrorCode::kUnsupportedFileSystem, "Unsupported filesystem"},
    {ErrorCode::kGroupDescriptorCorrupted, "Group descriptor corrupted"},
    {ErrorCode::kInodeCorrupted, "I-node corrupted"},
    {ErrorCode::kInconsistentLinkCount, "Inconsistent link count"},
    {ErrorCode::kInvalidBlockList, "Invalid block list"},
    {ErrorCode::kDiskFull, "Disk is full"},
    {ErrorCode::kBlockBitmapCorrupted, "Block bitmap corrupted"},
    {ErrorCode::kInodeBitmapCorrupted, "I-node bitmap corrupted"},
    {ErrorCode::kMftBitmapCorrupted, "MFT bitmap corrupted"},
    {ErrorCode::kFileRecordCorrupted, "File record corrupted"},
    {ErrorCode::kInvalidFileReference, "Invalid file reference"},
    {ErrorCode::kAttributeListCorrupted, "Attribute list corrupted"},
    {ErrorCode::kRunlistCorrupted, "Runlist corrupted"},
    {ErrorCode::kNodeCorrupted, "Node corrupted"},
    {ErrorCode::kUnfinishedTransactions, "Journal contains unfinished transactions"},
    {ErrorCode::kUnsupportedImageVersion, "Unsupported image version"},
    {ErrorCode::kImageCorrupted, "Image corrupted"},
    {ErrorCode::kSnapshotFailed, "Unable to create volume snapshot"},
    {ErrorCode::kCanceled, "Operation canceled by user"},
    {ErrorCode::kBadBlocks, "Unable to resize partition with bad blocks"},
    {ErrorCode::kMergeImpossible, "Merge impossible"},
    {ErrorCode::kIndexCorrupted, "Index corrupted"},
};

ErrorCode MeaningOfFileError(const ErrorRef& file_error, ErrorCode fallback) {
  if (file_error.Is(FileError::kDiskFull)) return ErrorCode::kDiskFull;
  if (file_error.Is(FileError::kCancelled)) return ErrorCode::kCanceled;
  if (file_error.Is(FileError::kDamaged) && fallback == ErrorCode::kRead) {
    return ErrorCode::kImageCorrupted;
  }
  return fallback;
}

}  // namespace

ErrorRef MakeError(ErrorCode code, SourcePlace place) {
  for (const Definition& definition : kDefinitions) {
    if (definition.code == code) return make_error_text({code, place}, definition.text);
  }
  return MakeInternalError("unknown error", place);
}

ErrorRef MakeInternalError(std::string_view detail, SourcePlace place) {
  const std::string text = "Internal error: " + std::string(detail);
  return make_error_text({ErrorCode::kInternal, place}, text.c_str());
}

ErrorRef ErrorFromCode(uint32_t index) {
  if (index == 0) return {};
  const uint32_t first_code = make_error_code(error_facility(kInternalErrorCode), 0);
  return MakeError(static_cast<ErrorCode>(first_code + index));
}

void Throw(ErrorCode code, SourcePlace place) { throw Error(MakeError(code, place)); }

void ThrowCausedBy(ErrorCode code, const ErrorRef& cause, SourcePlace place) {
  throw Error(MakeError(code, place).CausedBy(cause));
}

void ThrowInternal(std::string_view detail, SourcePlace place) {
  throw Error(MakeInternalError(detail, place));
}

void ThrowFileError(const ErrorRef& file_error, ErrorCode fallback, SourcePlace place) {
  if (file_error.Is(FileError::kOutOfMemory)) throw NotEnoughMemory(place);
  ThrowCausedBy(MeaningOfFileError(file_error, fallback), file_error, place);
}

}  // namespace resizer
