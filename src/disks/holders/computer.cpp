#include "disks/holders/computer.h"

#include <bit>

#include "disks/holders/easy_volume.h"
#include "disks/holders/holder_ids.h"
#include "disks/holders/holder_trees.h"
#include "disks/holders/lookups.h"
#include "disks/holders/model_change.h"
#include "disks/holders/refresh.h"

namespace disks {
namespace {

constexpr uint32_t kFirstHandle = 1;

// Never destroyed: the volumes of a computer must not meet the end of the layers below them.
std::vector<std::unique_ptr<da_computer>>& ComputerList() {
  static auto& list = *new std::vector<std::unique_ptr<da_computer>>;
  return list;
}

uint32_t next_handle = kFirstHandle;
std::atomic<bool> registrations_changed = false;

template <typename T>
std::vector<T*> Pointers(const std::vector<std::unique_ptr<T>>& owners) {
  std::vector<T*> pointers;
  for (const auto& owner : owners) pointers.push_back(owner.get());
  return pointers;
}

// A disk gives its ordinal back only while it is the newest.
void DestroyNewestFirst(std::vector<std::unique_ptr<stddisk>>& list) {
  std::ranges::sort(list, {}, &stddisk::GetOrdinal);
  while (!list.empty()) list.pop_back();
}

void DismountVolumes(const da_computer& computer) {
  for (const VolumeRef& volume : VolumesOf(computer)) volume->Dismount();
}

}  // namespace

uint32_t LetterSet::Bit(char letter) { return IsDriveLetter(letter) ? 1u << (letter - 'C') : 0; }

char LetterSet::Lowest() const {
  const auto letter = static_cast<char>('C' + std::countr_zero(bits_));
  return IsDriveLetter(letter) ? letter : 0;
}

da_computer::da_computer(ComputerFlags flags) : handle_(next_handle++), open_flags_(flags) {}

da_computer::~da_computer() {
  ClearDeviceMapperDisks();
  DestroyNewestFirst(disks_);
}

void da_computer::Destroy() {
  // Others may still hold a volume; it must not keep its way to a disk that is about to go.
  DismountVolumes(*this);
  OnDestroy();
  if (!IsBusy()) {
    for (const auto& disk : disks_) DiscardAllTrees(*disk);
  }

  auto& list = ComputerList();
  const auto place = std::ranges::find(list, this, &std::unique_ptr<da_computer>::get);
  if (place == list.end()) return;
  const std::unique_ptr<da_computer> self = std::move(*place);
  list.erase(place);
}

bool da_computer::AdoptFlags(ComputerFlags flags) {
  if (!IsEditable()) return true;
  constexpr auto kFixed = ComputerFlags::kVolumeList;
  if ((flags & kFixed) != (open_flags_ & kFixed)) return false;
  open_flags_ = flags;
  RequestRescan();
  RequestNotify();
  return true;
}

std::vector<stddisk*> da_computer::Disks() const { return Pointers(disks_); }

std::vector<stddisk*> da_computer::PresentDisks() const {
  std::vector<stddisk*> present = Disks();
  std::erase_if(present, [](const stddisk* disk) { return !disk->IsPresent(); });
  return present;
}

disk_easy_vol* da_computer::EasyVolumeDisk() const {
  return disks_.empty() ? nullptr : dynamic_cast<disk_easy_vol*>(disks_.back().get());
}

stddisk& da_computer::AddDisk(std::unique_ptr<stddisk> disk, const stddisk* before) {
  if (!before) before = EasyVolumeDisk();
  const auto place = std::ranges::find(disks_, before, &std::unique_ptr<stddisk>::get);
  return **disks_.insert(place, std::move(disk));
}

stddisk& da_computer::AddDeviceMapperDisk(std::unique_ptr<stddisk> disk) {
  return *device_mapper_disks_.emplace_back(std::move(disk));
}

void da_computer::ClearDeviceMapperDisks() { DestroyNewestFirst(device_mapper_disks_); }

void da_computer::RequestRescan() {
  rescan_requested_ = true;
  registrations_changed = true;
}

void da_computer::RequestNotify() {
  notify_requested_ = true;
  registrations_changed = true;
}

void da_computer::RegisterDiskRange(uint32_t number, uint32_t start, uint32_t count) {
  registrations.AddRange(number, start, count);
  registrations_changed = true;
}

void da_computer::RegisterVolume(uint32_t number) {
  registrations.AddVolume(number);
  registrations_changed = true;
}

void da_computer::RequestRescanNotified() {
  RequestRescan();
  NotifyModelChange();
}

void da_computer::RequestNotifyNotified() {
  RequestNotify();
  NotifyModelChange();
}

void da_computer::RegisterDiskRangeNotified(uint32_t number, uint32_t start, uint32_t count) {
  RegisterDiskRange(number, start, count);
  NotifyModelChange();
}

void da_computer::RegisterVolumeNotified(uint32_t number) {
  RegisterVolume(number);
  NotifyModelChange();
}

std::vector<da_computer*> Computers() { return Pointers(ComputerList()); }

da_computer& Register(std::unique_ptr<da_computer> computer) {
  return *ComputerList().emplace_back(std::move(computer));
}

da_computer& RegisterAndRefresh(std::unique_ptr<da_computer> computer) {
  da_computer& registered = Register(std::move(computer));
  if (!registered.IsBusy()) {
    registered.RequestRescan();
    registered.RequestNotify();
    RefreshComputer(registered);
  }
  return registered;
}

bool TakeRegistrationsChanged() { return registrations_changed.exchange(false); }

ErrorRef ShutDownDisks() {
  // Ending a driver writes too, so the volumes go before the disks are flushed.
  for (const da_computer* computer : Computers()) DismountVolumes(*computer);
  ErrorRef error = FlushAllDisks();
  while (!ComputerList().empty()) ComputerList().back()->Destroy();
  next_handle = kFirstHandle;
  registrations_changed = false;
  ResetHolderIds();
  return error;
}

}  // namespace disks
