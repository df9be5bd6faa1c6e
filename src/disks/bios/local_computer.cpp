/*
 * Builds the computer object for the machine's own BIOS disks and registers it as the default
 * computer; while one exists, opening again just returns it. The constructor opens the storage
 * model and OnDestroy closes it, so the model lives as long as the computer does. New volumes and
 * free letters come from the volume mounter hook, and without that hook a rescan fails before it
 * touches the disks.
 */
#include "disks/bios/local_computer.h"

#include "disks/bios/bios_disk.h"
#include "disks/holders/drive_letters.h"
#include "disks/holders/lookups.h"
#include "disks/holders/plain_computer.h"
#include "disks/holders/storage_model_hook.h"
#include "disks/holders/volume_mounter_hook.h"
#include "platform/machine.h"

namespace disks {
namespace {

constexpr uint32_t kMostBiosDisks = 126;
// The major version sits in the high byte and the minor in the low one, so this is 0x070A, and a
// plain comparison orders versions.
constexpr uint16_t kFirstLbaDosVersion = 7 << 8 | 10;
constexpr uint32_t kOlderDosScheme = 2;
constexpr int kFloppyLetters = 2;

class local_computer : public plain_computer {
 public:
  explicit local_computer(ComputerFlags flags) : plain_computer(flags) {
    if (StorageModelHook* model = GetStorageModelHook()) model->Open();
  }

  Kind GetKind() const override { return Kind::kLocal; }
  bool Rescan() override { return GetVolumeMounterHook() && plain_computer::Rescan(); }

  VolumeRef CreateVolume() override {
    volume_mounter_hook* mounter = GetVolumeMounterHook();
    return mounter ? mounter->CreateVolHandler() : nullptr;
  }

  LetterSet FreeDriveLetters() const override {
    volume_mounter_hook* mounter = GetVolumeMounterHook();
    // The floppy letters' two low bits are shifted out: a mask of 0b10100 becomes 0b101.
    return LetterSet(mounter ? mounter->FreeLetterMask() >> kFloppyLetters : 0);
  }

 private:
  uint32_t DetectEnvironment() override {
    const uint16_t version = platform::ThisMachine().dos_version;
    if (version == platform::kRescueDosVersion) return kMountScheme;
    return version < kFirstLbaDosVersion ? kOlderDosScheme : kLbaDosScheme;
  }

  uint32_t CountDisks() override {
    // A count above the limit is taken as no disks at all; it is not cut down to the limit.
    return platform::DiskCount() <= kMostBiosDisks ? platform::DiskCount() : 0;
  }

  std::unique_ptr<stddisk> CreateDisk(uint32_t index) override {
    auto disk = std::make_unique<disk_b>(this, index);
    return disk->IsPresent() ? std::move(disk) : nullptr;
  }

  void StartMounting() override {
    // The flag is set before the call, so Prepare runs at most once in the life of this object.
    if (!std::exchange(mounting_started_, true)) GetVolumeMounterHook()->Prepare();
  }

  void OnDestroy() override {
    if (volume_mounter_hook* mounter = GetVolumeMounterHook()) mounter->ClearHandlers();
    if (StorageModelHook* model = GetStorageModelHook()) model->Close();
  }

  bool mounting_started_ = false;
};

}  // namespace

da_computer& OpenLocalComputer(ComputerFlags flags) {
  if (da_computer* existing = GetDefaultComputer()) return *existing;
  return RegisterAndRefresh(std::make_unique<local_computer>(flags));
}

}  // namespace disks
