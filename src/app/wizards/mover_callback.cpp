#include "app/wizards/mover_callback.h"

#include <optional>
#include <string>

#include "app/disks/da_app.h"
#include "disks/holders/holder.h"
#include "disks/holders/lookups.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/partition_types.h"
#include "disks/holders/stddisk.h"
#include "framework/text/format_message.h"
#include "framework/text/markup_literal.h"
#include "gui/dialogs/message_box.h"
#include "operations/commit/commit.h"
#include "texts/mover_wizards.h"

using disks::HookAnswer;

namespace {

// The superblock of an ext file system lies 1024 bytes into the partition, in two sectors.
constexpr uint32_t kExtSuperblockStart = 2;
constexpr uint32_t kExtSuperblockEnd = 4;

}  // namespace

CvMoverCallback::CvMoverCallback(CvDaApp* app) : CvDaCallback(app ? app->commit() : nullptr, app) {}

void CvMoverCallback::arm(uint32_t source_disk, uint32_t target_disk) {
  active_ = true;
  sectors_skipped_ = false;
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
  const bool source_read = code == Fdisk::IoCode::kRead && isDisk(disk_ordinal, source_disk_);
  const bool target_write = code == Fdisk::IoCode::kWrite && isDisk(disk_ordinal, target_disk_);
  if (!active_ || !(source_read || target_write)) {
    return CvDaCallback::AskDiskError(disk_ordinal, code, sector, holder_id);
  }
  // After a cancel the run's reads and writes fail without asking again: the reading of the
  // source that follows a commit would put the same question once for each of its steps.
  if (stopped_by_user_) return HookAnswer::kAbort;
  const bool skippable = !(source_read && holdsFileSystemStart(sector));
  const TextId pattern =
      source_read ? texts::kSourceSectorReadError : texts::kTargetSectorWriteError;
  const UiString text(Processor::format_message(Processor::String(UiString(pattern).unicode()),
                                                Processor::String(std::to_string(sector))));
  CvDaApp* owner = app();
  std::optional<CvDaQuestionFrame> frame;
  if (owner) frame.emplace(*owner);
  const intptr_t answer = MessageBoxRequest::show(
      owner ? owner->getActiveWindow(true) : nullptr, MessageBoxRequest::kError, text, {},
      MessageBoxRequest::kRetry | MessageBoxRequest::kCancel |
          (skippable ? MessageBoxRequest::kSkip | MessageBoxRequest::kSkipAll : 0));
  const HookAnswer hook = HookAnswerOfSectorBox(answer);
  // The stop that follows Cancel is the user's, not a fault of the disk.
  if (hook == HookAnswer::kAbort) stopped_by_user_ = true;
  if (hook == HookAnswer::kSkip || hook == HookAnswer::kSkipAll) sectors_skipped_ = true;
  return hook;
}

bool CvMoverCallback::holdsFileSystemStart(uint32_t sector) const {
  const disks::stddisk* disk = disks::FindDiskByHandle(source_disk_);
  if (!disk) return false;
  for (const disks::holder* item : disks::BaselineHolders(*disk)) {
    if (!item->IsTable() && !item->IsPartition()) continue;
    if (item->Begin() == sector) return true;
    const bool linux = item->IsPartition() && item->Type() == disks::partition_type::kLinux;
    const uint64_t begin = item->Begin();
    if (linux && sector >= begin + kExtSuperblockStart && sector < begin + kExtSuperblockEnd) {
      return true;
    }
  }
  return false;
}

HookAnswer CvMoverCallback::AskVolumeLock(uint32_t /*holder_id*/, uint32_t /*volume_flags*/,
                                          const std::u16string& /*name*/) {
  return HookAnswer::kDefer;
}

void CvMoverCallback::ReportError(const DaProcessor::ErrorReport& report) {
  const uint32_t code = report.error ? report.error.Code() : 0;
  // A cancel is no disk fault, and a damaged file system is worked around sector by sector: neither
  // stops the machine. The file-system check only reports what it found.
  const bool fatal = active_ && !stopped_by_user_ && !powered_off_ &&
                     report.command != DaId::check && !report.goes_on &&
                     code != CvDaApp::kCancelledError && report.error;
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
