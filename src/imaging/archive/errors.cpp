/*
 * Builds the archive's errors with their texts, parameters and causes, and turns a stream object's
 * pending error into an answer or an exception. The Make functions return the error and leave it
 * to the caller to throw or report it.
 */
#include "imaging/archive/errors.h"

#include "framework/text/format_message.h"
#include "imaging/archive/format.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace Archive {

namespace {

std::string VersionText(Version version) {
  return std::to_string(version.major) + '.' + std::to_string(version.minor);
}

}  // namespace

ErrorRef MakePathError(ErrorOrigin code, std::u16string_view path, const ErrorRef& cause) {
  const ErrorRef error = make_error_wtext(code, {}, {{"Path", std::u16string(path)}});
  // A cause is attached only if both errors are set, so callers may pass an empty one, as GetPoint
  // does when its search ends without a failure.
  return error && cause ? error.CausedBy(cause) : error;
}

ErrorRef MakeVersionError(Version version) {
  return make_error_wtext(
      ErrorCode::kNewerVersion, {},
      {{"Version", VersionText(version)}, {"CurrentVersion", VersionText(kCurrentVersion)}});
}

ErrorRef MakeFolderLinkError() {
  return make_error_wtext(ErrorCode::kFolderLinkLeftOut, texts::kFolderLinkLeftOut);
}

ErrorRef MakeSourceEntryError(const ErrorRef& error) {
  // Cancellation stays unwrapped, so a direct test for kCancelled still matches.
  if (error.Is(FileError::kCancelled)) return error;
  return make_error(ErrorCode::kSourceEntryFailed).CausedBy(error);
}

ErrorRef MakeTreeTooDeepError() {
  return make_error_wtext(
      FileError::kNotSupported,
      Processor::format_message(CatalogueText(texts::kTreeTooDeep), uint64_t{kDeepestNesting}));
}

ErrorRef MakeFolderReachedTwiceError() {
  return make_error_wtext(ErrorCode::kFolderReachedTwice, texts::kFolderReachedTwice);
}

bool WasAnswered(file_object& object) {
  // Only kNotSupported gives false; other errors are thrown, so true means that no error was
  // pending.
  const ErrorRef error = stream_take_error(object);
  if (error.Is(FileError::kNotSupported)) return false;
  ThrowIfError(error);
  return true;
}

}  // namespace Archive
