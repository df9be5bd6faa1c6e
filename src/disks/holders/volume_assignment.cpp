/*
 * Volumes reach the holders by two routes. MountPartitions creates or reuses a volume for a
 * partition and picks its letter here. With a volume list, ForgetUnnumberedVolumes first clears
 * stale volumes and flags, MatchListedVolume then handles one volume number per call, and
 * AttachUnboundVolumes fills the partitions left empty. The results live in the holders, the
 * volumes and a flag on each disk's tables; nothing is kept here between calls. NextStartLetter
 * changes nothing: it replays the letter choice of the first route on the planned tables.
 */
#include "disks/holders/volume_assignment.h"

#include <algorithm>

#include "disks/holders/computer.h"
#include "disks/holders/drive_letters.h"
#include "disks/holders/easy_volume.h"
#include "disks/holders/locks.h"
#include "disks/holders/lookups.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/partition_types.h"
#include "disks/holders/plain_disk.h"

namespace disks {
namespace {

constexpr uint64_t kGptHeaderSector = 1;

std::vector<holder*> ExistingPartitions(const da_computer& computer) {
  std::vector<holder*> partitions;
  for (const stddisk* disk : computer.PresentDisks()) {
    std::ranges::copy_if(BaselineHolders(*disk), std::back_inserter(partitions),
                         &holder::IsPartition);
  }
  return partitions;
}

std::vector<holder*> ExistingEasyVolumes(const da_computer& computer) {
  std::vector<holder*> volumes;
  if (const disk_easy_vol* easy_disk = computer.EasyVolumeDisk()) {
    for (const auto& item : easy_disk->SavedVolumes()) volumes.push_back(item.get());
  }
  return volumes;
}

// The same partition in the planned state; the holder itself when there is none.
holder& TwinOf(holder& item) {
  holder* twin = FindHolderByIdInChains(item.Id());
  // An id found on another disk does not count, so GiveVolume and GiveLetter then touch the
  // baseline holder alone.
  return twin && twin->OwnerDisk() == item.OwnerDisk() ? *twin : item;
}

void GiveVolume(holder& item, const VolumeRef& volume) {
  TwinOf(item).SetVolume(volume);
  item.SetVolume(volume);
}

void GiveLetter(holder& item, char letter) {
  TwinOf(item).ChangeAssignedLetter(letter);
  item.ChangeAssignedLetter(letter);
}

bool IsMounted(const holder& item) {
  const VolumeRef& volume = item.Volume();
  // A volume still bound to another place or size fails here, so MountPartitions mounts it anew
  // unless WasChangedByCommit holds.
  return volume && volume->GetLockTarget() != 0 && volume->GetStartSector() == item.Begin() &&
         volume->sector_count() == item.Size();
}

// In the middle of a commit the baseline still shows a removed or moved partition in its old place.
bool WasChangedByCommit(const holder& item) {
  const holder* twin = FindHolderByIdInChains(item.Id());
  // False without a volume, so a partition that has none is mounted even if its twin has moved.
  return item.Volume() && (!twin || twin->OwnerDisk() != item.OwnerDisk() ||
                           twin->Begin() != item.Begin() || twin->Size() != item.Size());
}

// A partition keeps the letter that it has. One that another volume holds is never taken from it.
char ChooseLetter(const holder& item, char by_scheme, LetterSet free) {
  // With D assigned but held elsewhere, E by scheme also taken and F to Z free, the result is F.
  // Where the scheme gives no drive letter and the assigned one is not free, it is kNoLetter.
  if (free.Contains(item.AssignedLetter())) return item.AssignedLetter();
  if (free.Contains(by_scheme)) return by_scheme;
  return IsDriveLetter(by_scheme) && free.Lowest() != 0 ? free.Lowest() : kNoLetter;
}

void Mount(da_computer& computer, holder& item) {
  const VolumeRef volume = item.Volume() ? item.Volume() : computer.CreateVolume();
  if (!volume) return;
  // This must come before FreeDriveLetters: the volume's own letter has to be free again, or the
  // partition would lose it to its old mount.
  volume->Dismount();
  const char by_scheme = TwinOf(item).Letter(kMountScheme);
  // BindToHolder gets nothing but the holder, so the letter is stored there first.
  GiveLetter(item, ChooseLetter(item, by_scheme, computer.FreeDriveLetters()));
  volume->BindToHolder(item);
  UnlockVolume(*volume, LockBits::kWrite);
  GiveVolume(item, volume);
}

void EnsureLetter(const da_computer& computer, holder& item) {
  const VolumeRef& volume = item.Volume();
  // What counts is the letter that the volume really holds. One recorded only in the holder is not
  // enough, but is preferred below while it is free.
  if (!volume || volume->GetLockTarget() == 0 || IsDriveLetter(volume->GetLetter())) return;
  const LetterSet free = computer.FreeDriveLetters();
  const char letter = free.Contains(item.AssignedLetter()) ? item.AssignedLetter() : free.Lowest();
  if (letter == 0) return;
  GiveLetter(item, letter);
  volume->SetLetter(letter);
}

std::vector<holder*> ExistingVolumeHolders(const da_computer& computer) {
  std::vector<holder*> holders = ExistingPartitions(computer);
  std::ranges::copy(ExistingEasyVolumes(computer), std::back_inserter(holders));
  return holders;
}

bool AttachToPartition(stddisk& disk, const VolumeRef& volume, uint64_t first_sector) {
  for (holder* item : BaselineHolders(disk)) {
    // A holder that has a volume is passed over, so a second volume with the same start ends as
    // unmatched.
    if (item->Begin() != first_sector || item->Volume()) continue;
    if (item->IsTable()) return false;
    // The letter goes from the volume to the holder here, the reverse of Mount.
    const char letter = volume->GetLetter();
    volume->BindToDisk(disk, item->Begin(), item->Size(), letter);
    GiveVolume(*item, volume);
    GiveLetter(*item, letter);
    return true;
  }
  // No free partition starts there. The flag stays until ForgetUnnumberedVolumes clears it, and
  // the call still reports a change.
  if (disk.Tables()) disk.Tables()->has_unmatched_volume = true;
  return true;
}

bool AttachNewVolume(da_computer& computer, const VolumeRef& volume) {
  VolumeExtents extents = volume->GetExtents();
  for (VolumeLocation& location : extents.locations) {
    const stddisk* disk = FindDiskByBriskNumber(computer, location.disk_number);
    // One piece on a disk that is not found rejects the whole volume, before the model has been
    // touched.
    if (!disk) return false;
    location.disk_ordinal = disk->GetOrdinal();
  }
  if (extents.locations.empty()) return false;

  const VolumeLocation first = extents.locations.front();
  stddisk& disk = *FindDiskByHandle(first.disk_ordinal);
  // Only a plain volume in one piece can be matched to a partition; several pieces, LVM, RAID and
  // volumes on LDM or GPT disks go to the easy volume disk.
  const bool simple = extents.locations.size() == 1 && extents.kind == VolumeExtents::Kind::kPlain;
  if (simple && !IsLdmOrGptType(disk.GetUnsupported())) {
    return AttachToPartition(disk, volume, first.first_sector);
  }

  volume->SetShape(disk, 0);
  const bool is_protective = simple && disk.GetUnsupported() == partition_type::kGpt &&
                             first.first_sector == kGptHeaderSector && first.sector_count == 1;
  disk_easy_vol* easy_disk = computer.EasyVolumeDisk();
  // A volume that Adopt does not report as new counts as no change.
  return easy_disk && !is_protective &&
         easy_disk->Adopt(std::move(extents.locations), volume).is_new;
}

}  // namespace

void MountPartitions(da_computer& computer) {
  const std::vector<holder*> partitions = ExistingPartitions(computer);
  for (holder* item : partitions) {
    if (!IsMounted(*item) && !WasChangedByCommit(*item)) Mount(computer, *item);
  }
  // These wait until the loop above is done: a lowest free letter given earlier could be the one
  // that the scheme has for a later partition.
  for (holder* item : ExistingEasyVolumes(computer)) EnsureLetter(computer, *item);
  for (holder* item : partitions) {
    if (item->Type() == partition_type::kLinux) EnsureLetter(computer, *item);
  }
}

void ForgetUnnumberedVolumes(da_computer& computer) {
  for (holder* item : ExistingVolumeHolders(computer)) {
    // AttachToPartition skips holders that have a volume, so a stale one left here would block the
    // match.
    if (item->VolumeNumber() == 0) GiveVolume(*item, nullptr);
  }
  for (stddisk* disk : computer.PresentDisks()) {
    if (disk->Tables()) disk->Tables()->has_unmatched_volume = false;
  }
}

bool MatchListedVolume(da_computer& computer, uint32_t number, VolumeRef volume) {
  const std::vector<holder*> holders = ExistingVolumeHolders(computer);
  const auto owner = std::ranges::find(holders, number, &holder::VolumeNumber);
  if (owner == holders.end()) return volume && AttachNewVolume(computer, volume);

  if (!volume) {
    GiveVolume(**owner, nullptr);
    return true;
  }
  // The owner keeps its own volume; the listed one only supplies the letter to compare and take
  // over.
  if (volume->GetLetter() == (*owner)->AssignedLetter()) return false;
  GiveLetter(**owner, volume->GetLetter());
  return true;
}

char NextStartLetter(const holder& partition) {
  const da_computer* computer = partition.Computer();
  if (!computer) return 0;
  // A new start holds no letter yet, and mounts every partition: FAT and NTFS take the letters of
  // the scheme, then easy volumes and Linux partitions the lowest that are left.
  LetterSet free;
  for (char letter = 'C'; letter <= 'Z'; ++letter) free.Add(letter);
  std::vector<const holder*> easy_volumes;
  std::vector<const holder*> linux_partitions;
  std::vector<std::pair<const holder*, char>> given;
  for (stddisk* disk : computer->PresentDisks()) {
    for (const holder* item : ChainHolders(*disk)) {
      if (!item->IsPartition()) continue;
      const char by_scheme = item->Letter(kMountScheme);
      // With scheme letters C, E, C in this order, the first two partitions get C and E, and the
      // third finds C taken and gets D. A Linux partition without a scheme letter then gets F.
      const char letter = free.Contains(by_scheme)   ? by_scheme
                          : IsDriveLetter(by_scheme) ? free.Lowest()
                                                     : 0;
      if (letter != 0) {
        free.Remove(letter);
        given.emplace_back(item, letter);
      } else if (item->IsEasyVolume()) {
        easy_volumes.push_back(item);
      } else if (item->Type() == partition_type::kLinux) {
        linux_partitions.push_back(item);
      }
    }
  }
  for (const auto* later : {&easy_volumes, &linux_partitions}) {
    for (const holder* item : *later) {
      const char letter = free.Lowest();
      // No letter is ever put back, so the next list stops at its first item too.
      if (letter == 0) break;
      free.Remove(letter);
      given.emplace_back(item, letter);
    }
  }
  // Found by address: a baseline holder that is not itself in the chains gives 0.
  const auto found = std::ranges::find(given, &partition, &std::pair<const holder*, char>::first);
  return found == given.end() ? 0 : found->second;
}

void AttachUnboundVolumes(da_computer& computer) {
  for (holder* item : ExistingPartitions(computer)) {
    // Partitions matched earlier keep their volume. The new one is neither bound nor given a
    // letter here.
    const VolumeRef volume = item->Volume() ? nullptr : computer.CreateVolume();
    if (!volume) continue;
    UnlockVolume(*volume, LockBits::kWrite);
    GiveVolume(*item, volume);
  }
}

}  // namespace disks
