// Everything that the engine remembers between two calls.
//
// The model that callers see is always what a replay of the history gives, and a commit is one more
// such replay. Two rules keep it so: a recorded command runs on the selection that the history has
// made, never on the caller's own, and whatever is not recorded works on a copy of the context.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "disks/holders/holder_list.h"
#include "engine/core/analysis.h"
#include "engine/core/history.h"
#include "engine/core/model_checkpoint.h"
#include "engine/core/op_context.h"
#include "engine/core/pending_operations.h"
#include "engine/core/volume_move.h"

namespace engine {

// How a recorded command is carried out. It changes the model in every mode.
enum class Mode {
  kPlan,
  kRecord,    // It also lists its pending operations.
  kRehearse,  // It fails wherever the commit would, as far as that can be foreseen.
  kExecute,   // It also changes the disks.
};

struct CheckProgress {
  uint32_t done = 0;
  uint32_t total = 0;
};

struct BackupState {
  uint32_t close = 0;
  uint32_t speed = 0;
  bool snapshots = false;
  bool lists_operations = false;
  std::shared_ptr<const BackupImageBuilder::Parameters> parameters;
  DaValue prelocked;  // The builder.
};

// While it is on, the properties of holders are read from a pending operation.
struct OperationView {
  bool on = false;
  std::optional<size_t> position;
  bool after = false;
  bool partner = false;
};

struct FileReplacement {
  uint32_t partition = 0;
  std::u16string old_path;
  std::u16string new_path;
};

// A volume that the last commit wrote anew from a tree, with the chains of clusters that no entry
// of its source reached held as files of a folder at its root.
struct FoundWritten {
  uint32_t disk = 0;
  uint32_t begin = 0;
  uint32_t chains = 0;
  uint64_t beyond = 0;  // Chains that it could not keep.
  std::u16string folder;
  // Of a volume restored as its image stored it, which holds no found folder of its own: the
  // chains that it holds as its source's table held them.
  uint64_t carried = 0;
  // Of a volume restored out of an image: the damage of its file system that it holds as its
  // backup read it; where `in_files`, it was written anew, and only its files hold that damage.
  std::u16string damage;
  bool fat_boot_copy = false;
  bool in_files = false;
};

struct SavedProperty {
  DaId id;
  DaValue value;
};

struct Engine {
  bool Executes() const { return mode == Mode::kExecute; }
  bool Records() const { return mode == Mode::kRecord; }
  bool IsStrict() const { return mode == Mode::kRehearse || Executes(); }

  bool open = false;
  DaOpen open_flags = DaOpen::kNone;

  DaError error = DaError::kNone;
  ErrorRef failure;
  resizer::CancelFlag cancel = false;
  int depth = 0;  // Of entry points that are running; above 0, a call comes from a hook.
  bool in_user_step = false;

  bool tmp = false;
  bool consistency = false;
  bool no_relock = false;
  bool show_easy_volumes = false;
  bool show_original = false;
  uint32_t trace_disk = 0;
  uint32_t trace_sector = 0;
  disks::SortCriteria sort;
  std::map<uint32_t, uint32_t> computer_values;  // Those that callers have set, by computer.

  Selection selection;
  std::vector<SavedProperty> stack;
  bool stores_parameters = false;
  std::map<DaId, DaValue> stored_parameters;

  Mode mode = Mode::kPlan;
  History history;
  Selection recorded_selection;
  std::optional<OpContext> context;
  ModelCheckpoint before_context;  // A filled context shows in the model until it is applied.
  std::optional<OpContext> trial;
  std::vector<FileReplacement> replacements;
  std::vector<FoundWritten> found_written;  // Of the last commit.
  // The last commit carried every step out to its end and wrote them to the disks.
  bool ran_to_end = false;
  std::map<uint32_t, ChsAddress> replaced_geometries;  // By disk.
  uint32_t deactivated_partition = 0;
  uint32_t last_user_step = 0;

  // While it is set, the commands that the engine's own operations give change the model in the
  // present mode, as the history's would, and enter no history.
  bool own_commands = false;
  // By kind: those that recorded commands made, which a replay makes anew, and those of checks.
  std::array<std::unique_ptr<VolumeMove>, kMoveKinds> moves;
  std::array<std::unique_ptr<VolumeMove>, kMoveKinds> trial_moves;

  std::vector<PendingOperation> operations;
  bool operations_up_to_date = false;
  OperationView view;

  AnalysisCache analyses;
  CheckProgress checks;
  BackupState backup;
};

Engine& State();

// Spans an entry point that may call hooks.
class EntryScope {
 public:
  EntryScope() { ++State().depth; }
  EntryScope(const EntryScope&) = delete;
  EntryScope& operator=(const EntryScope&) = delete;
  ~EntryScope() { --State().depth; }
};

}  // namespace engine
