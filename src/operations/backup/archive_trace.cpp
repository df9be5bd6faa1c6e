/*
 * Writes summaries as notes under the caller's code and errors as failures under their own code,
 * all through the header's templates.
 */
#include "operations/backup/archive_trace.h"

#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "operations/model/object_texts.h"

namespace DaProcessor {

void TraceSummary(ArchiveTrace code, const String& summary) {
  if (!summary.isEmpty()) TraceNote(code, summary);
}

void trace_error_with_context(const ErrorRef& error, const String& context) {
  // The message part is formatted alone to see whether the error has words of its own; if it has,
  // `context` is left out.
  if (Processor::format_message("{0,error,message}", error).isEmpty()) {
    TraceFailure(error.Code(), "{0}\n{1}", context, error);
  } else {
    TraceFailure(error.Code(), "{0}", error);
  }
}

String ErrorReason(const ErrorRef& error) {
  return WithNote(Processor::ErrorCodeText(error), Processor::ErrorDisplayText(error));
}

}  // namespace DaProcessor
