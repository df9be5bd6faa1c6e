#include "stop_requests.h"

#include <cassert>

#include "console.h"
#include "engine/core/da_api.h"
#include "operations/backup/backup.h"
#include "operations/backup/restore.h"
#include "platform/process.h"
#include "texts/launcher.h"

namespace launcher {
namespace {

// The shell's own way to tell a program that a signal ended.
constexpr int kSignalStatusBase = 128;

StopRequests* requests = nullptr;

constexpr uint32_t kRaiseAgainMilliseconds = 50;

}  // namespace

StopRequests::StopRequests()
    : catcher_([this](int number, std::string_view name) { OnRequest(number, name); }) {
  assert(requests == nullptr);
  requests = this;
}

StopRequests::~StopRequests() { requests = nullptr; }

// At an interrupt point: it may set the event, but must not block.
void StopRequests::OnRequest(int number, std::string_view name) {
  switch (phase_.load()) {
    case Phase::kIdle:
      PrintLastLine(Processor::format_message(texts::kRunInterrupted, String::FromUtf8(name)));
      platform::EndProgram(kSignalStatusBase + number);
    case Phase::kRunning:
      if (number_ != 0 || after_copy_) return;  // Answered already.
      if (StoppableRun::current_ != nullptr && !StoppableRun::current_->MayStop(name)) {
        after_copy_name_ = name;
        after_copy_ = true;
        return;
      }
      name_ = name;
      number_ = number;
      return;
    case Phase::kAfterRun:
      return;
  }
}

std::optional<std::string> StopRequests::StoppingSignal() {
  if (requests == nullptr || requests->number_ == 0) return std::nullopt;
  return std::string(requests->name_);
}

std::optional<std::string> StopRequests::SignalAfterCopy() {
  if (requests == nullptr || !requests->after_copy_) return std::nullopt;
  return std::string(requests->after_copy_name_);
}

int StopRequests::StoppingNumber() {
  return requests != nullptr && requests->number_ != 0 && requests->cancelled_
             ? kSignalStatusBase + requests->number_
             : 0;
}

void StopRequests::CameAfterTheLastStep() {
  if (requests == nullptr || requests->number_ == 0) return;
  requests->after_copy_name_ = requests->name_;
  requests->after_copy_ = true;
  requests->cancelled_ = false;
  requests->number_ = 0;
}

StoppableRun* StoppableRun::current_ = nullptr;

StoppableRun::StoppableRun(DaProcessor::ArchiveOperation& operation)
    : operation_(operation),
      writes_copy_(Query<DaProcessor::Backup>(&operation) != nullptr),
      restores_files_(Query<DaProcessor::Restore>(&operation) != nullptr &&
                      Query<Processor::BatchDummyInterface>(&operation) == nullptr) {
  assert(requests != nullptr);
  requests->phase_ = StopRequests::Phase::kRunning;
  current_ = this;
}

StoppableRun::~StoppableRun() {
  requests->phase_ = StopRequests::Phase::kAfterRun;
  current_ = nullptr;
  ending_ = true;
  ending_event_.Set();
  if (started_.exchange(true)) watcher_.Join();
}

// A backup's writer is told at once, as the syncs that finish the copy report no progress: it stops
// before the copy takes its place, and takes back what it wrote. So is a restore of files, which
// stops before its files take their places; once all of them are written, only the writing out of
// its volumes is left, which reports no progress either.
bool StoppableRun::MayStop(std::string_view name) {
  if (!writes_copy_ && !restores_files_) return true;
  if (operation_.CopyCommitted()) {
    PrintLastLine(Processor::format_message(
        restores_files_ ? texts::kStopAfterFilesRestored : texts::kStopAfterCopyMade,
        String::FromUtf8(name), operation_.GetLocationText()));
    return false;
  }
  operation_.RequestStopBeforeCommit();
  copy_stopped_ = true;
  requests->cancelled_ = true;
  return true;
}

// The thread is started only once a stop has come: a thread more while the run works would change
// the order in which the run's own threads take their turns.
void StoppableRun::Poll() {
  StoppableRun* run = current_;
  if (run == nullptr || requests == nullptr || requests->number_ == 0) return;
  if (run->started_.exchange(true)) return;
  run->watcher_.Start([run] {
    if (run->ending_) return;
    run->stopped_ = true;
    requests->cancelled_ = true;
    run->operation_.Cancel();
    // The engine's commands clear its cancel flag as they begin, so it is raised again until the
    // run is over.
    while (!run->ending_) {
      run->ending_event_.Wait(kRaiseAgainMilliseconds);
      if (!run->ending_) da_api_set(DaId::cancel_flag, 1u);
    }
  });
}

}  // namespace launcher
