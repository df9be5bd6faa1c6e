/*
 * Answers what an operation context would do: which partitions it replaces, whether it writes
 * contents, and which selections it applies to. WritesContents and ChangesAnything read the
 * layout, so it must have been computed without error first.
 */
#include "engine/core/op_context.h"

#include "disks/holders/lookups.h"

namespace engine {

// A target comes first. Otherwise an operation in place replaces its source, but only if the
// result stays on that disk. The pointer leads into this context.
const Region* OpContext::Replaced() const {
  if (target) return &*target;
  return InPlace() && source->disk == wishes.disk ? &*source : nullptr;
}

std::vector<uint32_t> OpContext::VacatedIds() const {
  std::vector<uint32_t> ids;
  if (InPlace()) ids.push_back(source->id);
  if (target) ids.push_back(target->id);
  if (partner && !partner_stays) ids.push_back(partner->id);
  return ids;
}

bool OpContext::WritesContents() const {
  if (undelete) return false;
  // Only an operation in place that keeps its entry, with no target or partner, can leave the
  // contents alone; the rest compares its format.
  if (kind != DaId::context || target || partner || !layout.placement->keeps_entry) return true;
  if (format.FS == resizer::FsType::kNone) return false;

  const resizer::PartitionParameters present = source->Information();
  // A wanted value of 0 means no wish, so 0 against 8 is no difference, but 16 against 8 is.
  const auto differs = [](uint32_t wanted, uint32_t has) { return wanted != 0 && wanted != has; };
  // Option bits count only inside the mask: wanted 0101 and present 0001 differ in 0100, which a
  // mask of 0011 ignores.
  return format.FS != present.type || differs(format.BlockSize, present.block_size) ||
         differs(format.ReservedSectors, present.reserved_sectors) ||
         differs(format.FATCount, present.fat_count) ||
         differs(format.RootSize, present.root_sectors) ||
         differs(format.BytesPerInode, present.bytes_per_inode) ||
         ((format.FSOptions ^ present.options) & format.FSOptionsMask) != 0;
}

bool OpContext::ChangesAnything() const {
  if (undelete || WritesContents() || format.SetVolumeLabel) return true;
  const Region& result = *layout.result;
  return result.type != source->type || result.active != source->active ||
         result.hiding != source->hiding || result.assigned_letter != source->assigned_letter ||
         wishes.index.value_or(source->index) != source->index;
}

// An easy volume that is overwritten passes its own id on to the result.
uint32_t OpContext::ResultId() const { return target && target->easy_volume ? target->id : id; }

bool OpContext::IsSelected(const Selection& selection) const {
  if (!selection.item) return false;
  const DaHolder& name = *selection.item;
  return name.kind == DaHolder::Kind::kPlanned ||
         (name.kind == DaHolder::Kind::kPartition && name.id == ResultId());
}

bool OpContext::Takes(const Selection& selection) const {
  // A copy stays open while the caller looks at the places where it might go.
  return (!InPlace() && !rebuilt) || IsSelected(selection);
}

void OpContext::Select(Selection& selection) const {
  using enum DaHolder::Kind;
  const stddisk* disk = disks::FindDiskByHandle(wishes.disk);
  if (disk) selection.SelectDisk(disk);
  selection.item =
      DaHolder{.kind = id != 0 ? kPartition : kPlanned, .id = id != 0 ? ResultId() : 0};
}

resizer::FormatParameters ConversionParameters(uint32_t block_size) {
  return {.FS = resizer::FsType::kNtfs,
          .BlockSize = static_cast<uint8_t>(block_size),
          .Enable64KClusters = true};
}

}  // namespace engine
