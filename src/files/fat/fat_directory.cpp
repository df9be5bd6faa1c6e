#include "files/fat/fat_directory.h"

#include <algorithm>
#include <ranges>

#include "files/driver/record_reads.h"
#include "files/fat/fat_file.h"
#include "files/fat/fat_iterator.h"
#include "files/fat/fat_names.h"
#include "files/fat/fat_time.h"
#include "files/fat/written_volume.h"
#include "files/layer/file_time.h"
#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/file_error.h"
#include "runtime/base/shown_name.h"
#include "runtime/base/simple_disk.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace fat {
namespace {

constexpr Slot kDotSlot = 0;
constexpr Slot kDotDotSlot = 1;
constexpr ShortName kDot{'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr ShortName kDotDot{'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

constexpr uint8_t kSettableAttributes = DosAttribute::kReadOnly | DosAttribute::kHidden |
                                        DosAttribute::kSystem | DosAttribute::kArchive;

DirEntry NewEntry() {
  const auto now = static_cast<int64_t>(CurrentTimeMs());
  DirEntry entry{};
  SetEntryTimes(entry, {.write = now, .creation = now, .access = now});
  return entry;
}

DirEntry DirectoryEntry(DirEntry entry, const Geometry& geometry, Cluster cluster) {
  entry.attributes = DosAttribute::kDirectory;
  geometry.SetFirstCluster(entry, cluster);
  return entry;
}

// The dots carry the times of the folder that they open, as other systems write them.
DirEntry DotEntry(DirEntry entry, const ShortName& name, const Geometry& geometry,
                  Cluster cluster) {
  entry.name = name;
  return DirectoryEntry(entry, geometry, cluster);
}

Slot Found(std::optional<Slot> slot) {
  if (!slot) throw FileNotFound();
  return *slot;
}

// Of the folder of found chains, by a name that no writer stores: no entry of a volume holds it.
constexpr ShortName kFoundFolderShortName{'[', 'F', 'O', 'U', 'N', 'D', ']', ' ', ' ', ' ', ' '};

EntryTable EntriesOf(FATDriver& driver, FileSystemDriver::DirectoryId id) {
  if (id == FATDriver::kFoundDirectoryId) {
    return EntryTable(driver.cache(), driver.geometry(), driver.table(), driver.FoundEntries());
  }
  return EntryTable(
      driver.cache(), driver.geometry(), driver.table(),
      id == FATDriver::kRootDirectoryId ? driver.geometry().root_cluster : id,
      [&driver](Cluster cluster) { return driver.FileStartingAt(cluster); },
      [&driver](std::span<const ClusterRun> chain) { return driver.FileJoinedBy(chain); });
}

}  // namespace

FATDirectory::FATDirectory(FATDriver& driver, DirectoryId id)
    : DirectoryObject(id), driver_(driver), entries_(EntriesOf(driver, id)) {
  if (id == FATDriver::kFoundDirectoryId) {
    NoteFoundChains();
  } else if (id != FATDriver::kRootDirectoryId) {
    CheckDotEntries();
  }
  // A volume read by the copy of its boot sector says so once, where a walk meets its entries.
  if (id == FATDriver::kRootDirectoryId && driver.geometry().boot_copy_sector != 0) {
    entries_.AddTail({.name = CatalogueText(texts::kBootSectorName),
                      .error = AsKept(driver.BootCopyNote(/*refusal=*/false), Kept::kThroughCopy),
                      .lost_boot_sector = true});
  }
  // So is one whose boot sector holds a field that it was read without.
  if (id == FATDriver::kRootDirectoryId && driver.geometry().boot_copy_sector == 0) {
    if (const std::optional<Processor::String> note = driver.BootFieldNote()) {
      entries_.AddTail(
          {.name = CatalogueText(texts::kBootSectorName),
           .error = AsKept(make_error_wtext(FileError::kDamaged, *note), Kept::kMended)});
    }
  }
  // So is one read by a mirror of its table.
  if (id == FATDriver::kRootDirectoryId && driver.geometry().fat_passed_over) {
    entries_.AddTail({.name = CatalogueText(texts::kFatTableName),
                      .error = AsKept(driver.TableCopyNote(), Kept::kThroughCopy)});
  }
  NoteOwnTail();
  NoteFileStarts();
  NoteSubfolderTails();
}

// So that a folder read later, whose chain runs on into one of these files' clusters, ends there.
void FATDirectory::NoteFileStarts() {
  const uint64_t changes = driver_.cache().changes();
  for (Slot slot = 0; slot < entries_.end();) {
    if (const EntryTable::Unread* unread = entries_.UnreadAt(slot)) {
      slot = unread->first_slot + unread->slot_count;
      continue;
    }
    const DirEntry entry = entries_[slot];
    if (EntryTable::IsFileStart(entry, driver_.geometry())) {
      driver_.file_starts().Note(driver_.geometry().FirstClusterOf(entry), entry.name, entry.size,
                                 changes);
    }
    ++slot;
  }
}

// Again where a new entry may have made the folder grow.
void FATDirectory::NoteOwnTail() {
  if (entries_.last_cluster() != 0) {
    driver_.folder_tails().Note(entries_.last_cluster(), id(), u"");
  }
}

void FATDirectory::CheckDotEntries() {
  // Where they cannot be read, the table that led here says which folder this is.
  if (entries_.UnreadAt(kDotSlot)) return;
  // The cluster that '.' names is not looked at: the entry that led here says where the folder
  // lies, and a repair sets '.' by it.
  if (IsDotEntry(entries_[kDotSlot], 1) && IsDotEntry(entries_[kDotDotSlot], 2)) return;
  // A first cluster that lists the folder's entries lost its dot entries alone, as a checker
  // writes them anew: its other entries are kept.
  if (entries_.StandInForDots()) return;
  // A first cluster of garbage costs its own entries alone where the chain still leads to
  // clusters of written entries.
  if (!entries_.LoseFirstBlock()) throw Common::Error(FileError::kDamaged);
}

// A chain that cannot be followed is its folder's to fail when it is entered. One that work done
// ahead or beside the walk could not read without a question is followed in its turn: only a read
// that may ask has the last word on a sector.
void FATDirectory::NoteSubfolderTails() {
  if (subfolder_tails_noted_) return;
  const Geometry& geometry = driver_.geometry();
  bool complete = true;
  for (Slot slot = 0; slot < entries_.end();) {
    if (const EntryTable::Unread* unread = entries_.UnreadAt(slot)) {
      slot = unread->first_slot + unread->slot_count;
      continue;
    }
    const DirEntry entry = entries_[slot];
    const Cluster first = geometry.FirstClusterOf(entry);
    if (entry.IsListed() && entry.IsDirectory() && geometry.IsCluster(first) &&
        first != geometry.root_cluster && first != id()) {
      try {
        // Entries by the thousand may name clusters of one chain, which is read once for all.
        // No further than the folder itself would read it.
        const ChainMemo::Rest chain =
            driver_.table().ReadChainEnd(first, EntryTable::MostClusters(geometry));
        driver_.folder_tails().Note(chain.last, first, entries_.NameOf(slot));
      } catch (const Common::Error& error) {
        if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged)) throw;
        if (error.Is(FileError::kRead) &&
            (driver_.cache().quiet() || Fdisk::UnaskedReads::Active())) {
          complete = false;
        }
      }
    }
    ++slot;
  }
  subfolder_tails_noted_ = complete;
}

// Every part of the table is read for it, as the pass that finds lost chains reads it too.
bool FATDirectory::OffersTableCopyNote() {
  // A copy passed over as a whole is named so already.
  if (id() != FATDriver::kRootDirectoryId || table_note_decided_ ||
      driver_.geometry().fat_passed_over) {
    return false;
  }
  const std::optional<ErrorRef> note = driver_.TableSectorsCopyNote();
  if (!note) return false;
  table_note_decided_ = true;
  if (!*note) return false;
  entries_.AddTail(
      {.name = CatalogueText(texts::kFatTableName), .error = AsKept(*note, Kept::kThroughCopy)});
  return true;
}

bool FATDirectory::CutByLoop(const ClusterChain& chain, uint64_t size) const {
  if (!chain.loop()) return false;
  return id() != FATDriver::kFoundDirectoryId ||
         uint64_t{chain.size()} * driver_.geometry().cluster_size() < size;
}

// Once, where the root's listing first passes its entries, or a name asks for the folder: the
// chains are found by a walk of every folder and a pass over the table, which a sound volume makes
// to find none.
bool FATDirectory::OffersFound() {
  if (id() != FATDriver::kRootDirectoryId) return false;
  if (found_decided_) return found_place_.has_value();
  found_decided_ = true;
  const LostChains& found = driver_.FoundChains();
  if (found.chains.empty()) {
    // Work done ahead of the walk leaves the decision to the walk's own turn.
    if (driver_.found_provisional()) found_decided_ = false;
    return false;
  }
  const std::u16string folder(CatalogueText(texts::kExt2FoundFolderName));
  // A root that holds that name itself, as a restore of such a folder leaves it, keeps its own.
  try {
    if (entries_.FindEntry(folder)) return false;
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged)) throw;
  }
  found_place_ = entries_.tail_size();
  entries_.AddTail({.name = folder, .found_folder = true});
  driver_.NoteFoundOffered();
  return true;
}

namespace {

// The folder of found chains was offered, as by work done ahead of the walk while a place that the
// run passed over could not be read, and a Retry has read that place since: the chains are in
// their folders again, and a walk that listed the folder passes it over without a word, as a place
// that reads now; marked as the found chains' own, so that a note of them told before is taken
// back.
ErrorRef FoundWithdrawn() {
  return AsKept(make_error_wtext(ListingError::kPlaceRead,
                                 Processor::String(CatalogueText(texts::kFatFoundNone))),
                Kept::kFound);
}

}  // namespace

ErrorRef FATDirectory::FoundWithdrawnAt(std::u16string_view name) {
  if (id() != FATDriver::kRootDirectoryId || !driver_.found_offered() ||
      name != std::u16string_view(CatalogueText(texts::kExt2FoundFolderName)) || OffersFound()) {
    return NoError;
  }
  return FoundWithdrawn();
}

// The note that counts them stands in the folder, behind them, so that a listing of the root alone,
// as that of a vault of archives, meets no place that fails; every walk that enters it names it.
void FATDirectory::NoteFoundChains() {
  const LostChains& found = driver_.FoundChains();
  const Processor::String folder(CatalogueText(texts::kExt2FoundFolderName));
  const uint64_t count = found.chains.size() + found.more;
  // Offered before a repair freed them, they are none now.
  if (count == 0) return;
  const Processor::String note =
      found.more == 0
          ? Processor::format_message(CatalogueText(texts::kFatFoundChains), count, folder)
          : Processor::format_message(CatalogueText(texts::kFatFoundChainsMore), count,
                                      uint64_t{found.chains.size()}, folder, found.more);
  ErrorRef reason = make_error_wtext(FileError::kDamaged, note);
  // The user's answer at the disk's question about the place passed over stands for the chains
  // that it cost: they are named with the run's other losses, not asked about again.
  if (found.behind_passed_over) reason = PassedOverAtItsQuestion(reason);
  entries_.AddTail({.name = std::u16string(CatalogueText(texts::kFatFoundNoteName)),
                    .error = AsKept(reason, Kept::kFound)});
}

bool FATDirectory::IsFoundFolder(std::u16string_view name) {
  if (id() != FATDriver::kRootDirectoryId ||
      name != std::u16string_view(CatalogueText(texts::kExt2FoundFolderName))) {
    return false;
  }
  return OffersFound();
}

DirEntry FATDirectory::FoundFolderEntry() {
  DirEntry entry{};
  entry.name = kFoundFolderShortName;
  entry.attributes = DosAttribute::kDirectory;
  return entry;
}

std::unique_ptr<FATDirectory::IteratorObject> FATDirectory::FoundFolderIterator() {
  return std::make_unique<FATIterator>(Self(), entries_.end() + static_cast<Slot>(*found_place_));
}

std::shared_ptr<FATDirectory> FATDirectory::Self() {
  return std::static_pointer_cast<FATDirectory>(shared_from_this());
}

Slot FATDirectory::SlotOf(std::u16string_view name) const {
  return Found(entries_.FindEntry(name));
}

// The entry where it was listed while it is still there, else the first of its short name.
Slot FATDirectory::SlotOf(const the_identifier& id) const {
  if (id.data().size() != sizeof(EntryIdentity)) throw FileNotFound();
  const auto identity = LoadRecord<EntryIdentity>(id.data());
  if (identity.slot < entries_.end()) {
    const DirEntry entry = entries_[identity.slot];
    if (entry.IsListed() && entry.name == identity.name) return identity.slot;
  }
  return Found(entries_.FindShortEntry(identity.name));
}

Slot FATDirectory::SlotOfShortName(std::u16string_view name) const {
  const std::optional<ShortName> short_name = MakeShortName(name);
  return Found(short_name ? entries_.FindShortEntry(*short_name) : std::nullopt);
}

// Each new listing reads again what an earlier one could not.
std::unique_ptr<FATDirectory::IteratorObject> FATDirectory::CreateIterator() {
  entries_.ReadUnreadAgain();
  return std::make_unique<FATIterator>(Self(), 0);
}

std::unique_ptr<FATDirectory::IteratorObject> FATDirectory::FindNameIfPresent(
    std::u16string_view name, ErrorRef& missing) {
  if (IsFoundFolder(name)) return FoundFolderIterator();
  const std::optional<Slot> slot = entries_.FindEntry(name);
  if (!slot) {
    const ErrorRef withdrawn = FoundWithdrawnAt(name);
    missing = withdrawn ? withdrawn : make_error(FileError::kNotFound);
    return nullptr;
  }
  return std::make_unique<FATIterator>(Self(), *slot);
}

std::unique_ptr<FATDirectory::IteratorObject> FATDirectory::FindIdentifier(
    const the_identifier& id) {
  if (id.data().size() == sizeof(EntryIdentity) &&
      LoadRecord<EntryIdentity>(id.data()).name == kFoundFolderShortName) {
    if (OffersFound()) return FoundFolderIterator();
    const ErrorRef withdrawn =
        FoundWithdrawnAt(std::u16string_view(CatalogueText(texts::kExt2FoundFolderName)));
    if (withdrawn) throw Common::Error(withdrawn);
  }
  return std::make_unique<FATIterator>(Self(), SlotOf(id));
}

FATDirectory::DirectoryId FATDirectory::DirectoryIdAt(Slot slot) const {
  const DirEntry entry = entries_[slot];
  if (!entry.IsDirectory()) throw Common::Error(FileError::kOpen);
  const Cluster cluster = driver_.geometry().FirstClusterOf(entry);
  return cluster == driver_.geometry().root_cluster ? FATDriver::kRootDirectoryId : cluster;
}

FATDirectory::DirectoryId FATDirectory::GetDirId(std::u16string_view name) {
  if (IsFoundFolder(name)) return FATDriver::kFoundDirectoryId;
  if (const ErrorRef withdrawn = FoundWithdrawnAt(name); withdrawn && !entries_.FindEntry(name)) {
    throw Common::Error(withdrawn);
  }
  return DirectoryIdAt(SlotOf(name));
}

bool FATDirectory::HasOpenFiles() const {
  return std::ranges::any_of(open_files_, [](const auto& open) { return !open.second.expired(); });
}

std::shared_ptr<FATFile> FATDirectory::OpenFile(Slot slot) {
  if (const auto open = open_files_.find(slot); open != open_files_.end()) {
    return open->second.lock();
  }
  if (entries_[slot].IsDirectory()) throw Common::Error(FileError::kOpen);
  auto file = std::make_shared<FATFile>(Self(), slot);
  open_files_.emplace(slot, file);
  return file;
}

std::shared_ptr<FATDirectory::FileObject> FATDirectory::OpenFileByName(std::u16string_view name) {
  return OpenFile(SlotOf(name));
}

std::shared_ptr<FATDirectory::FileObject> FATDirectory::OpenFileByIterator(
    IteratorObject& iterator) {
  const std::optional<Slot> slot = static_cast<FATIterator&>(iterator).SlotIn(*this);
  if (!slot) throw Common::Error(FileError::kOpen);
  return OpenFile(*slot);
}

std::shared_ptr<FATDirectory::FileObject> FATDirectory::OpenFileById(const the_identifier& id) {
  return OpenFile(SlotOf(id));
}

std::shared_ptr<FATDirectory::FileObject> FATDirectory::CreateFile(std::u16string_view name) {
  const std::optional<Slot> existing = entries_.FindEntry(name);
  if (!existing) {
    const Slot slot = entries_.CreateEntry(name, NewEntry());
    NoteOwnTail();
    return OpenFile(slot);
  }
  if (open_files_.contains(*existing)) throw Common::Error(FileError::kCreate);
  CutLooseFromOthers(*existing);
  auto file = OpenFile(*existing);
  file->Replace();
  return file;
}

void FATDirectory::NoteKnownFolders() {
  if (driver_.geometry().root_cluster != 0) driver_.GetDirectory(FATDriver::kRootDirectoryId);
  NoteSubfolderTails();
}

const FolderTails::Folder* FATDirectory::KnownFolderEndingAt(Cluster last) {
  NoteKnownFolders();
  return driver_.folder_tails().EndingAt(last);
}

std::optional<FATDirectory::ChainIntoFolder> FATDirectory::FolderRunInto(
    const ClusterChain& chain) {
  if (chain.last() == 0) return std::nullopt;
  const FolderTails::Folder* folder = KnownFolderEndingAt(chain.last());
  if (!folder) return std::nullopt;
  ChainIntoFolder into{.folder = *folder};
  into.own = OwnClusters(chain);
  if (into.own == chain.size()) return std::nullopt;
  return into;
}

Processor::String FATDirectory::CutAtFolderText(const ChainIntoFolder& into,
                                                const std::u16string& name, uint64_t kept,
                                                uint64_t size) const {
  const Processor::String shown = Processor::String(name);
  if (into.folder.id == FATDriver::kRootDirectoryId) {
    return Processor::format_message(CatalogueText(texts::kChainIntoRootKept), shown, kept, size);
  }
  if (into.folder.id == id()) {
    return Processor::format_message(CatalogueText(texts::kChainIntoOwnFolderKept), shown, kept,
                                     size);
  }
  if (into.folder.name.empty()) {
    return Processor::format_message(CatalogueText(texts::kChainIntoAnotherFolderKept), shown, kept,
                                     size);
  }
  return Processor::format_message(CatalogueText(texts::kChainIntoFolderKept), shown,
                                   ShownName(into.folder.name), kept, size);
}

// How many of the chain's clusters come before those of a known folder that it runs into: all of
// them where it runs into none. The clusters from there on are the folder's, whichever of the two
// chains a bad link made run into the other, unless the file's own first cluster lies among them,
// and what lies before is the entry's alone, as far as
// anything short of reading every chain of the volume can tell. Where damaged folders run into one
// another too, the first of their clusters that the chain meets ends what is its own.
uint32_t FATDirectory::OwnClusters(const ClusterChain& chain) const {
  uint32_t own = chain.size();
  if (chain.last() == 0) return own;
  const std::vector<ClusterRun>& runs = driver_.FolderClustersEndingAt(chain.last());
  if (runs.empty()) return own;
  const auto holds = [&](Cluster cluster) {
    const auto after = std::ranges::upper_bound(runs, cluster, {}, &ClusterRun::first);
    return after != runs.begin() && std::prev(after)->end > cluster;
  };
  // The file's first cluster, which its entry names, is its own, as a folder's first is the
  // folder's: a folder whose chain leads into it has run on into the file's clusters (see
  // FileStarts). The file holds what lies before the first cluster of a folder that it meets.
  if (holds(chain.first())) {
    std::vector<Cluster> starts;
    for (const FolderTails::Folder& folder : driver_.folder_tails().AllEndingAt(chain.last())) {
      starts.push_back(driver_.FirstClusterOf(folder));
    }
    std::ranges::sort(starts);
    if (!std::ranges::binary_search(starts, chain.first())) {
      for (uint32_t index = 0; index < own;) {
        const ClusterRun run = chain.RunAt(index);
        const auto start = std::ranges::lower_bound(starts, run.first);
        if (start != starts.end() && *start < run.end) return index + (*start - run.first);
        index += run.size();
      }
      return own;
    }
  }
  for (uint32_t index = 0; index < own;) {
    const ClusterRun run = chain.RunAt(index);
    const auto after = std::ranges::upper_bound(runs, run.first, {}, &ClusterRun::first);
    if (after != runs.begin() && std::prev(after)->end > run.first) {
      own = index;
    } else if (after != runs.end() && after->first < run.end) {
      own = std::min(own, index + (after->first - run.first));
    }
    index += run.size();
  }
  return own;
}

// How many of the file's first clusters no other file's chain holds, as the walk of the volume
// finds the files whose chains cross: two chains that meet share the rest, so the clusters from the
// first that another chain reaches on stay with it, whichever of the two a bad link made run into
// the other, and the file that lets go of its chain frees only those before. Where more files cross
// it than the walk names, none of its clusters is told apart, and none is freed.
uint32_t FATDirectory::UnsharedClusters(Slot slot, const ClusterChain& chain) {
  uint32_t own = chain.size();
  const DirEntry entry = entries_[slot];
  if (own == 0 || entry.IsDirectory()) return own;
  std::vector<ClusterRun> runs;
  for (uint32_t index = 0; index < chain.size(); index += runs.back().size()) {
    runs.push_back(chain.RunAt(index));
  }
  const uint32_t cluster_size = driver_.geometry().cluster_size();
  std::vector<ClusterRun> held = FileClaims::Held(runs, entry.size.value(), cluster_size);
  std::ranges::sort(held, {}, &ClusterRun::first);
  bool more = false;
  const std::vector<Cluster> others =
      driver_.file_claims().FirstClustersOfOthers(driver_, chain.first(), held, more);
  if (more) return 0;
  if (others.empty()) return own;
  // The index in this chain of each of its runs, by the run's first cluster.
  std::vector<std::pair<ClusterRun, uint32_t>> placed;
  for (uint32_t index = 0; const ClusterRun run : runs) {
    placed.emplace_back(run, index);
    index += run.size();
  }
  std::ranges::sort(placed, {}, [](const auto& run) { return run.first.first; });
  const auto index_of = [&](Cluster cluster) -> std::optional<uint32_t> {
    const auto after = std::ranges::upper_bound(placed, cluster, {},
                                                [](const auto& run) { return run.first.first; });
    if (after == placed.begin() || std::prev(after)->first.end <= cluster) return std::nullopt;
    return std::prev(after)->second + (cluster - std::prev(after)->first.first);
  };
  for (const Cluster first : others) {
    const ClusterChain theirs(driver_.table(), first, ClusterChain::CutAtLoss{});
    for (uint32_t index = 0; index < theirs.size();) {
      const ClusterRun run = theirs.RunAt(index);
      const auto meets =
          std::ranges::find_if(std::views::iota(run.first, run.end),
                               [&](Cluster cluster) { return index_of(cluster).has_value(); });
      if (meets != std::ranges::end(std::views::iota(run.first, run.end))) {
        own = std::min(own, *index_of(*meets));
        break;
      }
      index += run.size();
    }
  }
  return own;
}

// A file that is written anew lets go of a folder's clusters first, as a deleted one does, and of
// those that another file's chain holds too.
void FATDirectory::CutLooseFromOthers(Slot slot) {
  const DirEntry entry = entries_[slot];
  if (entry.IsDirectory()) return;
  ClusterChain chain(driver_.table(), driver_.geometry().FirstClusterOf(entry));
  if (chain.last() == 0) return;
  const uint32_t unshared = UnsharedClusters(slot, chain);
  if (unshared == chain.size() && !KnownFolderEndingAt(chain.last())) return;
  const uint32_t own = std::min(OwnClusters(chain), unshared);
  DirEntry& emptied = entries_.Modify(slot);
  emptied.size = 0;
  driver_.geometry().SetFirstCluster(emptied, 0);
  for (const ClusterRun run : chain.Release(own)) driver_.table().FreeRun(run);
}

void FATDirectory::Remove(Slot slot) {
  // Reading the chain first leaves a damaged one untouched.
  ClusterChain chain(driver_.table(), driver_.geometry().FirstClusterOf(entries_[slot]));
  if (chain.last() != 0) NoteKnownFolders();
  if (entries_[slot].IsDirectory() && DirectoryIdAt(slot) != FATDriver::kRootDirectoryId) {
    driver_.folder_tails().Forget(DirectoryIdAt(slot));
  }
  const uint32_t own = std::min(OwnClusters(chain), UnsharedClusters(slot, chain));
  entries_.RemoveEntry(slot);
  for (const ClusterRun run : chain.Release(own)) driver_.table().FreeRun(run);
}

void FATDirectory::DeleteFile(std::u16string_view name) {
  const Slot slot = SlotOf(name);
  if (entries_[slot].IsDirectory() || open_files_.contains(slot)) {
    throw Common::Error(FileError::kDelete);
  }
  Remove(slot);
}

void FATDirectory::RemoveDirectory(std::u16string_view name) { Remove(SlotOf(name)); }

void FATDirectory::CreateDirectory(std::u16string_view name) {
  if (entries_.FindEntry(name)) throw Common::Error(FileError::kAlreadyExists);
  const Geometry& geometry = driver_.geometry();
  const ClusterRun run = driver_.table().AllocateRun(1, 0);
  try {
    const DirEntry stamped = NewEntry();
    const std::array dots{DotEntry(stamped, kDot, geometry, run.first),
                          DotEntry(stamped, kDotDot, geometry, id())};
    StartDirectoryCluster(driver_.cache(), geometry, run.first, BytesOf(dots));
    entries_.CreateEntry(name, DirectoryEntry(stamped, geometry, run.first));
    NoteOwnTail();
  } catch (const Common::Error&) {
    driver_.table().FreeRun(run);
    throw;
  }
}

void FATDirectory::Rename(std::u16string_view name, DirectoryObject& target,
                          std::u16string_view new_name) {
  auto& destination = static_cast<FATDirectory&>(target);
  const Slot slot = SlotOf(name);
  const bool moves = &destination != this;
  if (moves && open_files_.contains(slot)) throw Common::Error(FileError::kRename);

  // Within one directory the new name may be the entry's own, in another case.
  const std::optional<Slot> itself = moves ? std::nullopt : std::optional(slot);
  if (const auto user = destination.entries_.FindEntry(new_name); user && user != itself) {
    throw Common::Error(FileError::kAlreadyExists);
  }
  std::shared_ptr<FATDirectory> moved_directory;
  const bool is_directory = entries_[slot].IsDirectory();
  const DirectoryId folder_id = is_directory ? DirectoryIdAt(slot) : 0;
  if (moves && is_directory) moved_directory = driver_.GetDirectory(folder_id);

  const Slot new_slot = destination.entries_.CreateEntry(new_name, entries_[slot], itself);
  if (is_directory) driver_.folder_tails().Rename(folder_id, destination.entries_.NameOf(new_slot));
  destination.NoteOwnTail();
  entries_.RemoveEntry(slot);
  if (!moves) FollowMoves({{slot, new_slot}});
  if (moved_directory) {
    driver_.geometry().SetFirstCluster(moved_directory->entries_.Modify(kDotDotSlot), target.id());
  }
}

void FATDirectory::FollowMoves(const std::map<Slot, Slot>& moves) {
  for (const auto& [old_slot, file] : std::exchange(open_files_, {})) {
    const auto move = moves.find(old_slot);
    const Slot slot = move == moves.end() ? old_slot : move->second;
    file.lock()->SetSlot(slot);
    open_files_.emplace(slot, file);
  }
}

bool FATDirectory::SetAttributes(std::u16string_view name, uint32_t attributes) {
  const Slot slot = SlotOf(name);
  const uint8_t old_value = entries_[slot].attributes;
  const uint8_t value = (old_value & ~kSettableAttributes) | (attributes & kSettableAttributes);
  if (value != old_value) entries_.Modify(slot).attributes = value;
  return true;
}

bool FATDirectory::SetTimes(std::u16string_view name, const FileTimes& times, bool& moved) {
  moved = SetEntryTimes(entries_.Modify(SlotOf(name)), times);
  return true;
}

// Whether the entry's short name was made up, and is not its real name in upper case.
bool FATDirectory::HasReplaceableAlias(Slot slot) const {
  const std::u16string long_name = entries_.ReadLongName(slot);
  return !long_name.empty() && !MakeBasisName(long_name).lossless;
}

void FATDirectory::SetShortName(std::u16string_view name, std::u16string_view short_name) {
  const Slot slot = SlotOf(name);
  const std::optional<ShortName> alias = MakeShortName(short_name);
  if (!alias) throw Common::Error(FileError::kRename);
  if (entries_[slot].name == *alias) return;
  if (!HasReplaceableAlias(slot)) throw Common::Error(FileError::kRename);

  if (const auto holder = entries_.FindEntry(short_name); holder && holder != slot) {
    const std::u16string holder_name = entries_.NameOf(*holder);
    if (!HasReplaceableAlias(*holder) || MakeShortName(holder_name) == alias) {
      throw Common::Error(FileError::kAlreadyExists);
    }
    entries_.SetShortNameBytes(*holder, entries_.MakeAlias(holder_name, slot));
  }
  entries_.SetShortNameBytes(slot, *alias);
}

std::optional<ShortName> FATDirectory::FindLabel() const {
  for (Slot slot = 0; slot < entries_.end(); ++slot) {
    const DirEntry entry = entries_[slot];
    if (!entry.IsDeleted() && entry.HasLabelBit() &&
        entry.attributes != LongNameSlot::kAttributes) {
      return entry.name;
    }
  }
  return std::nullopt;
}

void FATDirectory::MoveEntriesFirst(std::u16string_view first, std::u16string_view second) {
  std::vector slots{SlotOfShortName(first), SlotOfShortName(second.empty() ? first : second)};
  if (slots[0] == 0 && slots[1] <= 1) return;
  if (slots[0] == slots[1]) slots.pop_back();
  FollowMoves(entries_.MoveToFront(slots));
}

}  // namespace fat
