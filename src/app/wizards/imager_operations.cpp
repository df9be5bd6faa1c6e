/*
 * Runs the product's backup and archive check on behalf of a wizard. The overrides that plan and
 * apply wrap the base class's work: a CvRunQuestions object lives for the length of the base call,
 * and the backup then records whether it succeeded. The quiet flag makes the volume error handlers
 * return before the base class is reached. The wizard is held as a plain pointer, so it must
 * outlive the operation's use of it.
 */
#include "app/wizards/imager_operations.h"

#include "app/wizards/declined_read_stop.h"
#include "app/wizards/subwizard_dialog.h"
#include "gui/application/application.h"

namespace {

Processor::AutoRef<Processor::Messenger> messengerOf(CvDaSubwizardDialog* wizard) {
  // A null wizard, or one without an application, gives a null messenger.
  UiCorvaneApp* app = wizard ? wizard->corvaneApp() : nullptr;
  return app ? app->getMessenger() : nullptr;
}

}  // namespace

CvImagerBackup::CvImagerBackup(CvDaSubwizardDialog* wizard,
                               Processor::AutoRef<CvSkipNotingCallback> noting)
    : Stelvarin::Backup(messengerOf(wizard)), wizard_(wizard), noting_(std::move(noting)) {}

CvImagerBackup::~CvImagerBackup() = default;

bool CvImagerBackup::Execute(Processor::Progress* progress) {
  // Cleared before the run, so that a run that ends without reaching GetResult() does not leave
  // the previous run's success standing.
  wrote_archive_ = false;
  return Stelvarin::Backup::Execute(progress);
}

Processor::BatchResult CvImagerBackup::GetResult(Processor::Progress* progress) {
  Processor::BatchResult result;
  {
    // A file system that cannot be read would be offered to be imaged sector by sector, and a file
    // whose read failed would be asked about, after the user had said to stop.
    const CvRunQuestions questions(GetCommit(), noting_);
    result = Stelvarin::Backup::GetResult(progress);
  }
  // Any result but kSucceeded leaves this false.
  wrote_archive_ = result == Processor::BatchResult::kSucceeded;
  return result;
}

bool CvImagerBackup::ApplyBatch(DaProcessor::Commit& commit) {
  const CvRunQuestions questions(Processor::AutoRef<DaProcessor::Commit>(&commit), noting_);
  return Stelvarin::Backup::ApplyBatch(commit);
}

// While the wizard probes a file, an error ends the probe unasked.
ErrorRef CvImagerBackup::OnReadVolume(uint32_t volume, const ErrorRef& error) {
  if (quiet_) return error;
  return Stelvarin::Backup::OnReadVolume(volume, error);
}

ErrorRef CvImagerBackup::OnWriteVolume(uint32_t volume, const ErrorRef& error) {
  if (quiet_) return error;
  return Stelvarin::Backup::OnWriteVolume(volume, error);
}

bool CvImagerBackup::OpenLocalComputer() {
  if (!wizard_) return false;
  UiCorvaneApp* app = wizard_->corvaneApp();
  CvDaSubwizardDialog* wizard = wizard_;
  // The wizard's answer is reduced to 1 or 0 before it passes through callLocked(), so any answer
  // but 1 ends as false. With no application the load runs directly, without the lock.
  const auto load = [wizard] { return intptr_t(wizard->loadComputerAndPlaces() == 1); };
  return (app ? app->callLocked(load) : load()) != 0;
}

void SetBackupQuiet(Processor::Interface* operation, bool quiet) {
  if (const auto backup = Processor::Query<CvImagerBackup>(operation)) backup->setQuiet(quiet);
}

CvImagerCheckArchive::CvImagerCheckArchive(CvDaSubwizardDialog* wizard)
    : Stelvarin::CheckArchive(messengerOf(wizard)), wizard_(wizard) {}

CvImagerCheckArchive::~CvImagerCheckArchive() = default;

Processor::BatchResult CvImagerCheckArchive::GetResult(Processor::Progress* progress) {
  // The check has no callback on which to note sectors passed over, hence the null.
  const CvRunQuestions questions(GetCommit(), nullptr);
  return Stelvarin::CheckArchive::GetResult(progress);
}

bool CvImagerCheckArchive::ApplyBatch(DaProcessor::Commit& commit) {
  const CvRunQuestions questions(Processor::AutoRef<DaProcessor::Commit>(&commit), nullptr);
  return Stelvarin::CheckArchive::ApplyBatch(commit);
}
