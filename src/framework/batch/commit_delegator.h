// Commits that hand every call on to another one, for classes that change only a few of them.
// Without a target they do nothing and answer false, zero or null.

#pragma once

#include "framework/batch/commit.h"

namespace Processor {

// Also answers a query for Messenger, with the target's. OnCancel is not handed on.
class ProgressCommitDelegator : public Implements<ProgressCommit> {
 public:
  explicit ProgressCommitDelegator(const AutoRef<ProgressCommit>& target);

  InterfaceRef QueryInterface(InterfaceId id) override;

  void Update(const ProgressState& report) override;
  bool UpdateProgress(ProgressState& request) override;
  void Notify(const ProgressState& report) override;
  uint32_t GetRevision() override;
  AutoRef<Messenger> GetMessenger() override;
  void SetMessenger(AutoRef<Messenger> messenger) override;
  MessageFlags Ask(const MessageRequest& request) override;

 private:
  MemberRef<ProgressCommit> target_;
};

class CommitDelegator : public Implements<Commit, ProgressCommitDelegator> {
 public:
  explicit CommitDelegator(const AutoRef<Commit>& target);

  bool CanCommit() override;
  void Discard() override;
  void Cancel() override;
  bool IsCancelled() override;
  void AddListener(AutoRef<ProgressHandler> handler) override;
  void RemoveListener(ProgressHandler* handler) override;

 private:
  MemberRef<Commit> target_;
};

}  // namespace Processor
