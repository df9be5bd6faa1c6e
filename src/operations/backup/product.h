// The operations that the wizards and the scripts run, and those scripts.
//
//   const auto backup = MakeRef<Stelvarin::Backup>(messenger);
//   if (Stelvarin::BackupScript(*backup).Process(root) == ScriptResult::kFailed) ...
//   if (!backup->Execute(progress)) ...
//   const BatchResult result = backup->GetResult(progress);
//   backup->Finish();
#pragma once

#include <cstdint>
#include <optional>

#include "operations/backup/backup_script.h"
#include "operations/backup/check_archive.h"
#include "operations/backup/keepvault_activation.h"
#include "operations/backup/product_operation.h"
#include "operations/backup/restore_script.h"

namespace Stelvarin {

// Joins an operation of DaProcessor with the product's questions and messages.
template <class Self, Processor::InterfaceId kId, class Work>
class ProductOperation : public Iface<Self, kId, Work, ArchiveOperation> {
 public:
  explicit ProductOperation(const AutoRef<Processor::Messenger>& messenger = nullptr) {
    this->SetMessenger(messenger);
  }

 protected:
  bool CompleteRun(DaProcessor::Commit& commit) override {
    return this->RunWithCallback(commit, [&] { return Work::CompleteRun(commit); });
  }
  // Work on files needs no engine step, and meets the same disks and questions.
  DaProcessor::BatchResult RunFileOperation() override {
    DaProcessor::BatchResult result = DaProcessor::BatchResult::kFailed;
    this->RunWithCallback(*this->GetCommit(), [&] {
      result = Work::RunFileOperation();
      return true;
    });
    return result;
  }
};

class Backup : public ProductOperation<Backup, 0xA4918174, DaProcessor::Backup> {
 public:
  using ProductOperation::ProductOperation;

 protected:
  // The backups of the archive at the file location, this one among them, so that a full one
  // follows every `rotation` incremental or differential ones; 0 where no archive is there yet.
  // Nothing for the Keepvault, or where the archive does not open: the kind then stays.
  std::optional<uint32_t> CountBackups() override;
};

class CheckArchive : public ProductOperation<CheckArchive, 0x86950574, DaProcessor::CheckArchive> {
 public:
  using ProductOperation::ProductOperation;

  // Each step of the Keepvault's check is of an archive that only the engine's failure names.
  bool TellsArchiveDamage() override { return !IsHidden(); }
};

class Restore : public ProductOperation<Restore, 0xAD13C174, DaProcessor::Restore> {
 public:
  using ProductOperation::ProductOperation;

  ErrorRef OnOpenError(const ErrorRef& error) override { return OnReadError(error); }
  // The archive is only read: the disks restored onto are written.
  bool WritesArchive() override { return false; }

 protected:
  std::unique_ptr<DaProcessor::RestorerResolver> CreateRestorerResolver() override {
    return CreateRefusingResolver();
  }
};

// The further choices of the create-image wizard: whether the archive is verified once it is made
// and whether the first medium is asked for; the other two bytes are kept as they are. The wizard
// clears the flags before its pages set bits 0 and 1.
class BackupAdditionalOptions {
 public:
  virtual ~BackupAdditionalOptions() = default;

  uint8_t verify_after_creation = 0;
  uint8_t second = 2;
  uint8_t first_medium_prompt = 0;  // 0: ask for the first medium
  uint8_t fourth = 2;
  uint32_t flags = 0;
};

using BackupScript = DaProcessor::BackupScript;
using RestoreScript = DaProcessor::RestoreScript;
using CheckScript = DaProcessor::ArchiveOperaionScript;

}  // namespace Stelvarin
