// The base of the callbacks that the wizards put before the disk application's commit. It hands
// every call that a subclass leaves alone on to that commit, runs the calls of the hooks under the
// display lock on the thread that makes them, and asks its own questions with the application's
// busy window out of the way.
//
//   class MoverCallback : public CvDaCallback {
//     using CvDaCallback::CvDaCallback;
//     void OnCommand(DaId command) override { ...; CvDaCallback::OnCommand(command); }
//   };
//   const DaProcessor::AttachedCallback attached(MakeRef<MoverCallback>(app.commit(), &app));
#pragma once

#include "framework/batch/messenger.h"
#include "framework/object/serializer.h"
#include "operations/commit/commit_impl.h"

class CvDaApp;

class CvDaCallback
    : public Processor::Implements<DaProcessor::CommitDelegator, Processor::Serializer> {
 public:
  CvDaCallback(const Processor::AutoRef<DaProcessor::Commit>& target, CvDaApp* app);

  CvDaApp* app() const { return app_; }

  // Under the display lock, on the calling thread. Without an application, the call runs bare.
  void Execute(const Call& call) override;
  // Refused: the calls are made where they are asked.
  [[nodiscard]] bool Post(Call call) override;

  // Asks the user through the application's messenger; kNone without an application.
  virtual Processor::MessageFlags ask(const Processor::MessageRequest& request);

 private:
  CvDaApp* app_;
};
