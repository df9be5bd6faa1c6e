// A signal that asks the program to stop (Ctrl-C, SIGTERM, SIGHUP) ends a run at its next safe
// point, as the window's Cancel does, so that the run removes what it wrote of a new archive and
// the program can say what it leaves. Before a run, while nothing is written, it ends the program
// at once; once the run is over, the disks are synced and the run's own outcome stands. A backup's
// new copy that has taken its place can no longer be taken back: a request that comes then is
// answered at once, and the run goes on writing the copy out to the medium; so does a restore of
// files once every file is written.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "operations/backup/archive_operation.h"
#include "platform/signals.h"
#include "runtime/scheduler/event.h"
#include "runtime/scheduler/thread.h"

namespace launcher {

// One for the life of the program, made once the system runs.
class StopRequests {
 public:
  StopRequests();
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;

  // The name of the signal that asked a run to stop, if one did.
  static std::optional<std::string> StoppingSignal();
  // The name of a signal that came once the backup's new copy was made, or every file of a restore
  // written, if one did: the run went on to write them out.
  static std::optional<std::string> SignalAfterCopy();
  // The program's status for a run that a stop request cancelled: 128 and the signal's number;
  // 0 where none did, also where the signal came once the run could no longer be stopped, whose
  // own outcome stands.
  static int StoppingNumber();
  // A restore of disks or partitions that the request cancelled has carried every step out all the
  // same, the request having come after the steps last looked for one: it counts as a request that
  // came once nothing was left to stop.
  static void CameAfterTheLastStep();

 private:
  friend class StoppableRun;

  void OnRequest(int number, std::string_view name);

  enum class Phase { kIdle, kRunning, kAfterRun };
  std::atomic<Phase> phase_ = Phase::kIdle;
  std::atomic<int> number_ = 0;
  // A signal came once the run's new copy had taken its place.
  std::atomic<bool> after_copy_ = false;
  std::string_view after_copy_name_;     // The catcher's too.
  std::atomic<bool> cancelled_ = false;  // A run was cancelled for the request.
  std::string_view name_;                // The catcher's, which outlives the run.
  platform::StopRequestCatcher catcher_;
};

// While it lives, a stop request cancels the operation, from a thread of its own, once the run
// reports its progress. One at a time.
class StoppableRun {
 public:
  explicit StoppableRun(DaProcessor::ArchiveOperation& operation);
  ~StoppableRun();
  StoppableRun(const StoppableRun&) = delete;
  StoppableRun& operator=(const StoppableRun&) = delete;

  // Whether a stop request has cancelled the operation, or stopped the writing of its new copy.
  bool Stopped() const { return stopped_ || copy_stopped_; }

  // From the run's progress reports, which may hold the commit's lock: the cancel comes from
  // another thread.
  static void Poll();

 private:
  friend class StopRequests;

  static StoppableRun* current_;

  // At an interrupt point: false where the run's new copy has been made already, and a stop can no
  // longer take it back.
  bool MayStop(std::string_view name);

  DaProcessor::ArchiveOperation& operation_;
  std::atomic<bool> ending_ = false;
  std::atomic<bool> stopped_ = false;
  std::atomic<bool> started_ = false;
  std::atomic<bool> copy_stopped_ = false;  // The writer of the new copy was asked to stop.
  const bool writes_copy_;
  const bool restores_files_;
  Processor::EventDJ ending_event_{EventMode::kManualReset};
  Processor::ThreadDJ watcher_;
};

}  // namespace launcher
