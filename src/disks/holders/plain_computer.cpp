/*
 * Finds the disks of a computer and gives their partitions volumes. ScanDisks adds the disks that
 * are not listed yet and keeps the others; Rescan then works on the listed disks, taking volumes
 * either from the system's own list or by refreshing the storage model and mounting, as the flags
 * say.
 */
#include "disks/holders/plain_computer.h"

#include "disks/holders/drive_letters.h"
#include "disks/holders/easy_volume.h"
#include "disks/holders/lookups.h"
#include "disks/holders/plain_disk.h"
#include "disks/holders/storage_model_hook.h"
#include "disks/holders/volume_assignment.h"
#include "platform/machine.h"

namespace disks {

// Numbers already listed are passed over, and one that does not answer is tried again at the next
// scan. The easy-volume disk does not count as added.
bool plain_computer::ScanDisks() {
  if (!environment.detected) environment = {.letter_scheme = DetectEnvironment(), .detected = true};
  for (stddisk* disk : Disks()) {
    if (disk->IsAborted() && disk->Tables()) disk->Tables()->drop_at_refresh = true;
  }

  const uint32_t count = CountDisks();
  if (count == 0) return false;
  bool added = false;
  for (uint32_t index = 1; index <= count; ++index) {
    if (FindDiskByBriskNumber(*this, index)) continue;
    if (std::unique_ptr<stddisk> disk = CreateDisk(index)) {
      AddScannedDisk(std::move(disk));
      added = true;
    }
  }
  if (HasFlag(Flags(), ComputerFlags::kEasyVolumes) && !EasyVolumeDisk()) {
    AddDisk(std::make_unique<disk_easy_vol>(*this));
  }
  return added;
}

void plain_computer::AddScannedDisk(std::unique_ptr<stddisk> disk) {
  const stddisk* before = nullptr;
  if (HasFlag(Flags(), ComputerFlags::kInterfaceOrder)) {
    for (const stddisk* listed : Disks()) {
      // A listed disk that goes before the new one discards the place found so far. With disks 1
      // and 3 listed, disk 2 lands before 3; it also lands before the easy-volume disk.
      if (!listed->IsEasyVolDisk() && PrecedesByInterface(*listed, *disk, false)) {
        before = nullptr;
      } else if (!before) {
        before = listed;
      }
    }
  }
  AddDisk(std::move(disk), before);
}

bool plain_computer::Rescan() {
  bool changed = false;
  if (HasFlag(Flags(), ComputerFlags::kVolumeList)) {
    changed = TakeVolumesFromList();
  } else {
    if (platform::ThisMachine().dos_version == platform::kRescueDosVersion) {
      AddEnvironmentFlags(ComputerFlags::kTrackFreeLetters | ComputerFlags::kShowAssignedLetters);
    }
    RefreshStorageModel();
    MountPartitions(*this);
    StartMounting();
    // Read after the mounting, so that letters it has taken by then do not look like a later
    // change.
    baseline_free_letters = free_letters = FreeDriveLetters();
  }
  if (disk_easy_vol* easy_disk = EasyVolumeDisk()) easy_disk->EndRescan();
  return changed;
}

void plain_computer::RefreshStorageModel() {
  disk_easy_vol* easy_disk = EasyVolumeDisk();
  if (!easy_disk) return;
  // The old volumes may lie on the device-mapper disks.
  for (const auto& item : easy_disk->SavedVolumes()) {
    if (item->Volume()) item->Volume()->Dismount();
  }
  // The device-mapper disks may go only after the dismounts above, and the model fills the
  // easy-volume disk only once its rescan has begun.
  easy_disk->BeginRescan();
  ClearDeviceMapperDisks();
  if (StorageModelHook* model = GetStorageModelHook()) model->Refresh(*this, *easy_disk);
}

bool plain_computer::TakeVolumesFromList() {
  const LetterSet free = FreeDriveLetters();
  bool changed = free != baseline_free_letters;
  if (changed) baseline_free_letters = free_letters = free;

  const std::optional<uint32_t> count = CountVolumes();
  // A list that cannot be counted leaves the volumes alone; a count of 0 does not.
  if (!count) return changed;
  ForgetUnnumberedVolumes(*this);
  for (uint32_t number = 1; number <= *count; ++number) {
    changed |= MatchListedVolume(*this, number, GetVolume(number));
  }
  AttachUnboundVolumes(*this);
  return changed;
}

}  // namespace disks
