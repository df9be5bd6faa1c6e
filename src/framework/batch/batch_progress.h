// Turns the progress of each stage into that of the whole batch, for the batch's progress target.

#pragma once

#include <atomic>
#include <cstdint>

#include "framework/batch/batch.h"

namespace Processor {

// One for each run. It answers queries for the context's interfaces too, and listens to a context
// that is a Commit, whose cancellation it passes to the batch.
class BatchProgress final : public Implements<ProgressCommit, RebootHandler> {
 public:
  BatchProgress(Batch* batch, const AutoRef<ProgressHandler>& target,
                const AutoRef<Interface>& context);

  void Begin();
  void BeginStage(const String& name, uint32_t weight);
  void EndStage();
  void End(BatchResult result);

  // The progress to give to one top-level command.
  AutoRef<ProgressCommit> CreateStageProgress();

  InterfaceRef QueryInterface(InterfaceId id) override;

  void Update(const ProgressState&) override {}
  void OnCancel() override;

  bool UpdateProgress(ProgressState&) override { return false; }
  void Notify(const ProgressState& report) override { target_->Update(report); }
  uint32_t GetRevision() override { return 0; }
  AutoRef<Messenger> GetMessenger() override { return batch_->GetMessenger(); }
  void SetMessenger(AutoRef<Messenger>) override {}
  MessageFlags Ask(const MessageRequest& request) override;

  void RequestReboot() override;

 private:
  class StageProgress;

  ProgressPhase FinalPhase(BatchResult result);

  MemberRef<Batch> batch_;
  MemberRef<ProgressHandler> target_;
  MemberRef<Interface> context_;
  uint32_t stage_count_ = 0;
  uint32_t stage_number_ = 0;
  uint32_t stage_weight_ = 0;
  uint32_t completed_weight_ = 0;
  uint32_t total_weight_ = 0;
  String stage_header_;
  std::atomic<bool> cancel_handled_ = false;
  bool restart_requested_ = false;
};

}  // namespace Processor
