// The life of the operation context: opening it, showing it in the model, and applying it.
#pragma once

#include "engine/core/commands.h"

namespace engine {

// The context of the history, and the one that callers see: a trial hides the other. Both may be
// null.
OpContext* RecordedContext();
const OpContext* ShownContext();

// The open context that takes this call's parameter or edit, or null.
OpContext* ContextFor(const Call& call);
// Computes the layout after a change and selects the result. An error is only a notice.
void Recompute(Call& call, OpContext& context);

// Closes the recorded context, if there is one, and does with it what the mode asks for. In a
// strict mode one that is not filled is refused.
void ApplyContext();
// Applies it when the selection has moved on to something else.
void LeaveContext(const Selection& selection);
void RecordContext(const OpContext& context);

// Takes the partitions that give way to the result out of the model.
void Vacate(const OpContext& context, ModelCheckpoint& checkpoint);
// Puts the result of a filled context into the model.
holder& Place(const OpContext& context, ModelCheckpoint& checkpoint);
// Carries out a filled context that is not in the model.
void ExecuteContext(const OpContext& context);
// Fails, without writing, where ExecuteContext would fail before its first write, as far as that
// can be told beforehand.
void RehearseContext(const OpContext& context);

// Gives `target` the contents of `source`, wherever that lies.
ErrorRef CopyContents(const Region& source, resizer::PartitionParameters& target,
                      const resizer::FormatParameters& format, bool& modified);
// Whether CopyContents would begin to write: where the source lies in an archive, the refusals
// that the archive's reader makes before its first write.
ErrorRef CheckCopyContents(const Region& source, const resizer::PartitionParameters& target,
                           const resizer::FormatParameters& format);
// Keeps, for the restore's closing lines, the damage that the volume that CopyContents wrote on
// `disk` carries as its backup read it, and the chains that no entry reached which that volume
// holds: in a folder of found files, or as its source's table held them.
void NoteFoundChains(uint32_t disk, const resizer::PartitionParameters& built);
ErrorRef WriteLabel(const holder& partition, const resizer::LabelBytes& label);
// Where a file system is to be built.
resizer::PartitionParameters TargetAt(Fdisk::SimpleDisk& device, uint32_t begin, uint32_t size);

}  // namespace engine
