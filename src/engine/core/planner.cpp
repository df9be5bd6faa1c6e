/*
 * Keeps a context current while its selection changes, then turns it into an operation or into
 * disk writes. For a recorded call, Recompute undoes the last preview, lays the context out and
 * previews the result in the model behind State().before_context. ApplyContext takes both out of
 * the shared state, undoes the preview and starts again from the old entries. A trial works on a
 * copy and skips the preview.
 */
#include "engine/core/planner.h"

#include "engine/core/archive_computer.h"
#include "engine/core/disk_changes.h"

namespace engine {
namespace {

void ShowInModel(OpContext& context) {
  ModelCheckpoint& checkpoint = State().before_context;
  try {
    if (context.IsFilled()) Place(context, checkpoint);
  } catch (const Refusal& refusal) {
    // Place may already have removed old entries when it is refused, so the covered disks go back
    // too.
    checkpoint.Restore();
    context.layout.result.reset();
    context.error = refusal.error;
  }
}

void LockVolumes(const OpContext& context) {
  for (const std::optional<Region>& region : {context.source, context.target, context.partner}) {
    if (holder* partition = region ? FindPartition(region->id) : nullptr) LockForChange(*partition);
  }
}

}  // namespace

OpContext* RecordedContext() { return State().context ? &*State().context : nullptr; }

const OpContext* ShownContext() {
  if (State().trial) return &*State().trial;
  return RecordedContext() && !RecordedContext()->flushed ? RecordedContext() : nullptr;
}

OpContext* ContextFor(const Call& call) {
  // Before a recorded call, the history has closed a context that does not take it.
  if (!call.trial) return RecordedContext();
  const OpContext* shown = ShownContext();
  if (!shown || !shown->Takes(call.selection)) return nullptr;
  // The first trial call copies the shown context, and later ones go on with that copy.
  if (!State().trial) State().trial = *shown;
  return &*State().trial;
}

void Recompute(Call& call, OpContext& context) {
  // The layout must not meet the context's own earlier result as if it occupied the disk.
  if (!call.trial) State().before_context.Restore();
  ComputeLayout(context);
  if (!call.trial) ShowInModel(context);
  context.Select(call.selection);
  call.notice = context.error;
}

void RecordContext(const OpContext& context) {
  if (!context.ChangesAnything()) return;
  // The state afterwards is read from the model, so Place must have run.
  PendingOperation operation{context.OperationKind(), context.source,
                             Region::Of(*FindPartition(context.ResultId())), context.partner};
  if (const std::optional<Region>& converted = context.layout.converted) {
    std::optional<Region>& region =
        converted->id == context.source->id ? operation.before : operation.partner;
    // A conversion is listed first, as its own operation; the main one then starts from the
    // converted region.
    AddOperation({DaId::context, std::exchange(region, converted), converted});
  }
  // The list shows a copy sector by sector as one that yields no file system.
  if (context.format.FS == resizer::FsType::kNone && context.WritesContents()) {
    operation.after->fs = {};
  }
  const archive_partition_holder* archived =
      context.source ? AsArchive(FindPartition(context.source->id)) : nullptr;
  operation.parameter = archived && !archived->IsSectorBySector();
  AddOperation(std::move(operation));
}

void ApplyContext() {
  Engine& state = State();
  if (!state.context) return;
  // Emptied first, so a failure below leaves no context behind.
  const OpContext context = *std::exchange(state.context, std::nullopt);
  ModelCheckpoint checkpoint = std::exchange(state.before_context, {});
  if (!context.IsFilled()) {
    Require(!state.IsStrict(), context.error);
    return;
  }

  checkpoint.Restore();
  if (!context.ChangesAnything()) return;
  LockVolumes(context);
  if (state.mode == Mode::kRehearse) RehearseContext(context);
  if (state.Executes()) return ExecuteContext(context);
  Place(context, checkpoint);
  if (state.Records()) RecordContext(context);
}

void LeaveContext(const Selection& selection) {
  const OpContext* context = RecordedContext();
  if (!context || context->IsSelected(selection)) return;
  // An unfilled context stays recorded unless it is in place; then ApplyContext drops it, or
  // raises its error when strict.
  if (context->InPlace() || context->IsFilled()) ApplyContext();
}

}  // namespace engine
