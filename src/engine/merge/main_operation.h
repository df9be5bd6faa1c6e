// What a merge and a split of volumes share: the run modes, the checks, the binding of the two
// volumes, the pattern of a partition change, the free-space test and the progress. The operation
// speaks to the engine only through da_api_set and da_api_get, as a user would.
#pragma once

#include <functional>
#include <optional>

#include "engine/core/da_api.h"
#include "engine/core/da_hooks.h"
#include "engine/core/volume_move.h"
#include "engine/merge/mover_list.h"

namespace parter_operation {

enum class RunMode : uint32_t {
  kNone = 0,
  kRun = 1,           // partitions change and files move
  kLayoutCheck = 2,   // the geometry is examined
  kContentCheck = 3,  // the objects are listed and counted, and the free space tested
  kPlan = 4,          // only the partition changes, so that the planned model shows the result
};

// The answers of Check, for the layer above.
namespace check_error {
inline constexpr uint32_t kNoRoom = 32;
inline constexpr uint32_t kShortOfSpace = 33;
inline constexpr uint32_t kEncrypted = 36;
inline constexpr uint32_t kRefused = 37;
}  // namespace check_error

// Nested ranges of progress, reported as one fraction through the step sink.
class ProgressTracker {
 public:
  explicit ProgressTracker(DaStepHook sink) : sink_(std::move(sink)) {}

  size_t Open(double weight);
  void Close(size_t range);
  void Report(size_t range, uint64_t done, uint64_t total);

 private:
  struct Range {
    double weight = 0;
    uint64_t done = 0;
    uint64_t total = 0;
    bool open = true;
  };

  DaStepHook sink_;
  double fraction_ = 0;
  double scale_ = 1;
  std::vector<Range> ranges_;
  std::optional<uint32_t> last_;
};

// A range for its scope. Around a partition change it also takes the engine's own step reports.
class ProgressRange {
 public:
  ProgressRange(ProgressTracker& tracker, double weight, bool takes_engine_steps = false);
  ProgressRange(const ProgressRange&) = delete;
  ProgressRange& operator=(const ProgressRange&) = delete;
  ~ProgressRange();

  void Report(uint64_t done, uint64_t total) const { tracker_.Report(range_, done, total); }

 private:
  ProgressTracker& tracker_;
  size_t range_;
  std::optional<DaStepHook> previous_override_;
};

// While active, the commands are recorded and afterwards undone, with the selection as it was.
class UndoDaApi {
 public:
  explicit UndoDaApi(bool active);
  UndoDaApi(const UndoDaApi&) = delete;
  UndoDaApi& operator=(const UndoDaApi&) = delete;
  ~UndoDaApi();

 private:
  bool active_;
  uint32_t computer_ = 0;
  uint32_t disk_ = 0;
  uint32_t id_ = 0;
  std::optional<engine::RecordedCommands> recorded_;
};

class MainOperation : public MoverListImpl, public engine::VolumeMove {
 public:
  MainOperation();

  uint32_t Check(bool layout) override;
  uint32_t Plan() override;
  uint32_t Run() override;

  void SetSource(uint32_t id) override { source_id_ = id; }
  void SetTargetPath(std::u16string path) override {
    MoverListImpl::SetTargetPath(std::move(path));
  }
  void AddPath(std::u16string path) override { MoverListImpl::AddPath(std::move(path)); }
  void AddExcludedName(std::u16string name) override {
    MoverListImpl::AddExcludedName(std::move(name));
  }
  void SetShare(double) override {}
  uint32_t GetSourceId() const override { return source_id_; }

  virtual bool CheckFreeSpace(uint64_t free_bytes);
  virtual uint32_t GetCommandId() const = 0;
  // The counts of the objects that the report shows.
  struct Counts {
    uint32_t sparse = 0;
    uint32_t links = 0;
    uint32_t encrypted = 0;
    uint32_t compressed = 0;
    uint32_t unreadable = 0;
  };
  const Counts& counts() const { return counts_; }

 protected:
  // The kind's own plan, after the common part.
  virtual uint32_t PlanChanges() = 0;
  // A partition may change under the files only when nothing of either volume stays open.
  bool UnmountBoth();
  void BindVolumes();
  // Lets the file layer mount the partition.
  static void ReleaseForFiles(uint32_t partition);
  bool LockBoth();
  // Selects the partition and carries out a change of its place in the present mode. False when
  // the engine does not take it.
  bool ApplyChange(uint32_t partition, std::optional<uint32_t> begin, std::optional<uint32_t> size,
                   double weight = 1.0);
  // After the last change of a sequence. False when what was written could not be made durable:
  // that failure stays, and fails the run.
  bool RereadPartitions();
  // The two ends of a making of room by shrinking the source and growing the target. When the
  // source is at its least already, its open context is closed and the room is what it is: false,
  // and kNoRoom, if the move had asked for more.
  bool RoomAtSourceMinimum();
  // After the changes, of which the target's growth gave `grown`: the state says how it went.
  bool FinishMakingRoom(bool grown);
  void RefreshCounts();
  bool Runs() const { return mode_ == RunMode::kRun; }
  // The free-space check of the base on what stays after `kept` bytes are held back for the kind.
  bool CheckFreeSpaceKeeping(uint64_t free_bytes, uint64_t kept);
  // Moves until the list stops, reporting up to `fraction` of the progress. `blocked` runs when a
  // state asks for room and returns false to stop. True when the list has run to its end.
  bool MoveAll(double fraction, const std::function<bool()>& blocked);
  // Where the move may split a file: only where the source can give up its room.
  virtual bool SourceGivesRoom() const = 0;
  // After the moving: the target's id, or 0 for a failure.
  virtual uint32_t Outcome() = 0;
  // The report of a run that failed, or of objects that stayed behind.
  ErrorRef Failure();
  void NotifyFailure(const ErrorRef& error, bool goes_on);
  // The progress bracket of a check or run.
  void Report(const DaCheckHook& progress, uint32_t done) const;
  ErrorRef NotMovedReport();

  DaStepHook step_sink_;
  Mounter source_;
  Mounter target_;
  uint32_t source_id_ = 0;
  uint32_t target_id_ = 0;
  resizer::FsType target_fs_ = resizer::FsType::kNone;
  ProgressTracker progress_;
  RunMode mode_ = RunMode::kNone;
  Counts counts_;
  // The first failure to make the disks durable.
  ErrorRef flush_error_;
};

// The counts head the parameter record of each kind, in the same five fields.
template <typename Record>
void StoreCounts(const MainOperation::Counts& counts, Record& record) {
  record.sparse = counts.sparse;
  record.links = counts.links;
  record.encrypted = counts.encrypted;
  record.compressed = counts.compressed;
  record.unreadable = counts.unreadable;
}

template <typename Record>
MainOperation::Counts LoadCounts(const Record& record) {
  return {.sparse = record.sparse,
          .links = record.links,
          .encrypted = record.encrypted,
          .compressed = record.compressed,
          .unreadable = record.unreadable};
}

// The engine's factory of merges and splits.
std::unique_ptr<engine::VolumeMove> CreateVolumeMove(engine::MoveKind kind);

}  // namespace parter_operation

// Hands the factory to the engine; start-up calls it.
void InstallVolumeMoves();
