// The interfaces through which a long run reports its progress, asks the user and is cancelled.

#pragma once

#include <cstdint>

#include "framework/batch/messenger.h"
#include "framework/batch/progress_state.h"
#include "framework/object/interface.h"

namespace Processor {

class Progress : public Iface<Progress, 0xA2584A10> {
 public:
  virtual bool Update(const ProgressReport& report) = 0;
};

// Receives reports, on the producer's thread.
class ProgressHandler : public Iface<ProgressHandler, 0x9CC50610> {
 public:
  virtual void Update(const ProgressState& report) = 0;
  // Called on the thread that cancels.
  virtual void OnCancel() {}
};

// Keeps the merged state of a run and carries its messenger.
class ProgressCommit : public Iface<ProgressCommit, 0xA0A78610, ProgressHandler> {
 public:
  // Fills the fields that the request's mask names, and takes those not delivered out of the mask.
  // True if any of them has ever changed. A reader that sets kRequestChanged and keeps the revision
  // receives each change once.
  virtual bool UpdateProgress(ProgressState& request) = 0;

  // The producer's side: merges the report and, if that changes anything, hands it to Update.
  virtual void Notify(const ProgressState& report) = 0;
  virtual uint32_t GetRevision() = 0;

  virtual AutoRef<Messenger> GetMessenger() = 0;
  virtual void SetMessenger(AutoRef<Messenger> messenger) = 0;
  // kNone without a messenger.
  virtual MessageFlags Ask(const MessageRequest& request) = 0;
};

// Adds cancellation, and listeners that receive every report.
class Commit : public Iface<Commit, 0xACF68610, ProgressCommit> {
 public:
  virtual bool CanCommit() = 0;
  virtual void Discard() = 0;

  // From any thread.
  virtual void Cancel() = 0;
  virtual bool IsCancelled() = 0;

  virtual void AddListener(AutoRef<ProgressHandler> handler) = 0;
  virtual void RemoveListener(ProgressHandler* handler) = 0;
};

// Carries the request to restart the machine to whoever can act on it.
class RebootHandler : public Iface<RebootHandler, 0xA0A680F2> {
 public:
  virtual void RequestReboot() = 0;
};

}  // namespace Processor
