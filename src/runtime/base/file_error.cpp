#include "runtime/base/file_error.h"

#include <utility>

#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace {

constexpr std::pair<FileError, TextId> kTexts[] = {
    {FileError::kRead, texts::kFileErrorRead},
    {FileError::kEndOfFile, texts::kFileErrorEndOfFile},
    {FileError::kWrite, texts::kFileErrorWrite},
    {FileError::kDiskFull, texts::kFileErrorDiskFull},
    {FileError::kSeek, texts::kFileErrorSeek},
    {FileError::kOutOfMemory, texts::kFileErrorOutOfMemory},
    {FileError::kOpen, texts::kFileErrorOpen},
    {FileError::kDelete, texts::kFileErrorDelete},
    {FileError::kRename, texts::kFileErrorRename},
    {FileError::kCreate, texts::kFileErrorCreate},
    {FileError::kNotReady, texts::kFileErrorNotReady},
    {FileError::kReadOnly, texts::kFileErrorReadOnly},
    {FileError::kDamaged, texts::kFileErrorDamaged},
    {FileError::kNotSupported, texts::kFileErrorNotSupported},
    {FileError::kCancelled, texts::kFileErrorCancelled},
    {FileError::kBusy, texts::kFileErrorBusy},
    {FileError::kNotFound, texts::kFileErrorNotFound},
    {FileError::kNotLastVolume, texts::kFileErrorNotLastVolume},
    {FileError::kAlreadyExists, texts::kFileErrorAlreadyExists},
    {FileError::kAccessDenied, texts::kFileErrorAccessDenied},
    {FileError::kNetworkDown, texts::kFileErrorNetworkDown},
    {FileError::kTimedOut, texts::kFileErrorTimedOut},
    {FileError::kLock, texts::kFileErrorLock},
    {FileError::kBackup, texts::kFileErrorBackup},
    {FileError::kRestore, texts::kFileErrorRestore},
};

}  // namespace

const char16_t* FileErrorText(uint32_t code) {
  for (const auto& [error, text] : kTexts) {
    if (error == FileError{code}) return CatalogueText(text);
  }
  return u"";
}

bool IsPlaceRead(ErrorRef error) {
  while (error && !error.Is(ListingError::kPlaceRead)) error = error.Cause();
  return static_cast<bool>(error);
}
