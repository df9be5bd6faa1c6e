// The storage model understands GPT and dynamic disks and stands on top of this layer, which
// reaches it only through this hook. Without one there are no easy volumes.
#pragma once

namespace disks {

class da_computer;
class disk_easy_vol;

class StorageModelHook {
 public:
  // Around the life of the local computer.
  virtual void Open() = 0;
  virtual void Close() = 0;
  // Rebuilds the model from the computer's present disks, and hands each volume that has no MBR
  // entry to `easy_disk.Adopt`. Called only for a computer opened with kEasyVolumes.
  virtual void Refresh(da_computer& computer, disk_easy_vol& easy_disk) = 0;

 protected:
  ~StorageModelHook() = default;
};

void SetStorageModelHook(StorageModelHook* hook);
StorageModelHook* GetStorageModelHook();

}  // namespace disks
