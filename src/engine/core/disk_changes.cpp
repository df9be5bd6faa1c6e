#include "engine/core/disk_changes.h"

#include "disks/holders/easy_volume.h"
#include "disks/holders/holder_trees.h"
#include "disks/holders/locks.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/partition_types.h"
#include "disks/holders/recalculation.h"
#include "disks/holders/table_holder.h"
#include "engine/core/archive_computer.h"
#include "engine/core/notices.h"
#include "engine/core/refusal.h"
#include "imaging/volume/errors.h"
#include "runtime/base/aligned_buffer.h"

namespace engine {
namespace {

using resizer::ErrorCode;

constexpr uint64_t kWipeBytes = 32 * kMiB;

// Such a disk looks blank to the model, and all of it would pass for free space.
bool IsOneVolume(stddisk& disk) {
  if (!HasFlag(disk.GetRootTableHolder()->errors, disks::StructError::kNoSignature)) return false;
  if (std::ranges::any_of(disk.Holders(), &holder::IsPartition)) return false;
  FsAnalysis& analysis = State().analyses.OfWhole(disk);
  std::ignore = Analyse(analysis, FsAnalysis::Depth::kSuperblock);  // no cancel stops it
  return analysis.information.type != resizer::FsType::kNone;
}

// A reader closes its files now and then, so the volume's own lock does not always tell.
bool HoldsOpenArchive(const holder& item) {
  return item.IsPartition() && std::ranges::any_of(disks::Computers(), [&](da_computer* computer) {
           return AsArchive(computer) && AsArchive(computer)->HomeId() == item.Id();
         });
}

}  // namespace

// A disk whose table does not read is not blank: what it holds is not known, so nothing is written
// onto it as if it were free.
bool IsWritableDisk(const stddisk& disk) {
  return disk.IsReadWrite() && disk.GetRootTableHolder() && !disks::UnreadTable(disk);
}

bool AllowsChanges(stddisk& disk) {
  return IsWritableDisk(disk) && disk.GetUnsupported() == 0 && !IsOneVolume(disk);
}

void LockForChange(holder& item) {
  const bool locked = !HoldsOpenArchive(item) &&
                      disks::LockHolder(item, disks::LockBits::kWrite, true) &&
                      disks::NeedsDiskLock(item.LockState());
  Require(locked || !State().IsStrict(), DaError::kNotLocked);
}

void LockForChange(stddisk& disk, std::span<const uint32_t> spared) {
  for (holder* item : disks::ChainHolders(disk)) {
    if (std::ranges::count(spared, item->Id()) == 0) LockForChange(*item);
  }
  for (holder* volume : EasyVolumesOn(disk)) LockForChange(*volume);
}

std::vector<holder*> EasyVolumesOn(const stddisk& disk) {
  const stddisk* easy_disk = disk.GetComputer()->EasyVolumeDisk();
  std::vector<holder*> volumes = easy_disk ? easy_disk->Holders() : std::vector<holder*>{};
  std::erase_if(volumes, [&](const holder* volume) {
    return std::ranges::count(volume->Locations(), disk.GetOrdinal(),
                              &disks::VolumeLocation::disk_ordinal) == 0;
  });
  return volumes;
}

void Announce(DaId command) {
  if (State().Executes()) NotifyCommand(command);
}

void ListOperation(PendingOperation operation) {
  if (State().Records()) AddOperation(std::move(operation));
}

void RemovePartition(holder& partition) {
  partition.Computer()->free_letters.Add(partition.AssignedLetter());
  if (partition.Parent()) partition.Parent()->SetDirty(true);
  partition.Remove({});
}

void ReleaseContents(const holder& item) {
  if (item.Volume() && !item.IsEasyVolume()) item.Volume()->Dismount();
  State().analyses.Forget(item.OwnerDisk()->GetOrdinal(), item.Begin(), item.Size());
}

void WriteTables(stddisk& disk, DaId command, bool flush_first) {
  if (!State().Executes() || !disk.Tables()) return;
  // A table must not reach the medium before the data that it points to.
  if (flush_first) FlushDisk(disk, command);
  const bool written = disks::NotifyChanged(disk.GetComputer(), true, &disk, true);
  if (!written) {
    // What the disk said of the table is what tells a fault of the disk from a sector passed over.
    FailOn(resizer::MakeError(ErrorCode::kWrite).CausedBy(disk.Tables()->write_failure), command,
           disk.GetOrdinal());
  }
  disks::AcceptAllTrees();
  FlushDisk(disk, command);
}

void FlushDisk(Fdisk::SimpleDisk& device, DaId command) {
  FailOn(AsWriteError(device.Flush()), command);
}

bool BearsLetter(uint8_t type) {
  return disks::IsHideableType(type) || type == disks::partition_type::kLinux;
}

char FreeLetter(const da_computer& computer, char preferred) {
  if (computer.free_letters.Contains(preferred)) return preferred;
  const char lowest = computer.free_letters.Lowest();
  return lowest != 0 ? lowest : disks::kNoLetter;
}

ErrorRef AsReadError(const ErrorRef& cause) {
  return cause ? resizer::MakeError(ErrorCode::kRead).CausedBy(cause) : NoError;
}

ErrorRef AsWriteError(const ErrorRef& cause) {
  return cause ? resizer::MakeError(ErrorCode::kWrite).CausedBy(cause) : NoError;
}

void Wipe(disks::smart_op_disk& device, uint64_t begin, uint64_t size, uint32_t passes) {
  const auto require_success = [&](const ErrorRef& error) {
    if (!error) return;
    State().failure = AsWriteError(error);
    NotifyError(device.GetOrdinal(), 0, DaId::wipe, State().failure);
    throw Refusal{DaError::kWipeFailed};
  };
  const uint64_t step = std::min(kWipeBytes / device.sector_size(), size);
  AlignedBuffer pattern(step * device.sector_size());
  for (uint32_t pass = 0; pass < passes; ++pass) {
    std::ranges::fill(pattern, (passes - pass) % 2 == 1 ? 0x00 : 0xFF);
    for (uint64_t done = 0; done < size; done += step) {
      Require(!State().cancel, DaError::kWipeFailed);
      const uint64_t count = std::min(step, size - done);
      // A sector that is skipped keeps its data.
      require_success(device.ExactIoOp(Fdisk::IoCode::kWrite, begin + done, pattern.data(), count));
      NotifyStep((pass * size + done + count) / passes / 2, size / 2);
    }
    // Or the cache would swallow all passes but the last.
    require_success(device.Flush());
  }
}

}  // namespace engine
