#include "app/wizards/mover_callback.h"

#include <optional>
#include <string>

#include "app/disks/da_app.h"
#include "disks/holders/lookups.h"
#include "disks/holders/stddisk.h"
#include "framework/text/format_message.h"
#include "framework/text/markup_literal.h"
#include "gui/dialogs/message_box.h"
#include "operations/commit/commit.h"
#include "texts/mover_wizards.h"

using disks::HookAnswer;

CvMoverCallback::CvMoverCallback(CvDaApp* app) : CvDaCallback(app ? app->commit() : nullptr, app) {}

void CvMoverCallback::arm(uint32_t source_disk, uint32_t target_disk) {
  active_ = true;
  skipped_.clear();
  stopped_by_user_ = false;
  source_disk_ = source_disk;
  target_disk_ = target_disk;
}

bool CvMoverCallback::isDisk(uint32_t disk_ordinal, uint32_t handle) {
  if (handle == 0) return false;
  const disks::stddisk* disk = disks::FindDiskByHandle(handle);
  return disk && disk->GetOrdinal() == disk_ordinal;
}

HookAnswer CvMoverCallback::AskDiskError(uint32_t disk_ordinal, Fdisk::IoCode code, uint32_t sector,
                                         uint32_t holder_id) {
  if (!active_) return CvDaCallback::AskDiskError(disk_ordinal, code, sector, holder_id);
  // After a cancel the run's reads and writes fail without asking again: the reading of the
  // source that follows a commit would put the same question once for each of its steps.
  if (stopped_by_user_) return HookAnswer::kAbort;
  // A sector passed over is passed over again: a copy reads a volume's first sectors more than
  // once, and the user has answered for them.
  if (const auto again = skipped_.earlierAnswer(disk_ordinal, code, sector)) return *again;
  const bool source_read = code == Fdisk::IoCode::kRead && isDisk(disk_ordinal, source_disk_);
  const bool target_write = code == Fdisk::IoCode::kWrite && isDisk(disk_ordinal, target_disk_);
  if (!(source_read || target_write)) {
    // The disk application asks about a read of the new disk or a write of the old one. What the
    // user passes over there is missing from the run as much as a sector of the source.
    const HookAnswer hook = CvDaCallback::AskDiskError(disk_ordinal, code, sector, holder_id);
    if (hook == HookAnswer::kAbort) stopped_by_user_ = true;
    skipped_.note(disk_ordinal, code, sector, hook);
    return hook;
  }
  const TextId pattern =
      source_read ? texts::kSourceSectorReadError : texts::kTargetSectorWriteError;
  // A number, as the disk application's question has it.
  const UiString text(
      Processor::format_message(Processor::String(UiString(pattern).unicode()), sector));
  CvDaApp* owner = app();
  std::optional<CvDaQuestionFrame> frame;
  if (owner) frame.emplace(*owner);
  const intptr_t answer = MessageBoxRequest::show(
      owner ? owner->getActiveWindow(true) : nullptr, MessageBoxRequest::kError, text, {},
      MessageBoxRequest::kRetry | MessageBoxRequest::kSkip | MessageBoxRequest::kSkipAll |
          MessageBoxRequest::kCancel);
  const HookAnswer hook = HookAnswerOfSectorBox(answer);
  // The stop that follows Cancel is the user's, not a fault of the disk.
  if (hook == HookAnswer::kAbort) stopped_by_user_ = true;
  skipped_.note(disk_ordinal, code, sector, hook);
  return hook;
}

HookAnswer CvMoverCallback::AskVolumeLock(uint32_t /*holder_id*/, uint32_t /*volume_flags*/,
                                          const std::u16string& /*name*/) {
  return HookAnswer::kDefer;
}

void CvMoverCallback::ReportError(const DaProcessor::ErrorReport& report) {
  const uint32_t code = report.error ? report.error.Code() : 0;
  // A cancel is no disk fault, and a damaged file system is worked around sector by sector: neither
  // stops the machine. Nor does a failure that may follow a sector which the user passed over, as a
  // copy that cannot do without a boot sector or a table does, or the flush after a skipped write:
  // the user knows of that sector, and the closing message names it. A fault of another kind, such
  // as a failed write after only reads were passed over, still does. The file-system check only
  // reports what it found.
  const bool fatal = active_ && !stopped_by_user_ && !powered_off_ &&
                     !skipped_.mayExplain(report.error) && report.command != DaId::check &&
                     !report.goes_on && code != CvDaApp::kCancelledError && report.error;
  if (fatal) {
    CvDaApp* owner = app();
    const UiString text(
        Processor::format_message(Processor::String(UiString(texts::kFatalDiskError).unicode()),
                                  Processor::String(std::to_string(code)),
                                  Processor::MarkupLiteral(DaProcessor::ErrorText(report.error))));
    {
      std::optional<CvDaQuestionFrame> frame;
      if (owner) frame.emplace(*owner);
      MessageBoxRequest::show(owner ? owner->getActiveWindow(true) : nullptr,
                              MessageBoxRequest::kError, text);
    }
    // Where the machine stays on (a test's), the reports that follow are not the user's to read.
    powered_off_ = true;
    if (owner) owner->powerOff();
  }
  if (code != 0) recorded_error_ = code;
  CvDaCallback::ReportError(report);
}
