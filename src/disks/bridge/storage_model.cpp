/*
 * Connects the disk layer's hook to the storage model, which exists between Open and Close. A
 * refresh hands the computer's present disks to the model, lets it rebuild its volumes, and then
 * fills an easy volume for each one that qualifies. Errors are traced and do not reach the
 * rescan's caller from these two steps.
 */
#include "disks/bridge/storage_model.h"

#include "disks/bridge/easy_volumes.h"
#include "disks/holders/computer.h"
#include "disks/holders/easy_volume.h"
#include "disks/holders/storage_model_hook.h"
#include "disks/model/master.h"

namespace disks {
namespace {

using Fdisk::Log;

// Opened with the local computer, rebuilt at each of its rescans.
class StorageModel final : public StorageModelHook {
 public:
  void Open() override {
    const Fdisk::ObjectId stage = Fdisk::Master::Create();
    Fdisk::Master::Instance()->GetStage(stage).CreateLocalComputer();
  }

  void Close() override { Fdisk::Master::Destroy(); }

  void Refresh(da_computer& computer, disk_easy_vol& easy_disk) override {
    RefreshStorageModel(computer, easy_disk);
  }
};

constinit StorageModel storage_model;

}  // namespace

void InstallStorageModel(std::span<const Fdisk::DriverMaker> drivers) {
  Fdisk::SetDriverMakers(drivers);
  SetStorageModelHook(&storage_model);
}

void RemoveStorageModel() {
  // A hook that someone else has installed since is left in place.
  if (GetStorageModelHook() == &storage_model) SetStorageModelHook(nullptr);
  Fdisk::Master::Destroy();
  Fdisk::SetDriverMakers({});
}

void RefreshStorageModel(da_computer& computer, disk_easy_vol& easy_disk) {
  Fdisk::Master* master = Fdisk::Master::Instance();
  if (master == nullptr) return;
  const Fdisk::Stage::Computers& computers =
      master->GetStage(master->GetCurrentStageId()).GetComputers();
  if (computers.empty()) return;
  // The unchecked cast relies on the stage's first computer being the one that Open created.
  auto& local = static_cast<Fdisk::LocalComputer&>(*computers.begin()->second);

  local.ClearOldDiskList();
  for (stddisk* disk : computer.PresentDisks()) {
    // Easy volume disks are made from the model's results, so they are not fed back as its input.
    if (!disk->IsEasyVolDisk()) local.AddOldDisk(*disk);
  }
  try {
    local.Refresh();
  } catch (const Common::Error& error) {
    Log("New volumes filled with errors! (0x%08X)", error.Code());
  }
  for (const auto& [id, volume] : local.GetVolumes()) {
    // Each volume has its own try, so one that fails does not keep the others from being filled.
    try {
      FillPortionGuids(*volume, easy_disk);
    } catch (const Common::Error& error) {
      Log("Easy volume of volume %u not filled (0x%08X)", static_cast<uint32_t>(id), error.Code());
    }
  }
}

}  // namespace disks
