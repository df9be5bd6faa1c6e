#include "app/wizards/run_messenger.h"

#include <utility>

CvRunMessenger::CvRunMessenger(Processor::AutoRef<Processor::Messenger> shown)
    : shown_(std::move(shown)) {}

Processor::MessageFlags CvRunMessenger::Ask(const Processor::MessageRequest& request) {
  using enum Processor::MessageFlags;
  if (HasFlag(request.flags, kCauseSkipped) && HasFlag(request.flags, kSkip)) {
    // Kept in the log as if it had been asked, for whoever follows the run there.
    shown_->TraceAnswer(request, kSkip);
    return kSkip;
  }
  const Processor::MessageFlags answer = shown_->Ask(request);
  if (answer == kCancel) cancelled_ = true;
  return answer;
}

void CvRunMessenger::Close(uint32_t id) { shown_->Close(id); }

void CvRunMessenger::CloseAll() { shown_->CloseAll(); }
