#include "console.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>

#include "disks/mbr/disk_layout.h"
#include "framework/batch/commit_impl.h"
#include "framework/batch/progress_line.h"
#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "framework/text/trace_dispatcher.h"
#include "installed/drivers/install_callback.h"
#include "operations/backup/arch_progress.h"
#include "operations/backup/archive_trace.h"
#include "operations/backup/product_operation.h"
#include "operations/backup/questions.h"
#include "operations/commit/traces.h"
#include "platform/clock.h"
#include "platform/disks.h"
#include "platform/process.h"
#include "runtime/catalogue/text.h"
#include "runtime/scheduler/event.h"
#include "runtime/scheduler/mutex.h"
#include "runtime/scheduler/thread.h"
#include "stop_requests.h"
#include "texts/batch.h"
#include "texts/commit.h"
#include "texts/file_errors.h"
#include "texts/launcher.h"

namespace launcher {

// What traced errors and questions have said, so that a failure told twice is printed once, and
// how many errors were printed.
struct ErrorPrinter::State {
  std::set<std::string> said;
  int errors = 0;
  int disk_faults = 0;
};

struct RunNotes::State {
  std::map<std::string, SectorCopyReason> reasons;
  // A volume is to be saved sector by sector; the failed check that follows names it.
  bool agreed = false;
  bool copies_read = false;
  // Sectors of a backup's source that it read its volumes without, as said at their questions.
  size_t read_around = 0;
};

namespace {

using Processor::MessageFlags;

constexpr std::string_view kEraseLine = "\r\x1B[K";

// The bar's reports, its clock and every message draw on the terminal under this lock.
constinit Mutex terminal;
bool bar_is_shown = false;
// The one bar that a run shows, while its run holds it.
class ProgressBar;
ProgressBar* open_bar = nullptr;
bool errors_in_full = false;
// Under it, the printer's state and the run's notes.
std::mutex said_mutex;
// Those of the printer that lives; none without one.
ErrorPrinter::State* printer = nullptr;
// Those of the run that holds them, under said_mutex; none between runs.
RunNotes::State* run_notes = nullptr;
// In place of the archive's words for a wrong password, where those would speak of a script.
String password_advice;

// Traces may come from any thread.
bool IsNew(const std::string& text) {
  const std::lock_guard lock(said_mutex);
  return !printer || printer->said.insert(text).second;
}

void CountPrinted(bool disk_fault) {
  const std::lock_guard lock(said_mutex);
  if (!printer) return;
  ++printer->errors;
  if (disk_fault) ++printer->disk_faults;
}

String WithoutMarkup(String text) {
  text.findAndReplace(u"<br/>", u"\n");
  for (const char16_t* tag : {u"<bold>", u"</bold>", u"<indent>", u"</indent>"}) {
    text.findAndReplace(tag, u"");
  }
  return text.trim();
}

// As the user reads it: without rich-text markup and, unless asked for, without tags.
std::string ForTheUser(const String& text) {
  const String plain = WithoutMarkup(text);
  return (errors_in_full ? plain : Processor::WithoutErrorTags(plain)).ToUtf8();
}

// Under `terminal`. The next frame draws the bar again.
void HideBar() {
  if (std::exchange(bar_is_shown, false)) std::cerr << kEraseLine;
}

void Print(const std::string& text) {
  if (text.empty()) return;
  const MutexGuard guard(terminal);
  HideBar();
  std::cerr << text + '\n';
}

// The partition whose name stands in quotes in the text of its failed check, and why it is saved
// sector by sector; nothing when no partition with a reason is named.
std::optional<std::pair<std::string, SectorCopyReason>> SectorCopyNamedIn(const std::string& text) {
  const std::lock_guard lock(said_mutex);
  if (!run_notes) return std::nullopt;
  for (const auto& [name, reason] : run_notes->reasons) {
    if (text.find('"' + name + '"') != std::string::npos) return std::pair(name, reason);
  }
  return std::nullopt;
}

// The failed check of a volume that is then saved sector by sector: a sound volume is only told of
// once, with the reason, and a damaged one is named after its error.
bool PrintSectorCopyNote(const std::string& shown) {
  const auto named = SectorCopyNamedIn(shown);
  if (!named) {
    Print(shown);
    PrintMessage(texts::kImagingEverySector);
    return true;
  }
  const auto& [name, reason] = *named;
  if (reason.through_copy) {
    const std::lock_guard lock(said_mutex);
    if (run_notes) run_notes->copies_read = true;
  }
  if (reason.sound) {
    PrintMessage(
        Processor::format_message(texts::kSectorCopyNote, String::FromUtf8(name), reason.text));
    return false;
  }
  Print(shown);
  PrintMessage(Processor::format_message(texts::kSectorCopyNoteAfterError, String::FromUtf8(name)));
  return true;
}

bool TakeSectorCopyAgreement() {
  const std::lock_guard lock(said_mutex);
  return run_notes && std::exchange(run_notes->agreed, false);
}

void FlushAgreedSectorCopy() {
  if (TakeSectorCopyAgreement()) PrintMessage(texts::kImagingEverySector);
}

// A traced error that repeats what a question or an earlier trace said is left out.
void PrintTrace(int level, int category, int code, const String& text) {
  if (level < Processor::kTraceError) return;
  // The table's fault line names the disk, the sector and the error.
  if (category == 0 && text == String(Fdisk::Mbr::kLoadFailureTrace)) return;
  constexpr auto kWrongPassword = static_cast<uint32_t>(DaProcessor::ArchiveTrace::kWrongPassword);
  const bool wrong_password = static_cast<uint32_t>(category) == error_facility(kWrongPassword) &&
                              static_cast<uint32_t>(code) == error_number(kWrongPassword);
  const std::string shown = ForTheUser(Stelvarin::InScriptWords(
      wrong_password && !password_advice.isEmpty() ? password_advice : text));
  if (category == DaProcessor::kTraceCommit && code == DaProcessor::kTraceStepFailed &&
      TakeSectorCopyAgreement()) {
    if (IsNew(shown) && PrintSectorCopyNote(shown)) CountPrinted(false);
    return;
  }
  constexpr auto kDiskFault =
      static_cast<uint32_t>(DaProcessor::ArchiveTrace::kArchiveDiskUnreadable);
  CountPrinted(static_cast<uint32_t>(category) == error_facility(kDiskFault) &&
               static_cast<uint32_t>(code) == error_number(kDiskFault));
  if (IsNew(shown)) Print(shown);
}

// What a question is about, as its first line says it, with the error that its details begin with:
// "Не удалось восстановить файл или папку: 'D:\a.bin'. Диск полон. (0x40004)". Details that only
// say which button does what, as a window's question has them, are left out.
String Subject(const Processor::MessageRequest& request) {
  const auto first_line = [](const String& text) {
    const std::string shown = ForTheUser(text);
    return shown.substr(0, shown.find('\n'));
  };
  std::string subject = first_line(request.message);
  // An error's headline ends with its code (FormatErrorChain): "Диск полон. (0x40004)".
  const std::string reason = first_line(request.details);
  const size_t code = reason.rfind(" (0x");
  const bool is_error = code != std::string::npos && reason.ends_with(')') &&
                        reason.find_first_not_of("0123456789ABCDEF", code + 4) == reason.size() - 1;
  if (is_error) subject += ' ' + reason;
  return String::FromUtf8(subject);
}

// Whether what the run stopped at is a disk that is full: its headline says so, with its code or
// without.
bool IsFullDisk(const String& subject) {
  const std::string text = subject.ToUtf8();
  return text.find(String(texts::kFileErrorDiskFull).ToUtf8()) != std::string::npos;
}

// Set while the question about a failed read that the run may pass over is asked.
thread_local bool skip_read_question = false;
// Set with it where the run backs up files, which puts zeros only into a file's bytes.
thread_local bool skip_read_of_files = false;
// Set while the question about a failed read of the archive's disk is asked.
thread_local bool archive_read_question = false;
// Set while a backup runs; its reads are asked about from the engine's threads too.
std::atomic<bool> backup_running = false;

class UnattendedMessenger : public Processor::Implements<Processor::Messenger> {
 public:
  MessageFlags Ask(const Processor::MessageRequest& request) override {
    using enum MessageFlags;
    // The failed check that brought the question follows, and names the volume.
    if (request.code == DaProcessor::KindOf(DaProcessor::Question::kSectorBySector).code) {
      FlushAgreedSectorCopy();
      const std::lock_guard lock(said_mutex);
      if (run_notes) run_notes->agreed = true;
      return kOk;
    }
    // One that repeats a question or notice already printed, as each step that one failure ends
    // brings, is answered as before without being printed again.
    const std::string details = ForTheUser(request.details);
    const bool repeated = !IsNew(ForTheUser(request.message) + '\n' + details);
    IsNew(details);  // A trace of the same error is then left out.
    const auto say = [repeated](const String& text) {
      if (!repeated) PrintMessage(text);
    };
    Processor::MessageRequest shown = request;
    shown.message = Stelvarin::InScriptWords(Stelvarin::WithoutWindowAdvice(request.message));
    shown.details = Stelvarin::InScriptWords(Stelvarin::WithoutWindowAdvice(request.details));
    if (!shown.message.isEmpty()) say(shown.message);
    if (!shown.details.isEmpty()) say(shown.details);
    // A read of a backup's source that failed: an image holds zeros there, and the run's end names
    // what they cost. A backup of files stores zeros only for a file's bytes, and leaves out what a
    // table or a folder there named: its end names both.
    if (skip_read_question && HasFlag(request.flags, kSkip)) {
      say(skip_read_of_files ? texts::kFilesSectorSkipped : texts::kSectorSkipped);
      return kSkip;
    }
    // As the window's Skip would: the run goes on, and ends with what the operation's record of
    // it names. What the table of questions does not let a caller without a user answer stops
    // the run where the window would ask: what failed, and what the user may change.
    const MessageFlags answer = DaProcessor::AnswerUnattended(request);
    if (answer == kCancel || answer == kNo) {
      // The backup's reading of a volume's records before its copy, which zeros must not stand
      // in for: the run goes on without the sector, as the lines that follow say.
      if (backup_running && !archive_read_question &&
          request.message == String(CatalogueText(texts::kSectorReadErrorTitle))) {
        say(texts::kSectorReadAround);
        if (!repeated) {
          const std::lock_guard lock(said_mutex);
          if (run_notes) ++run_notes->read_around;
        }
        return answer;
      }
      const String subject = Subject(shown);
      say(Processor::format_message(
          IsFullDisk(subject) ? texts::kStoppedForRoom : texts::kCannotAnswer, subject));
      return answer;
    }
    const DaProcessor::QuestionKind* kind = DaProcessor::FindQuestion(request.code);
    if (kind && answer != kNone && kind->unattended_line.number != 0) say(kind->unattended_line);
    return answer;
  }
  void Close(uint32_t /*id*/) override {}
  void CloseAll() override {}
};

// Shows the stage, the rate and the time left beside the percentage. The engine's data steps count
// sectors, so their rate is one of bytes. While no report comes, as while a medium takes in what
// the host has cached of the writes, a clock draws the frame again, so that the rate of the last
// seconds falls and the time left goes. The bar says 100% only once the run has ended well: until
// then the work counted may still be on its way to the medium.
class ProgressBar : public Processor::ProgressCommitImpl {
  static constexpr uint32_t kWhole = 100;

 public:
  explicit ProgressBar(uint32_t weight) : weight_(std::max(weight, 1u)) {
    if (on_terminal_) clock_.Start([this] { RedrawWhileStill(); });
  }
  ~ProgressBar() override { Close(); }

  void SetTitle(const String& title) {
    const MutexGuard guard(terminal);
    title_ = title;
    if (stage_.isEmpty()) stage_ = title;
  }

  // The last frame, of a run that has ended well.
  void Complete() {
    const MutexGuard guard(terminal);
    if (!on_terminal_ || closed_) return;
    succeeded_ = true;
    position_ = weight_;
    Draw(platform::PeekUptime());
  }

  // No frame follows, and the last one leaves the terminal.
  void Close() {
    {
      const MutexGuard guard(terminal);
      closed_ = true;
      if (open_bar == this) open_bar = nullptr;
      HideBar();
    }
    stop_.Set();
    clock_.Join();
  }

  // A job that counts in percent of the whole, as driver injection does: it has no rate of bytes.
  bool Update(const Processor::ProgressReport& report) override {
    Processor::ProgressState state;
    if (report.text) state.SetCaptionText(*report.text);
    if (report.percentage) {
      state.SetPosition(
          static_cast<uint32_t>(uint64_t{std::min(*report.percentage, kWhole)} * weight_ / kWhole));
    }
    Notify(state);
    return true;
  }
  void Update(const Processor::ProgressState& report) override {
    using Processor::ProgressMask;
    using Processor::StepKind;
    StoppableRun::Poll();
    RecordStep(report);
    if (!on_terminal_) return;
    const MutexGuard guard(terminal);
    if (closed_) return;
    const std::chrono::nanoseconds now = platform::PeekUptime();
    String stage = stage_;
    if (report.Has(ProgressMask::kCaptionText) && !report.caption_text.isEmpty() &&
        report.caption_text != String(texts::kCurrentOperation)) {
      stage = WithoutMarkup(report.caption_text);
      if (!title_.isEmpty()) stage = String(title_).append(String(u": ")).append(stage);
    }
    // A step of the operation; a caption may change with every file.
    bool new_step = false;
    if (report.Has(ProgressMask::kActionText) && !report.action_text.isEmpty()) {
      stage = Processor::StageOfStepHeader(report.action_text);
      new_step = stage != stage_;
    }
    const bool boundary =
        report.Has(ProgressMask::kStepKind) && report.step_kind == StepKind::kBoundary;
    if (stage != stage_ || boundary) {
      bytes_.Clear();
      bytes_total_.reset();
    }
    stage_ = stage;
    if (report.Has(ProgressMask::kStepKind) && report.step_kind == StepKind::kWorking &&
        report.Has(ProgressMask::kStepPosition) && report.step_total > 1) {
      bytes_done_ = uint64_t{report.step_position} * platform::kDiskSectorSize;
      bytes_total_ = uint64_t{report.step_total} * platform::kDiskSectorSize;
      bytes_.Add(now, bytes_done_, *bytes_total_);
      counted_at_ = now;
    }
    const uint32_t position_before = position_;
    if (report.Has(ProgressMask::kPosition)) {
      position_ = std::min(report.position, weight_);
      whole_.Add(now, position_, weight_);
      counted_at_ = now;
    }
    // What follows a report may take long, as the flush of the archive's medium does, so the
    // frame of a new step and that of the work all counted are not held back.
    const bool ended = position_ == weight_ && position_before != weight_;
    if (bar_is_shown && now - drawn_at_ < kRedrawPeriod && !new_step && !ended) return;
    Draw(now);
  }

  std::vector<RunStep> TakeSteps() {
    const MutexGuard guard(terminal);
    return std::exchange(steps_, {});
  }

 private:
  static constexpr std::chrono::milliseconds kRedrawPeriod{250};

  // Each step of the engine that the run began, and the sectors that it counted.
  void RecordStep(const Processor::ProgressState& report) {
    using Processor::ProgressMask;
    using Processor::StepKind;
    const MutexGuard guard(terminal);
    if (report.Has(ProgressMask::kActionText) && !report.action_text.isEmpty()) {
      const String stage = Processor::StageOfStepHeader(report.action_text);
      if (steps_.empty() || steps_.back().stage != stage) steps_.push_back({.stage = stage});
    }
    if (!steps_.empty() && report.Has(ProgressMask::kStepKind) &&
        report.step_kind == StepKind::kWorking && report.Has(ProgressMask::kStepPosition) &&
        report.step_total > 1) {
      steps_.back().sectors = std::max<uint64_t>(steps_.back().sectors, report.step_position);
    }
  }

  static constexpr uint32_t kColumns = 80;

  // No count has come for a while: each frame adds to the rates that they stood still.
  void RedrawWhileStill() {
    while (!stop_.Wait(static_cast<uint32_t>(kRedrawPeriod.count()))) {
      const MutexGuard guard(terminal);
      const std::chrono::nanoseconds now = platform::PeekUptime();
      if (closed_ || !drawn_ || now - counted_at_ < kRedrawPeriod ||
          now - drawn_at_ < kRedrawPeriod) {
        continue;
      }
      if (bytes_total_) bytes_.Add(now, bytes_done_, *bytes_total_);
      whole_.Add(now, position_, weight_);
      Draw(now);
    }
  }

  // Under `terminal`. A frame that shows nothing new is not sent again.
  void Draw(std::chrono::nanoseconds now) {
    drawn_at_ = now;
    drawn_ = true;
    // With all of the work counted, the run waits for what comes after it, and nothing is measured.
    const bool counted = position_ == weight_;
    const uint32_t percent = static_cast<uint32_t>(uint64_t{position_} * kWhole / weight_);
    const uint32_t columns = platform::StandardErrorColumns();
    const Processor::ProgressLineParts parts{
        .percent = succeeded_ ? percent : std::min(percent, kWhole - 1),
        .bytes_per_second = counted ? std::nullopt : bytes_.PerSecond(),
        .remaining = counted ? std::nullopt : whole_.Remaining(),
        .stage = stage_};
    std::string line = Processor::FormatProgressLine(parts, columns ? columns : kColumns).ToUtf8();
    if (bar_is_shown && line == shown_line_) return;
    std::cerr << '\r' + line + "\x1B[K";
    shown_line_ = std::move(line);
    bar_is_shown = true;
  }

  const bool on_terminal_ = platform::StandardErrorIsTerminal();
  const uint32_t weight_;
  // The rest is under `terminal`.
  bool closed_ = false;
  bool drawn_ = false;
  bool succeeded_ = false;
  uint32_t position_ = 0;
  String title_;
  String stage_;
  uint64_t bytes_done_ = 0;
  std::optional<uint64_t> bytes_total_;  // None while the step counts no bytes.
  Processor::ProgressRate bytes_;
  Processor::ProgressRate whole_;
  std::chrono::nanoseconds drawn_at_{};
  std::chrono::nanoseconds counted_at_{};
  std::string shown_line_;
  std::vector<RunStep> steps_;
  Processor::EventDJ stop_{EventMode::kManualReset};
  Processor::ThreadDJ clock_;  // Last: it ends before the rest.
};

}  // namespace

void PrintMessage(const String& text) { Print(ForTheUser(text)); }

void PrintLastLine(const String& text) {
  const std::string erase(bar_is_shown ? kEraseLine : std::string_view());
  platform::WriteStandardError(erase + ForTheUser(text) + '\n');
}

RunNotes::RunNotes(std::map<std::string, SectorCopyReason> sector_copy_reasons)
    : state_(std::make_unique<State>(State{.reasons = std::move(sector_copy_reasons)})) {
  const std::lock_guard lock(said_mutex);
  assert(!run_notes && "one run at a time");
  run_notes = state_.get();
}

RunNotes::~RunNotes() {
  const std::lock_guard lock(said_mutex);
  run_notes = nullptr;
}

void RunNotes::FlushSectorCopyNote() { FlushAgreedSectorCopy(); }

size_t RunNotes::SectorsReadAround() const {
  const std::lock_guard lock(said_mutex);
  return state_->read_around;
}

bool RunNotes::CopiesRead() const {
  const std::lock_guard lock(said_mutex);
  return state_->copies_read;
}

void ShowErrorsInFull(bool full) { errors_in_full = full; }

void SetPasswordAdvice(const String& text) { password_advice = text; }

// Tags or not, as --verbose asks.
bool WasSaid(const String& text) {
  const std::string shown = Processor::WithoutErrorTags(WithoutMarkup(text)).ToUtf8();
  const std::lock_guard lock(said_mutex);
  if (!printer) return false;
  return std::ranges::any_of(printer->said, [&](const std::string& said_text) {
    return Processor::WithoutErrorTags(String::FromUtf8(said_text)).ToUtf8().find(shown) !=
           std::string::npos;
  });
}

ErrorPrinter::ErrorPrinter() : state_(std::make_unique<State>()) {
  {
    const std::lock_guard lock(said_mutex);
    assert(!printer && "one printer at a time");
    printer = state_.get();
  }
  Processor::trace_register_sink(PrintTrace);
}

ErrorPrinter::~ErrorPrinter() {
  Processor::trace_unregister_sink(PrintTrace);
  const std::lock_guard lock(said_mutex);
  printer = nullptr;
}

int ErrorPrinter::PrintedCount() {
  const std::lock_guard lock(said_mutex);
  return printer ? printer->errors : 0;
}

int ErrorPrinter::PrintedDiskFaults() {
  const std::lock_guard lock(said_mutex);
  return printer ? printer->disk_faults : 0;
}

AutoRef<Processor::Messenger> CreateUnattendedMessenger() {
  return Processor::MakeRef<UnattendedMessenger>();
}

AutoRef<Processor::Progress> CreateProgressBar(uint32_t weight,
                                               AutoRef<Processor::Messenger> messenger) {
  const auto bar = Processor::MakeRef<ProgressBar>(weight);
  bar->SetMessenger(std::move(messenger));
  const MutexGuard guard(terminal);
  open_bar = bar.get();
  return bar;
}

ReadSkipAnswer::ReadSkipAnswer(bool files) {
  skip_read_question = true;
  skip_read_of_files = files;
}
ReadSkipAnswer::~ReadSkipAnswer() {
  skip_read_question = false;
  skip_read_of_files = false;
}
BackupRunning::BackupRunning() { backup_running = true; }
BackupRunning::~BackupRunning() { backup_running = false; }
ArchiveReadQuestion::ArchiveReadQuestion() { archive_read_question = true; }
ArchiveReadQuestion::~ArchiveReadQuestion() { archive_read_question = false; }

void NameProgressWork(const String& title) {
  const MutexGuard guard(terminal);
  if (open_bar) open_bar->SetTitle(title);
}

std::vector<RunStep> StepsOfTheRun() {
  ProgressBar* bar = nullptr;
  {
    const MutexGuard guard(terminal);
    bar = open_bar;
  }
  return bar ? bar->TakeSteps() : std::vector<RunStep>();
}

void CompleteProgressBar() {
  const MutexGuard guard(terminal);
  if (open_bar) open_bar->Complete();
}

// The bar's clock takes `terminal` until it has stopped, so the bar is closed without it.
void EraseProgressBar() {
  ProgressBar* bar = nullptr;
  {
    const MutexGuard guard(terminal);
    bar = std::exchange(open_bar, nullptr);
  }
  if (bar) bar->Close();
}

}  // namespace launcher
