#include "imaging/volume/errors.h"
#include "operations/commit/commit.h"
#include "texts/imaging_errors.h"

namespace DaProcessor {
namespace {

using resizer::ErrorCode;

constexpr std::pair<ErrorCode, TextId> kErrorTexts[] = {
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
    {ErrorCode::kMergeImpossible, texts::kErrorMergeImpossible},
    {ErrorCode::kIndexCorrupted, texts::kErrorIndexCorrupted},
};

}  // namespace

bool HasCatalogueText(const ErrorRef& error) {
  for (const auto& [code, text] : kErrorTexts) {
    if (error.Is(code)) return true;
  }
  return false;
}

String ErrorText(const ErrorRef& error) {
  if (!error) return {};
  for (const auto& [code, text] : kErrorTexts) {
    if (error.Is(code)) return text;
  }
  const String own = error.GetText();
  return own.isEmpty() ? String(texts::kErrorUnknown) : own;
}

}  // namespace DaProcessor
