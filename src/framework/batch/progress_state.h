// The progress record of every long run. A report holds only the fields that its mask names:
//
//   commit->Notify(ProgressState().SetPosition(done).SetActionText(text));

#pragma once

#include <cstdint>
#include <optional>

#include "runtime/base/flags.h"
#include "runtime/base/string.h"

namespace Processor {

enum class ProgressMask : uint32_t {
  kNone = 0,
  kTotal = 0x1,
  kPosition = 0x2,
  kStepTotal = 0x4,
  kStepPosition = 0x8,
  kActionText = 0x10,
  kCaptionText = 0x20,
  kRunning = 0x40,
  kPhase = 0x80,
  kStepKind = 0x100,
  kRunIdText = 0x200,
  kElapsed = 0x400,
  kValue = 0x800,
  kStartTime = 0x1000,
  kOperationText = 0x2000,
  kEveryField = 0x3FFF,

  // For readers: deliver the named fields whatever their revision, or only those that changed.
  kRequestAll = 0x100000,
  kRequestChanged = 0x10000000,
};
STELVARIN_FLAGS(ProgressMask);

enum class ProgressPhase : uint32_t {
  kNone = 0,
  kRunning = 2,  // also at the end of a run that continues after a restart
  kCancelled = 4,
  kSucceeded = 5,
  kFailed = 6,
};

// Chooses how the progress display presents the step.
enum class StepKind : uint32_t {
  kNone = 0,
  kBoundary = 1,  // one step gives way to the next
  kWorking = 2,
};

struct ProgressState {
  ProgressMask mask = ProgressMask::kNone;
  // A reader passes the revision that it saw last and gets back the newest one delivered.
  uint32_t revision = 0;
  ProgressPhase phase = ProgressPhase::kNone;
  StepKind step_kind = StepKind::kNone;
  uint32_t total = 0;
  uint32_t position = 0;
  uint32_t step_total = 0;
  uint32_t step_position = 0;
  bool running = false;
  uint32_t elapsed = 0;     // seconds since start_time; computed for readers, never reported
  uint32_t start_time = 0;  // seconds since 1970
  String action_text;       // what is being done now
  String caption_text;      // the heading above the action text
  String operation_text;    // the title of the running operation
  String run_id_text;
  uint32_t value = 0;  // the producer's own; readers get it unchanged

  bool Has(ProgressMask field) const { return HasFlag(mask, field); }

  ProgressState& SetPhase(ProgressPhase to) { return Set(ProgressMask::kPhase, phase, to); }
  ProgressState& SetStepKind(StepKind to) { return Set(ProgressMask::kStepKind, step_kind, to); }
  ProgressState& SetTotal(uint32_t to) { return Set(ProgressMask::kTotal, total, to); }
  ProgressState& SetPosition(uint32_t to) { return Set(ProgressMask::kPosition, position, to); }
  ProgressState& SetStepTotal(uint32_t to) { return Set(ProgressMask::kStepTotal, step_total, to); }
  ProgressState& SetStepPosition(uint32_t to) {
    return Set(ProgressMask::kStepPosition, step_position, to);
  }
  ProgressState& SetRunning(bool to) { return Set(ProgressMask::kRunning, running, to); }
  ProgressState& SetStartTime(uint32_t to) { return Set(ProgressMask::kStartTime, start_time, to); }
  ProgressState& SetActionText(const String& to) {
    return Set(ProgressMask::kActionText, action_text, to);
  }
  ProgressState& SetCaptionText(const String& to) {
    return Set(ProgressMask::kCaptionText, caption_text, to);
  }
  ProgressState& SetOperationText(const String& to) {
    return Set(ProgressMask::kOperationText, operation_text, to);
  }
  ProgressState& SetRunIdText(const String& to) {
    return Set(ProgressMask::kRunIdText, run_id_text, to);
  }
  ProgressState& SetValue(uint32_t to) { return Set(ProgressMask::kValue, value, to); }

  ProgressState& RequestAll() {
    mask |= ProgressMask::kRequestAll;
    return *this;
  }

 private:
  template <class T>
  ProgressState& Set(ProgressMask bit, T& field, const T& to) {
    mask |= bit;
    field = to;
    return *this;
  }
};

// The simpler report of work that knows only a text and a percentage.
struct ProgressReport {
  std::optional<String> text;
  std::optional<uint32_t> percentage;
};

}  // namespace Processor
