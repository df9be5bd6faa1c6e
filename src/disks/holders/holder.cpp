/*
 * Answers what a holder can tell from the table entry that its parent keeps at its index, and
 * counts the times holders leave a disk's list. A destroyed holder erases itself from the list it
 * stands on. UnlistTogether does this for a whole group, and clears each holder's `listed_on_`, so
 * their destructors then return at once.
 */
#include "disks/holders/holder.h"

#include <algorithm>
#include <vector>

#include "disks/holders/recalculation.h"
#include "disks/holders/stddisk.h"
#include "disks/holders/table_holder.h"

namespace disks {
namespace {

uint64_t holder_changes = 0;

}  // namespace

uint64_t HolderChanges() { return holder_changes; }
void NoteHolderChange() { ++holder_changes; }

holder::holder(stddisk* disk, uint32_t begin, uint32_t size, uint8_t index, table_holder* parent)
    : begin_(begin), size_(size), disk_(disk), index_(index), parent_(parent) {}

holder::~holder() {
  if (!listed_on_) return;
  std::erase(listed_on_->holders_, this);
  NoteHolderChange();
}

void holder::UnlistTogether(std::span<holder* const> items) {
  std::vector<stddisk*> lists;
  for (holder* item : items) {
    if (!item->listed_on_) continue;
    if (std::ranges::find(lists, item->listed_on_) == lists.end())
      lists.push_back(item->listed_on_);
    item->listed_on_ = nullptr;
  }
  // A listed holder names its list, so those that name none are the ones going.
  for (stddisk* disk : lists) {
    std::erase_if(disk->holders_, [](const holder* item) { return item->listed_on_ == nullptr; });
  }
  if (!lists.empty()) NoteHolderChange();
}

// Both ends are exclusive: 10 sectors from 100 overlap sector 109, as 109 < 110, but not sector
// 110, as 110 < 110 fails. A count of 0 overlaps nothing.
bool holder::Overlaps(uint64_t first_sector, uint64_t count) const {
  return std::max<uint64_t>(begin_, first_sector) < std::min(End(), first_sector + count);
}

da_computer* holder::Computer() const { return disk_ ? disk_->GetComputer() : nullptr; }

Fdisk::SimpleDisk* holder::Disk() const { return disk_; }

TableEntry* holder::Entry() const { return parent_ ? &parent_->Entries()[index_] : nullptr; }

uint8_t holder::Type() const {
  if (!disk_) return 0;
  // Comes before the entry is asked for, as an MBR has no parent and so no entry.
  if (IsMbr()) return disk_->GetLbaFlag();
  return parent_ ? Entry()->stored.type : 0;
}

bool holder::IsPrimary() const { return parent_ && parent_->IsMbr(); }

bool holder::Active() const { return parent_ && IsPrimary() && Entry()->stored.IsActive(); }

EntryHiding holder::Hidden() const { return parent_ ? Entry()->hiding : EntryHiding::kVisible; }

std::u16string holder::VolSysname() const { return volume_ ? volume_->GetSysName() : u""; }

void holder::SetVolume(VolumeRef volume) {
  volume_ = std::move(volume);
  if (volume_) volume_->SetErrorContext(Id());
}

void holder::Repair() {
  errors &= ~StructError::kNoSignature;
  // Goes before the recalculation, which must already meet the table as a valid one.
  MarkValid();
  Recalculate(Computer());
}

}  // namespace disks
