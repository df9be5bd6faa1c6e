/*
 * Recognises partitions by their type or file system first and by their volume label last. Both
 * functions move the selection as they need and leave it to their Inspection to put it back.
 */
#include "operations/model/keepvault_label.h"

#include "disks/holders/partition_types.h"
#include "imaging/volume/fs_type.h"
#include "operations/model/object_texts.h"
#include "operations/model/selection.h"

namespace DaProcessor {
namespace {

// The label of the selected partition, read from its volume.
String ReadLabel() {
  da_api_set(DaId::fast_check);
  return GetVolumeLabel();
}

}  // namespace

bool IsKeepvaultPartition(uint32_t partition) {
  const Inspection inspection;
  if (partition != 0) da_api_set(DaId::id, partition);
  if (!da_api_get(DaId::is_partition)) return false;
  if (da_api_get(DaId::type) != disks::partition_type::kKeepvault) return false;
  return ReadLabel().View() == kKeepvaultLabel;
}

uint32_t FindServicePartition() {
  const Inspection inspection;
  da_api_set(DaId::computer_local, 0);
  da_api_set(DaId::sort_computer, da_api_get(DaId::computer));
  da_api_set(DaId::sort_disk, 0);
  da_api_set(DaId::current, 0);
  while (NextHolder(DaId::next_sort)) {
    if (!da_api_get(DaId::is_partition) ||
        !resizer::IsFat(da_api_get(DaId::fs).As<resizer::FsType>())) {
      continue;
    }
    // The first match ends the walk. A prefix is enough here, so "CORVANE SVC 2" counts as well,
    // while the label of a Keepvault must be equal.
    if (ReadLabel().View().starts_with(kServiceLabelPrefix)) return da_api_get(DaId::id);
  }
  return 0;
}

}  // namespace DaProcessor
