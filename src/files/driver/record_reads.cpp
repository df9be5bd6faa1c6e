#include "files/driver/record_reads.h"

namespace {

constinit thread_local AskedRecordReads* current = nullptr;
// Marks the error; never shown.
constexpr std::string_view kAskedMark = "_record_asked_about";

}  // namespace

AskedRecordReads::AskedRecordReads() : outer_(current) { current = this; }

AskedRecordReads::~AskedRecordReads() { current = outer_; }

AskedRecordReads::Outcome AskedRecordReads::AskOnce(const void* volume, uint64_t first_sector,
                                                    const std::function<Outcome()>& read_again) {
  if (current == nullptr) return Outcome::kNotAsked;
  const std::pair key(volume, first_sector);
  if (const auto found = current->asked_.find(key); found != current->asked_.end()) {
    return found->second;
  }
  const Outcome outcome = read_again();
  current->asked_.emplace(key, outcome);
  return outcome;
}

ErrorRef AskedAbout(const ErrorRef& reason) {
  std::vector<ErrorParameter> parameters;
  if (const ErrorRecord* record = reason.Record()) parameters = record->parameters;
  parameters.push_back({std::string(kAskedMark), int64_t{1}});
  return make_error_wtext(ErrorOrigin(reason.Code(), ErrorLocation(reason.Location())),
                          reason.GetText(), std::move(parameters))
      .CausedBy(reason.Cause());
}

bool WasAskedAbout(const ErrorRef& error) {
  for (ErrorRef link = error; link; link = link.Cause()) {
    if (link.Record()->GetNumber(kAskedMark) != 0) return true;
  }
  return false;
}
