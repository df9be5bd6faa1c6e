/*
 * Keeps, per thread, the outcome of reading a volume's record again, so that within one
 * AskedRecordReads scope each record is settled once. Errors can also carry hidden marks, which
 * are found again even after the error has become the cause of another.
 */
#include "files/driver/record_reads.h"

namespace {

constinit thread_local AskedRecordReads* current = nullptr;
// Marks of an error; never shown.
constexpr std::string_view kAskedMark = "_record_asked_about";
constexpr std::string_view kPassedOverMark = "_passed_over_at_question";

}  // namespace

AskedRecordReads::AskedRecordReads() : outer_(current) { current = this; }

// Scopes nest like a stack: each must end on its own thread, in reverse order of creation, or
// `current` is left pointing at the wrong one.
AskedRecordReads::~AskedRecordReads() { current = outer_; }

AskedRecordReads::Outcome AskedRecordReads::AskOnce(const void* volume, uint64_t first_sector,
                                                    const std::function<Outcome()>& read_again) {
  if (current == nullptr) return Outcome::kNotAsked;
  const std::pair key(volume, first_sector);
  // Only the innermost scope is searched, so a nested one does not see what its outer scope has
  // settled.
  if (const auto found = current->asked_.find(key); found != current->asked_.end()) {
    return found->second;
  }
  const Outcome outcome = read_again();
  current->asked_.emplace(key, outcome);
  return outcome;
}

namespace {

ErrorRef Marked(const ErrorRef& reason, std::string_view mark) {
  std::vector<ErrorParameter> parameters;
  if (const ErrorRecord* record = reason.Record()) parameters = record->parameters;
  // The value must not be 0, which CarriesMark takes as no mark.
  parameters.push_back({std::string(mark), int64_t{1}});
  return make_error_wtext(ErrorOrigin(reason.Code(), ErrorLocation(reason.Location())),
                          reason.GetText(), std::move(parameters))
      .CausedBy(reason.Cause());
}

bool CarriesMark(const ErrorRef& error, std::string_view mark) {
  // A null error has no links and so carries no mark.
  for (ErrorRef link = error; link; link = link.Cause()) {
    if (link.Record()->GetNumber(mark) != 0) return true;
  }
  return false;
}

}  // namespace

ErrorRef AskedAbout(const ErrorRef& reason) { return Marked(reason, kAskedMark); }

bool WasAskedAbout(const ErrorRef& error) { return CarriesMark(error, kAskedMark); }

ErrorRef PassedOverAtItsQuestion(const ErrorRef& reason) { return Marked(reason, kPassedOverMark); }

bool WasPassedOverAtItsQuestion(const ErrorRef& error) {
  return CarriesMark(error, kPassedOverMark);
}
