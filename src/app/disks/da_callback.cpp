/*
 * Runs the hooks' calls inside the application's locked call and puts questions to its messenger,
 * with a plain fallback for each when there is no application.
 */
#include "app/disks/da_callback.h"

#include "app/disks/da_app.h"

CvDaCallback::CvDaCallback(const Processor::AutoRef<DaProcessor::Commit>& target, CvDaApp* app)
    : Implements(target), app_(app) {}

void CvDaCallback::Execute(const Call& call) {
  if (!app_) return call();
  app_->callLocked([&] {
    call();
    return intptr_t(0);
  });
}

bool CvDaCallback::Post(Call /*call*/) { return false; }

Processor::MessageFlags CvDaCallback::ask(const Processor::MessageRequest& request) {
  if (!app_) return Processor::MessageFlags::kNone;
  const Processor::AutoRef<Processor::Messenger> messenger = app_->getMessenger();
  if (!messenger) return Processor::MessageFlags::kNone;
  // Lives until Ask has returned, so it covers the whole question.
  const CvDaQuestionFrame frame(*app_);
  return messenger->Ask(request);
}
