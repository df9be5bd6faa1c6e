#include "disks/holders/table_edits.h"

#include <algorithm>

#include "disks/holders/computer.h"
#include "disks/holders/drive_letters.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/partition_types.h"
#include "disks/holders/plain_disk.h"
#include "disks/holders/recalculation.h"

namespace disks {
namespace {

using namespace partition_type;

constexpr uint32_t kLargestSmallFat16 = 65535;

std::vector<stddisk*> DisksToEdit(const da_computer& computer, stddisk* only) {
  return only ? std::vector{only} : computer.PresentDisks();
}

bool FinishEdits(da_computer& computer, stddisk* only, bool write_through) {
  if (!write_through) return Recalculate(&computer);
  return std::ranges::all_of(DisksToEdit(computer, only), [&](stddisk* disk) {
    // A table may be dirty without an edit, and a read-only disk must not fail the others.
    return (!only && !disk->IsReadWrite()) || NotifyChanged(&computer, true, disk, false);
  });
}

void ChangeType(holder& item, uint8_t type, bool write_through) {
  if (std::exchange(item.Entry()->stored.type, type) != type && write_through) {
    item.Parent()->SetDirty(true);
  }
}

uint8_t TypeFor(const holder& item, bool lba) {
  if (item.IsTable()) return lba ? kExtendedLba : kExtended;
  if (IsFat16AnyType(item.Type())) return lba ? kFat16Lba : ChooseFatType(item);
  if (IsFat32Type(item.Type())) return lba ? kFat32Lba : kFat32;
  return item.Type();
}

char LbaDosLetter(const holder* item) {
  const char letter = item ? item->Letter(kLbaDosScheme) : kNoLetter;
  return IsDriveLetter(letter) ? letter : 0;
}

bool HasLetterBeyond(const holder* partition, uint32_t limit) {
  return LbaDosLetter(partition) != 0 && partition->End() - 1 > limit;
}

// DOS follows the chain as far as its last lettered partition.
void ApplyLbaToChain(stddisk& disk, uint32_t limit, bool write_through) {
  const holder* last = nullptr;
  for (const holder* item : disk.Holders()) {
    if (!item->IsPrimary() && LbaDosLetter(item) > LbaDosLetter(last)) last = item;
  }
  if (!last) return;

  bool needs_lba = false;
  for (table_holder* table = last->Parent(); !table->IsMbr(); table = table->Parent()) {
    needs_lba |= table->Begin() > limit;
    for (const TableEntry& entry : table->Entries()) {
      needs_lba |= HasLetterBeyond(entry.Partition(), limit);
    }
    if (needs_lba && table->IsPrimary()) ChangeType(*table, kExtendedLba, write_through);
  }
}

void ApplyLbaTypes(stddisk& disk, bool write_through) {
  const table_holder* root = disk.GetRootTableHolder();
  if (!root || !disk.IsBiosExt()) return;
  const uint32_t limit = disk.GetMsdosLimit();
  for (const TableEntry& entry : root->Entries()) {
    if (HasLetterBeyond(entry.Partition(), limit)) {
      ChangeType(*entry.child, TypeFor(*entry.child, true), write_through);
    }
  }
  ApplyLbaToChain(disk, limit, write_through);
}

}  // namespace

bool FinishEntryEdit(holder& item, bool write_through) {
  if (write_through) item.Parent()->SetDirty(true);
  return NotifyChanged(item.Computer(), write_through, item.OwnerDisk(), false);
}

bool SetEntryHidden(holder& item, EntryHiding hiding, bool write_through) {
  if (!item.Parent()) return false;
  if (std::exchange(item.Entry()->hiding, hiding) == hiding) return true;
  return FinishEntryEdit(item, write_through);
}

bool SetHiddenAll(da_computer& computer, EntryHiding hiding, stddisk* disk, bool write_through) {
  for (stddisk* edited : DisksToEdit(computer, disk)) {
    if (!disk && !edited->IsReadWrite()) continue;
    for (holder* item : edited->Holders()) {
      if (!item->Parent()) continue;
      const EntryHiding wanted = item->IsPartition() ? hiding : EntryHiding::kVisible;
      if (std::exchange(item->Entry()->hiding, wanted) != wanted && write_through) {
        item->Parent()->SetDirty(true);
      }
    }
  }
  return FinishEdits(computer, disk, write_through);
}

bool SetEntryType(holder& item, uint8_t type, bool write_through) {
  if (!item.Parent() || type == kUnused || IsExtendedType(type) != item.IsTable()) return false;
  item.Entry()->stored.type = type;
  return FinishEntryEdit(item, write_through);
}

bool MoveEntry(holder& item, uint8_t new_index, bool write_through) {
  table_holder* table = item.Parent();
  if (!table || new_index >= kTableEntries) return false;
  if (new_index == item.Index()) return true;
  TableEntry entry = table->Take(item.Index());
  table->MakeRoom(new_index);
  table->Put(new_index, std::move(entry));
  return FinishEntryEdit(item, write_through);
}

uint8_t ChooseFatType(const holder& item) {
  if (item.UserData() ? item.UserData()->IsFat12() : item.Type() == kFat12) return kFat12;
  return item.Size() > kLargestSmallFat16 ? kFat16 : kFat16Small;
}

bool SetLbaType(holder& item, bool lba, bool write_through) {
  return SetEntryType(item, TypeFor(item, lba), write_through);
}

bool NormaliseTypes(da_computer& computer, bool apply_lba, stddisk* disk, bool write_through) {
  std::vector<stddisk*> edited = DisksToEdit(computer, disk);
  if (!disk) std::erase_if(edited, [](stddisk* each) { return !each->IsReadWrite(); });

  for (stddisk* each : edited) {
    for (holder* item : each->Holders()) {
      if (!item->Parent() || item->Hidden() != EntryHiding::kVisible) continue;
      ChangeType(*item, TypeFor(*item, false), write_through);
    }
  }
  if (apply_lba) {
    Recalculate(&computer);  // The letters depend on the types.
    for (stddisk* each : edited) ApplyLbaTypes(*each, write_through);
  }
  return FinishEdits(computer, disk, write_through);
}

void ClearHideStates(da_computer& computer) {
  bool changed = false;
  for (stddisk* disk : computer.PresentDisks()) {
    for (holder* item : ChainHolders(*disk)) {
      if (item->hide_state == HideState::kOnRequest) ToggleHolderLetter(*item);
      changed |= std::exchange(item->hide_state, HideState::kVisible) != HideState::kVisible;
    }
  }
  if (changed) Recalculate(&computer);
}

void ToggleHolderLetter(const holder& item) {
  da_computer* computer = item.Computer();
  if (computer && HasFlag(computer->Flags(), ComputerFlags::kTrackFreeLetters)) {
    computer->free_letters.Toggle(item.AssignedLetter());
  }
}

bool ResetPartitionTable(stddisk& disk, bool write_through) {
  table_holder* root = ReadHolderTree(disk);
  if (!root) return false;
  if (write_through) {
    for (const holder* item : TreeHolders(root)) {
      if (item->Volume()) item->Volume()->Dismount();
    }
    root->SetDirty(true);
  }
  root->Entries() = {};
  root->errors &= ~(StructError::kNoSignature | StructError::kUnusableEntry);
  root->MarkValid();
  disk.SetUnsupported(0);
  return NotifyChanged(disk.GetComputer(), write_through, &disk, true);
}

}  // namespace disks
