/*
 * Names computers, disks and holders by plain values and finds the objects again from them. NameOf
 * and FindHolder are a pair: a name is turned back by comparing it with the names of the holders
 * on its disk, or by id for a partition. The selecting methods work upwards from holder to disk to
 * computer, and the refusing getters are built on the finding ones.
 */
#include "engine/core/selection.h"

#include "disks/holders/lookups.h"
#include "engine/core/archive_computer.h"
#include "engine/core/refusal.h"

namespace engine {

DaHolder NameOf(const holder& item) {
  using enum DaHolder::Kind;
  const uint32_t disk = item.OwnerDisk()->GetOrdinal();
  if (item.IsPartition()) return {.kind = kPartition, .id = item.Id()};
  // Tables and free space have no id here, so their name goes stale once their first sector moves.
  return {.kind = item.IsTable() ? kTable : kFree, .disk = disk, .begin = item.Begin()};
}

holder* FindPartition(uint32_t id) {
  holder* listed = disks::FindHolderById(id);
  return listed ? listed : disks::FindHolderByIdInChains(id);
}

holder* FindHolder(const DaHolder& name) {
  if (name.kind == DaHolder::Kind::kPartition) return FindPartition(name.id);
  const stddisk* disk = disks::FindDiskByHandle(name.disk);
  if (!disk) return nullptr;
  // The list is ordered by first sector, and may be long.
  const std::vector<holder*>& listed = disk->Holders();
  // Several holders may begin at the same sector, so each of them is compared by its full name.
  for (auto at = std::ranges::lower_bound(listed, name.begin, {}, &holder::Begin);
       at != listed.end() && (*at)->Begin() == name.begin; ++at) {
    if (NameOf(**at) == name) return *at;
  }
  // A search of the whole list catches a holder that the ordered search missed.
  const auto named = [&](const holder* item) { return NameOf(*item) == name; };
  const auto found = std::ranges::find_if(listed, named);
  return found == listed.end() ? nullptr : *found;
}

void Selection::SelectComputer(const da_computer* selected) {
  const archive_computer* archive = AsArchive(selected);
  computer = selected ? selected->Handle() : 0;
  point = archive ? archive->CurrentPoint() : kDaNoPoint;
}

void Selection::SelectDisk(const stddisk* selected) {
  disk = selected ? selected->GetOrdinal() : 0;
  // Within one computer the point stays, or a walk over an older point would lose its way.
  if (!selected || selected->GetComputer()->Handle() == computer) return;
  SelectComputer(selected->GetComputer());
  // SelectComputer has just set the archive's current point, so the disk's own point must be
  // written after it.
  if (const archive_disk* archived = AsArchive(selected)) point = archived->Point();
}

void Selection::SelectHolder(const holder* selected) {
  item.reset();
  if (!selected) return;
  item = NameOf(*selected);
  SelectDisk(selected->OwnerDisk());
}

da_computer* Selection::FindComputer() const { return disks::FindComputerByHandle(computer); }
stddisk* Selection::FindDisk() const { return disks::FindDiskByHandle(disk); }
holder* Selection::FindItem() const { return item ? FindHolder(*item) : nullptr; }

da_computer& Selection::Computer() const { return Required(FindComputer(), DaError::kNoComputer); }
stddisk& Selection::Disk() const { return Required(FindDisk(), DaError::kNoDisk); }
holder& Selection::Item() const { return Required(FindItem(), DaError::kNoPartition); }

holder& Selection::Partition() const {
  holder& partition = Item();
  Require(partition.IsPartition(), DaError::kNoPartition);
  return partition;
}

}  // namespace engine
