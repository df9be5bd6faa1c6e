// The operations that the archive wizards fill and run: the product's operations with the
// application's messenger for their questions, bound to the wizard that made them.
//
// The backup can be silenced while the wizard probes an archive file that the user picked: its
// read and write volume errors then end the probe with the error unasked. Before a run it opens
// the local computer through the wizard, which also shows it in the wizard's disk browser. Given
// the wizard's callback, its run notes there the sectors that the user lets it pass over.
#pragma once

#include "app/wizards/skip_noting_callback.h"
#include "operations/backup/product.h"
#include "operations/commit/commit.h"

class CvDaSubwizardDialog;

class CvImagerBackup : public Processor::Iface<CvImagerBackup, 0xA40D1174, Stelvarin::Backup> {
 public:
  explicit CvImagerBackup(CvDaSubwizardDialog* wizard,
                          Processor::AutoRef<CvSkipNotingCallback> noting = nullptr);
  ~CvImagerBackup() override;

  bool isQuiet() const { return quiet_; }
  void setQuiet(bool quiet) { quiet_ = quiet; }
  CvDaSubwizardDialog* wizard() const { return wizard_; }

  bool Execute(Processor::Progress* progress) override;
  Processor::BatchResult GetResult(Processor::Progress* progress) override;
  // Whether the last run wrote its archive whole, which then stands in place of any it replaced.
  bool wroteArchive() const { return wrote_archive_; }
  ErrorRef OnReadVolume(uint32_t volume, const ErrorRef& error) override;
  ErrorRef OnWriteVolume(uint32_t volume, const ErrorRef& error) override;
  // Through the wizard, under the display lock; false unless the wizard answered 1.
  bool OpenLocalComputer() override;

 protected:
  // Cancel at the question about a sector that could not be read stops the backup, in its plan
  // as in its run.
  bool ApplyBatch(DaProcessor::Commit& commit) override;

 private:
  CvDaSubwizardDialog* wizard_;  // not counted: the wizard owns the operation
  Processor::AutoRef<CvSkipNotingCallback> noting_;
  bool quiet_ = false;
  bool wrote_archive_ = false;
};

// Sets the quiet flag of a wizard backup; nothing for any other operation.
void SetBackupQuiet(Processor::Interface* operation, bool quiet);

class CvImagerCheckArchive : public Stelvarin::CheckArchive {
 public:
  explicit CvImagerCheckArchive(CvDaSubwizardDialog* wizard);
  ~CvImagerCheckArchive() override;

  CvDaSubwizardDialog* wizard() const { return wizard_; }
  // A wizard whose closing box tells the check's failure has the operation trace its failed steps
  // rather than show each in a box of its own, which would say the same a second time.
  void setCallerTellsFailures(bool tells) { caller_tells_failures_ = tells; }
  bool CallerTellsFailures() override { return caller_tells_failures_; }
  // Cancel at the question about a sector that could not be read stops the check, whether it
  // comes while the archive is opened or while it is read.
  Processor::BatchResult GetResult(Processor::Progress* progress) override;

 protected:
  bool ApplyBatch(DaProcessor::Commit& commit) override;

 private:
  CvDaSubwizardDialog* wizard_;
  bool caller_tells_failures_ = false;
};
