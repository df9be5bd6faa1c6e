// Words the engine's errors for the user while a product operation runs, and asks whether a
// partition with a damaged file system is to be imaged sector by sector.
#pragma once

#include "operations/backup/product_operation.h"

namespace Stelvarin {

class BackupCallback : public DaProcessor::CallbackDelegator {
 public:
  // The calls that it does not handle go on to `next`, which is the commit unless a callback
  // stands between.
  BackupCallback(DaProcessor::Commit& commit, ArchiveOperation& operation,
                 const AutoRef<DaProcessor::CallbackHandler>& next);

  // The report then goes on to the commit.
  void ReportError(const DaProcessor::ErrorReport& report) override;
  // The question goes on to the commit; the operation hears of a write that the user gave up.
  DaProcessor::HookAnswer AskDiskError(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                                       uint32_t holder_id) override;

 private:
  MessageRequest Describe(const DaProcessor::ErrorReport& report) const;
  // The failed step on a partition of the archive, named by its place in its point; empty for a
  // partition of an attached disk.
  String ArchiveStepFailure(const DaProcessor::ErrorReport& report) const;
  // False when the work is to be cancelled.
  bool Present(const DaProcessor::ErrorReport& report);
  MessageFlags Ask(const MessageRequest& request);
  static MessageRequest Shown(MessageRequest request, uint32_t error_code);

  AutoRef<DaProcessor::Commit> commit_;
  AutoRef<ArchiveOperation> operation_;
  const bool quiet_;
};

}  // namespace Stelvarin
