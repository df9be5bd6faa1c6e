// The errors of file archives. Inside the library they are thrown; its callers get them returned.
#pragma once

#include <string_view>

#include "files/layer/backup_detail.h"
#include "imaging/archive/format.h"

namespace Archive {

enum class ErrorCode : uint32_t {
  kPermissionsNotSet = 0x170001,
  kNoPoints = 0x170002,
  kPointNotFound = 0x170003,
  kNewerVersion = 0x170004,
  kBadCloneSelection = 0x17000A,
  kCloneAborted = 0x17000B,
  kCloneStepFailed = 0x17000C,  // Only put to the callback; its cause tells what failed.
  // A restored file could not take the place of the old one, which has lost its name: the whole
  // copy keeps its temporary name, which the error's text tells, and must not be discarded.
  kCopyKeptAside = 0x17000D,
  // A junction or a link to a folder, which a copy of files neither follows nor keeps: the walk
  // names it as left out. Only put to the callback.
  kFolderLinkLeftOut = 0x17000E,
  // An entry of a copy's source that could not be read or listed: its cause tells why. Only put to
  // the callback, which may skip that entry alone; a run that stops at it fails with the cause.
  kSourceEntryFailed = 0x17000F,
  // An entry of a damaged volume that leads to a folder which the walk has already entered under
  // another name: it is named and left out, so that the folder is walked once. Only put to the
  // callback.
  kFolderReachedTwice = 0x170010,
};

// An error with the parameter "Path".
ErrorRef MakePathError(ErrorOrigin code, std::u16string_view path = {},
                       const ErrorRef& cause = NoError);
// kNewerVersion with the parameters "Version" and "CurrentVersion".
ErrorRef MakeVersionError(Version version);

// kFolderLinkLeftOut with its text.
ErrorRef MakeFolderLinkError();
// kSourceEntryFailed caused by `error`; kCancelled stays as it is.
ErrorRef MakeSourceEntryError(const ErrorRef& error);
// kFolderReachedTwice with its text.
ErrorRef MakeFolderReachedTwiceError();
// Of a folder of a source that lies deeper than an archive's tree may.
ErrorRef MakeTreeTooDeepError();

// Whether the error or one of its causes has the code.
template <typename CodeType>
bool HasErrorCode(ErrorRef error, CodeType code) {
  while (error && !error.Is(code)) error = error.Cause();
  return static_cast<bool>(error);
}

// Takes the object's error. A refused request is none; answers whether the request was served.
bool WasAnswered(file_object& object);

using backup_detail::Required;
using backup_detail::ReturningErrors;

// What `action` returns or, with `error` set to what it throws, a null result.
template <class Action>
auto ResultOr(ErrorRef& error, Action&& action) {
  decltype(action()) result{};
  error = ReturningErrors([&] { result = action(); });
  return result;
}

}  // namespace Archive
