// The commands of merges and splits that move files between volumes. Checks run under `tmp` and
// keep their own operation; the recorded commands make theirs anew in every replay, and their start
// plans or carries out the partition changes through the engine's own commands.
#include "disks/holders/lookups.h"
#include "engine/core/notices.h"
#include "engine/core/planner.h"
#include "engine/core/properties.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/scope_exit.h"

namespace engine {
namespace {

using enum Role;

// A share arrives as a whole number of ten-thousandths, so 2500 becomes 0.25. The divisor is a
// double, which keeps the fraction that an integer division would drop.
constexpr double kShareUnits = 10000.0;

// The local static is built on first use, so a factory can be registered during static
// initialization of another file. Until one is set, Make refuses each merge and split with
// kUnfinishedMerge.
VolumeMoveFactory& Factory() {
  static VolumeMoveFactory factory;
  return factory;
}

// Each kind has one slot for checks and another for recorded commands, so a check and a recorded
// operation of the same kind can be open side by side. The reference lets callers fill or empty
// the slot itself.
std::unique_ptr<VolumeMove>& SlotOf(bool trial, MoveKind kind) {
  auto& slots = trial ? State().trial_moves : State().moves;
  return slots[static_cast<size_t>(kind)];
}

MoveKind KindOf(DaId id) {
  switch (id) {
    case DaId::merge_init:
    case DaId::merge_params:
    case DaId::merge_set_path:
    case DaId::merge_start:
      return MoveKind::kMerge;
    // Whatever is not listed above counts as a split. A new merge command must be added there, or
    // it would work on the split's slot.
    default:
      return MoveKind::kSplit;
  }
}

// The operation reads the selection through da_api_get, and a replay runs on the history's own.
void ShareSelection(const Call& call) {
  if (!call.trial) State().selection = call.selection;
}

// Refuses with kUnknownId unless an init has filled the slot. The slot keeps ownership, so the
// reference is good only until the slot is reset.
VolumeMove& Existing(const Call& call) {
  VolumeMove* move = SlotOf(call.trial, KindOf(call.id)).get();
  Require(move != nullptr, DaError::kUnknownId);
  call.selection.Partition();
  ShareSelection(call);
  return *move;
}

// A check that fails, or finds nothing to report, ends its operation.
void EndFailedCheck(Call& call, uint32_t error, const Bytes& result) {
  // Make refuses while the slot is filled, so emptying it here is what lets the next init under
  // `tmp` try again.
  if (error != 0 || result.empty()) SlotOf(call.trial, KindOf(call.id)).reset();
  call.result = result.empty() ? DaValue() : DaValue(result);
  // The code is set as a notice and not thrown, so the command still returns normally.
  if (error != 0) call.notice = static_cast<DaError>(error);
}

// Leaves a new operation in the slot, or refuses and leaves none. A second init is refused with
// kUnknownId while the first is still open. The selection is shared before the factory runs,
// because the new operation may read it at once.
std::unique_ptr<VolumeMove>& Make(Call& call) {
  std::unique_ptr<VolumeMove>& slot = SlotOf(call.trial, KindOf(call.id));
  Require(slot == nullptr, DaError::kUnknownId);
  call.selection.Partition();
  Require(Factory() != nullptr, DaError::kUnfinishedMerge);
  ShareSelection(call);
  slot = Factory()(KindOf(call.id));
  Require(slot != nullptr, DaError::kUnfinishedMerge);
  return slot;
}

void InitMerge(Call& call) {
  // An unknown source is refused before Make, so that it leaves no open operation behind.
  Required(FindPartition(call.number()), DaError::kNoPartition);
  std::unique_ptr<VolumeMove>& move = Make(call);
  move->SetSource(call.number());
  // Only a trial checks. A recorded init ends here, with its source set and no result.
  if (!call.trial) return;
  const uint32_t error = move->Check(true);
  EndFailedCheck(call, error, move->GetCheckResult());
}

void InitSplit(Call& call) {
  std::unique_ptr<VolumeMove>& move = Make(call);
  if (!call.trial) return;
  const uint32_t error = move->Check(true);
  // A caller may bring its own check result, which then replaces the one just computed. The check
  // has run all the same, and its error still ends the operation.
  if (call.value.Find<Bytes>()) {
    move->SetCheckResult(call.value.Data());
    return EndFailedCheck(call, error, call.value.Data());
  }
  EndFailedCheck(call, error, move->GetCheckResult());
}

void SetTargetPath(Call& call) { Existing(call).SetTargetPath(call.value.Text()); }
void AddPath(Call& call) { Existing(call).AddPath(call.value.Text()); }
void AddExcludedName(Call& call) { Existing(call).AddExcludedName(call.value.Text()); }
void SetParameters(Call& call) { Existing(call).SetParameters(call.value.Data()); }
void SetShare(Call& call) { Existing(call).SetShare(call.number() / kShareUnits); }

// The model shows the volume as the move will leave it, and no other operation may change it.
void ShowPlannedUse(holder& partition, uint64_t used_sectors) {
  virt_fs* fs = FsOf(partition);
  if (!fs) return;
  // The mark is set before the figures are tested, so a volume whose blocks are unknown is still
  // closed to other operations.
  fs->moving_files = true;
  resizer::PartitionParameters information = fs->Information(partition.Begin(), partition.Size());
  if (information.block_size == 0 || information.blocks == 0) return;
  // With blocks of 8 sectors, 1001 used sectors take 126 blocks, which leaves 874 of 1000 free.
  // The cap on the next line keeps the unsigned subtraction from wrapping when the planned use
  // exceeds the volume; free space is then 0.
  const uint64_t used = DivideRoundingUp(used_sectors, information.block_size);
  information.free_blocks = information.blocks - std::min<uint64_t>(used, information.blocks);
  fs->planned = information;
}

uint32_t PlanInRecordMode(VolumeMove& move, MoveKind kind, const holder& selected,
                          PendingOperation& operation) {
  Engine& state = State();
  // Both regions are taken before Plan, which changes the partitions they describe.
  operation.before = Region::Of(selected);
  const holder* source = kind == MoveKind::kMerge ? FindPartition(move.GetSourceId()) : nullptr;
  if (source) operation.partner = Region::Of(*source);
  state.mode = Mode::kPlan;
  // The mode goes back even when Plan throws. It is set to kRecord outright, since Start comes
  // here only while the engine records.
  const ScopeExit back([&] { state.mode = Mode::kRecord; });
  const OwnCommands own;
  return move.Plan();
}

void Start(Call& call) {
  Engine& state = State();
  const MoveKind kind = KindOf(call.id);
  VolumeMove& move = Existing(call);
  // A start without a record closes the operation, and one with a record leaves it open for
  // further calls.
  const bool ends = !call.value.Find<Bytes>();
  // This guard stands before every exit, so a refusal below empties the slot too. Until then
  // `move` stays valid.
  const ScopeExit free([&] {
    if (ends) SlotOf(call.trial, kind).reset();
  });

  // A trial never plans or runs. It hands the record to the operation, checks again and returns
  // the resulting parameters, or merely closes the operation if there is no record.
  if (call.trial) {
    if (ends) return;
    move.SetCheckResult(call.value.Data());
    const uint32_t error = move.Check(false);
    call.result = move.GetParameters();
    if (error != 0) call.notice = static_cast<DaError>(error);
    return;
  }

  ApplyContext();
  holder& selected = call.selection.Partition();
  // The id is kept because planning or running can replace the holders. After that, the partition
  // is looked up again and `selected` is no longer used.
  const uint32_t selected_id = selected.Id();
  // A merge is announced and recorded as a context operation, whose duration estimate also counts
  // the partner.
  const DaId pending_kind = kind == MoveKind::kMerge ? DaId::context : DaId::split_start;
  PendingOperation operation{.kind = pending_kind};
  uint32_t target = 0;
  if (state.Executes()) {
    // This must come before the hook is emptied, or the one step would not be announced at all.
    NotifyCommand(pending_kind);
    // The commit shows this as one step, whatever the operation asks of the engine meanwhile.
    const DaCommandHook hook = da_api_get_command_hook();
    da_api_set_command_hook({});
    const ScopeExit restore([&] { da_api_set_command_hook(hook); });
    const OwnCommands own;
    target = move.Run();
  } else if (state.Records()) {
    target = PlanInRecordMode(move, kind, selected, operation);
  } else {
    const OwnCommands own;
    target = move.Plan();
  }

  // The selection is renewed before the result is tested, so it is also done for an operation that
  // fails.
  call.selection.SelectHolder(FindPartition(selected_id));
  state.selection = call.selection;
  Require(target != 0, DaError::kOperationFailed);
  call.result = target;
  holder* result = FindPartition(target);
  // After a real run the files have moved, so planned figures are shown only when nothing was
  // executed.
  if (!state.Executes()) {
    const holder* source =
        FindPartition(kind == MoveKind::kMerge ? move.GetSourceId() : selected_id);
    if (kind == MoveKind::kSplit && source) {
      ShowPlannedUse(*FindPartition(selected_id), move.GetPlannedSourceUse());
    }
    if (result) ShowPlannedUse(*result, move.GetPlannedTargetUse());
  }
  if (state.Records()) {
    // For a merge, `after` is the merged volume. For a split it is the old partition, now changed,
    // and the new one becomes the partner.
    if (kind == MoveKind::kMerge && result) {
      operation.after = Region::Of(*result);
    } else if (const holder* old = FindPartition(selected_id)) {
      operation.after = Region::Of(*old);
      if (result) operation.partner = Region::Of(*result);
    }
    operation.sectors = move.GetMoveAmount();
    operation.parameter = move.GetObjectFlags();
    AddOperation(std::move(operation));
  }
}

// Merges and splits share Start and SetParameters; KindOf tells them apart by the command's id.
constexpr Command kCommands[] = {
    {DaId::merge_init, kChange, InitMerge, Operand::kPartition},
    {DaId::merge_params, kChange, SetParameters, Operand::kRecord},
    {DaId::merge_set_path, kChange, SetTargetPath, Operand::kText},
    {DaId::merge_start, kChange, Start, Operand::kRecord},
    {DaId::split_add_path, kChange, AddPath, Operand::kText},
    {DaId::split_del_path, kChange, AddExcludedName, Operand::kText},
    {DaId::split_init, kChange, InitSplit, Operand::kRecord},
    {DaId::split_params, kChange, SetParameters, Operand::kRecord},
    {DaId::split_percent, kChange, SetShare},
    {DaId::split_start, kChange, Start, Operand::kRecord},
};

}  // namespace

std::span<const Command> MergeCommands() { return kCommands; }

// Both flags are saved and put back by the destructor, so these scopes can nest as long as they
// end in reverse order.
RecordedCommands::RecordedCommands()
    : was_in_user_step_(std::exchange(State().in_user_step, true)),
      was_own_(std::exchange(State().own_commands, false)) {}

RecordedCommands::~RecordedCommands() {
  State().in_user_step = was_in_user_step_;
  State().own_commands = was_own_;
}

// Unlike RecordedCommands, this clears both flags, so commands given inside count neither as the
// engine's own nor as part of a user step.
HookCall::HookCall()
    : was_own_(std::exchange(State().own_commands, false)),
      was_in_user_step_(std::exchange(State().in_user_step, false)) {}

HookCall::~HookCall() {
  State().own_commands = was_own_;
  State().in_user_step = was_in_user_step_;
}

// An open check comes before a recorded operation of the same kind. With neither, the call is
// refused with kUnknownId.
DaValue ReadMoveParameters(MoveKind kind) {
  VolumeMove* move = SlotOf(true, kind).get();
  if (!move) move = SlotOf(false, kind).get();
  return Required(move, DaError::kUnknownId).GetParameters();
}

// Open checks stay, since they live in slots of their own.
void DropRecordedMoves() {
  for (auto& move : State().moves) move.reset();
}

void DropAllMoves() {
  DropRecordedMoves();
  for (auto& move : State().trial_moves) move.reset();
}

}  // namespace engine

void da_api_set_volume_moves(engine::VolumeMoveFactory factory) {
  engine::Factory() = std::move(factory);
}
