#include "imaging/volume/errors.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <string>

#include "disks/holders/smart_op_disk.h"
#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "runtime/base/file_error.h"
#include "runtime/catalogue/text.h"
#include "texts/imaging_errors.h"

namespace resizer {
namespace {

struct Definition {
  ErrorCode code;
  TextId text;
};

// What the user reads of each.
constexpr Definition kDefinitions[] = {
    {ErrorCode::kNotEnoughMemory, texts::kErrorNotEnoughMemory},
    {ErrorCode::kRead, texts::kErrorRead},
    {ErrorCode::kWrite, texts::kErrorWrite},
    {ErrorCode::kInvalidFormat, texts::kErrorInvalidFormat},
    {ErrorCode::kInvalidPartitionSize, texts::kErrorInvalidPartitionSize},
    {ErrorCode::kFormatImpossible, texts::kErrorFormatImpossible},
    {ErrorCode::kResizeImpossible, texts::kErrorResizeImpossible},
    {ErrorCode::kUnableToSetLabel, texts::kErrorUnableToSetLabel},
    {ErrorCode::kUnsupportedFsVersion, texts::kErrorUnsupportedFsVersion},
    {ErrorCode::kFatCorrupted, texts::kErrorFatCorrupted},
    {ErrorCode::kDirectoryCorrupted, texts::kErrorDirectoryCorrupted},
    {ErrorCode::kInvalidFileSize, texts::kErrorInvalidFileSize},
    {ErrorCode::kUnsupportedFileSystem, texts::kErrorUnsupportedFileSystem},
    {ErrorCode::kGroupDescriptorCorrupted, texts::kErrorGroupDescriptorCorrupted},
    {ErrorCode::kInodeCorrupted, texts::kErrorInodeCorrupted},
    {ErrorCode::kInconsistentLinkCount, texts::kErrorInconsistentLinkCount},
    {ErrorCode::kInvalidBlockList, texts::kErrorInvalidBlockList},
    {ErrorCode::kDiskFull, texts::kErrorDiskFull},
    {ErrorCode::kBlockBitmapCorrupted, texts::kErrorBlockBitmapCorrupted},
    {ErrorCode::kInodeBitmapCorrupted, texts::kErrorInodeBitmapCorrupted},
    {ErrorCode::kMftBitmapCorrupted, texts::kErrorMftBitmapCorrupted},
    {ErrorCode::kFileRecordCorrupted, texts::kErrorFileRecordCorrupted},
    {ErrorCode::kInvalidFileReference, texts::kErrorInvalidFileReference},
    {ErrorCode::kAttributeListCorrupted, texts::kErrorAttributeListCorrupted},
    {ErrorCode::kRunlistCorrupted, texts::kErrorRunlistCorrupted},
    {ErrorCode::kNodeCorrupted, texts::kErrorNodeCorrupted},
    {ErrorCode::kUnfinishedTransactions, texts::kErrorUnfinishedTransactions},
    {ErrorCode::kUnsupportedImageVersion, texts::kErrorUnsupportedImageVersion},
    {ErrorCode::kImageCorrupted, texts::kErrorImageCorrupted},
    {ErrorCode::kSnapshotFailed, texts::kErrorSnapshotFailed},
    {ErrorCode::kCanceled, texts::kErrorCanceled},
    {ErrorCode::kBadBlocks, texts::kErrorBadBlocks},
    {ErrorCode::kRunPastVolume, texts::kErrorRunPastVolume},
    {ErrorCode::kMergeImpossible, texts::kErrorMergeImpossible},
    {ErrorCode::kIndexCorrupted, texts::kErrorIndexCorrupted},
    {ErrorCode::kReadThroughCopy, texts::kErrorReadThroughCopy},
    {ErrorCode::kSharedBlocks, texts::kErrorSharedBlocks},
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
    if (definition.code == code)
      return make_error_wtext({code, ErrorLocation(place)},
                              Processor::String(CatalogueText(definition.text)));
  }
  return MakeInternalError("unknown error", place);
}

ErrorRef VolumeLargerThanPartition(uint64_t volume_sectors, uint64_t partition_sectors,
                                   SourcePlace place) {
  return make_error_wtext(
      {ErrorCode::kInvalidPartitionSize, ErrorLocation(place)},
      Processor::format_message(CatalogueText(texts::kErrorVolumeLargerThanPartition),
                                volume_sectors, partition_sectors));
}

const char16_t* CatalogueTextOf(const ErrorRef& error) {
  for (const Definition& definition : kDefinitions) {
    if (error.Is(definition.code)) return CatalogueText(definition.text);
  }
  return nullptr;
}

ErrorRef MakeInternalError(std::string_view detail, SourcePlace place) {
  const std::string text = "Internal error: " + std::string(detail);
  return make_error_text({ErrorCode::kInternal, ErrorLocation(place)}, text.c_str());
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

namespace {

// A read that failed on the disk is named there, with its sector, as it fails: once the place
// that it cost is named too, the disk's bare failure below it tells the user nothing more.
bool CausesUntold(const Error& error) {
  if (error.Record() && error.Record()->GetNumber(Processor::kCausesUntoldMark) == 1) return true;
  if (!error.Is(ErrorCode::kRead)) return false;
  for (ErrorRef link = error.Cause(); link; link = link.Cause()) {
    if (link.Is(disks::DiskError::kTransferFailed)) return true;
  }
  return false;
}

}  // namespace

void ThrowFoundIn(const Error& error, const Processor::String& subject) {
  if (error.Is(ErrorCode::kCanceled) || error.Is(ErrorCode::kInternal) || subject.isEmpty()) {
    throw error;
  }
  const Processor::String text =
      Processor::format_message(CatalogueText(texts::kErrorFoundIn), error.GetText(), subject);
  std::vector<ErrorParameter> marks;
  if (CausesUntold(error)) marks.push_back({Processor::kCausesUntoldMark, int64_t{1}});
  throw FoundInError(
      make_error_wtext({error.Code(), ErrorLocation(error.Location())}, text, std::move(marks))
          .CausedBy(error.Cause()));
}

bool IsVolumeDamage(uint32_t code) {
  constexpr ErrorCode kDamage[] = {
      ErrorCode::kFatCorrupted,
      ErrorCode::kDirectoryCorrupted,
      ErrorCode::kInvalidFileSize,
      ErrorCode::kGroupDescriptorCorrupted,
      ErrorCode::kInodeCorrupted,
      ErrorCode::kInconsistentLinkCount,
      ErrorCode::kInvalidBlockList,
      ErrorCode::kBlockBitmapCorrupted,
      ErrorCode::kInodeBitmapCorrupted,
      ErrorCode::kMftBitmapCorrupted,
      ErrorCode::kFileRecordCorrupted,
      ErrorCode::kInvalidFileReference,
      ErrorCode::kAttributeListCorrupted,
      ErrorCode::kRunlistCorrupted,
      ErrorCode::kNodeCorrupted,
      ErrorCode::kUnfinishedTransactions,
      ErrorCode::kIndexCorrupted,
      ErrorCode::kRunPastVolume,
      ErrorCode::kSharedBlocks,
      // A record whose fields contradict the file system's layout, as an ext2 superblock's first
      // data block that its block size does not give.
      ErrorCode::kInvalidFormat,
  };
  return std::ranges::any_of(
      kDamage, [&](ErrorCode damage) { return static_cast<uint32_t>(damage) == code; });
}

Processor::String InSmall(Processor::String text) {
  if (text.isEmpty() || (text.length() > 1 && u_isupper(text.charAt(1)))) return text;
  text.replace(0, 1, Processor::String(text.tempSubString(0, 1)).toLower());
  return text;
}

void FoundDamage::Add(const ErrorRef& error) {
  // Two blocks of one folder may say the same.
  const Processor::String text = error.GetText();
  if (std::ranges::any_of(found_, [&](const ErrorRef& found) { return found.GetText() == text; })) {
    return;
  }
  if (found_.size() == kMostTold) {
    crowded_ = true;
    return;
  }
  found_.push_back(error);
}

void FoundDamage::ThrowIfAny(std::u16string_view more) const {
  if (found_.empty()) return;
  const ErrorRef& first = found_.front();
  Processor::String text = first.GetText();
  for (size_t index = 1; index < found_.size(); ++index) {
    text.append(u"; ").append(InSmall(found_[index].GetText()));
  }
  if (crowded_)
    text.append(u"; ").append(Processor::String(CatalogueText(texts::kSharedBlockFilesMore)));
  if (!more.empty()) text.append(u"; ").append(InSmall(Processor::String(more)));
  std::vector<ErrorParameter> marks;
  if (CausesUntold(Error(first))) marks.push_back({Processor::kCausesUntoldMark, int64_t{1}});
  throw FoundInError(
      make_error_wtext({first.Code(), ErrorLocation(first.Location())}, text, std::move(marks))
          .CausedBy(first.Cause()));
}

void FoundDamage::ThrowIfAnyBefore(const FoundDamage& then) const {
  if (found_.empty()) return;
  FoundDamage all = *this;
  try {
    then.ThrowIfAny();
  } catch (const Error& other) {
    all.Add(other);
  }
  all.ThrowIfAny();
}

void ThrowWithKeptDamage(const Error& error, std::u16string_view more) {
  if (more.empty() || !IsVolumeDamage(error)) throw;
  FoundDamage damage;
  damage.Add(error);
  damage.ThrowIfAny(more);
  throw;
}

void ThrowInternal(std::string_view detail, SourcePlace place) {
  throw Error(MakeInternalError(detail, place));
}

void ThrowFileError(const ErrorRef& file_error, ErrorCode fallback, SourcePlace place) {
  if (file_error.Is(FileError::kOutOfMemory)) throw NotEnoughMemory(place);
  ThrowCausedBy(MeaningOfFileError(file_error, fallback), file_error, place);
}

}  // namespace resizer
