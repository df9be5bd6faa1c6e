#include "disks/holders/easy_volume.h"

#include <algorithm>

#include "disks/holders/holder_ids.h"

namespace disks {
namespace {

std::unique_ptr<user_holder_data> CloneOf(const user_holder_data* data) {
  return data ? data->Clone() : nullptr;
}

}  // namespace

holder_easy_vol::holder_easy_vol(stddisk& disk, std::vector<VolumeLocation> locations,
                                 VolumeRef volume)
    : partition_holder(&disk, 0, static_cast<uint32_t>(volume->sector_count()), NewDiscoveredId()),
      guid_(volume->GetVolumeGuid()),
      saved_letter_(volume->GetLetter()) {
  locations_ = std::move(locations);
  SetAssignedLetter(saved_letter_);
  SetVolume(std::move(volume));
}

holder_easy_vol::holder_easy_vol(const holder_easy_vol& from)
    : partition_holder(static_cast<const holder&>(from)),
      guid_(from.guid_),
      saved_letter_(from.AssignedLetter()),
      saved_user_data_(CloneOf(from.saved_user_data_.get())) {
  SetAssignedLetter(saved_letter_);
  SetVolume(from.Volume());
}

std::unique_ptr<holder_easy_vol> holder_easy_vol::Clone() const {
  return std::unique_ptr<holder_easy_vol>(new holder_easy_vol(*this));
}

void holder_easy_vol::Checkpoint(bool restore) {
  if (restore) {
    SetAssignedLetter(saved_letter_);
    partition_holder::SetUserData(CloneOf(saved_user_data_.get()));
  } else {
    saved_letter_ = AssignedLetter();
    saved_user_data_ = CloneOf(UserData());
  }
}

void holder_easy_vol::SetUserData(std::unique_ptr<user_holder_data> data) {
  partition_holder::SetUserData(std::move(data));
  if (!saved_user_data_) Checkpoint(false);
}

void holder_easy_vol::ChangeAssignedLetter(char letter) {
  SetAssignedLetter(letter);
  saved_letter_ = letter;
}

ErrorRef disk_easy_vol::IoOp(Fdisk::IoCode code, uint64_t, void*, uint64_t) {
  if (code == Fdisk::IoCode::kSectorZeroWritten) return NoError;
  return make_error(Fdisk::DeviceError::kUnsupportedRequest);
}

void disk_easy_vol::RestoreVolumes() {
  ClearHolders();
  for (const auto& saved : saved_) {
    std::unique_ptr<holder_easy_vol> clone = saved->Clone();
    clone->Checkpoint(true);
    AdoptHolder(std::move(clone));
  }
}

void disk_easy_vol::AcceptVolumes() {
  saved_.clear();
  for (holder* item : Holders()) {
    auto* volume = static_cast<holder_easy_vol*>(item);
    volume->Checkpoint(false);
    saved_.push_back(volume->Clone());
  }
}

void disk_easy_vol::BeginRescan() {
  for (holder* item : Holders()) item->SetVolume(nullptr);
  for (const auto& saved : saved_) saved->SetVolume(nullptr);
}

disk_easy_vol::Adoption disk_easy_vol::Adopt(std::vector<VolumeLocation> locations,
                                             VolumeRef volume) {
  const std::optional<VolumeGuid> guid = volume->GetVolumeGuid();
  for (const auto& saved : saved_) {
    if (guid && saved->LdmVolGuid() != guid) continue;
    if (!std::ranges::equal(saved->Locations(), locations)) continue;
    saved->SetVolume(std::move(volume));
    return {*saved, false};
  }
  saved_.push_back(
      std::make_unique<holder_easy_vol>(*this, std::move(locations), std::move(volume)));
  new_ids_.push_back(saved_.back()->Id());
  return {*saved_.back(), true};
}

void disk_easy_vol::EndRescan() {
  std::erase_if(saved_, [](const auto& saved) { return !saved->Volume(); });

  for (holder* shown : std::vector(Holders())) {
    const auto saved = std::ranges::find(saved_, shown->Id(), &holder::Id);
    if (saved == saved_.end()) {
      DestroyAdoptedHolder(*shown);
    } else {
      shown->SetVolume((*saved)->Volume());
    }
  }
  for (const auto& saved : saved_) {
    if (std::ranges::count(new_ids_, saved->Id()) != 0) AdoptHolder(saved->Clone());
  }
  new_ids_.clear();
}

}  // namespace disks
