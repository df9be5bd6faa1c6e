// Finding computers, disks and holders in the whole model. Every search answers null when nothing
// matches, and a handle, id or number of 0 matches nothing.
#pragma once

#include <functional>
#include <vector>

#include "disks/holders/vol_handler.h"

namespace disks {

using ComputerFilter = std::function<bool(const da_computer&)>;

// The Next functions start from null and end with null.
da_computer* NextComputer(const da_computer* after, const ComputerFilter& filter = {});
void DestroyComputers(const ComputerFilter& filter = {});
// The local computer, once it has been opened.
da_computer* GetDefaultComputer();
bool IsLocalComputer(const da_computer* computer);
// Id 0 gives `fallback`.
da_computer* FindComputer(uint32_t id, da_computer* fallback);
da_computer* FindComputerByHandle(uint32_t handle);
// Whether a computer waits for a refresh.
bool AnyComputerChanged();
// Accept and undo for the free letters of every computer.
void SaveComputerLetters();
void RestoreComputerLetters();

std::vector<stddisk*> AllDisks();
stddisk* NextDisk(const stddisk* after);
stddisk* FindDiskByHandle(uint32_t ordinal);
stddisk* FindDiskByBiosNumber(const da_computer& computer, uint8_t number);
// The first BIOS disk of the same computer; null for a disk without a BIOS number.
stddisk* BootDiskOf(const stddisk& disk);
stddisk* FindDiskByLockTarget(const da_computer& computer, uint64_t target);
stddisk* FindDiskByBriskNumber(const da_computer& computer, uint32_t number);
// Sets `duplicate` when a second disk matches, and never clears it.
stddisk* FindDiskBySignature(const da_computer& computer, uint32_t signature,
                             bool* duplicate = nullptr);

// The listed holders, disk after disk: of one computer, or of all.
std::vector<holder*> AllHolders(const da_computer* computer = nullptr);
holder* NextHolder(const holder* after, const da_computer* computer = nullptr);
// Safe for a pointer whose holder may have been destroyed.
bool IsKnownHolder(const holder* item);
holder* FindHolderById(uint32_t id);
holder* FindHolderByType(uint8_t type);
holder* FindHolderByLetter(char letter, uint32_t scheme, const da_computer* computer = nullptr);
holder* FindHolderByNumber(const stddisk& disk, uint32_t number, uint32_t scheme);
holder* FindOverlappingHolder(const stddisk& disk, uint64_t first_sector, uint64_t count = 1);

// These also see hidden holders, but no free space.
holder* FindHolderByIdInChains(uint32_t id);
holder* FindHolderByVolumeNumber(const da_computer& computer, uint32_t number);
holder* FindSystemHolder(const da_computer& computer);
// Among the holders as they were before the planned changes.
holder* FindSavedHolderById(uint32_t id);

// Each volume of the computer once, planned or not.
std::vector<VolumeRef> VolumesOf(const da_computer& computer);

// Clears the engine's flag byte on every holder and disk.
void ClearHolderMarks();

// Makes everything that was written durable: file systems, then disks. Gives the first error, and
// a commit must not report success before this has.
ErrorRef FlushAllDisks();

}  // namespace disks
