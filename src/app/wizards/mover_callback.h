// The callback of the two disk wizards. Once armed for the commit, a read error on the source disk
// and a write error on the target disk are put to the user (retry, skip, skip all or cancel), and
// a disk error that stops the work is shown before the machine is powered off, unless the user
// cancelled or passed over a sector that the error may follow from. Every error code reported
// is remembered, so that the wizard can warn about partitions with errors.
//
//   auto callback = Processor::MakeRef<CvMoverCallback>(app);
//   callback->AttachToController();                   // when the computer is opened
//   callback->arm(source_disk, target_disk);          // right before the commit
//
// Every other call is the disk application's.
#pragma once

#include <cstdint>

#include "app/disks/da_callback.h"
#include "app/wizards/skipped_sectors.h"

class CvMoverCallback : public CvDaCallback {
 public:
  explicit CvMoverCallback(CvDaApp* app);

  // The disks are the engine's handles; 0 names none.
  void arm(uint32_t source_disk, uint32_t target_disk);
  bool active() const { return active_; }
  uint32_t recordedError() const { return recorded_error_; }
  // Since the arming, the user has let a sector that could not be moved be passed over: what the
  // run copied or wrote is not whole, however it ends.
  bool sectorsSkipped() const { return skipped_.any(); }
  const CvSkippedSectors& skippedSectors() const { return skipped_; }
  // Since the arming, the user has cancelled at a question about a sector: also where the commit
  // had its copy done already and the cancel stopped only the reading that followed it.
  bool stoppedByUser() const { return stopped_by_user_; }

  disks::HookAnswer AskDiskError(uint32_t disk_ordinal, Fdisk::IoCode code, uint32_t sector,
                                 uint32_t holder_id) override;
  // A run that cannot lock what it must change counts it and every later one as locked.
  disks::HookAnswer AskVolumeLock(uint32_t holder_id, uint32_t volume_flags,
                                  const std::u16string& name) override;
  void ReportError(const DaProcessor::ErrorReport& report) override;

 private:
  // Whether `disk_ordinal` is the disk of that engine handle.
  static bool isDisk(uint32_t disk_ordinal, uint32_t handle);

  uint32_t recorded_error_ = 0;
  bool active_ = false;
  uint32_t source_disk_ = 0;
  uint32_t target_disk_ = 0;
  // The user cancelled at a question of this callback.
  bool stopped_by_user_ = false;
  CvSkippedSectors skipped_;
  bool powered_off_ = false;
};
