// The partitions of the disk model. They are named by the engine's id, so an object still selects
// its partition after that has been moved.
#pragma once

#include "engine/core/da_id.h"
#include "operations/model/region_impl.h"

namespace DaProcessor {

// Until the first question about its state, an object holds just its id. Getters of engine values
// go through Loaded, directly or by way of another getter, and the first of them fills all fields
// at once. A new getter has to do the same, or it may return the defaults below.
class PartitionImpl : public HolderWith<Partition, DiskSpaceImpl> {
 public:
  // The place starts out empty because the id alone finds the partition; LoadTableEntry fills it
  // in.
  explicit PartitionImpl(uint32_t id) : HolderWith(RegionPlace{}), id_(id) {}

  bool Select() override;
  bool IsSelected() override;

  uint32_t GetId() override { return id_; }
  uint32_t GetCurrent() override { return Loaded(current_); }
  uint32_t GetNumber() override { return Loaded(number_); }
  uint8_t GetType() override { return Loaded(type_); }
  // This and IsEasyVolume test the same single value, so they are never both true; for a logical
  // partition both are false.
  bool IsPrimary() override { return GetTypeCode() == HolderType::kPrimaryPartition; }
  bool IsEasyVolume() override { return GetTypeCode() == HolderType::kEasyVolume; }
  bool IsActive() override { return Loaded(active_); }
  bool IsHidden() override { return Loaded(hidden_); }
  bool IsKeepvault() override;
  char GetLetter() override { return Loaded(letter_); }
  // Gives the letter as it will be with the pending operations; the earlier one appears only in
  // the change columns.
  char GetMethod2Letter() override { return Loaded(method2_letter_).after; }
  char GetMethod3Letter() override { return Loaded(method3_letter_).after; }
  bool CanSetLetter() override { return Loaded(can_set_letter_); }
  bool CanMount() override { return Loaded(can_mount_); }
  const String& GetPath() override { return Loaded(path_); }
  resizer::FsType GetFileSystem() override { return Loaded(fs_); }
  const String& GetLabel() override { return Loaded(label_); }
  uint32_t GetFsError() override { return Loaded(fs_error_); }
  bool IsDamaged() override;
  bool GetFormatFlag() override { return Loaded(format_); }
  bool IsFreeKnown() override { return Loaded(free_known_); }
  uint32_t GetFreeSectors() override { return Loaded(free_sectors_); }
  // The cast comes before the product, so it is computed as a double: 16777216 sectors of 512
  // bytes are 8589934592 bytes, more than 32 bits hold.
  double GetFreeBytes() override { return static_cast<double>(GetFreeSectors()) * GetSectorSize(); }
  bool IsFileSystemUsable() override;
  bool IsFileSystemUnusable() override { return Loaded(unusable_fs_); }
  bool CanBrowseFiles() override;
  bool LockVolume() override;

  // The same partition in the same state, wherever it lies.
  TreeRelation GetRelation(CompareTree* other) override;
  AutoRef<Processor::BrowserItem> Clone() override { return MakeRef<PartitionImpl>(id_); }
  HolderType GetTypeCode() override { return Loaded(placement_); }
  int GetIcon(int mode) override;
  int GetOverlayIcon() override { return IsDamaged() ? kOverlayError : kOverlayNone; }
  int GetColor() override;

 protected:
  void Load() override;
  std::optional<String> GetColumnText(int column) override;

 private:
  // A value without and with the pending operations.
  template <class Value>
  struct Change {
    // Both halves start as zero or empty, which ChangeText treats as no letter or no name.
    Value before{};
    Value after{};
  };

  template <class Read>
  static auto ReadChange(DaId setting, uint32_t method, Read read) -> Change<decltype(read())>;
  static std::optional<String> ChangeText(Change<char> letter);
  static String ChangeText(const Change<String>& name);

  void LoadTableEntry();
  void LoadFileSystem();
  // Has to stay the last of the three, because it leaves the engine's numbering and letter
  // settings changed for whatever is read next.
  void LoadNames();
  String NameText();
  String AttributesText();
  std::optional<String> SpaceText(int column);

  uint32_t id_;

  // While this is false, the title columns leave out the partition type and name the file system
  // alone.
  bool exists_ = false;
  // The default matters: LoadTableEntry assigns the other two placements and never this one.
  HolderType placement_ = HolderType::kPrimaryPartition;
  uint32_t current_ = 0;
  uint32_t number_ = 0;
  uint8_t type_ = 0;
  bool active_ = false;
  bool hidden_ = false;

  resizer::FsType fs_ = resizer::FsType::kNone;
  uint32_t fat_bits_ = 16;  // tells FAT12 from FAT16
  String label_;
  uint32_t fs_error_ = 0;
  bool unusable_fs_ = false;
  bool format_ = false;
  bool can_mount_ = false;
  // While false, free_sectors_ is not shown in the space columns, whatever it holds.
  bool free_known_ = false;
  uint32_t free_sectors_ = 0;
  uint64_t bytes_in_files_ = 0;

  // 0 stands for no letter, here and in the changes below.
  char letter_ = 0;
  bool can_set_letter_ = false;
  String path_;
  String volume_system_name_;
  Change<String> firmware_name_;
  Change<String> linux_name_;
  Change<char> method2_letter_;
  Change<char> method3_letter_;
};

}  // namespace DaProcessor
