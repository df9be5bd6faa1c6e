// A merge or a split of volumes that moves their files instead of copying a file system, as
// engine/merge carries it out. The engine keeps at most one of each kind between its commands; the
// operation reaches the model only through the engine's own commands, given under OwnCommands.
//
//   da_api_set(DaId::tmp, 1);
//   check = da_api_set(DaId::merge_init, source);   // the selected partition is the target
//   da_api_set(DaId::merge_set_path, u"Old disk");
//   parameters = da_api_set(DaId::merge_start, check);  // counts and sizes for the user
//   da_api_set(DaId::merge_start, 0);               // ends the check
//   da_api_set(DaId::tmp, 0);                       // the same commands again, now recorded
//
// Exchange blocks are Bytes: a 32-bit length L, then the payload, with L the payload's length + 5.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "runtime/base/bytes.h"

namespace engine {

enum class MoveKind : uint32_t { kMerge = 0, kSplit = 1 };
inline constexpr size_t kMoveKinds = 2;

class VolumeMove {
 public:
  virtual ~VolumeMove() = default;

  // The layout check (`layout`) or the check of the objects to move. Answers 0, or one of the
  // codes from DaError::kUnfinishedMerge to kLastMergeError.
  virtual uint32_t Check(bool layout) = 0;
  // Issues the partition changes, and moves nothing. Answers the target's id, or 0.
  virtual uint32_t Plan() = 0;
  // Changes the partitions and moves the files. Answers the target's id, or 0 after it has told the
  // error hook why.
  virtual uint32_t Run() = 0;

  // What the commands between init and start give.
  virtual void SetSource(uint32_t id) = 0;
  virtual void SetTargetPath(std::u16string path) = 0;
  virtual void AddPath(std::u16string path) = 0;
  virtual void AddExcludedName(std::u16string name) = 0;
  virtual void SetShare(double share) = 0;

  // Empty where there is none.
  virtual Bytes GetCheckResult() const = 0;
  // An empty block stands for none.
  virtual void SetCheckResult(ConstByteSpan block) = 0;
  virtual Bytes GetParameters() = 0;
  virtual void SetParameters(ConstByteSpan block) = 0;

  virtual uint32_t GetSourceId() const = 0;
  virtual uint32_t GetMoveAmount() const = 0;
  // After a plan: the sectors that the source (what is left of it after a split) and the target
  // will hold.
  virtual uint64_t GetPlannedSourceUse() const = 0;
  virtual uint64_t GetPlannedTargetUse() const = 0;
  // What the pending operation notes of the objects: 8 encrypted, 16 compressed, 32 sparse, 64
  // links.
  virtual uint32_t GetObjectFlags() const = 0;
};

using VolumeMoveFactory = std::function<std::unique_ptr<VolumeMove>(MoveKind kind)>;

// For its lifetime, what an operation gives from within a command enters the history as a user's
// command would, so that an undo can take it back. A check uses it to try out partition changes.
class RecordedCommands {
 public:
  RecordedCommands();
  RecordedCommands(const RecordedCommands&) = delete;
  RecordedCommands& operator=(const RecordedCommands&) = delete;
  ~RecordedCommands();

 private:
  bool was_in_user_step_;
  bool was_own_;
};

// For its lifetime, what a hook that the operation calls gives the engine counts as any hook's
// commands do, not as the operation's own.
class HookCall {
 public:
  HookCall();
  HookCall(const HookCall&) = delete;
  HookCall& operator=(const HookCall&) = delete;
  ~HookCall();

 private:
  bool was_own_;
  bool was_in_user_step_;
};

}  // namespace engine

// Start-up hands in what makes the operations; without it their commands are refused.
void da_api_set_volume_moves(engine::VolumeMoveFactory factory);
