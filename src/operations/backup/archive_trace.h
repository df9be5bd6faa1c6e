// How the archive operations write to the user's log.
#pragma once

#include "framework/text/trace.h"
#include "operations/model/framework_names.h"

namespace DaProcessor {

// A message's category in the high word, and its number within that in the low one.
enum class ArchiveTrace : uint32_t {
  kFileNotOpened = make_error_code(1, 1001),
  kWriterNotCreated = make_error_code(1, 1002),
  kPointNotFound = kWriterNotCreated,
  kLetterNotFound = make_error_code(1, 1003),
  kSourceNotFound = make_error_code(1, 1004),
  kNoSource = make_error_code(1, 1005),
  kBackupSummary = make_error_code(1, 1008),
  kDiskNotFound = make_error_code(1, 1017),
  kDeviceNotFound = make_error_code(1, 1010),
  kNoTarget = make_error_code(1, 1012),
  kKeepvaultUnreachable = make_error_code(1, 1013),
  kKeepvaultNotFound = make_error_code(1, 1014),
  kLoginRefused = make_error_code(1, 1015),
  kBaseMissing = make_error_code(1, 1016),
  kWrongPassword = make_error_code(1, 1018),
  kRestoreSummary = make_error_code(1, 1020),
  kReaderNotCreated = make_error_code(1, 1021),
  kArchiveDiskUnreadable = make_error_code(1, 1022),  // not the script's fault
  kInternal = make_error_code(11, 0),
  kComputerNotOpen = make_error_code(11, 508),
  kCheckSummary = make_error_code(11, 1026),
  kFileChecksBegun = make_error_code(11, 1027),
  kFileChecksEnded = make_error_code(11, 1028),
};

template <typename... Arguments>
void Trace(Processor::TraceLevel level, uint32_t code, const String& pattern,
           const Arguments&... arguments) {
  Processor::trace_format(level, static_cast<int>(error_facility(code)),
                          static_cast<int>(error_number(code)), pattern, arguments...);
}

template <typename Code, typename... Arguments>
void TraceFailure(Code code, const String& pattern, const Arguments&... arguments) {
  Trace(Processor::kTraceError, static_cast<uint32_t>(code), pattern, arguments...);
}

template <typename... Arguments>
void TraceNote(ArchiveTrace code, const String& pattern, const Arguments&... arguments) {
  Trace(Processor::kTraceInfo, static_cast<uint32_t>(code), pattern, arguments...);
}

// An empty summary is not traced.
void TraceSummary(ArchiveTrace code, const String& summary);

// `context` stands before an error that has no message of its own.
void trace_error_with_context(const ErrorRef& error, const String& context);

// The code and the message, as the last argument of "cannot open {0}: {1}".
String ErrorReason(const ErrorRef& error);

}  // namespace DaProcessor
