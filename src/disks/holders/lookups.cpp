/*
 * Answers lookups over the in-memory model by taking a list of pointers and scanning it on each
 * call, so no index has to be kept in step with the model. Four templates do the scanning: pick by
 * predicate, pick by key, step to the next item, and join the holders of several disks. Holder
 * searches differ in reach: the disks' lists, the current table trees, which may have to be read
 * first, or the baseline trees without the planned changes. The volume collection joins current
 * and baseline trees without reading, and the final flush relies on it to reach file systems
 * before disks.
 */
#include "disks/holders/lookups.h"

#include <algorithm>
#include <unordered_set>

#include "disks/holders/computer.h"
#include "disks/holders/easy_volume.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/volume_mounter_hook.h"

namespace disks {
namespace {

// Several items may match; the first in list order wins. The result is the stored pointer, not a
// reference into `items`, so it outlives a list that was built just for the call.
template <typename T, typename Predicate>
T* FirstOf(const std::vector<T*>& items, Predicate matches) {
  const auto found = std::ranges::find_if(items, [&](const T* item) { return matches(*item); });
  return found == items.end() ? nullptr : *found;
}

// Key 0 is refused before the scan because getters may answer 0 for "has none": without this,
// asking for 0 would return the first item that lacks the property. std::invoke lets the getter be
// a member function or a lambda.
template <typename T, typename Key, typename Getter>
T* FindByKey(const std::vector<T*>& items, Key key, Getter getter) {
  if (key == 0) return nullptr;
  return FirstOf(items, [&](const T& item) { return std::invoke(getter, item) == key; });
}

// `after` is compared by address and not dereferenced. An item that is no longer in the list gives
// null, just as the last one does, so a walk ends early when its current item is removed.
template <typename T>
T* Successor(const std::vector<T*>& items, const T* after) {
  auto place = items.begin();
  if (after) {
    place = std::ranges::find(items, after);
    // The end iterator must not be advanced, so an unknown `after` stays at the end.
    if (place != items.end()) ++place;
  }
  return place == items.end() ? nullptr : *place;
}

// `holders_of` may be a member such as Holders or a free function such as ChainHolders; the disks
// are not const because the latter may read tables into them.
template <typename Source>
std::vector<holder*> Gather(const std::vector<stddisk*>& list, Source holders_of) {
  std::vector<holder*> holders;
  for (stddisk* disk : list) {
    std::ranges::copy(std::invoke(holders_of, *disk), std::back_inserter(holders));
  }
  return holders;
}

}  // namespace

// An empty filter accepts every computer. The list is taken once, so all steps past rejected
// computers happen on the same snapshot.
da_computer* NextComputer(const da_computer* after, const ComputerFilter& filter) {
  const std::vector<da_computer*> computers = Computers();
  da_computer* next = Successor(computers, after);
  while (next && filter && !filter(*next)) next = Successor(computers, next);
  return next;
}

// Starts again from null after each Destroy, because a destroyed computer cannot mark a position.
// The loop ends only when no computer passes the filter any more.
void DestroyComputers(const ComputerFilter& filter) {
  while (da_computer* computer = NextComputer(nullptr, filter)) computer->Destroy();
}

da_computer* GetDefaultComputer() {
  return FirstOf(Computers(), [](const da_computer& each) { return IsLocalComputer(&each); });
}

bool IsLocalComputer(const da_computer* computer) {
  return computer && computer->GetKind() == da_computer::Kind::kLocal;
}

// The fallback stands in for id 0 only. An id that is set but that no computer accepts gives null,
// so callers can tell a stale id from an absent one.
da_computer* FindComputer(uint32_t id, da_computer* fallback) {
  if (id == 0) return fallback;
  return FirstOf(Computers(), [&](const da_computer& each) { return each.AcceptsId(id); });
}

da_computer* FindComputerByHandle(uint32_t handle) {
  return FindByKey(Computers(), handle, &da_computer::Handle);
}

bool AnyComputerChanged() { return std::ranges::any_of(Computers(), &da_computer::HasRequests); }

void SaveComputerLetters() {
  for (da_computer* each : Computers()) each->baseline_free_letters = each->free_letters;
}

void RestoreComputerLetters() {
  for (da_computer* each : Computers()) each->free_letters = each->baseline_free_letters;
}

std::vector<stddisk*> AllDisks() {
  std::vector<stddisk*> list;
  for (const da_computer* computer : Computers()) {
    std::ranges::copy(computer->Disks(), std::back_inserter(list));
  }
  return list;
}

stddisk* NextDisk(const stddisk* after) { return Successor(AllDisks(), after); }

stddisk* FindDiskByHandle(uint32_t ordinal) {
  return FindByKey(AllDisks(), ordinal, &stddisk::GetOrdinal);
}

// HasNumber is asked first, so a disk without a BIOS number cannot match, whatever Number would
// give.
stddisk* FindDiskByBiosNumber(const da_computer& computer, uint8_t number) {
  return FirstOf(computer.Disks(), [&](const stddisk& disk) {
    return disk.bios.HasNumber() && disk.bios.Number() == number;
  });
}

// The answer may be `disk` itself, when it carries the first number.
stddisk* BootDiskOf(const stddisk& disk) {
  if (!disk.bios.HasNumber() || !disk.GetComputer()) return nullptr;
  return FindDiskByBiosNumber(*disk.GetComputer(), kFirstBiosDisk);
}

stddisk* FindDiskByLockTarget(const da_computer& computer, uint64_t target) {
  return FindByKey(computer.Disks(), target, &stddisk::GetLockTarget);
}

stddisk* FindDiskByBriskNumber(const da_computer& computer, uint32_t number) {
  return FindByKey(computer.Disks(), number, &stddisk::GetBriskApiNumber);
}

// Signatures 7, 9, 7 searched for 7 give the first disk, and the count of 2 sets `duplicate`.
// Signature 0 finds nothing and so reports no duplicate either.
stddisk* FindDiskBySignature(const da_computer& computer, uint32_t signature, bool* duplicate) {
  const std::vector<stddisk*> list = computer.Disks();
  stddisk* first = FindByKey(list, signature, &stddisk::GetNtSignature);
  if (first && duplicate && std::ranges::count(list, signature, &stddisk::GetNtSignature) > 1) {
    *duplicate = true;
  }
  return first;
}

std::vector<holder*> AllHolders(const da_computer* computer) {
  return Gather(computer ? computer->Disks() : AllDisks(), &stddisk::Holders);
}

holder* NextHolder(const holder* after, const da_computer* computer) {
  return Successor(AllHolders(computer), after);
}

bool IsKnownHolder(const holder* item) { return std::ranges::count(AllHolders(), item) != 0; }

holder* FindHolderById(uint32_t id) {
  for (const stddisk* disk : AllDisks()) {
    if (holder* found = disk->ListedHolderWithId(id)) return found;
  }
  return nullptr;
}

holder* FindHolderByType(uint8_t type) {
  // The MBR's Type is not a partition type.
  return FindByKey(AllHolders(), type,
                   [](const holder& item) { return item.IsMbr() ? 0 : item.Type(); });
}

holder* FindHolderByLetter(char letter, uint32_t scheme, const da_computer* computer) {
  return FindByKey(AllHolders(computer), letter,
                   [&](const holder& item) { return item.Letter(scheme); });
}

holder* FindHolderByNumber(const stddisk& disk, uint32_t number, uint32_t scheme) {
  return FindByKey(disk.Holders(), number, [&](const holder& item) { return item.Number(scheme); });
}

// Free space in the list is not filtered out, so a caller that wants occupied room has to test
// IsFree.
holder* FindOverlappingHolder(const stddisk& disk, uint64_t first_sector, uint64_t count) {
  return FirstOf(disk.Holders(),
                 [&](const holder& item) { return item.Overlaps(first_sector, count); });
}

holder* FindHolderByIdInChains(uint32_t id) {
  if (id == 0) return nullptr;
  for (stddisk* disk : AllDisks()) {
    // A listed partition that a table owns is in the chain; one that is hidden only there.
    holder* listed = disk->ListedHolderWithId(id);
    // On a disk with tables, a listed holder without a parent is not accepted here: the MBR is
    // found again in the tree below, while free space is not part of the tree. Accepting the
    // others at once spares a walk through the chain.
    if (listed && (!disk->Tables() || listed->Parent())) return listed;
    if (holder* found = FindByKey(ChainHolders(*disk), id, &holder::Id)) return found;
  }
  return nullptr;
}

holder* FindHolderByVolumeNumber(const da_computer& computer, uint32_t number) {
  return FindByKey(Gather(computer.Disks(), ChainHolders), number, &holder::VolumeNumber);
}

holder* FindSystemHolder(const da_computer& computer) {
  return FirstOf(Gather(computer.Disks(), ChainHolders), [](const holder& item) {
    return item.Volume() && HasFlag(item.Volume()->GetVolumeFlags(), VolumeFlags::kSystem);
  });
}

// Finds holders that a planned change has already taken out of the current tree.
holder* FindSavedHolderById(uint32_t id) {
  return FindByKey(Gather(AllDisks(), BaselineHolders), id, &holder::Id);
}

// A volume can hang in the current tree, in the baseline and among the saved easy volumes at once;
// the set of handler addresses lets it in the first time only.
std::vector<VolumeRef> VolumesOf(const da_computer& computer) {
  std::vector<VolumeRef> volumes;
  std::unordered_set<const vol_handler*> seen;
  const auto add = [&](const holder& item) {
    if (item.Volume() && seen.insert(item.Volume().get()).second) volumes.push_back(item.Volume());
  };
  for (const stddisk* disk : computer.Disks()) {
    // Takes the root as it is, so collecting volumes never reads a disk. Without tables, the
    // baseline call supplies the disk's list.
    for (const holder* item : TreeHolders(disk->GetRootTableHolder())) add(*item);
    for (const holder* item : BaselineHolders(*disk)) add(*item);
  }
  if (const disk_easy_vol* easy_disk = computer.EasyVolumeDisk()) {
    for (const auto& item : easy_disk->SavedVolumes()) add(*item);
  }
  return volumes;
}

void ClearHolderMarks() {
  for (holder* item : AllHolders()) item->flag = 0;
  for (stddisk* disk : AllDisks()) disk->marks.flag = 0;
}

ErrorRef FlushAllDisks() {
  ErrorRef first_error;
  const auto keep_first = [&](const ErrorRef& error) {
    // Later errors are dropped but stop nothing: if one volume fails, the remaining volumes and
    // disks are still flushed.
    if (!first_error) first_error = error;
  };
  for (const da_computer* computer : Computers()) {
    for (const VolumeRef& volume : VolumesOf(*computer)) keep_first(volume->FlushFileSystem());
  }
  if (volume_mounter_hook* mounter = GetVolumeMounterHook()) {
    keep_first(mounter->FlushUnmountedVolumes());
  }
  for (stddisk* disk : AllDisks()) {
    if (!disk->IsReadWrite()) continue;
    keep_first(disk->FlushSectorZeroNotice());
    keep_first(disk->Flush());
  }
  return first_error;
}

}  // namespace disks
