// An easy volume has no entry in an MBR: it is a GPT partition or a volume of dynamic disks. All
// easy volumes of a computer are listed on one placeholder disk.
#pragma once

#include <memory>
#include <vector>

#include "disks/holders/partition_holder.h"
#include "disks/holders/stddisk.h"

namespace disks {

class holder_easy_vol : public partition_holder {
 public:
  // Size, GUID and letter come from the volume.
  holder_easy_vol(stddisk& disk, std::vector<VolumeLocation> locations, VolumeRef volume);

  // A second holder of the same volume: same id, locations and assigned letter.
  std::unique_ptr<holder_easy_vol> Clone() const;
  // Saves the assigned letter and the user data, or brings back what was saved.
  void Checkpoint(bool restore);

  bool IsEasyVolume() const override { return true; }
  bool IsTypePresent() const override { return false; }
  Fdisk::SimpleDisk* Disk() const override { return Volume().get(); }
  std::optional<VolumeGuid> LdmVolGuid() const override { return guid_; }
  void SetUserData(std::unique_ptr<user_holder_data> data) override;
  void ChangeAssignedLetter(char letter) override;

 private:
  holder_easy_vol(const holder_easy_vol& from);

  std::optional<VolumeGuid> guid_;
  char saved_letter_ = 0;
  std::unique_ptr<user_holder_data> saved_user_data_;
};

// Its Holders are the easy volumes as planned; SavedVolumes are those that exist.
class disk_easy_vol : public stddisk {
 public:
  using VolumeList = std::vector<std::unique_ptr<holder_easy_vol>>;

  explicit disk_easy_vol(da_computer& computer) : stddisk(&computer) {}

  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;
  bool IsEasyVolDisk() const override { return true; }

  const VolumeList& SavedVolumes() const { return saved_; }
  // Undo and accept.
  void RestoreVolumes();
  void AcceptVolumes();

  // A rescan: every holder lets go of its volume, Adopt is called for each volume that exists, and
  // EndRescan drops the holders that got none and shows the new ones.
  void BeginRescan();
  // The holder with the volume's GUID and these locations takes the volume, and keeps its id and
  // letter; without such a holder one is made.
  struct Adoption {
    holder_easy_vol& item;
    bool is_new;
  };
  Adoption Adopt(std::vector<VolumeLocation> locations, VolumeRef volume);
  void EndRescan();

 private:
  VolumeList saved_;
  std::vector<uint32_t> new_ids_;
};

}  // namespace disks
