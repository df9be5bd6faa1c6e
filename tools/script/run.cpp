// run: reads a script into the operation that its root element names, and runs that.
#include <cctype>
#include <optional>
#include <set>

#include "commands.h"
#include "console.h"
#include "disks/holders/lookups.h"
#include "disks/holders/stddisk.h"
#include "engine/core/da_api.h"
#include "engine/plan/survey.h"
#include "files/driver/record_reads.h"
#include "framework/batch/progress_line.h"
#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "inputs.h"
#include "installed/drivers/inst_drivers_script.h"
#include "operations/backup/check_archive.h"
#include "operations/backup/interruption_text.h"
#include "operations/backup/kept_damage.h"
#include "operations/backup/product.h"
#include "operations/backup/restore.h"
#include "operations/backup/sector_owners.h"
#include "operations/commit/callback.h"
#include "operations/commit/callback_controller.h"
#include "operations/commit/step_objects.h"
#include "operations/model/object_texts.h"
#include "run_summary.h"
#include "runtime/base/memory_file.h"
#include "runtime/base/scope_exit.h"
#include "runtime/scheduler/mutex.h"
#include "runtime/xml/document.h"
#include "stop_requests.h"
#include "texts/file_backup.h"
#include "texts/launcher.h"

namespace launcher {
namespace {

using CvXMLParser::tag;

std::unique_ptr<tag> LoadScript(const std::string& path) {
  std::unique_ptr<tag> root;
  XmlPosition position;
  const std::string text = ReadHostFile(path);
  RequireUtf8(path, text);
  if (!load_xml_document(root, *NewMemoryFile(TextBytes(text)), &position) || !root) {
    throw Failure(texts::kBadScript, String::FromUtf8(path), position.line, position.column);
  }
  return root;
}

// A name that the script's root does not take is refused before anything is read from it.
void RequireVocabulary(const tag& root, const Processor::Vocabulary& vocabulary) {
  if (Processor::CheckVocabulary(root, vocabulary) == Processor::ScriptResult::kFailed) {
    throw Failure(texts::kScriptRefused);
  }
}

template <typename Operation, typename Script>
AutoRef<Operation> ReadOperation(const tag& root, const AutoRef<Processor::Messenger>& messenger) {
  RequireVocabulary(root, Script::Vocabulary());
  const auto operation = Processor::MakeRef<Operation>(messenger);
  const int errors_before = ErrorPrinter::PrintedCount();
  const int disk_faults_before = ErrorPrinter::PrintedDiskFaults();
  // A script only traces the files that it cannot find.
  if (Script(*operation).Process(root) == Processor::ScriptResult::kFailed ||
      ErrorPrinter::PrintedCount() != errors_before) {
    // A file that is not found because its disk could not be read is no fault of the script.
    const int disk_faults = ErrorPrinter::PrintedDiskFaults() - disk_faults_before;
    const int errors = ErrorPrinter::PrintedCount() - errors_before;
    if (disk_faults != 0 && disk_faults == errors) throw Failure(texts::kOperationFailed);
    throw Failure(texts::kScriptRefused);
  }
  return operation;
}

AutoRef<DaProcessor::ArchiveOperation> ReadAnyOperation(
    const tag& root, const AutoRef<Processor::Messenger>& messenger) {
  using namespace Stelvarin;
  if (root.name() == "check") {
    const auto check = ReadOperation<CheckArchive, CheckScript>(root, messenger);
    // Success says that the Keepvault was read: an archive of it that the password given leaves
    // shut fails the check.
    check->RequireEveryArchive(true);
    return check;
  }
  if (root.name() == "restore") return ReadOperation<Restore, RestoreScript>(root, messenger);
  if (root.name() != "backup") throw Failure(texts::kUnknownScript);
  const auto backup = ReadOperation<Backup, BackupScript>(root, messenger);
  // The run itself would go on without a source that it cannot find.
  if (!backup->ResolvePendingSources()) throw Failure(texts::kScriptRefused);
  return backup;
}

// The entries that the run's questions named and that its answers skipped, in the order met, or the
// parts of folders under their own heading.
void PrintSkippedEntries(const std::vector<String>& skipped, TextId heading = texts::kSkippedList) {
  if (skipped.empty()) return;
  String list(heading);
  for (const String& entry : skipped) list.append(String("\n  ")).append(entry);
  PrintMessage(list);
}

// What the run did not bring over whole, from the operation's record of it, as the window's closing
// box names it: the files with zeros in place of some bytes, the entries left out unasked, as an
// image lost them with a sector or as an include path that the archive does not hold, and then
// those that the run's questions skipped, under a heading of their own. A backup that failed or
// was stopped kept no archive: nothing was written as zeros into one.
void PrintLeftOut(DaProcessor::ArchiveOperation& operation, bool failed = false) {
  const auto* run = dynamic_cast<const DaProcessor::ArchiveOperationImpl*>(&operation);
  if (!run) return;
  const bool no_archive = failed && Query<DaProcessor::Backup>(&operation);
  const DaProcessor::LeftOut& left_out =
      no_archive ? run->GetLeftOut().WithoutZeroed() : run->GetLeftOut();
  using enum DaProcessor::LeftOut::Asked;
  for (const DaProcessor::LeftOut::Paragraph& paragraph : left_out.Paragraphs(SIZE_MAX, kWithout)) {
    String text = paragraph.heading;
    for (const String& line : paragraph.lines) text.append(String("\n  ")).append(line);
    PrintMessage(text);
  }
  if (left_out.AskedCount() != 0) PrintSkippedEntries(left_out.AskedLines(SIZE_MAX));
  PrintSkippedEntries(left_out.AskedPartLines(SIZE_MAX), texts::kSkippedPartsList);
}

// What the points of a checked image hold as zeros since their backups could not read there.
void PrintStoredZeros(DaProcessor::ArchiveOperation& operation) {
  const auto check = Query<DaProcessor::CheckArchive>(&operation);
  if (!check) return;
  for (const String& text : check->StoredZeros()) PrintMessage(text);
}

// The entries that the run skipped at its questions, or for a restore of files also those that it
// left out unasked, as a path of the include list that the archive does not hold. A disk or a
// partition restore names the entries that its image lost at its backup, which it restores as the
// image holds them: they are not its own to count.
uint64_t EntriesNotRestored(DaProcessor::ArchiveOperation& operation) {
  const auto* run = dynamic_cast<const DaProcessor::ArchiveOperationImpl*>(&operation);
  if (!run) return 0;
  const auto restore = Query<DaProcessor::Restore>(&operation);
  if (!restore || !restore->IsFileArchive()) return run->GetLeftOut().AskedCount();
  return run->GetLeftOut().EntryCount();
}

// The parts of folders that a run on files could not read, as a lost block of a folder: a backup
// of files skipped them at its questions, a restore of files out of an image too. An image's own
// run names those that its zeros cost beside its sectors, and a disk or partition restore restores
// them as the image holds them.
DaProcessor::LeftOut::FolderParts FolderPartsNotRead(DaProcessor::ArchiveOperation& operation) {
  auto* run = dynamic_cast<DaProcessor::ArchiveOperationImpl*>(&operation);
  if (!run || !run->IsFileArchive()) return {};
  return run->GetLeftOut().FolderPartsLost();
}

// The line that ends a run that left out entries or parts of folders, each counted as what it is.
Failure SkippedFailure(uint64_t entries, const DaProcessor::LeftOut::FolderParts& parts) {
  if (parts.count == 0) return Failure(texts::kEntriesSkipped, static_cast<int64_t>(entries));
  const auto count = static_cast<int64_t>(parts.count);
  const auto known = static_cast<int64_t>(parts.known_entries);
  const String clause = parts.known_entries == 0
                            ? Processor::format_message(texts::kPartsClause, count)
                            : Processor::format_message(texts::kPartsClauseAtLeast, count, known);
  if (entries == 0) return Failure(texts::kPartsSkipped, clause);
  return Failure(texts::kEntriesAndPartsSkipped, static_cast<int64_t>(entries), clause);
}

// What stopped a driver injection: the operation's own error, unless it has been said already.
Failure DriverFailure(ZazedadOzudedur::InstallDriversOp& operation, TextId otherwise) {
  const ErrorRef error = Query<ZazedadOzudedur::InstallResult>(&operation)->GetError();
  if (!error) return Failure(otherwise);
  const String text = Processor::ErrorDisplayText(error);
  return WasSaid(text) ? Failure(texts::kOperationFailed) : Failure(text);
}

// Gives a restored Windows the drivers it needs here. Questions are answered with Skip all, but a
// file left out of a driver's copy is skipped alone and listed, and the run then ends with 1.
void InstallDrivers(const tag& root, const AutoRef<Processor::Messenger>& messenger) {
  using namespace ZazedadOzudedur;
  RequireVocabulary(root, InstDriversScript::Vocabulary());
  const auto operation = CreateInstallDriversOp(CreateInfProcessor);
  const int errors_before = ErrorPrinter::PrintedCount();
  if (InstDriversScript(operation).Process(root) == Processor::ScriptResult::kFailed ||
      ErrorPrinter::PrintedCount() != errors_before) {
    throw Failure(texts::kScriptRefused);
  }
  constexpr uint32_t kPercent = 100;
  const auto progress = CreateProgressBar(kPercent, messenger);
  const ScopeExit erase_bar(EraseProgressBar);
  // Without an error, no element named a target.
  if (!operation->Execute(progress.get())) throw DriverFailure(*operation, texts::kNoDriverTargets);
  operation->GetResult(progress.get());
  operation->Finish();
  // What was skipped is listed however the run ends, above the line that says how.
  const std::vector<String> skipped_files = operation->FilesLeftOut();
  PrintSkippedEntries(skipped_files);
  // A target without a Windows to treat is no success either.
  if (operation->GetResultCode() != 0 || Query<InstallResult>(operation)->GetError()) {
    throw DriverFailure(*operation, texts::kOperationFailed);
  }
  if (const size_t skipped = skipped_files.size(); skipped != 0) {
    throw Failure(texts::kEntriesSkipped, static_cast<int64_t>(skipped));
  }
  CompleteProgressBar();
}

// After a failed check, the archives of the Keepvault that its password did not open, by name.
void PrintLockedArchives(DaProcessor::ArchiveOperation& operation) {
  const auto check = Query<DaProcessor::CheckArchive>(&operation);
  const String locked =
      check ? check->LockedArchivesText(!check->GetPassword().isEmpty(), false) : String();
  if (!locked.isEmpty()) PrintMessage(locked);
}

struct ArchiveDisk {
  uint32_t handle;
  uint32_t number;  // As list numbers the disks.
};

// The attached disk whose drive letter a backup's archive path begins with; none for the Keepvault,
// or for a path of no attached drive.
std::optional<ArchiveDisk> ArchiveDiskOf(DaProcessor::Backup& backup) {
  const String path = backup.GetLocationText();
  const std::u16string_view text = path.View();
  if (text.size() < 2 || text[1] != u':') return std::nullopt;
  const plan::KeptSelection kept;
  for (uint32_t number = 0; const uint32_t disk : plan::LocalDisks()) {
    ++number;
    da_api_set(DaId::cur_disk, disk);
    if (da_api_get(DaId::easy_vol_disk).Number() != 0) continue;  // Its volumes lie elsewhere.
    for (const plan::Extent& partition : plan::PartitionsOf(disk)) {
      da_api_set(DaId::holder, partition.name);
      if (DaProcessor::GetDriveLetter() == std::toupper(static_cast<unsigned char>(text[0]))) {
        return ArchiveDisk{disk, number};
      }
    }
  }
  return std::nullopt;
}

// A backup into an archive on a disk attached with --disk-ro would fail at its first write with
// no more than "Файл только для чтения."; it is refused before anything is read.
void RequireWritableArchiveDisk(DaProcessor::ArchiveOperation& operation) {
  const auto backup = Query<DaProcessor::Backup>(&operation);
  if (!backup || backup->IsHidden() || !backup->GetStream()) return;
  const std::optional<ArchiveDisk> disk = ArchiveDiskOf(*backup);
  if (disk && !plan::DiskFacts::Of(disk->handle).writable) {
    throw Failure(texts::kArchiveDiskReadOnly, backup->GetLocationText(), disk->number);
  }
}

// As the window's Skip would, a backup goes on past a sector of its source that cannot be read:
// the image, or the file whose data lies there, holds zeros in its place (a rescue keeps what it
// has), and the run's end names the files and entries that they cost and ends with status 1. A
// read of the disk that holds the archive is not passed over, as zeros there would be written
// back into that volume; nor is any read of a backup into the Keepvault, whose place on its disk
// this does not tell, nor a write of any run. Those stop the run as before.
class ReadSkips : public DaProcessor::CallbackDelegator {
 public:
  ReadSkips(std::optional<uint32_t> archive_disk, bool files)
      : archive_disk_(archive_disk), files_(files) {}

  // The next link is the commit, which asks the messenger in the words of the question.
  DaProcessor::HookAnswer AskDiskError(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                                       uint32_t holder_id) override {
    if (code != Fdisk::IoCode::kRead) {
      return CallbackDelegator::AskDiskError(disk, code, sector, holder_id);
    }
    if (disk == archive_disk_) {
      const ArchiveReadQuestion archive;
      return CallbackDelegator::AskDiskError(disk, code, sector, holder_id);
    }
    // A record of the source's volume that the volume is read without, through its copy: the run
    // says so as the image of the volume does, and goes on; nothing of the read is kept.
    if (AskedRecordReads::Reading::Active()) {
      std::ignore = CallbackDelegator::AskDiskError(disk, code, sector, holder_id);
      return DaProcessor::HookAnswer::kSkip;
    }
    {
      // A sector read again is passed over unasked: it was named when it first failed.
      const MutexGuard guard(mutex_);
      if (skipped_.contains({disk, sector})) return DaProcessor::HookAnswer::kSkip;
      // A disk that fails everywhere would be read to its end, a question and a note a sector.
      if (skipped_.size() >= kMostSkipped) {
        if (!stopped_) {
          stopped_ = true;
          PrintMessage(Processor::format_message(texts::kTooManySectorsSkipped,
                                                 static_cast<int64_t>(skipped_.size())));
        }
        return DaProcessor::HookAnswer::kAbort;
      }
    }
    DaProcessor::HookAnswer answer;
    {
      const ReadSkipAnswer skip(files_);
      answer = CallbackDelegator::AskDiskError(disk, code, sector, holder_id);
    }
    if (answer == DaProcessor::HookAnswer::kSkip) {
      const disks::stddisk* failed = disks::FindDiskByHandle(disk);
      const MutexGuard guard(mutex_);
      skipped_.insert({disk, sector});
      named_.insert(
          DaProcessor::DiskSector{.number = failed ? failed->GetDiskNum() : 0, .sector = sector});
    }
    return answer;
  }

  size_t SkippedCount() {
    const MutexGuard guard(mutex_);
    return skipped_.size();
  }
  // By the numbers of their disks, as the questions named them.
  std::vector<DaProcessor::DiskSector> Skipped() {
    const MutexGuard guard(mutex_);
    return {named_.begin(), named_.end()};
  }

 private:
  static constexpr size_t kMostSkipped = 10000;

  const std::optional<uint32_t> archive_disk_;
  const bool files_;  // of a backup of files
  Mutex mutex_;
  std::set<std::pair<uint32_t, uint32_t>> skipped_;  // disk and sector
  std::set<DaProcessor::DiskSector> named_;
  bool stopped_ = false;
};

// The callback that lets a backup, of an image or of files, pass over unreadable sectors of its
// source; none for another run.
AutoRef<ReadSkips> ReadSkipsFor(DaProcessor::ArchiveOperation& operation) {
  const auto backup = Query<DaProcessor::Backup>(&operation);
  auto* run = dynamic_cast<DaProcessor::ArchiveOperationImpl*>(&operation);
  if (!backup || !run || backup->IsHidden()) return nullptr;
  const std::optional<ArchiveDisk> disk = ArchiveDiskOf(*backup);
  return Processor::MakeRef<ReadSkips>(disk ? std::optional(disk->handle) : std::nullopt,
                                       run->IsFileArchive());
}

// Answers the steps that the run went through. `read_skips`, if any, hears the run's questions in
// front of its commit. `began` is set once the run's work has begun, past its preparation.
std::vector<RunStep> Execute(DaProcessor::ArchiveOperation& operation,
                             const AutoRef<Processor::Messenger>& messenger,
                             const AutoRef<ReadSkips>& read_skips, bool& began) {
  const auto progress = CreateProgressBar(operation.GetWeight(), messenger);
  const ScopeExit erase_bar(EraseProgressBar);
  if (!operation.Execute(progress.get())) throw Failure(texts::kOperationFailed);
  std::optional<DaProcessor::AttachedCallback> skipping;
  if (read_skips) {
    read_skips->SetNext(DaProcessor::CallbackController::Current());
    skipping.emplace(read_skips);
  }
  // Work on files has no steps of the engine to head the bar: its description does.
  if (!Query<Processor::BatchDummyInterface>(&operation)) {
    NameProgressWork(Processor::TitleOfRichText(operation.GetDescription()));
  }
  began = true;
  Processor::BatchResult result = operation.GetResult(progress.get());
  operation.Finish();
  // A signal to a restore of disks or partitions whose steps all ran to their end, as where it came
  // once they had last looked for a cancel, stopped nothing: the targets are whole.
  if (Query<DaProcessor::Restore>(&operation) &&
      Query<Processor::BatchDummyInterface>(&operation) && StopRequests::StoppingSignal() &&
      (result == Processor::BatchResult::kSucceeded ||
       (result == Processor::BatchResult::kCancelled && da_api_commit_ran_to_end()))) {
    StopRequests::CameAfterTheLastStep();
    result = Processor::BatchResult::kSucceeded;
  }
  if (result != Processor::BatchResult::kSucceeded) {
    PrintLockedArchives(operation);
    throw Failure(texts::kOperationFailed);
  }
  CompleteProgressBar();
  return StepsOfTheRun();
}

// <quiet message="all"/> silences the line that says what a run did; what goes wrong is said.
bool IsQuiet(const tag& root) {
  return std::ranges::any_of(root.children(), [](const tag& child) {
    return child.name() == "quiet" && child.GetAttribute("message") == String(u"all");
  });
}

// What is wrong with the tables of an attached disk is said before the run, numbered as list
// numbers the disks: a backup of such a disk holds what its tables say.
void PrintTableFaults() {
  for (const String& line : plan::LocalTableFaults()) PrintMessage(line);
}

}  // namespace

void Perform(const RunRequest& request) {
  // The run's lines name partitions as list names them after it.
  const DaProcessor::NamingByNextStartLetters naming;
  const std::unique_ptr<tag> root = LoadScript(request.script_file);
  const AutoRef<Processor::Messenger> messenger = CreateUnattendedMessenger();
  if (root->name() == "install_drivers") return InstallDrivers(*root, messenger);
  const auto operation = ReadAnyOperation(*root, messenger);
  // A quiet backup would decline to image a volume sector by sector; this messenger never waits.
  operation->SetMessageMode(DaProcessor::MessageMode::kInteractive);
  RequireWritableArchiveDisk(*operation);
  PrintTableFaults();
  RunNotes notes(Query<DaProcessor::Backup>(operation.get())
                     ? LocalSectorCopyReasons()
                     : std::map<std::string, SectorCopyReason>());

  const RunSummary summary(*operation);

  // What was skipped is listed however the run ends, above the line that says how.
  std::vector<RunStep> steps;
  const AutoRef<ReadSkips> read_skips = ReadSkipsFor(*operation);
  bool began = false;
  try {
    const StoppableRun stoppable(*operation);
    try {
      std::optional<BackupRunning> backup;
      if (read_skips) backup.emplace();
      steps = Execute(*operation, messenger, read_skips, began);
    } catch (const Failure&) {
      if (stoppable.Stopped()) {
        // What a restore of files left whole, above the line that says it was stopped.
        if (const String kept = DaProcessor::StoppedRestoreText(*operation, false);
            !kept.isEmpty()) {
          PrintMessage(kept);
        }
        throw Failure(DaProcessor::InterruptionText(
            *operation, String::FromUtf8(StopRequests::StoppingSignal().value_or("")),
            DaProcessor::RestoreAgain::kByNewPlan));
      }
      // A plan of disks writes the partition tables and then the partitions' data as the archive
      // is read: a run that failed there leaves its targets as far as it got.
      if (began && Query<DaProcessor::Restore>(operation.get()) &&
          Query<Processor::BatchDummyInterface>(operation.get())) {
        PrintMessage(Processor::format_message(texts::kPlanCutShort));
      }
      throw;
    }
  } catch (...) {
    notes.FlushSectorCopyNote();
    PrintLeftOut(*operation, true);
    throw;
  }
  notes.FlushSectorCopyNote();
  // Known once the sources have been read whole.
  bool damage_kept = false;
  // The check's line named each volume whose reading failed.
  std::vector<String> faulted;
  if (const auto backup = Query<DaProcessor::Backup>(operation.get())) {
    for (const String& line :
         DaProcessor::KeptDamageOfSources(*backup, damage_kept, nullptr, &faulted)) {
      PrintMessage(line);
      damage_kept = true;
    }
  }
  if (!IsQuiet(*root)) PrintMessage(summary.Line(steps));
  if (const std::optional<std::string> late = StopRequests::SignalAfterCopy()) {
    const auto restore = Query<DaProcessor::Restore>(operation.get());
    const TextId text = !restore ? texts::kCopyMadeDespiteStop
                        : Query<Processor::BatchDummyInterface>(operation.get())
                            ? texts::kTargetsWrittenDespiteStop
                            : texts::kFilesRestoredDespiteStop;
    PrintMessage(Processor::format_message(text, String::FromUtf8(*late)));
  }
  PrintStoredZeros(*operation);
  PrintLeftOut(*operation);
  // A volume written anew at another size holds the chains that no entry reached as found files.
  const auto rewritten = Query<DaProcessor::Restore>(operation.get());
  const bool found_written = rewritten && !rewritten->FoundChainsWritten().empty();
  if (found_written) {
    for (const String& line : rewritten->FoundChainsWritten()) PrintMessage(line);
  }
  // A volume restored as its image stored it holds the damage that its backup read and kept.
  const bool damage_carried = rewritten && !rewritten->DamageCarried().empty();
  if (damage_carried) {
    for (const String& line : rewritten->DamageCarried()) PrintMessage(line);
  }
  const uint64_t skipped = EntriesNotRestored(*operation);
  const DaProcessor::LeftOut::FolderParts parts = FolderPartsNotRead(*operation);
  if (skipped != 0 || parts.count != 0) throw SkippedFailure(skipped, parts);
  const auto* run = dynamic_cast<const DaProcessor::ArchiveOperationImpl*>(operation.get());
  // A disk or a partition restore names the lost records that its image was read through at its
  // backup, and restores them as the image holds them: they are not its own to count.
  const auto restored = Query<DaProcessor::Restore>(operation.get());
  const bool own_kept = run && (!restored || restored->IsFileArchive());
  const uint64_t copies_read = own_kept ? run->GetLeftOut().KeptCount(Kept::kThroughCopy) : 0;
  const uint64_t read_without = own_kept ? run->GetLeftOut().KeptCount(Kept::kWithout) : 0;
  const uint64_t mended = own_kept ? run->GetLeftOut().KeptCount(Kept::kMended) : 0;
  // A note of the files found again by their inodes names no file kept with damage.
  const uint64_t found = own_kept ? run->GetLeftOut().KeptCount(Kept::kFound) : 0;
  if (const uint64_t kept =
          own_kept ? run->GetLeftOut().KeptCount() - copies_read - read_without - mended - found
                   : 0;
      kept != 0) {
    throw Failure(texts::kKeptDone, static_cast<int64_t>(kept));
  }
  if (found != 0 || found_written) throw Failure(texts::kFoundDone);
  // An archive of files that cannot name all that its backup kept with damage: any file restored
  // may be among those.
  if (run && run->GetLeftOut().HasUnnamedDamage()) throw Failure(texts::kUnnamedDamageDone);
  // A backup of files names below what its Skips cost; where it names nothing, its end says so.
  auto* files = dynamic_cast<DaProcessor::ArchiveOperationImpl*>(operation.get());
  const bool nothing_named =
      files && files->IsFileArchive() && !restored &&
      files->GetLeftOut().Paragraphs(SIZE_MAX, DaProcessor::LeftOut::Asked::kWithout).empty();
  if (const size_t sectors = read_skips ? read_skips->SkippedCount() : 0; sectors != 0) {
    // The sectors are named where nothing else names them.
    if (nothing_named) {
      throw Failure(texts::kSkippedSectorsNothingLost, static_cast<int64_t>(sectors),
                    DaProcessor::SectorList(read_skips->Skipped()));
    }
    throw Failure(texts::kSectorsSkipped, static_cast<int64_t>(sectors));
  }
  if (run && run->GetLeftOut().PartsLeftOut()) throw Failure(texts::kPartsLeftOut);
  if (run && run->GetLeftOut().TargetChainsSaved()) throw Failure(texts::kTargetChainsSaved);
  if (run && !run->GetLeftOut().NamesStoodInNotices().empty()) {
    throw Failure(texts::kNamesStoodInDone);
  }
  if (read_without != 0) throw Failure(texts::kReadWithoutDone);
  if (notes.CopiesRead() || copies_read != 0) throw Failure(texts::kCopiesRead);
  if (mended != 0) throw Failure(texts::kReadMendedDone);
  if (!faulted.empty()) throw Failure(texts::kFaultKept);
  if (damage_kept) throw Failure(texts::kDamageKept);
  if (const auto backup = Query<DaProcessor::Backup>(operation.get());
      backup && !DaProcessor::TableFaultsOfSources(*backup).empty()) {
    throw Failure(texts::kTablesFaultKept);
  }
  if (damage_carried) throw Failure(texts::kDamageCarriedDone);
  // A disk or a partition written back with the zeros that its image holds where the backup could
  // not read, as the lines above name them.
  if (restored && restored->CarriedStoredZeros()) throw Failure(texts::kZerosCarriedDone);
  // Files that came back with zeros in place of data are no whole restore.
  if (const auto restore = Query<DaProcessor::Restore>(operation.get())) {
    if (const uint64_t files = restore->FilesRestoredWithZeros(); files != 0) {
      throw Failure(texts::kRestoredWithZeros, static_cast<int64_t>(files));
    }
  }
  // A sector that the backup read its volume without, and that cost nothing said above: the disk
  // failed all the same.
  if (const size_t sectors = notes.SectorsReadAround(); sectors != 0) {
    throw Failure(texts::kSectorsUnreadNothingLost, static_cast<int64_t>(sectors));
  }
}

}  // namespace launcher
