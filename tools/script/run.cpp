// run: reads a script into the operation that its root element names, and runs that.
#include <cctype>

#include "commands.h"
#include "console.h"
#include "engine/plan/survey.h"
#include "framework/batch/progress_line.h"
#include "framework/text/error_format.h"
#include "inputs.h"
#include "installed/drivers/inst_drivers_script.h"
#include "operations/backup/product.h"
#include "operations/model/object_texts.h"
#include "run_summary.h"
#include "runtime/base/memory_file.h"
#include "runtime/base/scope_exit.h"
#include "runtime/xml/document.h"
#include "texts/file_backup.h"
#include "texts/launcher.h"

namespace launcher {
namespace {

using CvXMLParser::tag;

std::unique_ptr<tag> LoadScript(const std::string& path) {
  std::unique_ptr<tag> root;
  XmlPosition position;
  if (!load_xml_document(root, *NewMemoryFile(TextBytes(ReadHostFile(path))), &position) || !root) {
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
  // A script only traces the files that it cannot find.
  if (Script(*operation).Process(root) == Processor::ScriptResult::kFailed ||
      ErrorPrinter::PrintedCount() != errors_before) {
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

void PrintSkippedEntries() {
  const std::vector<String>& skipped = SkippedEntries();
  if (skipped.empty()) return;
  String list(texts::kSkippedList);
  for (const String& entry : skipped) list.append(String("\n  ")).append(entry);
  PrintMessage(list);
}

// The files that a Skip of an unreadable sector left with zeros in place of some bytes, as the
// window's closing box names them.
void PrintZeroedFiles(DaProcessor::ArchiveOperation& operation) {
  const auto* run = dynamic_cast<const DaProcessor::ArchiveOperationImpl*>(&operation);
  if (!run || run->GetLeftOut().ZeroedFileCount() == 0) return;
  String list(texts::kZeroedFiles);
  for (const String& line : run->GetLeftOut().ZeroedLines(SIZE_MAX)) {
    list.append(String("\n  ")).append(line);
  }
  PrintMessage(list);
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
  PrintSkippedEntries();
  // A target without a Windows to treat is no success either.
  if (operation->GetResultCode() != 0 || Query<InstallResult>(operation)->GetError()) {
    throw DriverFailure(*operation, texts::kOperationFailed);
  }
  if (const size_t skipped = SkippedEntries().size(); skipped != 0) {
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

// Answers the steps that the run went through.
std::vector<RunStep> Execute(DaProcessor::ArchiveOperation& operation,
                             const AutoRef<Processor::Messenger>& messenger) {
  const auto progress = CreateProgressBar(operation.GetWeight(), messenger);
  const ScopeExit erase_bar(EraseProgressBar);
  if (!operation.Execute(progress.get())) throw Failure(texts::kOperationFailed);
  // Work on files has no steps of the engine to head the bar: its description does.
  if (!Query<Processor::BatchDummyInterface>(&operation)) {
    NameProgressWork(Processor::TitleOfRichText(operation.GetDescription()));
  }
  const Processor::BatchResult result = operation.GetResult(progress.get());
  operation.Finish();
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

// A backup into an archive on a disk attached with --disk-ro would fail at its first write with
// no more than "Файл только для чтения."; it is refused before anything is read.
void RequireWritableArchiveDisk(DaProcessor::ArchiveOperation& operation) {
  const auto backup = Query<DaProcessor::Backup>(&operation);
  if (!backup || backup->IsHidden() || !backup->GetStream()) return;
  const String path = backup->GetLocationText();
  const std::u16string_view text = path.View();
  if (text.size() < 2 || text[1] != u':') return;
  const plan::KeptSelection kept;
  for (uint32_t number = 0; const uint32_t disk : plan::LocalDisks()) {
    ++number;
    da_api_set(DaId::cur_disk, disk);
    if (da_api_get(DaId::easy_vol_disk).Number() != 0) continue;  // Its volumes lie elsewhere.
    for (const plan::Extent& partition : plan::PartitionsOf(disk)) {
      da_api_set(DaId::holder, partition.name);
      if (DaProcessor::GetDriveLetter() != std::toupper(static_cast<unsigned char>(text[0]))) {
        continue;
      }
      if (!plan::DiskFacts::Of(disk).writable) {
        throw Failure(texts::kArchiveDiskReadOnly, path, number);
      }
      return;
    }
  }
}

}  // namespace

void Perform(const RunRequest& request) {
  const std::unique_ptr<tag> root = LoadScript(request.script_file);
  const AutoRef<Processor::Messenger> messenger = CreateUnattendedMessenger();
  if (root->name() == "install_drivers") return InstallDrivers(*root, messenger);
  const auto operation = ReadAnyOperation(*root, messenger);
  // A quiet backup would decline to image a volume sector by sector; this messenger never waits.
  operation->SetMessageMode(DaProcessor::MessageMode::kInteractive);
  RequireWritableArchiveDisk(*operation);
  PrintTableFaults();
  if (Query<DaProcessor::Backup>(operation.get())) SetSectorCopyReasons(LocalSectorCopyReasons());

  const RunSummary summary(*operation);

  // What was skipped is listed however the run ends, above the line that says how.
  std::vector<RunStep> steps;
  try {
    steps = Execute(*operation, messenger);
  } catch (...) {
    FlushSectorCopyNote();
    PrintZeroedFiles(*operation);
    PrintSkippedEntries();
    throw;
  }
  FlushSectorCopyNote();
  if (!IsQuiet(*root)) PrintMessage(summary.Line(steps));
  PrintZeroedFiles(*operation);
  PrintSkippedEntries();
  if (const size_t skipped = SkippedEntries().size(); skipped != 0) {
    throw Failure(texts::kEntriesSkipped, static_cast<int64_t>(skipped));
  }
  if (PartsLeftOut()) throw Failure(texts::kPartsLeftOut);
}

}  // namespace launcher
