// Opening, finding and stepping through computers, disks and holders.
#include "disks/holders/emulated_computer.h"
#include "disks/holders/id_strings.h"
#include "disks/holders/locks.h"
#include "disks/holders/lookups.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/table_holder.h"
#include "disks/mount/volume_opener.h"
#include "engine/core/archive_computer.h"
#include "engine/core/commands.h"
#include "engine/core/planner.h"
#include "engine/core/replay.h"

namespace engine {
namespace {

using enum Role;

// The first of `items` behind `current` that `shown` accepts. It starts over when there is no
// `current` among them.
template <typename T, typename Predicate>
T* Successor(const std::vector<T*>& items, const T* current, Predicate shown) {
  // A null or unlisted current leads to the first item, while the last one leads to null. With A,
  // B, C and a predicate that refuses B, A leads to C, C to null, and null to A again.
  auto place = std::ranges::find(items, current);
  place = place == items.end() ? items.begin() : place + 1;
  place = std::find_if(place, items.end(), shown);
  return place == items.end() ? nullptr : *place;
}

// A disk that is not in an archive belongs to no point and passes. An archive's disk is measured
// against the selected point only if the selection is on that same archive, and otherwise against
// the archive's current point, so a point chosen in one archive does not hide the disks of
// another.
bool IsOfShownPoint(const stddisk& disk, const Selection& selection) {
  const archive_disk* archived = AsArchive(&disk);
  if (!archived) return true;
  const bool chosen =
      selection.computer == disk.GetComputer()->Handle() && selection.point != kDaNoPoint;
  return archived->Point() ==
         (chosen ? selection.point : AsArchive(disk.GetComputer())->CurrentPoint());
}

// The disk of the easy volumes needs more than the right point: it must have holders, and outside
// an archive the setting must ask for it.
bool IsShown(const stddisk& disk, const Selection& selection) {
  if (!IsOfShownPoint(disk, selection)) return false;
  if (!disk.IsEasyVolDisk()) return true;
  return !disk.Holders().empty() && (AsArchive(&disk) || State().show_easy_volumes);
}

// Computers.

void SelectComputer(Call& call) {
  call.selection.SelectComputer(disks::FindComputerByHandle(call.number()));
}

// The number is tried as a handle first, and only when no computer has it is it used for the wider
// search.
void SelectRemote(Call& call) {
  const da_computer* exact = disks::FindComputerByHandle(call.number());
  call.selection.SelectComputer(exact ? exact : disks::FindComputer(call.number(), nullptr));
}

void SelectArchive(Call& call) {
  call.selection.SelectComputer(
      disks::NextComputer(call.selection.FindComputer(),
                          [](const da_computer& computer) { return AsArchive(&computer); }));
}

// The selection is written before the check, so a failed opening refuses with the call's computer
// and point already cleared.
void SelectOpened(Call& call, const da_computer* opened) {
  call.selection.SelectComputer(opened);
  Require(opened != nullptr, DaError::kNoComputer);
  RefreshFileSystems();
}

void OpenArchive(Call& call) {
  auto reader = call.value.Get<std::shared_ptr<BackupImageReader>>();
  // The assignment also takes an empty answer, so an archive that lists well wipes an older
  // failure. Without a reader the older failure stays and the opening is refused all the same.
  if (reader) State().failure = reader->GetListError();
  const bool listed = reader && !State().failure;
  SelectOpened(call, listed ? &archive_computer::Open(std::move(reader)) : nullptr);
}

void OpenEmulated(Call& call) {
  SelectOpened(
      call, disks::OpenEmulatedComputer(call.value.Get<std::shared_ptr<disks::EmulationSource>>(),
                                        static_cast<disks::ComputerFlags>(State().open_flags)));
}

void CloseComputer(Call& call) {
  Engine& state = State();
  da_computer& computer = call.selection.Computer();
  // Stands before the first change, so a refusal in another mode leaves the plan and the computer
  // as they were.
  Require(state.mode == Mode::kPlan, DaError::kInconsistent);
  const bool has_plan = !state.history.Active().empty();
  // The plan has to leave the model while the computer still exists, because dropping it restores
  // trees, letters and geometries.
  if (has_plan) DropPlannedState();
  state.trial.reset();
  state.operations.clear();

  for (stddisk* disk : computer.Disks()) {
    disks::UnlockDiskHolders(*disk, disks::LockBits::kAll);
    state.analyses.Forget(disk->GetOrdinal());
    // Clears all levels when the selected disk goes away with its computer. The reference taken
    // above keeps pointing at the computer, though the selection no longer names it.
    if (disk->GetOrdinal() == call.selection.disk) call.selection = {};
  }
  computer.Destroy();
  call.selection.SelectComputer(disks::GetDefaultComputer());
  // The history may still plan changes elsewhere. In planning a failing entry does not end the
  // replay, so entries that relied on the closed computer do not hold up the others.
  if (has_plan) Replay(Mode::kPlan);
}

// Points in time.

const archive_computer& ArchiveForPoint(Call& call) {
  // The point is cleared before the refusal, so it is gone also when no archive is selected. A
  // caller that needs the old point has to read it first.
  call.selection.point = kDaNoPoint;
  return Required(AsArchive(call.selection.FindComputer()), DaError::kNoComputer);
}

// Takes the first match in the order of the disks, not the lowest point. NextPoint therefore skips
// nothing as long as the disks are listed by ascending point: with points 1, 1, 2, 4 and a current
// 1 it gets 2.
template <typename Predicate>
int32_t FirstPoint(const archive_computer& archive, Predicate matches) {
  for (const stddisk* disk : archive.Disks()) {
    if (matches(AsArchive(disk)->Point())) return AsArchive(disk)->Point();
  }
  return kDaNoPoint;
}

void NextPoint(Call& call) {
  // Read before ArchiveForPoint clears it. When no later point is left the selection ends at
  // kDaNoPoint without a refusal.
  const int32_t current = call.selection.point;
  call.selection.point =
      FirstPoint(ArchiveForPoint(call), [&](int32_t point) { return point > current; });
}

void SelectPoint(Call& call) {
  // Called for its refusal alone, since a point has a meaning only on an archive.
  ArchiveForPoint(call);
  call.selection.point = call.value.As<int32_t>();
}

void SelectPointById(Call& call) {
  const archive_computer& archive = ArchiveForPoint(call);
  const auto id = call.value.Array<resizer::PointId>();
  call.selection.point =
      FirstPoint(archive, [&](int32_t point) { return archive.Reader().GetPointId(point) == id; });
  Require(call.selection.point != kDaNoPoint, DaError::kNoComputer);
}

// Disks.

template <typename Predicate>
void SelectDiskWhere(Call& call, Predicate matches) {
  // Cleared first, so that neither a refusal for a missing computer nor a search without a match
  // leaves the old disk selected. A search without a match is not refused.
  call.selection.SelectDisk(nullptr);
  const auto qualifies = [&](stddisk* disk) {
    return IsOfShownPoint(*disk, call.selection) && matches(*disk);
  };
  call.selection.SelectDisk(
      Successor<stddisk>(call.selection.Computer().Disks(), nullptr, qualifies));
}

void SelectByBiosNumber(Call& call) {
  SelectDiskWhere(call, [&](const stddisk& disk) {
    // The number is compared only where the disk has one.
    return disk.bios.HasNumber() && disk.bios.Number() == call.value.As<uint8_t>();
  });
}

// One body serves several number getters, which come in as member function pointers. When the flag
// is false no disk matches, and the command just clears the disk.
template <auto kNumber>
void SelectByNumber(Call& call) {
  SelectDiskWhere(
      call, [&](const stddisk& disk) { return call.flag() && (disk.*kNumber)() == call.number(); });
}

void NextDisk(Call& call) {
  Selection& selection = call.selection;
  // The flag chooses between the computer of the sort settings and the selected one. If that
  // handle finds no computer, the walk goes over the disks of all of them, and SelectDisk then
  // takes the computer along.
  const da_computer* computer =
      disks::FindComputerByHandle(call.flag() ? State().sort.computer : selection.computer);
  selection.SelectDisk(Successor(computer ? computer->Disks() : disks::AllDisks(),
                                 selection.FindDisk(),
                                 [&](stddisk* disk) { return IsShown(*disk, selection); }));
}

// Holders.

void StepWithin(Call& call, const std::vector<holder*>& items) {
  call.selection.SelectHolder(
      Successor(items, call.selection.FindItem(), [](holder*) { return true; }));
}

// A disk's list is ordered by first sector and may hold thousands, so the current holder is sought
// from its sector on; should the order have moved, from the list's start.
void NextOnDisk(Call& call) {
  const std::vector<holder*>& listed = call.selection.Disk().Holders();
  const holder* current = call.selection.FindItem();
  auto place = listed.end();
  if (current) {
    // The ordered search only reaches the first holder at that sector. Others may begin there too,
    // so the pointer itself is sought from that place on: with holders at 0, 0, 63 and 2048, the
    // second one at 0 leads to 63.
    place = std::find(std::ranges::lower_bound(listed, current->Begin(), {}, &holder::Begin),
                      listed.end(), current);
    if (place == listed.end()) place = std::ranges::find(listed, current);
  }
  // The end means here that there is no current holder in the list, so the walk starts over. After
  // the last holder the step itself gives the end, and the next line turns that into an empty
  // selection.
  place = place == listed.end() ? listed.begin() : place + 1;
  call.selection.SelectHolder(place == listed.end() ? nullptr : *place);
}

void StepOverDisks(Call& call, const std::vector<holder*>& items) {
  Selection& selection = call.selection;
  // The predicate sees the selection as it is before the step, so holders on disks of another
  // point or on a hidden disk are passed over.
  selection.SelectHolder(Successor(items, selection.FindItem(), [&](holder* item) {
    return IsShown(*item->OwnerDisk(), selection);
  }));
}

void NextInChain(Call& call) {
  const holder* current = call.selection.FindItem();
  // The current holder's own disk decides the chain. The selected disk is asked for, and can be
  // refused as missing, only when there is no holder.
  StepWithin(call, disks::ChainHolders(current ? *current->OwnerDisk() : call.selection.Disk()));
}

void SelectByPartitionNumber(Call& call) {
  call.selection.SelectHolder(nullptr);
  // Returns before the disk is asked for, so clearing the holder works without a selected disk.
  if (!call.flag()) return;
  call.selection.SelectHolder(disks::FindHolderByNumber(call.selection.Disk(), call.number(), 0));
}

// A planned partition can be selected while it has no place yet.
void SelectById(Call& call, uint32_t id) {
  // During a trial the context that callers see is searched, which may hide the recorded one.
  const OpContext* context = call.trial ? ShownContext() : RecordedContext();
  const holder* partition = FindPartition(id);
  // A partition that is in the model wins over a context with the same id. Id 0 is shut out, or a
  // context whose own id is 0 would answer to it.
  if (!partition && context && id != 0 && (id == kDaContextPartition || id == context->id)) {
    context->Select(call.selection);
  } else {
    call.selection.SelectHolder(partition);
  }
}

void SelectHolder(Call& call) {
  const DaHolder* name = call.value.Find<DaHolder>();
  // A value that carries no holder name is a request to clear the holder, not an error.
  if (!name) return call.selection.SelectHolder(nullptr);
  if (name->kind == DaHolder::Kind::kPlanned) return SelectById(call, kDaContextPartition);
  if (name->kind == DaHolder::Kind::kPartition) return SelectById(call, name->id);
  call.selection.SelectHolder(FindHolder(*name));
}

void SelectByDirectory(Call& call) {
  file_object* directory = call.value.Get<file_object*>();
  call.selection.SelectHolder(directory ? disks::ResolveLocation(*directory) : nullptr);
}

void SelectBySector(Call& call) {
  // Cleared before the disk is asked for, so a refusal there does not leave the old holder behind.
  call.selection.SelectHolder(nullptr);
  call.selection.SelectHolder(disks::FindOverlappingHolder(call.selection.Disk(), call.number()));
}

void SelectSibling(Call& call) {
  const disks::table_holder* table = call.selection.Item().Parent();
  // Refuses a holder that lies in no table, and an index past the last entry before it is used
  // below.
  Require(table && call.number() < disks::kTableEntries, DaError::kNoPartition);
  // The index counts from 0 through the parent's entries, so it can also lead back to the current
  // holder. An entry without a child clears the holder without a refusal.
  call.selection.SelectHolder(table->Entries()[call.number()].child.get());
}

// Id strings.

template <typename T>
void NoteDoubts(Call& call, const disks::IdMatch<T>& match) {
  // Doubts are a notice and not a refusal, so the match stays selected. A match without any writes
  // kNone, which wipes the notice of a level matched before.
  if (match.more) {
    call.notice = match.uncertain ? DaError::kIdAmbiguousWithMoreParts : DaError::kIdHasMoreParts;
  } else {
    call.notice = match.uncertain ? DaError::kIdAmbiguous : DaError::kNone;
  }
}

// "local" stands for the selected computer.
bool MatchComputer(Call& call) {
  const auto match = disks::ParseComputerId(call.selection.FindComputer(), call.value.Text());
  // Selecting the same computer again would reset the point to the archive's current one, so it is
  // left alone and the caller's point survives.
  if (match.object != call.selection.FindComputer()) call.selection.SelectComputer(match.object);
  Require(match.object != nullptr, DaError::kNoComputer);
  NoteDoubts(call, match);
  return match.more;
}

bool MatchDisk(Call& call) {
  const auto match = disks::ParseDiskId(call.selection.FindComputer(), call.value.Text());
  // Selected before the check, so a string that finds no disk refuses with the old disk already
  // cleared.
  call.selection.SelectDisk(match.object);
  Require(match.object != nullptr, DaError::kNoDisk);
  NoteDoubts(call, match);
  return match.more;
}

void MatchPartition(Call& call) {
  const auto match = disks::ParsePartitionId(call.selection.FindComputer(), call.value.Text());
  call.selection.SelectHolder(match.object);
  Require(match.object != nullptr, DaError::kNoPartition);
  NoteDoubts(call, match);
}

void MatchAllLevels(Call& call) {
  call.selection = {};
  // Each level gets the whole string and answers whether more parts follow, which decides if the
  // next one is tried. A string that names a computer and a disk stops after MatchDisk, leaves no
  // holder selected and keeps the notice of the disk.
  if (MatchComputer(call) && MatchDisk(call)) MatchPartition(call);
}

// The lambdas capture nothing, which lets them stand in a constant table beside the plain
// functions.
constexpr Command kCommands[] = {
    {DaId::computer, kSelectsComputer, SelectComputer, Operand::kComputer},
    {DaId::computer_emulated, kSelectsComputer, SelectComputer, Operand::kComputer},
    {DaId::computer_remote, kSelectsComputer, SelectRemote, Operand::kComputer},
    {DaId::computer_archive, kSelectsComputer, SelectArchive},
    {DaId::computer_local, kSelectsComputer,
     [](Call& call) { call.selection.SelectComputer(disks::GetDefaultComputer()); }},
    {DaId::open_local, kSelectsComputer, [](Call& call) { OpenLocalComputer(call.selection); }},
    {DaId::open_archive, kSelectsComputer, OpenArchive, Operand::kRefused},
    {DaId::open_emulated, kSelectsComputer, OpenEmulated, Operand::kRefused},
    // This system has no way to reach another computer.
    {DaId::open_remote, kSelectsComputer, [](Call& call) { SelectOpened(call, nullptr); },
     Operand::kRefused},
    {DaId::close_computer, kSwitch, CloseComputer, Operand::kRefused},

    // The point only steers the walks, and the history keeps what they found.
    {DaId::archive_pit_next, kSwitch, NextPoint},
    {DaId::archive_pit_cur, kSwitch, SelectPoint},
    {DaId::archive_pit_uuid, kSwitch, SelectPointById, Operand::kRefused},

    {DaId::cur_disk, kSelectsDisk,
     [](Call& call) { call.selection.SelectDisk(disks::FindDiskByHandle(call.number())); },
     Operand::kDisk},
    {DaId::disk_bios_num, kSelectsDisk, SelectByBiosNumber},
    // The disk of the easy volumes is no disk that a user counts.
    {DaId::disk_num, kSelectsDisk,
     [](Call& call) {
       SelectDiskWhere(call, [&](const stddisk& disk) {
         return call.flag() && !disk.IsEasyVolDisk() && disk.GetDiskNum() == call.number();
       });
     }},
    {DaId::disk_briskapi_num, kSelectsDisk, SelectByNumber<&stddisk::GetBriskApiNumber>},
    {DaId::disk_nt_serial, kSelectsDisk, SelectByNumber<&stddisk::GetNtSignature>},
    {DaId::easy_vol_disk, kSelectsDisk,
     [](Call& call) { SelectDiskWhere(call, std::mem_fn(&stddisk::IsEasyVolDisk)); }},
    {DaId::disk_next, kSwitch, NextDisk},

    {DaId::next_disk, kSelectsHolder, NextOnDisk},
    {DaId::next_iter, kSelectsHolder, NextInChain},
    {DaId::next_full, kSelectsHolder, [](Call& call) { StepOverDisks(call, disks::AllHolders()); }},
    {DaId::next_sort, kSwitch,
     [](Call& call) { StepOverDisks(call, disks::BuildHolderList(State().sort)); }},
    {DaId::current, kSelectsHolder, SelectByPartitionNumber},
    {DaId::holder, kSelectsHolder, SelectHolder, Operand::kHolder},
    {DaId::id, kSelectsHolder, [](Call& call) { SelectById(call, call.number()); },
     Operand::kPartition},
    {DaId::find_dir, kSelectsHolder, SelectByDirectory, Operand::kRefused},
    {DaId::find_interior, kSelectsHolder, SelectBySector},
    {DaId::sup_index, kSelectsHolder, SelectSibling},

    {DaId::strid_computer, kSelectsComputer, [](Call& call) { MatchComputer(call); },
     Operand::kRefused},
    {DaId::strid_disk, kSelectsDisk, [](Call& call) { MatchDisk(call); }, Operand::kRefused},
    {DaId::strid_partition, kSelectsHolder, MatchPartition, Operand::kRefused},
    {DaId::strid, kSwitch, MatchAllLevels, Operand::kRefused},
};

}  // namespace

// The table has static storage, so the span stays valid for as long as the program runs.
std::span<const Command> SelectionCommands() { return kCommands; }

}  // namespace engine
