#include "console.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>

#include "framework/batch/commit_impl.h"
#include "framework/batch/progress_line.h"
#include "framework/text/trace_dispatcher.h"
#include "operations/backup/arch_progress.h"
#include "operations/backup/product_operation.h"
#include "platform/clock.h"
#include "platform/disks.h"
#include "platform/process.h"
#include "texts/batch.h"
#include "texts/launcher.h"

namespace launcher {
namespace {

using Processor::MessageFlags;

constexpr std::string_view kEraseLine = "\r\x1B[K";
// The questions of driver injection: unreachable storage, missing driver, missing file.
constexpr uint32_t kDriverQuestionFirst = 0x1D0193;
constexpr uint32_t kDriverQuestionLast = 0x1D0195;

int printed_errors = 0;
bool bar_is_shown = false;
bool errors_in_full = false;
std::vector<String> skipped_entries;
// What questions and traced errors have said, so that a failure told twice is printed once.
std::mutex said_mutex;
std::set<std::string> said;

// Traces may come from any thread.
bool IsNew(const std::string& text) {
  const std::lock_guard lock(said_mutex);
  return said.insert(text).second;
}

String WithoutMarkup(String text) {
  text.findAndReplace(u"<br/>", u"\n");
  for (const char16_t* tag : {u"<bold>", u"</bold>", u"<indent>", u"</indent>"}) {
    text.findAndReplace(tag, u"");
  }
  return text.trim();
}

// An error's tag tells the developers where it was made; it means nothing to the user.
std::string WithoutTags(const std::string& text) {
  constexpr std::string_view kTag = "Tag = 0x";
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.find_first_not_of(' ');
    if (start != 0 && start != std::string::npos && line.compare(start, kTag.size(), kTag) == 0) {
      continue;
    }
    if (!kept.empty()) kept += '\n';
    kept += line;
  }
  return kept;
}

// As the user reads it: without rich-text markup and, unless asked for, without tags.
std::string ForTheUser(const String& text) {
  const std::string plain = WithoutMarkup(text).ToUtf8();
  return errors_in_full ? plain : WithoutTags(plain);
}

void Print(const std::string& text) {
  if (text.empty()) return;
  EraseProgressBar();
  std::cerr << text + '\n';
}

// A traced error that repeats what a question or an earlier trace said is left out.
void PrintTrace(int level, int /*category*/, int /*code*/, const String& text) {
  if (level < Processor::kTraceError) return;
  ++printed_errors;
  const std::string shown = ForTheUser(text);
  if (IsNew(shown)) Print(shown);
}

class UnattendedMessenger : public Processor::Implements<Processor::Messenger> {
 public:
  MessageFlags Ask(const Processor::MessageRequest& request) override {
    using enum MessageFlags;
    if (request.code == ToNumber(Stelvarin::ArchiveMessage::kSectorBySector)) {
      PrintMessage(texts::kImagingEverySector);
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
    say(request.message);
    say(request.details);
    // As the window's Skip would: the run goes on, and ends by listing what it left out.
    // A driver, file or driver storage that is missing: the run goes on without any of its kind.
    if (request.code >= kDriverQuestionFirst && request.code <= kDriverQuestionLast &&
        HasFlag(request.flags, kSkipAll)) {
      return kSkipAll;
    }
    // One entry that the target refused, or one of the source that could not be read.
    const bool refused = request.code == DaProcessor::kEntryRefusedQuestion;
    if ((refused || request.code == DaProcessor::kEntryUnreadableQuestion) &&
        HasFlag(request.flags, kSkip)) {
      say(refused ? texts::kSkippedEntry : texts::kSkippedUnreadable);
      skipped_entries.push_back(WithoutMarkup(request.message));
      return kSkip;
    }
    for (const MessageFlags refusal : {kCancel, kNo}) {
      if (!HasFlag(request.flags, refusal)) continue;
      say(texts::kCannotAsk);
      return refusal;
    }
    return kNone;
  }
  void Close(uint32_t /*id*/) override {}
  void CloseAll() override {}
};

// Shows the stage, the rate and the time left beside the percentage. The engine's data steps count
// sectors, so their rate is one of bytes.
class ProgressBar : public Processor::ProgressCommitImpl {
 public:
  explicit ProgressBar(uint32_t weight) : weight_(std::max(weight, 1u)) {}

  // A job that counts in percent of the whole, as driver injection does: it has no rate of bytes.
  bool Update(const Processor::ProgressReport& report) override {
    constexpr uint32_t kWhole = 100;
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
    if (!on_terminal_) return;
    const std::chrono::nanoseconds now = platform::PeekUptime();
    String stage = stage_;
    if (report.Has(ProgressMask::kCaptionText) && !report.caption_text.isEmpty() &&
        report.caption_text != String(texts::kCurrentOperation)) {
      stage = WithoutMarkup(report.caption_text);
    }
    // A step of the operation; a caption may change with every file.
    bool new_step = false;
    if (report.Has(ProgressMask::kActionText) && !report.action_text.isEmpty()) {
      stage = Processor::StageOfStepHeader(report.action_text);
      new_step = stage != stage_;
    }
    const bool boundary =
        report.Has(ProgressMask::kStepKind) && report.step_kind == StepKind::kBoundary;
    if (stage != stage_ || boundary) bytes_.Clear();
    stage_ = stage;
    if (report.Has(ProgressMask::kStepKind) && report.step_kind == StepKind::kWorking &&
        report.Has(ProgressMask::kStepPosition) && report.step_total > 1) {
      bytes_.Add(now, uint64_t{report.step_position} * platform::kDiskSectorSize,
                 uint64_t{report.step_total} * platform::kDiskSectorSize);
    }
    const uint32_t position_before = position_;
    if (report.Has(ProgressMask::kPosition)) {
      position_ = std::min(report.position, weight_);
      whole_.Add(now, position_, weight_);
    }
    // What follows a report may take long, as the flush of the archive's medium does, so the
    // frame of a new step and that of the end are not held back.
    const bool ended = position_ == weight_ && position_before != weight_;
    if (bar_is_shown && now - drawn_at_ < kRedrawPeriod && !new_step && !ended) return;
    drawn_at_ = now;
    bar_is_shown = true;
    const uint32_t columns = platform::StandardErrorColumns();
    const Processor::ProgressLineParts parts{
        .percent = static_cast<uint32_t>(uint64_t{position_} * 100 / weight_),
        .bytes_per_second = bytes_.PerSecond(),
        .remaining = whole_.Remaining(),
        .stage = stage_};
    std::cerr << '\r' +
                     Processor::FormatProgressLine(parts, columns ? columns : kColumns).ToUtf8() +
                     "\x1B[K";
  }

 private:
  static constexpr std::chrono::milliseconds kRedrawPeriod{250};
  static constexpr uint32_t kColumns = 80;

  const bool on_terminal_ = platform::StandardErrorIsTerminal();
  const uint32_t weight_;
  uint32_t position_ = 0;
  String stage_;
  Processor::ProgressRate bytes_;
  Processor::ProgressRate whole_;
  std::chrono::nanoseconds drawn_at_{};
};

}  // namespace

void PrintMessage(const String& text) { Print(ForTheUser(text)); }

void ShowErrorsInFull(bool full) { errors_in_full = full; }

// Tags or not, as --verbose asks.
bool WasSaid(const String& text) {
  const std::string shown = WithoutTags(WithoutMarkup(text).ToUtf8());
  const std::lock_guard lock(said_mutex);
  return std::ranges::any_of(said, [&](const std::string& said_text) {
    return WithoutTags(said_text).find(shown) != std::string::npos;
  });
}

ErrorPrinter::ErrorPrinter() { Processor::trace_register_sink(PrintTrace); }
ErrorPrinter::~ErrorPrinter() { Processor::trace_unregister_sink(PrintTrace); }
int ErrorPrinter::PrintedCount() { return printed_errors; }

AutoRef<Processor::Messenger> CreateUnattendedMessenger() {
  return Processor::MakeRef<UnattendedMessenger>();
}

AutoRef<Processor::Progress> CreateProgressBar(uint32_t weight,
                                               AutoRef<Processor::Messenger> messenger) {
  const auto bar = Processor::MakeRef<ProgressBar>(weight);
  bar->SetMessenger(std::move(messenger));
  return bar;
}

const std::vector<String>& SkippedEntries() { return skipped_entries; }

void EraseProgressBar() {
  if (std::exchange(bar_is_shown, false)) std::cerr << kEraseLine;
}

}  // namespace launcher
