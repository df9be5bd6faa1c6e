/*
 * Compares two snapshots of a disk and words the differences as markup. TakeDiskState is meant to
 * be called before and after planning, since it reads the disk as the engine has it at that
 * moment. DescribeChanges works on the two snapshots alone and matches partitions by id, so both
 * must come from the same disk.
 */
#include "operations/partition/layout_changes.h"

#include <algorithm>

#include "disks/holders/partition_types.h"
#include "framework/text/format_message.h"
#include "framework/text/markup_literal.h"
#include "framework/text/size_format.h"
#include "operations/model/object_texts.h"
#include "operations/model/selection.h"
#include "texts/partition_operations.h"

namespace DaProcessor {
namespace {

// Joins the changes of one partition into a single line, with a separator only between them.
String Line(const String& name, const std::vector<String>& changes) {
  String joined;
  for (const String& change : changes) {
    if (!joined.isEmpty()) joined += String(texts::kChangeSeparator);
    joined += change;
  }
  return Processor::format_message(texts::kLayoutChangeLine, name, joined);
}

}  // namespace

DiskState TakeDiskState(const LayoutPlanner& planner) {
  DiskState state;
  for (const uint32_t id : planner.Partitions()) {
    // Made anew for each partition, so that the selection made by id is undone before the next
    // one.
    const Inspection inspection;
    da_api_set(DaId::id, id);
    const bool keepvault =
        da_api_get(DaId::type).As<uint32_t>() == disks::partition_type::kKeepvault;
    state.partitions.push_back({.id = id,
                                .extent = {da_api_get(DaId::begin), da_api_get(DaId::size)},
                                // A label comes from the disk: it is shown as it stands.
                                .name = keepvault ? String(texts::kKeepvaultName)
                                                  : Processor::MarkupLiteral(PartitionText())});
  }
  // Free regions are rounded inwards to whole cylinders, so a gap that holds no whole cylinder
  // adds 0.
  for (const Extent& region : planner.FreeRegions()) state.unallocated += region.size;
  return state;
}

// Deleted and changed partitions come first, in their old order and under their old names, then
// new ones, then the unallocated room.
String DescribeChanges(const DiskState& before, const DiskState& after, uint32_t sector_size) {
  const auto size = [sector_size](uint64_t sectors) {
    return FormatSize(static_cast<double>(sectors) * sector_size);
  };
  const auto find = [](const DiskState& state, uint32_t id) {
    const auto found = std::ranges::find(state.partitions, id, &PartitionState::id);
    // The pointer leads into the snapshot's own vector, so it holds only as long as that snapshot
    // is left unchanged.
    return found == state.partitions.end() ? nullptr : &*found;
  };
  String lines;
  for (const PartitionState& was : before.partitions) {
    const PartitionState* now = find(after, was.id);
    if (!now) {
      lines += Line(was.name,
                    {Processor::format_message(texts::kPartitionDeleted, size(was.extent.size))});
      continue;
    }
    std::vector<String> changes;
    const Extent& from = was.extent;
    const Extent& to = now->extent;
    if (to.size != from.size) {
      // Extents are unsigned, so the direction is settled first and the smaller value is taken
      // from the larger.
      const bool shrinks = to.size < from.size;
      const String old_size = size(from.size);
      const String new_size = size(to.size);
      // Where the two sizes read alike, the change is told by itself.
      changes.push_back(
          old_size != new_size
              ? Processor::format_message(
                    shrinks ? texts::kPartitionShrinks : texts::kPartitionGrows, old_size, new_size)
              : Processor::format_message(
                    shrinks ? texts::kPartitionShrinksBy : texts::kPartitionGrowsBy,
                    size(shrinks ? from.size - to.size : to.size - from.size)));
    }
    // Only the begin decides a move. A partition going from begin 2000, size 1000 to begin 1500,
    // size 1500 still ends at 3000, yet its line tells both the growth and a move of 500 sectors
    // to the start.
    if (to.begin != from.begin) {
      changes.push_back(Processor::format_message(
          to.begin < from.begin ? texts::kPartitionMovesToStart : texts::kPartitionMovesToEnd,
          size(to.begin < from.begin ? from.begin - to.begin : to.begin - from.begin)));
    }
    if (!changes.empty()) lines += Line(was.name, changes);
  }
  for (const PartitionState& made : after.partitions) {
    if (find(before, made.id)) continue;
    lines += Line(made.name,
                  {Processor::format_message(texts::kPartitionCreated, size(made.extent.size))});
  }
  // The line gives the whole room left, not the gain: from 100 to 300 sectors it tells the size of
  // 300. Less or equal room is passed over.
  if (after.unallocated > before.unallocated) {
    lines += Line(String(texts::kUnallocatedLeft), {size(after.unallocated)});
  }
  // Without any line the heading is left out too, so that callers can test for an empty string.
  return lines.isEmpty() ? lines : Processor::format_message(texts::kLayoutChanges, lines);
}

}  // namespace DaProcessor
