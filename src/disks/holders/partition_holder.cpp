/*
 * Keeps the state of one partition: letters and numbers for each scheme, its volume and its hide
 * state. The edits change the tree of tables in memory first and then have it recalculated, which
 * renumbers the partitions and, for a write, puts the dirty tables on the disk. Letters share one
 * array whose last slot is the assigned letter; a lookup beyond the numbered schemes is resolved
 * to a slot by the computer's settings. Hiding a partition can also hide the tables above it, and
 * showing one works those tables out again.
 */
#include "disks/holders/partition_holder.h"

#include "disks/holders/boot_record.h"
#include "disks/holders/computer.h"
#include "disks/holders/locks.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/recalculation.h"
#include "disks/holders/stddisk.h"
#include "disks/holders/table_edits.h"
#include "disks/holders/table_holder.h"

namespace disks {
namespace {

constexpr uint32_t kDosScheme = 0;
constexpr char kLastDosLetter = 'X';

// One visible partition settles it; otherwise two visible tables are needed. A table left with a
// hidden partition and one visible link thus counts as empty.
bool HoldsAnythingVisible(const table_holder& table) {
  int visible_tables = 0;
  for (const TableEntry& entry : table.Entries()) {
    if (!entry.child || entry.child->hide_state != HideState::kVisible) continue;
    if (entry.Partition()) return true;
    ++visible_tables;
  }
  // A single link alone does not keep a table: it would be dropped from the chain.
  return visible_tables > 1;
}

// Climbs from the parent towards the MBR and stops at the first table that is already hidden or
// still holds something. Each table is hidden before its parent is examined, so the parent no
// longer counts it. The holder must have a parent, and the MBR itself is not hidden.
void HideEmptiedTables(const holder& hidden) {
  for (table_holder* table = hidden.Parent(); !table->IsMbr(); table = table->Parent()) {
    if (table->hide_state != HideState::kVisible || HoldsAnythingVisible(*table)) return;
    table->hide_state = HideState::kWithItsContents;
  }
}

// Clears the derived marks first, then replays each hiding that was asked for. The climb stops at
// a hidden table, so a stale mark would cut it short.
void RecomputeHiddenTables(stddisk& disk) {
  const std::vector<holder*> chain = ChainHolders(disk);
  for (holder* item : chain) {
    if (item->hide_state == HideState::kWithItsContents) item->hide_state = HideState::kVisible;
  }
  for (const holder* item : chain) {
    if (item->hide_state == HideState::kOnRequest) HideEmptiedTables(*item);
  }
}

}  // namespace

partition_holder::partition_holder(stddisk* disk, uint32_t begin, uint32_t size, uint32_t id,
                                   uint8_t index)
    : holder(disk, begin, size, index),
      locations_{{.disk_ordinal = disk ? disk->GetOrdinal() : 0,
                  .first_sector = begin,
                  .sector_count = size}},
      id_(id) {}

partition_holder::partition_holder(const holder& from)
    : holder(from.OwnerDisk(), from.Begin(), from.Size(), from.Index()),
      locations_(from.Locations().begin(), from.Locations().end()),
      id_(from.Id()) {
  // This includes the last slot. A partition answers that one through its own lookup, so a forced
  // letter is copied there as an ordinary letter.
  for (uint32_t scheme = 0; scheme < letters_.size(); ++scheme) {
    letters_[scheme] = {from.Letter(scheme), from.LetterFlags(scheme)};
  }
  for (uint32_t scheme = 0; scheme < kNumberSchemes; ++scheme) {
    numbers_[scheme] = from.Number(scheme);
  }
}

void partition_holder::SetUserData(std::unique_ptr<user_holder_data> data) {
  user_data_ = std::move(data);
}

// A scheme out of range has no number here, while SetNumber throws for it.
uint32_t partition_holder::Number(uint32_t scheme) const {
  return scheme < kNumberSchemes ? numbers_[scheme] : kNoNumber;
}

// Turns a scheme into an index of letters_. The min keeps the computer's setting within the array.
uint32_t partition_holder::ResolveScheme(uint32_t scheme) const {
  if (scheme < kLetterSchemes) return scheme;
  const da_computer* computer = Computer();
  if (!computer || HasFlag(computer->Flags(), ComputerFlags::kShowAssignedLetters)) {
    return kShownLetterScheme;
  }
  return std::min(computer->environment.letter_scheme, kShownLetterScheme);
}

char partition_holder::Letter(uint32_t scheme) const {
  const uint32_t resolved = ResolveScheme(scheme);
  // A forced letter stands in for the assigned one alone; a query for a numbered scheme still gets
  // that scheme's letter.
  if (resolved == kShownLetterScheme && forced_letter_ != 0) return forced_letter_;
  return letters_[resolved].letter;
}

LetterFlag partition_holder::LetterFlags(uint32_t scheme) const {
  return letters_[ResolveScheme(scheme)].flags;
}

void partition_holder::SetLetter(uint32_t scheme, char letter, LetterFlag flags) {
  letters_.at(scheme) = {letter, flags};
}

// In scheme 0 a partition that finds `next` at X takes it and leaves Y; the one after it gets
// kNoLetter and `next` stays at Y. Other schemes go on to Z.
void partition_holder::AssignNextLetter(uint32_t scheme, char& next, LetterFlag flags) {
  const char last = scheme == kDosScheme ? kLastDosLetter : 'Z';
  SetLetter(scheme, next > last ? kNoLetter : next++, flags);
}

void partition_holder::ResetLetters() {
  std::fill_n(letters_.begin(), kLetterSchemes, SchemeLetter{});
  numbers_.fill(kNoNumber);
}

void partition_holder::SetAssignedLetter(char letter) {
  SetLetter(kShownLetterScheme, letter, LetterFlag::kNone);
}

// Anything that is not a drive letter becomes 0. The tree takes the letter and is recalculated
// first; the volume is told only when `apply` is set and it has a lock target.
void partition_holder::ChangeLetter(char letter, bool apply) {
  da_computer* computer = Computer();
  if (!IsDriveLetter(letter)) letter = 0;
  if (!computer || !Volume() || letter == AssignedLetter()) return;

  SetAssignedLetter(letter);
  Recalculate(computer);
  if (!apply || Volume()->GetLockTarget() == 0) return;
  if (Volume()->SetLetter(letter) == LetterChange::kNeedsReboot) computer->need_reboot_after = true;
}

// Without a volume the computer is asked to create one; if there is still none, the letter stays
// as it was too.
void partition_holder::AttachVolume(bool bind, VolumeRef volume, char letter) {
  if (!volume && Computer()) volume = Computer()->CreateVolume();
  if (!volume) return;
  SetVolume(std::move(volume));
  SetAssignedLetter(letter);
  if (bind) Volume()->BindToHolder(*this);
}

// Dismounts before letting go, unless the saver asks for silence. The saved reference is taken
// before SetVolume(nullptr), so that the volume can be attached again later.
void partition_holder::HandOverVolume(const RemoveOptions& options) {
  const bool silent = options.saved && options.saved->keep_silent;
  if (Volume() && (options.write_through || options.release_volume) && !silent) {
    // The volume goes even while files are open on it: their next transfer fails.
    LockVolumeWithRetry(*Volume(), LockBits::kWrite, Id(), false);
    Volume()->Dismount();
  }
  if (options.saved) {
    options.saved->id = id_;
    options.saved->restored = restored_;
    options.saved->volume = Volume();
  }
  SetVolume(nullptr);
}

// Works on the loader and the volume while the holder still exists. After Take or
// DestroyAdoptedHolder no member may be touched, which is why the disk and table are fetched at
// the top.
bool partition_holder::Remove(const RemoveOptions& options) {
  stddisk* disk = OwnerDisk();
  table_holder* table = Parent();
  if (!disk || (!table && !IsEasyVolume())) return false;

  bool loader_dropped = true;
  if (options.write_through || options.keep) {
    loader_dropped = !DropLoaderLocation(*this, options.keep);
  }
  HandOverVolume(options);

  // Either way the holder is gone after this.
  if (table) {
    table->Take(Index());
    if (options.write_through) table->SetDirty(true);
  } else {
    disk->DestroyAdoptedHolder(*this);
  }
  // NotifyChanged stands first so that the recalculation runs even when the loader step failed.
  return NotifyChanged(disk->GetComputer(), options.write_through, disk, true) && loader_dropped;
}

bool partition_holder::SetActive(bool write_through) {
  if (!Parent() || !IsPrimary()) return true;
  // All entries are cleared first, so that one active entry at most remains. For anything but a
  // primary partition the call changes nothing and reports success.
  for (TableEntry& entry : Parent()->Entries()) entry.stored.status = 0;
  Entry()->stored.status = PartitionEntry::kActive;
  return FinishEntryEdit(*this, write_through);
}

void partition_holder::SetHideState(bool hide) {
  if (!OwnerDisk() || !Parent()) return;
  // The letter is toggled only when visibility really changes, so a repeated call does not flip it
  // back.
  if (hide != (hide_state != HideState::kVisible)) ToggleHolderLetter(*this);
  hide_state = hide ? HideState::kOnRequest : HideState::kVisible;
  if (hide) {
    HideEmptiedTables(*this);
  } else {
    // Showing one partition can bring back several tables, so the whole chain is worked out anew.
    RecomputeHiddenTables(*OwnerDisk());
  }
  Recalculate(Computer());
}

}  // namespace disks
