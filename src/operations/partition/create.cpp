/*
 * Plans a partition by trying it out in an open engine context and then replaying it as a recorded
 * step. ChooseFileSystem opens the context while the free region is still selected, and the
 * controls made in the constructor edit it. RecordCreateStep copies the edited values out, closes
 * that context and sets the same values again while recording is on.
 */
#include "operations/partition/create.h"

#include <algorithm>

#include "operations/model/object_texts.h"
#include "operations/model/selection.h"
#include "operations/partition/value_controls.h"
#include "texts/partition_operations.h"

namespace DaProcessor {

Create::Create(FileSystemChoices& choices) : choices_(choices) {
  constexpr uint32_t kFlags = DaValueControl::kStepByCylinder | DaValueControl::kInBytes;
  SetControl(kSize, std::make_unique<DaValueControl>(this, DaId::size, DaId::full_size, kFlags));
  SetControl(kSpaceBefore, std::make_unique<DaSpaceBefore>(this, kFlags));
  SetControl(kSpaceAfter, std::make_unique<DaSpaceAfter>(this, kFlags));
  SetControl(kLabel, std::make_unique<DaLabel>(this));
}

bool Create::ChooseFileSystem() {
  // Disk and begin are read first because after `create` the same ids belong to the new context,
  // which is then given these values.
  const uint32_t disk = da_api_get(DaId::disk);
  const uint32_t begin = da_api_get(DaId::begin);
  da_api_set(DaId::create);
  da_api_set(DaId::disk, disk);
  if (!da_api_set(DaId::lock_part_struc, true)) return false;
  da_api_set(DaId::begin, begin);

  constexpr int kPlacements = 2;
  // The first pass keeps the engine's own choice of primary or logical, and the second tries the
  // opposite one. The flip after a second failure asks for the first choice again.
  for (int tried = 0; tried < kPlacements; ++tried) {
    if (TryFileSystems()) {
      UpdateControls(kAnyChange);
      return true;
    }
    da_api_set(DaId::primary, !da_api_get(DaId::primary));
  }
  return false;
}

bool Create::TryFileSystems() {
  std::vector<resizer::FsType> types = choices_.Items();
  // With choices A, B, C and B as the current one, the order tried is B, C, A. A current type that
  // is not in the list leaves the order as it was.
  std::ranges::rotate(types, std::ranges::find(types, choices_.Current()));
  return std::ranges::any_of(types, [this](resizer::FsType type) {
    if (!choices_.Accepts(type)) return false;
    da_api_set(DaId::fs, type);
    // The first type that fills the context ends the search and stays set in it.
    return da_api_get(DaId::is_context_filled) != 0;
  });
}

bool Create::RecordCreateStep() {
  if (!da_api_get(DaId::is_context_filled)) return false;
  // The values must be copied before the flush, which closes the context that holds them. Begin
  // and size are taken from `full_begin` and `full_size`.
  const std::pair<DaId, DaValue> parameters[] = {{DaId::disk, da_api_get(DaId::disk)},
                                                 {DaId::begin, da_api_get(DaId::full_begin)},
                                                 {DaId::size, da_api_get(DaId::full_size)},
                                                 {DaId::primary, da_api_get(DaId::primary)},
                                                 {DaId::fs, da_api_get(DaId::fs)}};
  const String label = GetVolumeLabel();
  da_api_set(DaId::flush);

  const Recording recording;
  da_api_set(DaId::op_mark, String(texts::kCreatePartitionMark));
  da_api_set(DaId::create);
  for (const auto& [id, value] : parameters) da_api_set(id, value);
  SetVolumeLabel(label);
  if (!da_api_get(DaId::is_context_filled)) {
    // The mark and the commands above are already in the history, so a refusal has to take them
    // back to leave the plan unchanged.
    da_api_undo_redo();
    return false;
  }
  da_api_set(DaId::flush);
  da_api_set(DaId::lock, false);
  return true;
}

}  // namespace DaProcessor
