// The tables behind da_api_set: each topic lists its commands in a file of its own.
#pragma once

#include <span>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/refusal.h"

namespace engine {

struct Call {
  uint32_t number() const { return value.Number(); }
  bool flag() const { return value.Number() != 0; }

  DaId id;
  DaValue value;
  Selection& selection;
  bool trial = false;   // It is not recorded, so it must leave model and plan alone.
  uint32_t serial = 0;  // Of its history entry.

  DaValue result;
  DaError notice = DaError::kNone;  // An error that does not mean that the command failed.
};

// What the history does with a command.
enum class Role {
  kSwitch,  // Nothing: it takes effect at once.
  // It keeps the outcome as a plain selection, however that was found.
  kSelectsComputer,
  kSelectsDisk,
  kSelectsHolder,
  kMark,     // Kept, and no commit stops when it fails.
  kChange,   // Kept; a commit stops when it fails.
  kContext,  // A change that goes to the open context, if that takes it.
};

// What the value is, for the journal.
enum class Operand {
  kNumber,
  kComputer,
  kDisk,
  kPartition,
  kHolder,
  kFsType,
  kId,
  kLabel,
  kText,
  kRecord,  // Bytes, or the number 0
  kRefused
};

struct Command {
  DaId id;
  Role role;
  void (*run)(Call& call);
  Operand operand = Operand::kNumber;
};

std::span<const Command> SelectionCommands();
std::span<const Command> SwitchCommands();
std::span<const Command> StateCommands();
std::span<const Command> ContextCommands();
std::span<const Command> EditCommands();
std::span<const Command> DiskCommands();
std::span<const Command> BackupCommands();
std::span<const Command> FileCommands();
std::span<const Command> MergeCommands();

// The parameters block of the merge or split that a check or the history holds.
DaValue ReadMoveParameters(MoveKind kind);
// A replay makes the recorded ones anew; a reset drops those of checks too.
void DropRecordedMoves();
void DropAllMoves();

// Null for an id that cannot be set.
const Command* FindCommand(DaId id);

struct Outcome {
  DaValue result;
  DaError error = DaError::kNone;
  bool stops_commit = false;
};

// Runs `action`, and answers what it refused or threw.
std::optional<DaError> Attempt(DaId command, const std::function<void()>& action);
// Carries out a command of the history, in the present mode.
Outcome RunEntry(const HistoryEntry& entry);
// Carries out a caller's command, and records it unless it is a `trial`.
Outcome RunCommand(DaId id, DaValue value, bool trial);
// Whether a command that a caller gives now stays out of the history.
bool IsTrial();

// For its lifetime, what the engine's own operations give through da_api_set changes the model in
// the present mode and enters no history: in execution mode it changes the disks.
class OwnCommands {
 public:
  OwnCommands() : was_(std::exchange(State().own_commands, true)) {}
  OwnCommands(const OwnCommands&) = delete;
  OwnCommands& operator=(const OwnCommands&) = delete;
  ~OwnCommands() { State().own_commands = was_; }

 private:
  bool was_;
};

}  // namespace engine
