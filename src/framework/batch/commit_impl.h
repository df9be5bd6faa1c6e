// The standard commits.

#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "framework/batch/commit.h"
#include "runtime/scheduler/mutex.h"

namespace Processor {

// Also answers a query for Messenger, with the messenger that it carries.
class ProgressCommitImpl : public Implements<ProgressCommit, Progress>, public ProtectedObject {
 public:
  InterfaceRef QueryInterface(InterfaceId id) override;

  bool UpdateProgress(ProgressState& request) override;
  // Holds the object's lock while Update runs, and drops a report made from inside it.
  void Notify(const ProgressState& report) override;
  uint32_t GetRevision() override { return next_revision_ - 1; }

  void Update(const ProgressState&) override {}
  bool Update(const ProgressReport& report) override;

  AutoRef<Messenger> GetMessenger() override { return messenger_; }
  void SetMessenger(AutoRef<Messenger> messenger) override { messenger_ = messenger; }
  MessageFlags Ask(const MessageRequest& request) override;

 protected:
  // Merges the report. The caller holds the object's lock.
  virtual void SetProgress(const ProgressState& report, bool notify);

 private:
  static constexpr uint32_t kFirstRevision = 1;

  ProgressState state_;
  std::atomic<uint32_t> next_revision_ = kFirstRevision;
  std::map<ProgressMask, uint32_t> field_revisions_;
  MemberRef<Messenger> messenger_{this};
  bool notifying_ = false;
};

// Its listeners are called with the object's lock held, so they must not wait for another thread
// that needs this commit.
class CommitImpl : public Implements<Commit, ProgressCommitImpl> {
 public:
  using ProgressCommitImpl::Update;
  void Update(const ProgressState& report) override;

  bool CanCommit() override { return true; }
  void Discard() override {}
  void Cancel() override;
  bool IsCancelled() override { return cancelled_; }

  void AddListener(AutoRef<ProgressHandler> handler) override;
  void RemoveListener(ProgressHandler* handler) override;

  virtual ProgressPhase GetResult() { return ProgressPhase::kSucceeded; }

 private:
  std::vector<AutoRef<ProgressHandler>> CopyListeners();

  // Apart from the object's lock, so that Cancel never waits for a report to be delivered.
  Mutex listener_lock_;
  std::vector<MemberRefPtr<ProgressHandler>> listeners_;
  std::atomic<bool> cancelled_ = false;
};

}  // namespace Processor
