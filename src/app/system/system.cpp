#include "app/system/system.h"

#include <array>
#include <tuple>
#include <utility>

#include "disks/apple/ps_apple_driver.h"
#include "disks/bridge/storage_model.h"
#include "disks/gpt/ps_gpt_driver.h"
#include "disks/holders/computer.h"
#include "disks/ldm/ps_ldm_driver.h"
#include "disks/mbr/ps_mbr_driver.h"
#include "disks/md/ps_md_driver.h"
#include "disks/mount/volume_mount_manager.h"
#include "engine/core/boot_restore.h"
#include "engine/core/da_api.h"
#include "engine/merge/main_operation.h"
#include "files/layer/resource_opener.h"
#include "framework/object/collector.h"
#include "framework/text/format_settings.h"
#include "framework/text/trace_environment.h"
#include "imaging/volume/errors.h"
#include "installed/boot/boot_repair.h"
#include "operations/backup/boot_recovery.h"
#include "platform/disks.h"
#include "texts/locale.h"

namespace app {
namespace {

// The scheme drivers of the storage model, in the order in which they are layered over the disks:
// MBR, GPT, Apple, md, dynamic disks.
template <typename Driver>
std::unique_ptr<Fdisk::PSDriver> MakeDriver() {
  return std::make_unique<Driver>();
}

constexpr std::array<Fdisk::DriverMaker, 5> kSchemeDrivers{
    MakeDriver<Fdisk::PSMbrDriver>, MakeDriver<Fdisk::PSGptDriver>,
    MakeDriver<Fdisk::PSAppleDriver>, MakeDriver<Fdisk::PSMDDriver>,
    MakeDriver<Fdisk::PSLdmDriver>};

}  // namespace

// This is where the layers above hand their implementations to those below: the mounting of volumes
// and the storage model to the disk layer, and through da_api_set_boot_repair the boot repair to
// the engine, which also gets its merges and splits of volumes here; the Keepvault's activation
// gets the installation of the recovery loader.
StorageServices::StorageServices() {
  disks::StartVolumeMounting();
  disks::InstallStorageModel(kSchemeDrivers);
  da_api_init();
  da_api_set_boot_repair(bwl::CreateBootRestore);
  InstallVolumeMoves();
  Stelvarin::SetActivateKeepvault(Stelvarin::ActivateBootRecovery);
}

// Only for an exit that skipped ShutDown: main calls it itself and hears the answer.
StorageServices::~StorageServices() { std::ignore = ShutDown(); }

ErrorRef StorageServices::ShutDown() {
  if (!std::exchange(running_, false)) return {};
  // An operation that only a cycle keeps alive may still hold files.
  Processor::GcCollectNow();
  da_api_close();
  da_api_set_boot_repair({});
  da_api_set_volume_moves({});
  Stelvarin::SetActivateKeepvault({});
  const ErrorRef error = disks::ShutDownDisks();
  disks::RemoveStorageModel();
  // Closing the computers can write too, and a disk that left the model is still a disk.
  const bool synced = platform::FlushAllDisks() == platform::DiskStatus::kOk;
  return error || synced ? error : resizer::MakeError(resizer::ErrorCode::kWrite);
}

System::System() : runtime_({.resource_opener = &open_resource_stream}) {
  DaProcessor::FormatSettings::Create(CatalogueText(texts::kLocaleName),
                                      CatalogueText(texts::kOemCodePage));
  Processor::trace_env_init();
}

}  // namespace app
