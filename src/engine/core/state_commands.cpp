// Marks, locks and checks of the selected computer, disk and holder. None of these writes a disk.
#include "disks/holders/locks.h"
#include "disks/holders/lookups.h"
#include "disks/holders/recalculation.h"
#include "disks/mount/volume_opener.h"
#include "engine/core/archive_computer.h"
#include "engine/core/commands.h"
#include "engine/core/notices.h"

namespace engine {
namespace {

using disks::LockBits;
using disks::SystemRestore;
using enum Role;

// Computers.

void SetArchiveSpeed(Call& call) {
  const da_computer& archive =
      Required(AsArchive(call.selection.FindComputer()), DaError::kNoComputer);
  if (!call.flag()) return;
  for (stddisk* disk : archive.Disks()) disk->SetSpeed(call.number());
}

void SetSystemRestore(Call& call) {
  da_computer& computer = call.selection.Computer();
  if (call.trial) return;
  const auto state = call.value.As<SystemRestore>();
  if (state > SystemRestore::kUnchanged) return disks::SetSystemRestoreWhereUnchanged(computer);
  disks::SetSystemRestoreOfAll(computer, state);
}

// Disks.

// Drive letters follow the BIOS numbers.
template <typename Change>
void ChangeBiosNumber(Call& call, Change change) {
  stddisk& disk = call.selection.Disk();
  const disks::BiosNumbering before = disk.bios;
  change(disk.bios);
  if (before.HasNumber() != disk.bios.HasNumber() || before.Number() != disk.bios.Number()) {
    disks::Recalculate(disk.GetComputer());
  }
}

void EmulateBiosNumber(Call& call) {
  ChangeBiosNumber(call, [&](disks::BiosNumbering& bios) {
    bios.emulated = call.value.As<uint8_t>();
    bios.has_emulated = true;
  });
}

template <bool disks::BiosNumbering::*kFlag>
void SetBiosFlag(Call& call) {
  ChangeBiosNumber(call, [&](disks::BiosNumbering& bios) { bios.*kFlag = call.flag(); });
}

void LockDisk(Call& call) {
  stddisk& disk = call.selection.Disk();
  const holder* skipped = call.id == DaId::disk_lock_skip ? call.selection.FindItem() : nullptr;
  const uint32_t except_id = skipped ? skipped->Id() : 0;
  if (!call.flag()) return disks::UnlockDiskHolders(disk, LockBits::kLock, except_id);
  call.result = disks::LockDiskHolders(
      disk, LockBits::kLock,
      {.cancelled = [] { return State().cancel.load(); }, .except_id = except_id});
}

void LockStructure(Call& call) {
  stddisk& disk = call.selection.Disk();
  if (!call.flag()) return disks::UnlockRootHolder(disk, LockBits::kLock);
  call.result = disks::LockRootHolder(disk, LockBits::kLock);
}

void MarkMigrated(Call& call) {
  stddisk& disk = call.selection.Disk();
  disk.SetMigrated(call.flag());
  disks::Recalculate(disk.GetComputer());
}

void CheckDisk(Call& call) {
  const stddisk& disk = call.selection.Disk();
  call.result = AsArchive(&disk) || CheckPartitions(disk.Holders(), CheckReport::kGoesOn);
}

// Holders.

FsAnalysis& SelectedAnalysis(const Call& call) {
  const virt_fs& fs = Required(FsOf(call.selection.Item()), DaError::kNoPartition);
  return Required(fs.analysis.get(), DaError::kNoPartition);
}

void Check(Call& call) {
  const uint32_t id = call.selection.Item().Id();
  const ErrorRef error = CheckFileSystem(SelectedAnalysis(call), id, CheckReport::kFailure);
  State().failure = error;
  Require(!error, DaError::kFileSystemError);
}

void ReadQuickly(const holder& item) {
  const virt_fs* fs = FsOf(item);
  if (!fs || !fs->analysis) return;
  ForgetIfChanged(*fs->analysis);
  FailOn(Analyse(*fs->analysis, FsAnalysis::Depth::kQuick), DaId::fast_check);
}

void ReadMarkedQuickly(Call&) {
  for (const holder* item : disks::AllHolders()) {
    if (item->backup_part != 0 || item->OwnerDisk()->marks.backup != 0) ReadQuickly(*item);
  }
}

void Flag(Call& call) {
  holder& item = call.selection.Item();
  item.flag = 1;
  item.OwnerDisk()->marks.flag = 1;
}

void SetUserValue(Call& call) {
  if (virt_fs* fs = FsOf(call.selection.Partition())) fs->user_value = call.number();
}

void Lock(Call& call) {
  holder& item = call.selection.Item();
  if (!call.flag()) return disks::UnlockHolder(item, LockBits::kLock | LockBits::kExclusive);
  call.result = disks::LockHolder(item, call.value == 1 ? LockBits::kLock : LockBits::kExclusive);
}

void SetVolumeSystemRestore(Call& call) {
  const holder& item = call.selection.Item();
  disks::vol_handler& volume = Required(item.Volume().get(), DaError::kNoPartition);
  if (call.trial) return;
  // Restore points exist on other volumes only while the system volume has them.
  const holder* system = disks::FindSystemHolder(*item.Computer());
  const bool system_is_on = system && system->Volume()->GetSystemRestore().value_or(false);
  if (system && (system == &item ? system_is_on != call.flag() : call.flag() && !system_is_on)) {
    disks::SetSystemRestoreOfAll(*item.Computer(), SystemRestore::kOff);
    if (call.flag()) system->Volume()->SetPendingSystemRestore(SystemRestore::kOn);
  }
  volume.SetPendingSystemRestore(call.flag() ? SystemRestore::kOn : SystemRestore::kOff);
}

void AskPartitioning(Call& call) {
  file_object* object = call.value.Get<file_object*>();
  const auto extents = object ? disks::ResolveLocationExtents(*object) : std::nullopt;
  call.result = extents ? extents->unsupported_partitioning : 0;
}

constexpr Command kCommands[] = {
    {DaId::archive_speed, kSwitch, SetArchiveSpeed},
    {DaId::computer_value, kSwitch,
     [](Call& call) { State().computer_values[call.selection.Computer().Handle()] = call.value; }},
    {DaId::system_restore, kMark, SetSystemRestore},

    {DaId::disk_check, kSwitch, CheckDisk},
    {DaId::disk_data, kMark, [](Call& call) { call.selection.Disk().marks.data = call.value; }},
    {DaId::disk_restored, kSwitch,
     [](Call& call) { call.selection.Disk().marks.restored = call.value; }},
    {DaId::disk_migrated, kSwitch, MarkMigrated},
    {DaId::disk_bios_num_emu, kSwitch, EmulateBiosNumber},
    {DaId::disk_bios_num_emu_active, kSwitch, SetBiosFlag<&disks::BiosNumbering::emulation_active>},
    {DaId::disk_has_bios_num_emu, kSwitch, SetBiosFlag<&disks::BiosNumbering::has_emulated>},
    {DaId::disk_lock, kSwitch, LockDisk},
    {DaId::disk_lock_skip, kSwitch, LockDisk},
    {DaId::lock_part_struc, kSwitch, LockStructure},

    {DaId::check, kSwitch, Check},
    {DaId::fast_check, kSwitch, [](Call& call) { ReadQuickly(call.selection.Item()); }},
    {DaId::backup_fast_check, kSwitch, ReadMarkedQuickly},
    {DaId::flush_cache, kSwitch, [](Call& call) { ForgetCheck(SelectedAnalysis(call)); }},
    {DaId::flag, kSwitch, Flag},
    {DaId::clear_flags, kSwitch, [](Call&) { disks::ClearHolderMarks(); }},
    {DaId::user_data, kMark, SetUserValue},
    {DaId::lock, kSwitch, Lock},
    {DaId::mount_letter, kSwitch,
     [](Call& call) { call.selection.Item().SetMountLetter(call.value.As<char>()); }},
    {DaId::restored, kSwitch, [](Call& call) { call.selection.Item().SetRestored(call.value); }},
    {DaId::vol_system_restore, kMark, SetVolumeSystemRestore},
    {DaId::vol_unsup_ps, kSwitch, AskPartitioning, Operand::kRefused},
};

}  // namespace

std::span<const Command> StateCommands() { return kCommands; }

}  // namespace engine
