// The steps by which a rescan gives volumes to a computer's holders. They work on the baseline,
// which is what the disks hold, and pass each change on to the planned twin of a holder.
#pragma once

#include "disks/holders/vol_handler.h"

namespace disks {

// Mounts every partition that is not mounted yet. FAT and NTFS get the letters of kMountScheme,
// then easy volumes and Linux partitions the lowest free ones.
void MountPartitions(da_computer& computer);

// For a computer with a volume list, in this order.
void ForgetUnnumberedVolumes(da_computer& computer);
// `volume` is null when the number has none any more. True when the model changed.
bool MatchListedVolume(da_computer& computer, uint32_t number, VolumeRef volume);
void AttachUnboundVolumes(da_computer& computer);

// The letter that `partition` of the planned tables gets when the program next starts with the
// same disks, as MountPartitions gives it then: the letters that this run's volumes hold keep
// them only while it runs. 0 for none.
char NextStartLetter(const holder& partition);

}  // namespace disks
