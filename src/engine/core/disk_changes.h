// The steps that all changes to disks share. Each does what the engine's mode asks for.
#pragma once

#include "engine/core/engine.h"

namespace engine {

// Whether its tables may be replaced, and whether they may be edited.
bool IsWritableDisk(const stddisk& disk);
bool AllowsChanges(stddisk& disk);

// A volume that is in use does not stop the planning, but it stops the commit.
void LockForChange(holder& item);
// Every volume with sectors on the disk, but for the partitions in `spared`.
void LockForChange(stddisk& disk, std::span<const uint32_t> spared = {});
std::vector<holder*> EasyVolumesOn(const stddisk& disk);

// Tells the command hook, if the step is really carried out.
void Announce(DaId command);
// Lists it, if that is what this replay is for.
void ListOperation(PendingOperation operation);

// Takes it out of the model and frees its letter.
void RemovePartition(holder& partition);
// The sectors of this holder are about to be rewritten: nothing that was read of them stays.
void ReleaseContents(const holder& item);
// When executing, stores the tables that were changed and makes them the baseline. Without
// `flush_first` they are stored even where the data that they point to could not be flushed; the
// flush after them then fails the step.
void WriteTables(stddisk& disk, DaId command, bool flush_first = true);
// A step is done only after this: the next one may destroy its source.
void FlushDisk(Fdisk::SimpleDisk& device, DaId command);

bool BearsLetter(uint8_t partition_type);
// That one if it is free, else the lowest that is.
char FreeLetter(const da_computer& computer, char preferred);

// A failure of a device as the user is told of it.
ErrorRef AsReadError(const ErrorRef& cause);
ErrorRef AsWriteError(const ErrorRef& cause);

// The last pass writes zeros, and each earlier one the complement of the next.
void Wipe(disks::smart_op_disk& device, uint64_t begin, uint64_t size, uint32_t passes);

}  // namespace engine
