// A computer with real, editable disks: it finds them and gives their partitions volumes.
#pragma once

#include "disks/holders/computer.h"

namespace disks {

class plain_computer : public da_computer {
 public:
  bool AllowsWriting() const override { return allows_writing_; }

  bool ScanDisks() override;
  bool Rescan() override;

 protected:
  using da_computer::da_computer;

  // The letter scheme of the system that runs on the computer.
  virtual uint32_t DetectEnvironment() = 0;
  // 0 when the disks cannot be counted.
  virtual uint32_t CountDisks() = 0;
  // `index` counts from 1 and becomes the disk's GetBriskApiNumber. Null when it does not answer.
  virtual std::unique_ptr<stddisk> CreateDisk(uint32_t index) = 0;
  virtual void StartMounting() {}

  // For kVolumeList. Volumes are numbered from 1, and a number may have none.
  virtual std::optional<uint32_t> CountVolumes() { return std::nullopt; }
  virtual VolumeRef GetVolume(uint32_t /*number*/) { return nullptr; }

 private:
  void AddScannedDisk(std::unique_ptr<stddisk> disk);
  void RefreshStorageModel();
  bool TakeVolumesFromList();

  bool allows_writing_ = true;
};

}  // namespace disks
