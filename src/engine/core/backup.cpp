/*
 * Turns the marks on disks and partitions into calls on an image builder, which writes the
 * archive. The commands in the table at the end set marks and options; backup_commit then puts the
 * marked partitions in order, hands the builder each disk followed by its partitions, and closes
 * it. The listing mode goes through the same order and the same walk, but adds operations to a
 * list instead of imaging. Marks live in the disk and holder objects, options and the prelocked
 * builder in State().backup. A commit clears the marks whether it succeeds or not, while the
 * options stay until backup_discard or a new value.
 */
#include "engine/core/backup.h"

#include "disks/holders/locks.h"
#include "disks/holders/lookups.h"
#include "disks/holders/structure_sectors.h"
#include "disks/mount/volume_opener.h"
#include "engine/core/archive_computer.h"
#include "engine/core/commands.h"
#include "engine/core/disk_changes.h"
#include "engine/core/fs_vocabulary.h"
#include "engine/core/notices.h"
#include "imaging/image/snapshot_emulation.h"
#include "imaging/volume/errors.h"

namespace engine {
namespace {

using disks::LockBits;
using resizer::PartitionParameters;
using enum Role;

// A volume that is in use is imaged all the same, and nobody is asked.
constexpr LockBits kBackupLock = LockBits::kLock | LockBits::kWrite;

DaBackupMark MarkOf(const stddisk& disk) { return DaBackupMark{disk.marks.backup}; }

// The stronger of the partition's own mark and its disk's mark counts, except that kExcluded takes
// the partition out whatever the disk says. On a disk marked kUsedBlocks, an unmarked partition
// gives kUsedBlocks and an excluded one kNone.
DaBackupMark MarkOf(const holder& item) {
  const DaBackupMark own{item.backup_part};
  return own == DaBackupMark::kExcluded ? DaBackupMark::kNone
                                        : std::max(own, MarkOf(*item.OwnerDisk()));
}

// Free space has to be dropped explicitly, as it would otherwise inherit the mark of its disk.
// Partitions without an analysis stay in: they still bring their disk into the walk.
std::vector<holder*> MarkedHolders() {
  std::vector<holder*> items = disks::AllHolders();
  std::erase_if(items, [](const holder* item) {
    return item->IsFree() || MarkOf(*item) == DaBackupMark::kNone;
  });
  return items;
}

// Null for a partition whose file system was not analysed. Describe dereferences this without a
// check, so callers filter by it first.
const FsAnalysis* AnalysisOf(const holder& item) {
  return FsOf(item) ? FsOf(item)->analysis.get() : nullptr;
}

// The value holds either a shared owner or a bare pointer. Only the shared form keeps the builder
// alive for as long as the value exists.
BackupImageBuilder* BuilderOf(const DaValue& value) {
  const auto* owned = value.Find<std::shared_ptr<BackupImageBuilder>>();
  return owned ? owned->get() : value.Get<BackupImageBuilder*>();
}

// The volume that receives the archive keeps changing, so it goes first, and its disk with it.
std::vector<holder*> HoldersInBackupOrder(BackupImageBuilder* builder) {
  std::vector<holder*> items = MarkedHolders();
  const holder* destination = builder ? disks::ResolveLocation(builder->GetOutputFile()) : nullptr;
  // An erased destination still moves its disk to the front, because the sort key below looks at
  // all holders of the disk and not just at `items`.
  if (destination && builder->GetOption()) std::erase(items, destination);

  const bool prelocked = builder && builder->HasFileInfo() && BuilderOf(State().backup.prelocked);
  const auto goes_first = [&](const holder* item) {
    return item == destination || (prelocked && item->Preferred());
  };
  const std::vector<stddisk*> all_disks = disks::AllDisks();
  // False sorts before true, hence the negated tests. With two partitions on each of disks 0 and
  // 1, and the destination second on disk 1, the keys of disk 0 start with (true, 0) and those of
  // disk 1 with (false, 1): the destination comes first, then its neighbour, then disk 0. The
  // disk's position in the key keeps its partitions together, which Walk relies on.
  std::ranges::stable_sort(items, {}, [&](const holder* item) {
    const stddisk* disk = item->OwnerDisk();
    return std::tuple(std::ranges::none_of(disk->Holders(), goes_first),
                      std::ranges::find(all_disks, disk), !goes_first(item));
  });
  return items;
}

// Calls `on_disk` before the first holder of each disk, and `on_partition` for those with contents.
template <typename OnDisk, typename OnPartition>
void Walk(const std::vector<holder*>& items, OnDisk on_disk, OnPartition on_partition) {
  const stddisk* current = nullptr;
  for (holder* item : items) {
    // The exchange yields the previous disk, so this fires whenever the owner changes. A list that
    // returned to an earlier disk would announce that disk twice.
    if (std::exchange(current, item->OwnerDisk()) != item->OwnerDisk()) on_disk(*item->OwnerDisk());
    if (AnalysisOf(*item)) on_partition(*item);
  }
}

// The disk's own mark decides how much is taken: the boot area when only its partitions are
// marked, the tables for kUsedBlocks, the gaps for anything stronger. The list is empty for a disk
// that is not copied, or an archived one whose stream cannot be opened.
std::vector<resizer::SectorRange> OwnSectors(stddisk& disk) {
  stddisk* tables = disk.IsCopied() ? SourceDiskOf(disk) : nullptr;
  if (!tables) return {};
  disks::Structure which = disks::Structure::kTables;
  if (MarkOf(disk) == DaBackupMark::kNone) which = disks::Structure::kBootArea;
  if (MarkOf(disk) > DaBackupMark::kUsedBlocks) which = disks::Structure::kGaps;
  std::vector<resizer::SectorRange> ranges;
  for (const disks::SectorRange& range : disks::StructureSectors(*tables, which)) {
    ranges.push_back({static_cast<uint32_t>(range.first), static_cast<uint32_t>(range.count)});
  }
  return ranges;
}

// `tables_only` tests the same condition as the kBootArea case of OwnSectors, so the description
// and the saved sectors agree.
resizer::DiskDescription Describe(const stddisk& disk) {
  const disks::DiskInterface& interface = disk.GetInterface();
  return {.number = disk.GetDiskNum(),
          .last_sector = static_cast<uint32_t>(disk.last_sector()),
          .geometry = disk.geometry(),
          .sector_size = disk.sector_size(),
          .bios_number = disk.bios.HasNumber() ? std::optional(disk.bios.Number()) : std::nullopt,
          .interface_type = interface.type,
          .host = interface.host,
          .bus = interface.bus,
          .target = interface.target,
          .model = disk.GetModel().substr(0, resizer::DiskDescription::kMaxModelLength),
          .hide_mode = HideModeOf(*disk.GetComputer()),
          .name = std::u16string(Processor::String::FromUtf8(disk.texts.system_name).View()),
          .tables_only = MarkOf(disk) == DaBackupMark::kNone};
}

// The partition must have an analysis. Sectors are copied one by one when the mark asks for more
// than used blocks, but also when the file system information is not valid. Where no type is
// present, the type code is derived from the file system, its size and options.
resizer::FsDescription Describe(const holder& partition) {
  const HolderFacts facts = HolderFacts::Of(partition);
  const PartitionParameters& fs = AnalysisOf(partition)->information;
  resizer::FsDescription description{
      .sector_by_sector = MarkOf(partition) > DaBackupMark::kUsedBlocks || !fs.valid,
      .primary = partition.IsPrimary(),
      .active = facts.active,
      .hidden = ToNumber(facts.hiding),
      .type_code = facts.type_present
                       ? facts.type
                       : da_partition_type_for_fs(fs.type, false, facts.size, fs.options),
      .numbers = facts.numbers,
      .identifier = partition.LdmVolGuid().value_or(disks::VolumeGuid{}),
      .name = partition.VolSysname()};
  std::ranges::copy(facts.letters, description.letters.begin());
  if (!disks::IsDriveLetter(facts.letters.back())) description.letters.back() = 0;
  return description;
}

// The volume that receives the archive could not be written under a lock.
void LockSource(holder& item, BackupImageBuilder& builder) {
  if (&item != disks::ResolveLocation(builder.GetOutputFile())) {
    disks::LockHolder(item, kBackupLock, true);
  }
}

// Without file information nothing is locked here, and SavePartition locks each partition when its
// turn comes. A cancel only skips the remaining locks; Run throws for it later.
void LockMarked(BackupImageBuilder& builder) {
  if (!builder.HasFileInfo()) return;
  for (holder* item : MarkedHolders()) {
    if (!State().cancel) LockSource(*item, builder);
  }
}

void ClearMarks() {
  for (holder* item : disks::AllHolders()) item->backup_part = 0;
  for (stddisk* disk : disks::AllDisks()) disk->marks.backup = 0;
}

// Each step throws what the builder answers.
class BackupRun {
 public:
  explicit BackupRun(BackupImageBuilder& builder) : builder_(builder) {}

  void Run() {
    const BackupState& backup = State().backup;
    // With a prelocked builder the locks were already taken by Prelock.
    if (!BuilderOf(backup.prelocked)) LockMarked(builder_);
    const std::vector<holder*> items = HoldersInBackupOrder(&builder_);
    CheckPartitions(items, CheckReport::kGoesOn);
    ThrowIfCancelled();

    if (backup.parameters) builder_.SetParameters(*backup.parameters);
    // Bases are selected for all partitions before the first disk is saved. The filter is the one
    // that Walk applies, so a base is selected for exactly those that are saved.
    for (const holder* item : items) {
      if (AnalysisOf(*item)) builder_.SelectBase(AnalysisOf(*item)->information, Describe(*item));
    }
    ThrowIfError(builder_.PrepareBases());
    Walk(
        items, [&](stddisk& disk) { SaveDisk(disk); }, [&](holder& item) { SavePartition(item); });

    // Clears the position, so that a failure to close is not blamed on the last partition, and
    // gives a cancel its last chance before the archive is closed.
    Begin(0, 0);
    if (backup.close != 0) NotifyCommand(DaId::backup_close);
    ThrowIfError(builder_.Close());
  }

  // Where it was when it stopped.
  uint32_t disk() const { return disk_; }
  uint32_t partition() const { return partition_; }

 private:
  static void ThrowIfCancelled() {
    if (State().cancel) resizer::Throw(resizer::ErrorCode::kCanceled);
  }

  void Begin(uint32_t disk, uint32_t partition) {
    ThrowIfCancelled();
    disk_ = disk;
    partition_ = partition;
  }

  // An easy volume disk contributes its hide mode alone. A disk that is not copied is still
  // described to the builder, with an empty sector list, but without a backup_disk notice.
  void SaveDisk(stddisk& disk) {
    Begin(disk.GetOrdinal(), 0);
    if (disk.IsEasyVolDisk())
      return ThrowIfError(builder_.AddHideMode(HideModeOf(*disk.GetComputer())));
    if (disk.IsCopied()) NotifyCommand(DaId::backup_disk);
    ThrowIfError(builder_.BackupHardDisk(Describe(disk), disk, OwnSectors(disk), &State().cancel,
                                         NotifyStep));
  }

  void SavePartition(holder& item) {
    Begin(0, item.Id());
    NotifyCommand(DaId::backup_part);
    LockSource(item, builder_);
    // The flush follows the lock and precedes the imaging, so that what the file system still
    // holds back reaches the disk first.
    if (item.Volume()) ThrowIfError(AsWriteError(item.Volume()->FlushFileSystem()));
    // A copy, because the cancel flag and the device set below belong to this run and must not
    // stay in the shared analysis.
    PartitionParameters partition = AnalysisOf(item)->information;
    partition.cancel_flag = &State().cancel;
    if (!AsArchive(&item)) {
      ThrowIfError(builder_.BackupPartition(partition, Describe(item), NotifyStep));
      // Releases each source as soon as it is imaged. If the builder fails, the loop in Commit
      // does this instead.
      disks::UnlockHolder(item, LockBits::kLock);
      return;
    }
    const std::unique_ptr<Fdisk::SimpleDisk> stream = item.ArchiveItem();
    if (!stream) resizer::Throw(resizer::ErrorCode::kRead);
    partition.device = stream.get();
    // Copied after the device is set, so both read from the stream. The stream begins with the
    // partition's first sector, so the window starts at 0, while `partition` keeps its place on
    // the disk for the archive.
    PartitionParameters window = partition;
    window.start_sector = 0;
    SnapshotEmulation snapshot(window);
    ThrowIfError(builder_.BackupVolume(&snapshot, partition, Describe(item), NotifyStep));
  }

  BackupImageBuilder& builder_;
  uint32_t disk_ = 0;
  uint32_t partition_ = 0;
};

void Commit(Call& call) {
  Engine& state = State();
  BackupImageBuilder* builder = BuilderOf(call.value);
  std::optional<BackupRun> run;
  if (builder) run.emplace(*builder);
  // `run` lives outside the lambda so that its position can still be asked for after a throw.
  ErrorRef error = run ? resizer::CatchErrors([&] { run->Run(); }) : NoError;

  // A builder that was not closed takes back what it has written.
  state.backup.prelocked = call.value = {};
  // Must come before ClearMarks, since the marks are what tells which partitions to unlock. Both
  // happen even without a builder, before that is refused.
  for (holder* item : MarkedHolders()) disks::UnlockHolder(*item, LockBits::kLock);
  ClearMarks();
  Require(run.has_value(), DaError::kNoBuilder);
  const ErrorRef unflushed = AsWriteError(disks::FlushAllDisks());

  // Once the builder has closed, the archive is whole and has taken the place of the one it
  // replaces: a cancel that came while it closed found nothing left to stop, and does not count.
  const bool closed = !error;
  // A cancelled run is no failure: the command returns normally with result 0, provided the flush
  // succeeded. `closed` is computed earlier because the error is emptied here.
  if (error.Is(resizer::ErrorCode::kCanceled)) {
    state.cancel = true;
    error = {};
  } else if (closed) {
    state.cancel = false;
  }
  state.failure = error ? error : unflushed;
  call.result = DaValue(uint32_t{closed && !unflushed});
  if (!state.failure) return;
  NotifyError(run->disk(), run->partition(), DaId::backup_commit, state.failure);
  throw Refusal{DaError::kBackupFailed};
}

// Keeping the value also keeps a shared builder alive until the commit or discard. Partitions
// marked later are locked only when they are saved.
void Prelock(Call& call) {
  BackupImageBuilder& builder = Required(BuilderOf(call.value), DaError::kNoBuilder);
  State().backup.prelocked = call.value;
  LockMarked(builder);
}

// Unlocks only if a builder was prelocked, and before the marks go. Speed and snapshot settings
// are left as they are.
void Discard(Call&) {
  BackupState& backup = State().backup;
  if (BuilderOf(backup.prelocked)) {
    for (holder* item : MarkedHolders()) disks::UnlockHolder(*item, LockBits::kLock);
  }
  backup.close = 0;
  backup.parameters.reset();
  backup.prelocked = {};
  ClearMarks();
}

void ListDisk(stddisk& disk) {
  if (!disk.IsCopied()) return;
  PendingOperation operation{DaId::backup_disk, Region::OfDisk(disk), Region::OfDisk(disk)};
  for (const resizer::SectorRange& range : OwnSectors(disk)) operation.sectors += range.count;
  operation.parameter = MarkOf(disk) == DaBackupMark::kNone;
  operation.values.fill(disk.marks.backup);
  AddOperation(std::move(operation));
}

// `sectors` is filled only where the whole partition is copied. `values` holds the effective mark,
// including what comes from the disk, whereas ListDisk stores the disk's own.
void ListPartition(const holder& item) {
  PendingOperation operation{DaId::backup_part, Region::Of(item), Region::Of(item)};
  if (MarkOf(item) > DaBackupMark::kUsedBlocks) operation.sectors = item.Size();
  operation.values.fill(ToNumber(MarkOf(item)));
  AddOperation(std::move(operation));
}

// While the flag is set, IsTrial keeps callers' commands out of the history. Switching it off
// empties the list as well. No builder is needed: without one, no destination is moved forward.
void ListOperations(Call& call) {
  Engine& state = State();
  state.operations.clear();
  state.operations_up_to_date = false;
  state.backup.lists_operations = call.flag();
  if (!call.flag()) return;
  Walk(HoldersInBackupOrder(BuilderOf(state.backup.prelocked)), ListDisk, ListPartition);
  if (state.backup.close != 0) {
    AddOperation({.kind = DaId::backup_close, .duration = state.backup.close});
  }
}

void SetParameters(Call& call) {
  State().backup.parameters =
      call.value.Get<std::shared_ptr<const BackupImageBuilder::Parameters>>();
}

// All are kSwitch, so they take effect at once on the caller's selection and are never replayed by
// a commit.
constexpr Command kCommands[] = {
    {DaId::backup_disk, kSwitch,
     [](Call& call) { call.selection.Disk().marks.backup = call.value; }},
    {DaId::backup_part, kSwitch,
     [](Call& call) { call.selection.Item().backup_part = call.value; }},
    {DaId::backup_close, kSwitch, [](Call& call) { State().backup.close = call.value; }},
    {DaId::backup_speed, kSwitch, [](Call& call) { State().backup.speed = call.value; }},
    {DaId::backup_vss, kSwitch, [](Call& call) { State().backup.snapshots = call.flag(); }},
    {DaId::backup_params, kSwitch, SetParameters, Operand::kRefused},
    {DaId::backup_op_mode, kSwitch, ListOperations, Operand::kRefused},
    {DaId::backup_prelock, kSwitch, Prelock, Operand::kRefused},
    {DaId::backup_commit, kSwitch, Commit, Operand::kRefused},
    {DaId::backup_discard, kSwitch, Discard},
};

}  // namespace

std::span<const Command> BackupCommands() { return kCommands; }

bool IsAnythingMarked() { return !MarkedHolders().empty(); }

}  // namespace engine
