// Standard error as the only user interface: the reasons for failures, answers that need no user,
// and a progress bar where it is a terminal.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "framework/batch/commit.h"
#include "framework/text/format_message.h"
#include "sector_copy.h"

namespace launcher {

using Processor::AutoRef;
using Processor::String;

// Ends the command; `what()` is its last line.
class Failure : public std::runtime_error {
 public:
  template <typename... Arguments>
  explicit Failure(TextId pattern, const Arguments&... arguments)
      : Failure(Processor::format_message(pattern, arguments...)) {}
  explicit Failure(const String& text) : std::runtime_error(text.ToUtf8()) {}
};

// Without rich-text markup, and on a line of its own. The tags of errors are left out unless they
// are asked for.
void PrintMessage(const String& text);
// As PrintMessage, for the program's last line from an interrupt handler, which cannot wait for
// the terminal: the line goes out at once, in place of the bar if one is shown.
void PrintLastLine(const String& text);
void ShowErrorsInFull(bool full);
// Said in place of the archive's own words for a wrong password, which speak of a script: list and
// plan-restore take the password from a file.
void SetPasswordAdvice(const String& text);
// True when a question, notice or traced error that was printed held `text` as the user reads it.
bool WasSaid(const String& text);

// While it lives, traced errors are printed, each once, and what they and the questions said is
// kept for WasSaid. There is one at a time, the command's; nothing of it outlives the command.
class ErrorPrinter {
 public:
  ErrorPrinter();
  ErrorPrinter(const ErrorPrinter&) = delete;
  ErrorPrinter& operator=(const ErrorPrinter&) = delete;
  ~ErrorPrinter();

  // Of the printer that lives; 0 without one.
  static int PrintedCount();
  // Of those, the errors that blame a disk that could not be read, not the script.
  static int PrintedDiskFaults();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// What one run learns of the volumes that it agrees to image sector by sector, while it lives:
// the reasons by which each is told of, once, in place of the failed check that brought the
// question (see LocalSectorCopyReasons), and whether one had a lost primary record read through
// its copy. The run holds it, one at a time; nothing of it is left for the next.
class RunNotes {
 public:
  explicit RunNotes(std::map<std::string, SectorCopyReason> sector_copy_reasons);
  RunNotes(const RunNotes&) = delete;
  RunNotes& operator=(const RunNotes&) = delete;
  ~RunNotes();

  // Says that a volume is imaged sector by sector where it was agreed to and no failed check
  // named it since.
  void FlushSectorCopyNote();
  // Whether a volume that the run saved had a lost primary record read through its copy.
  bool CopiesRead() const;
  // How many sectors that failed the run read its volumes without.
  size_t SectorsReadAround() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Answers every question as the table of questions says a caller without a user does
// (DaProcessor::AnswerUnattended), and a sector whose read a ReadSkipAnswer lets it pass over with
// Skip; declines whatever else it is asked, saying why. What its Skips leave out, the operation's
// record keeps.
AutoRef<Processor::Messenger> CreateUnattendedMessenger();
// While it lives, the question about a failed read that this thread asks is answered with Skip, and
// the sector is said to be passed over: with zeros in an image; in a backup of `files`, with what
// the run's end names.
class ReadSkipAnswer {
 public:
  explicit ReadSkipAnswer(bool files);
  ReadSkipAnswer(const ReadSkipAnswer&) = delete;
  ReadSkipAnswer& operator=(const ReadSkipAnswer&) = delete;
  ~ReadSkipAnswer();
};

// While it lives, a backup runs: a read of its source that the run asks about where a
// ReadSkipAnswer does not let it pass over is one that the run reads around, through a copy of the
// record there or sector by sector, and is said so rather than as a stop. A read of the archive's
// disk, marked by an ArchiveReadQuestion, still stops the run.
class BackupRunning {
 public:
  BackupRunning();
  BackupRunning(const BackupRunning&) = delete;
  BackupRunning& operator=(const BackupRunning&) = delete;
  ~BackupRunning();
};
// While it lives, the question about a failed read that this thread asks is about the disk that
// holds the archive.
class ArchiveReadQuestion {
 public:
  ArchiveReadQuestion();
  ArchiveReadQuestion(const ArchiveReadQuestion&) = delete;
  ArchiveReadQuestion& operator=(const ArchiveReadQuestion&) = delete;
  ~ArchiveReadQuestion();
};

// For an operation that reports from 0 to `weight`.
AutoRef<Processor::Progress> CreateProgressBar(uint32_t weight,
                                               AutoRef<Processor::Messenger> messenger);
// Names the work of a run that names no step of its own, as work on files does; the bar shows the
// title beside each caption.
void NameProgressWork(const String& title);
// A step of the engine that the run went through, as the bar named it, and the sectors that its
// work counted.
struct RunStep {
  String stage;
  uint64_t sectors = 0;
};
// Those of the open bar's run, in order; the bar forgets them.
std::vector<RunStep> StepsOfTheRun();
// The run has ended well: the bar shows that before it goes.
void CompleteProgressBar();
// Takes the bar off the terminal for good, before the run lets it go.
void EraseProgressBar();

}  // namespace launcher
