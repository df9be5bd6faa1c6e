// The instant restore of an image kept in the Keepvault. Running it prepares the reader of the
// chosen point and then reports that the activation failed: this system has no driver that could
// serve the disks from the archive while they are restored, so it always ends with 1, and nothing
// offers it yet.
//
//   const auto brisk = CreateBriskRestoreOperation(messenger);
//   brisk->SetArchivePath(u"\\archive.svb");
//   brisk->SetPitNumber(2);
//   brisk->AddArchiveIndex(index);
#pragma once

#include <cstdint>
#include <vector>

#include "framework/batch/messenger.h"
#include "framework/script/script.h"
#include "operations/backup/backup_place.h"
#include "operations/backup/restore.h"
#include "operations/commit/operation.h"
#include "runtime/utilities/uuid.h"

class BackupImageReader;

namespace Stelvarin {

using Processor::Iface;
using Processor::String;

class BriskRestoreOperation
    : public Iface<BriskRestoreOperation, 0xA1108D74, Processor::Operation> {
 public:
  // Not owned; the operation itself never asks it.
  virtual void SetMessenger(Processor::Messenger* messenger) = 0;
  virtual void SetPitNumber(int32_t number) = 0;
  virtual int32_t GetPitNumber() = 0;
  virtual void SetPitTime(uint32_t seconds) = 0;
  virtual uint32_t GetPitTime() = 0;
  // Not owned.
  virtual void SetImageReader(BackupImageReader* reader) = 0;
  virtual BackupImageReader* GetImageReader() = 0;
  virtual void SetKeepvaultPartition(uint32_t id) = 0;
  virtual uint32_t GetKeepvaultPartition() = 0;
  virtual void SetPitId(const Uuid& id) = 0;
  virtual const Uuid* GetPitId() = 0;
  // "\" and the archive's file name in the Keepvault.
  virtual void SetArchivePath(const String& path) = 0;
  virtual String GetArchivePath() = 0;
  virtual void SetArchiveIndexes(const std::vector<uint32_t>& indexes) = 0;
  virtual void GetArchiveIndexes(std::vector<uint32_t>& indexes) = 0;
  virtual void AddArchiveIndex(uint32_t index) = 0;
  virtual void ClearArchiveIndexes() = 0;
};

// Its settings as an element: file="\archive.svb" index="2", a <volume> child for each index.
class BriskRestoreScript : public Processor::PairProcessor {
 public:
  explicit BriskRestoreScript(BriskRestoreOperation& operation) : operation_(operation) {}

  Processor::ScriptResult Process(const CvXMLParser::tag& element) override;
  Processor::ScriptResult ProcessPair(const CvXMLParser::tag& element, std::string_view name,
                                      const String& value) override;
  bool Unparse(Processor::XMLScript& writer) override;

 private:
  BriskRestoreOperation& operation_;
};

Processor::AutoRef<BriskRestoreOperation> CreateBriskRestoreOperation(
    Processor::Messenger* messenger);

}  // namespace Stelvarin

namespace DaProcessor {

class BriskRestoreOperationImpl
    : public Processor::Implements<OperationImpl, Stelvarin::BriskRestoreOperation> {
 public:
  // Opens the local computer and, unless a reader was given, the chosen point of the Keepvault.
  bool Execute(Processor::Progress* progress) override;
  // Always 1: the activation is impossible here.
  BatchResult GetResult(Processor::Progress* progress) override;
  void Finish() override {}
  void Cancel() override {}
  String GetDescription() override;
  uint32_t GetWeight() override { return 50; }

  void SetMessenger(Processor::Messenger* messenger) override { messenger_ = messenger; }
  void SetPitNumber(int32_t number) override { pit_number_ = number; }
  int32_t GetPitNumber() override { return pit_number_; }
  void SetPitTime(uint32_t seconds) override { pit_time_ = seconds; }
  uint32_t GetPitTime() override { return pit_time_; }
  void SetImageReader(BackupImageReader* reader) override { image_reader_ = reader; }
  BackupImageReader* GetImageReader() override { return image_reader_; }
  void SetKeepvaultPartition(uint32_t id) override { keepvault_partition_ = id; }
  uint32_t GetKeepvaultPartition() override { return keepvault_partition_; }
  void SetPitId(const Uuid& id) override { pit_id_ = id; }
  const Uuid* GetPitId() override { return &pit_id_; }
  void SetArchivePath(const String& path) override { archive_path_ = path; }
  String GetArchivePath() override { return archive_path_; }
  void SetArchiveIndexes(const std::vector<uint32_t>& indexes) override { indexes_ = indexes; }
  void GetArchiveIndexes(std::vector<uint32_t>& indexes) override { indexes = indexes_; }
  void AddArchiveIndex(uint32_t index) override { indexes_.push_back(index); }
  void ClearArchiveIndexes() override { indexes_.clear(); }

 private:
  Processor::Messenger* messenger_ = nullptr;
  uint32_t keepvault_partition_ = 0;
  int32_t pit_number_ = 0;
  uint32_t pit_time_ = 0;
  Uuid pit_id_ = {};
  BackupImageReader* image_reader_ = nullptr;
  String archive_path_;
  AutoRef<BackupPlace> place_;
  AutoRef<Restore> restore_;
  std::vector<uint32_t> indexes_;
};

}  // namespace DaProcessor
