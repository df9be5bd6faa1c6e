// A partition: a holder with an id, drive letters, numbers and the engine's file-system data.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "disks/holders/holder.h"

namespace disks {

class partition_holder : public holder {
 public:
  partition_holder(stddisk* disk, uint32_t begin, uint32_t size, uint32_t id, uint8_t index = 0);
  // A snapshot of any holder's place, id, letters and numbers. It has no entry and no volume.
  explicit partition_holder(const holder& from);

  bool IsFree() const override { return false; }
  bool IsPartition() const override { return true; }
  bool IsTypePresent() const override { return true; }

  uint32_t Id() const override { return id_; }
  void SetId(uint32_t id) override {
    id_ = id;
    NoteHolderChange();
  }
  uint32_t Restored() const override { return restored_; }
  void SetRestored(uint32_t source_id) override { restored_ = source_id; }
  bool Preferred() const override { return preferred_; }
  std::span<const VolumeLocation> Locations() const override { return locations_; }
  user_holder_data* UserData() const override { return user_data_.get(); }
  void SetUserData(std::unique_ptr<user_holder_data> data) override;
  std::unique_ptr<user_holder_data> TakeUserData() override { return std::move(user_data_); }

  uint32_t Number(uint32_t scheme) const override;
  void SetNumber(uint32_t scheme, uint32_t number) { numbers_.at(scheme) = number; }

  char Letter(uint32_t scheme) const override;
  LetterFlag LetterFlags(uint32_t scheme) const override;
  // kShownLetterScheme stands for the assigned letter.
  void SetLetter(uint32_t scheme, char letter, LetterFlag flags);
  // Takes `next` and advances it, or takes no letter when the scheme has run out.
  void AssignNextLetter(uint32_t scheme, char& next, LetterFlag flags);
  // Forgets the numbers and the letters of all schemes, but not the assigned letter.
  void ResetLetters();
  char AssignedLetter() const override { return letters_[kShownLetterScheme].letter; }
  void SetAssignedLetter(char letter) override;
  void ChangeLetter(char letter, bool apply) override;
  char ForcedLetter() const override { return forced_letter_; }
  void SetForcedLetter(char letter) override { forced_letter_ = letter; }

  void AttachVolume(bool bind, VolumeRef volume, char letter) override;
  bool Remove(const RemoveOptions& options) override;
  bool SetActive(bool write_through) override;
  void SetHideState(bool hide) override;

 protected:
  std::vector<VolumeLocation> locations_;

 private:
  struct SchemeLetter {
    char letter = kNoLetter;
    LetterFlag flags = LetterFlag::kNone;
  };

  uint32_t ResolveScheme(uint32_t scheme) const;
  void HandOverVolume(const RemoveOptions& options);

  uint32_t id_;
  std::array<SchemeLetter, kLetterSchemes + 1> letters_;
  std::array<uint32_t, kNumberSchemes> numbers_{0, kNoNumber, kNoNumber};
  char forced_letter_ = 0;
  bool preferred_ = false;
  uint32_t restored_ = 0;
  std::unique_ptr<user_holder_data> user_data_;
};

// Null for a holder of another kind.
inline partition_holder* AsPartition(holder* item) {
  return item && item->IsPartition() ? static_cast<partition_holder*>(item) : nullptr;
}

}  // namespace disks
