/*
 * Carries out the commands that act on a whole disk or archive: clearing, geometry, boot code, the
 * LBA flag and the archive check. The table at the end ties each command id to its handler. Most
 * handlers check their preconditions first, return there on a trial call, and then change the
 * model and list the operation. The medium is written only while the engine executes. The
 * functions after the table resolve the source disk, drop old volumes, copy raw sectors and swap
 * geometry for these handlers and for the disk copy.
 */
#include "engine/core/disk_commands.h"

#include "disks/holders/boot_record.h"
#include "disks/holders/holder_trees.h"
#include "disks/holders/lookups.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/partition_types.h"
#include "disks/holders/plain_disk.h"
#include "disks/holders/refresh.h"
#include "disks/holders/structure_sectors.h"
#include "disks/holders/table_edits.h"
#include "disks/holders/table_io.h"
#include "engine/core/archive_computer.h"
#include "engine/core/disk_changes.h"
#include "engine/core/notices.h"
#include "engine/core/planner.h"
#include "imaging/image/item_faults.h"
#include "imaging/volume/errors.h"
#include "runtime/base/aligned_buffer.h"
#include "texts/imaging_errors.h"

namespace engine {
namespace {

using Fdisk::IoCode;
using enum Role;

constexpr uint64_t kCopyBytes = 4 * kMiB;
constexpr uint64_t kMsPerSecond = 1000;

// Writing an MBR keeps all but its entries, which is not enough when sector 0 was no MBR, or when
// the real table lies elsewhere.
void EraseForeignTables(stddisk& disk, DaId command) {
  // The list stays empty for a disk with a signed MBR and no GPT, and then nothing is written.
  std::vector<uint64_t> sectors;
  if (HasFlag(disk.GetRootTableHolder()->errors, disks::StructError::kNoSignature)) sectors = {0};
  // This replaces the list rather than adding to it: on a GPT disk sector 0 is left alone, and the
  // headers in sector 1 and the last sector are zeroed.
  if (disk.GetUnsupported() == disks::partition_type::kGpt) sectors = {1, disk.last_sector()};
  AlignedBuffer zeros(disk.sector_size());
  for (const uint64_t sector : sectors) {
    FailOn(AsWriteError(disk.ExactIoOp(IoCode::kWrite, sector, zeros.data(), 1)), command,
           disk.GetOrdinal());
  }
}

void ClearDisk(Call& call) {
  if (!call.trial) ApplyContext();
  stddisk& disk = call.selection.Disk();
  Require(IsWritableDisk(disk), DaError::kDiskUnchangeable);
  if (call.trial) return;

  LockForChange(disk);
  Announce(call.id);
  // This must come before the reset below, because it walks the old chain to find the letters and
  // contents to give up. It also erases foreign tables, which matters when the number of passes is
  // 0 and Wipe writes nothing.
  AbandonVolumes(disk, call.id);
  // The call's value is the number of passes: 2 writes 0xFF and then 0x00, 1 writes zeros only.
  if (State().Executes()) Wipe(disk, 0, disk.sector_count(), call.number());
  disks::ResetPartitionTable(disk, false);
  disk.GetRootTableHolder()->SetDirty(true);
  WriteTables(disk, call.id);
  ListOperation(
      {call.id, Region::OfDisk(disk), Region::OfDisk(disk), {}, disk.last_sector(), call.number()});
}

// Changes the model only. The geometry is taken over just for a target without a BIOS number.
void CopyGeometry(Call& call) {
  stddisk& target = call.selection.Disk();
  Require(!target.bios.HasNumber(), DaError::kNoDisk);
  Require(AllowsChanges(target), DaError::kDiskUnchangeable);
  const stddisk& source = SourceDisk(call, target);
  Require(source.IsCopied(), DaError::kUnsuitableDisk);
  if (call.trial) return;
  ApplyContext();
  AdoptGeometry(target, source);
}

// How many sectors, from 0, hold the source's boot code and loader.
uint32_t BootAreaOf(stddisk& source) {
  // An archived disk that was not saved whole answers with its count of saved sectors. In other
  // cases the tables decide, and a partitioning that the model does not support gives 1, the MBR
  // alone.
  const archive_disk* archived = AsArchive(&source);
  // Of a disk whose partitions were backed up one by one, that is all there is.
  if (archived && !archived->IsCopied()) return archived->SavedSectors();
  const stddisk& tables = *SourceDiskOf(source);
  return tables.GetUnsupported() != 0 ? 1 : disks::BootAreaSectors(tables);
}

// Chooses what goes along with the boot code. The extension area is taken only if the source's MBR
// does not parse as our extension and no primary partition of the target is hidden through its
// own; the signature is taken unless the call is lite.
disks::BootCodeCopy PartsToCopy(const disks::TableSector& mbr, const stddisk& target, bool lite) {
  // Our own extension describes one disk; foreign boot code runs on through those bytes.
  const bool hides_types =
      target.IsMbrExt() && std::ranges::any_of(target.Holders(), [](holder* item) {
        return item->IsPrimary() && item->Hidden() != disks::EntryHiding::kVisible;
      });
  const bool is_code = !disks::ParseMbrExtension(mbr, target.geometry()) && !hides_types;
  return (is_code ? disks::BootCodeCopy::kExtensionArea : disks::BootCodeCopy::kNone) |
         (lite ? disks::BootCodeCopy::kNone : disks::BootCodeCopy::kSignature);
}

void WriteBootArea(stddisk& source, stddisk& target, bool lite) {
  const auto check = [&](const ErrorRef& error) {
    FailOn(error, DaId::copy_mbr, target.GetOrdinal());
  };
  // SourceDisk has already refused a source for which this is null, so it may be dereferenced.
  stddisk& sectors = *SourceDiskOf(source);
  const std::optional<disks::TableSector> mbr = disks::ReadTableSector(sectors, 0);
  if (!mbr) check(resizer::MakeError(resizer::ErrorCode::kRead));
  // Without its closing word the target's own table would no longer count.
  Require(disks::HoldsPartitionTable(*mbr), DaError::kUnsuitableDisk);

  // The smaller area wins, so the copy stays within the target's own boot area. With 63 sectors at
  // the source and 34 at the target, sectors 1 to 33 are copied; with an end of 1 the count is 0
  // and only the MBR is written.
  const uint32_t end = std::min(BootAreaOf(source), disks::BootAreaSectors(target));
  check(CopySectors(sectors, target, 1, end - 1));
  check(AsWriteError(
      disks::WriteMbrBootCode(target, BytesOf(*mbr), PartsToCopy(*mbr, target, lite))));
  FlushDisk(target, DaId::copy_mbr);
  target.marks.restored = source.GetOrdinal();
  disks::AcceptAllTrees();
  disks::RereadPartitions(target);
  RefreshFileSystems();
}

void CopyBootRecord(Call& call) {
  if (!call.trial) ApplyContext();
  stddisk& target = call.selection.Disk();
  Require(AllowsChanges(target), DaError::kDiskUnchangeable);
  stddisk& source = SourceDisk(call, target);
  if (call.trial) return;

  LockForChange(*target.GetRootTableHolder());
  // Both variants are announced and listed as copy_mbr; the lite one differs only in what
  // WriteBootArea takes over.
  Announce(DaId::copy_mbr);
  ListOperation({DaId::copy_mbr, Region::OfDisk(source), Region::OfDisk(target)});
  if (State().Executes()) WriteBootArea(source, target, call.id == DaId::copy_mbr_lite);
}

void SetLbaFlag(Call& call) {
  if (!call.trial) ApplyContext();
  stddisk& disk = call.selection.Disk();
  Require(AllowsChanges(disk), DaError::kDiskUnchangeable);
  if (call.trial) return;

  // Taken before the flag and the types change, so that the listed operation shows both states.
  const Region before = Region::OfDisk(disk);
  Announce(call.id);
  disk.SetLbaFlag(call.flag());
  disks::NormaliseTypes(*disk.GetComputer(), call.flag(), &disk, false);
  for (const holder* item : disks::ChainHolders(disk)) {
    if (item->Parent()) item->Parent()->SetDirty(true);
  }
  WriteTables(disk, call.id);
  ListOperation({call.id, before, Region::OfDisk(disk)});
}

void CheckArchive(Call& call) {
  Engine& state = State();
  const archive_computer& archive =
      Required(AsArchive(call.selection.FindComputer()), DaError::kNoComputer);
  // Only archive_check heeds trial calls and the engine's mode. archive_check_now passes this
  // block by and checks whenever it is called.
  if (call.id == DaId::archive_check) {
    if (call.trial) return;
    ApplyContext();
    if (state.Records()) {
      const uint64_t speed =
          archive.Disks().empty() ? kMsPerSecond : DiskSpeed(*archive.Disks().front());
      // With no disks in the archive the two factors of 1000 cancel out, and the duration is the
      // data end itself, capped at the 32-bit maximum.
      const uint64_t duration = archive.Reader().GetDataEnd() * kMsPerSecond / speed;
      AddOperation({.kind = call.id,
                    .duration = static_cast<uint32_t>(std::min<uint64_t>(duration, UINT32_MAX))});
    }
    if (!state.Executes()) return;
    NotifyCommand(call.id);
  }
  state.failure = {};
  // A disk restore refuses what the item table and the saved tables say otherwise; the item table
  // has no checksum that would tell.
  // A disk whose stream lies in a volume file that cannot be read is passed over, as the check
  // passes over what lies there: the caller names the file and the points that need it.
  for (stddisk* disk : archive.Disks()) {
    const archive_disk* saved = AsArchive(disk);
    if (saved && archive.Reader().ItemVolumeProblem(saved->Item())) continue;
    if (disk->IsCopied() && !TablesLeadToEachPartition(*disk)) {
      const ErrorRef refused =
          resizer::ValueRefused(resizer::Said(texts::kItemTablesMissPartition));
      FailOn(saved ? archive.Reader().OfItem(saved->Item(), refused) : refused,
             DaId::archive_check);
    }
  }
  FailOn(archive.Reader().CheckArchive(&state.cancel, NotifyStep), DaId::archive_check);
}

constexpr Command kCommands[] = {
    {DaId::clear_disk, kChange, ClearDisk},
    {DaId::copy_disk, kChange, CopyDisk, Operand::kDisk},
    // Every BIOS disk refuses it, and that must not fail a clone.
    {DaId::copy_geometry, kMark, CopyGeometry, Operand::kDisk},
    {DaId::copy_mbr, kChange, CopyBootRecord, Operand::kDisk},
    {DaId::copy_mbr_lite, kChange, CopyBootRecord, Operand::kDisk},
    {DaId::lba_flag, kChange, SetLbaFlag},
    {DaId::archive_check, kChange, CheckArchive},
    {DaId::archive_check_now, kSwitch, CheckArchive},
};

}  // namespace

std::span<const Command> DiskCommands() { return kCommands; }

stddisk& SourceDisk(const Call& call, const stddisk& target) {
  stddisk& source = Required(disks::FindDiskByHandle(call.number()), DaError::kUnsuitableDisk);
  const stddisk* sectors = SourceDiskOf(source);
  // Equal sector sizes let CopySectors use one buffer and the same sector numbers on both disks.
  Require(&source != &target && sectors && sectors->Tables() &&
              source.sector_size() == target.sector_size(),
          DaError::kUnsuitableDisk);
  return source;
}

// Planning only removes the easy volumes and frees the letters. The partitions themselves stay in
// the tree, which the caller must then reset or replace.
void AbandonVolumes(stddisk& disk, DaId command, std::span<const uint32_t> spared) {
  const bool executes = State().Executes();
  // The list is a copy, so volumes can be removed from the model while it is walked.
  for (holder* volume : EasyVolumesOn(disk)) {
    if (executes && volume->Volume()) volume->Volume()->Dismount();
    RemovePartition(*volume);
  }
  for (const holder* item : disks::ChainHolders(disk)) {
    if (!item->IsPartition() || std::ranges::count(spared, item->Id()) != 0) continue;
    disk.GetComputer()->free_letters.Add(item->AssignedLetter());
    if (!executes) continue;
    ReleaseContents(*item);
    if (ErrorRef error = disks::DropLoaderLocation(*item, false)) {
      FailOn(resizer::MakeError(resizer::ErrorCode::kWrite).CausedBy(error), command,
             disk.GetOrdinal());
    }
  }
  if (!executes) return;
  disk.Tables()->sector_zero_relocated = false;
  EraseForeignTables(disk, command);
}

ErrorRef CopySectors(stddisk& source, stddisk& target, uint64_t first, uint64_t count) {
  // With 512-byte sectors a step is 8192 sectors, so 20000 go as 8192, 8192 and 3616. A count of 0
  // makes the step 0 too, but the loop is then never entered.
  const uint64_t step = std::min(kCopyBytes / source.sector_size(), count);
  AlignedBuffer buffer(step * source.sector_size());
  for (uint64_t done = 0; done < count; done += step) {
    if (State().cancel) return resizer::MakeError(resizer::ErrorCode::kCanceled);
    const uint64_t sectors = std::min(step, count - done);
    if (ErrorRef error = source.ExactIoOp(IoCode::kRead, first + done, buffer.data(), sectors)) {
      return AsReadError(error);
    }
    if (ErrorRef error = target.ExactIoOp(IoCode::kWrite, first + done, buffer.data(), sectors)) {
      return AsWriteError(error);
    }
    NotifyStep(done + sectors, count);
  }
  return NoError;
}

void AdoptGeometry(stddisk& target, const stddisk& source) {
  // try_emplace keeps the first entry: if a target adopts a geometry twice, the one remembered is
  // still that from before the first change.
  State().replaced_geometries.try_emplace(target.GetOrdinal(), target.geometry());
  target.SetGeometry(source.geometry().sector, source.geometry().head);
}

}  // namespace engine
