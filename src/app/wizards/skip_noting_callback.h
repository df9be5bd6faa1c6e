// The sectors that the user lets a wizard's run pass over because they could not be read or
// written: what the run read or wrote is then not whole, however it ends. A sector passed over is
// passed over again, unasked, when the run meets it once more, and so is a sector that the user
// passed over while the wizard was open before the run, as its tree of files listed a folder.
//
// CvSkipNotingCallback is the wizard's callback before the disk application's commit, and notes
// the questions that reach it. The product's operations have a commit of their own, which asks
// about a failed sector itself; while one of them works, a CvSkipNotingFront stands in front of
// the callback attached last and notes its answers in the wizard's callback:
//
//   callback->beginRun();
//   const DaProcessor::AttachedCallback front(MakeRef<CvSkipNotingFront>(*callback));  // in the
//   run if (callback->sectorsSkipped()) text += u"\n\n" + callback->skippedSectors().text();
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "app/disks/da_callback.h"
#include "app/wizards/skipped_sectors.h"

class CvSkipNotingCallback : public CvDaCallback {
 public:
  using CvDaCallback::CvDaCallback;

  void beginRun() {
    skipped_.clear();
    declined_ = false;
  }
  bool sectorsSkipped() const { return skipped_.any(); }
  // Whether the user answered a question of the run with Cancel, which stops it.
  bool declined() const { return declined_; }
  const CvSkippedSectors& skippedSectors() const { return skipped_; }

  // The earlier answer for the sector, or else the answer of `ask`, noted.
  disks::HookAnswer answerNoting(uint32_t disk_ordinal, Fdisk::IoCode code, uint32_t sector,
                                 const std::function<disks::HookAnswer()>& ask);

  // A sector that a Skip all given before, as the wizard's tree of files listed a folder, passes
  // over unasked: noted as that answer's, where no answer of the run stands for it.
  void notePassedOver(uint32_t disk_ordinal, Fdisk::IoCode code, uint32_t sector);

  disks::HookAnswer AskDiskError(uint32_t disk_ordinal, Fdisk::IoCode code, uint32_t sector,
                                 uint32_t holder_id) override;
  void OnSectorPassedOver(uint32_t disk_ordinal, Fdisk::IoCode code, uint32_t sector,
                          uint32_t holder_id) override;

 private:
  CvSkippedSectors skipped_;
  std::atomic<bool> declined_ = false;
};

class CvSkipNotingFront : public DaProcessor::CallbackDelegator {
 public:
  // In front of the callback attached now.
  explicit CvSkipNotingFront(CvSkipNotingCallback& noting);

  disks::HookAnswer AskDiskError(uint32_t disk_ordinal, Fdisk::IoCode code, uint32_t sector,
                                 uint32_t holder_id) override;
  void OnSectorPassedOver(uint32_t disk_ordinal, Fdisk::IoCode code, uint32_t sector,
                          uint32_t holder_id) override;

 private:
  Processor::AutoRef<CvSkipNotingCallback> noting_;
};
