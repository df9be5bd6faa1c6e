#include "console.h"

#include <algorithm>
#include <iostream>

#include "framework/batch/commit_impl.h"
#include "framework/text/trace_dispatcher.h"
#include "operations/backup/arch_progress.h"
#include "operations/backup/product_operation.h"
#include "platform/process.h"
#include "texts/launcher.h"

namespace launcher {
namespace {

using Processor::MessageFlags;

constexpr std::string_view kEraseLine = "\r\x1B[K";

int printed_errors = 0;
bool bar_is_shown = false;
std::vector<String> skipped_entries;

String WithoutMarkup(String text) {
  text.findAndReplace(u"<br/>", u"\n");
  for (const char16_t* tag : {u"<bold>", u"</bold>", u"<indent>", u"</indent>"}) {
    text.findAndReplace(tag, u"");
  }
  return text.trim();
}

void PrintTrace(int level, int /*category*/, int /*code*/, const String& text) {
  if (level < Processor::kTraceError) return;
  ++printed_errors;
  PrintMessage(text);
}

class UnattendedMessenger : public Processor::Implements<Processor::Messenger> {
 public:
  MessageFlags Ask(const Processor::MessageRequest& request) override {
    using enum MessageFlags;
    if (request.code == ToNumber(Stelvarin::ArchiveMessage::kSectorBySector)) {
      PrintMessage(texts::kImagingEverySector);
      return kOk;
    }
    PrintMessage(request.message);
    PrintMessage(request.details);
    // As the window's Skip would: the run goes on, and ends by listing what it left out.
    if (request.code == DaProcessor::kEntryRefusedQuestion && HasFlag(request.flags, kSkip)) {
      PrintMessage(texts::kSkippedEntry);
      skipped_entries.push_back(WithoutMarkup(request.message));
      return kSkip;
    }
    for (const MessageFlags refusal : {kCancel, kNo}) {
      if (!HasFlag(request.flags, refusal)) continue;
      PrintMessage(texts::kCannotAsk);
      return refusal;
    }
    return kNone;
  }
  void Close(uint32_t /*id*/) override {}
  void CloseAll() override {}
};

class ProgressBar : public Processor::ProgressCommitImpl {
 public:
  explicit ProgressBar(uint32_t weight) : weight_(std::max(weight, 1u)) {}

  using ProgressCommitImpl::Update;
  void Update(const Processor::ProgressState& report) override {
    if (!on_terminal_ || !report.Has(Processor::ProgressMask::kPosition)) return;
    const uint64_t percent = uint64_t{std::min(report.position, weight_)} * kWhole / weight_;
    if (percent == shown_percent_ && bar_is_shown) return;
    shown_percent_ = percent;
    bar_is_shown = true;
    const size_t filled = percent * kWidth / kWhole;
    std::cerr << "\r[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
                     std::to_string(percent) + '%';
  }

 private:
  static constexpr size_t kWidth = 50;
  static constexpr uint64_t kWhole = 100;

  const bool on_terminal_ = platform::StandardErrorIsTerminal();
  const uint32_t weight_;
  uint64_t shown_percent_ = 0;
};

}  // namespace

void PrintMessage(const String& text) {
  const String plain = WithoutMarkup(text);
  if (plain.isEmpty()) return;
  EraseProgressBar();
  std::cerr << plain.ToUtf8() + '\n';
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
