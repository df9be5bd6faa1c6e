#include "files/fat/fat_iterator.h"

#include <set>

#include "files/fat/cluster_chain.h"
#include "files/fat/fat_names.h"
#include "files/fat/fat_time.h"
#include "files/fat/written_volume.h"
#include "framework/text/format_message.h"
#include "runtime/base/arithmetic.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace fat {

FATIterator::FATIterator(std::shared_ptr<FATDirectory> directory, Slot slot)
    : directory_(std::move(directory)) {
  if (!TrySeek(slot)) throw Common::Error(FileError::kEndOfFile);
}

void FATIterator::Next() {
  if (!TrySeek(NextSlot())) throw Common::Error(FileError::kEndOfFile);
}

bool FATIterator::TryNext() { return TrySeek(NextSlot()); }

bool FATIterator::TrySeek(Slot from) {
  const EntryTable& entries = directory_->entries();
  const EntryTable::Unread* unread = nullptr;
  while (from < entries.end()) {
    unread = entries.UnreadAt(from);
    if (unread ? from == unread->first_slot : entries[from].IsListed()) break;
    from = unread ? unread->first_slot + unread->slot_count : from + 1;
  }
  if (from >= entries.end()) {
    // What stands behind the entries, where there is such a place.
    unread = entries.TailAt(from - entries.end());
    while (unread && entries.PassesOver(*unread)) unread = entries.TailAt(++from - entries.end());
    // Last of all, the root names the table sectors that another copy gave, and offers the chains
    // found lost, each once.
    if (!unread && directory_->OffersTableCopyNote()) unread = entries.TailAt(from - entries.end());
    if (!unread && directory_->OffersFound()) unread = entries.TailAt(from - entries.end());
    if (!unread) return false;
    slot_ = from;
    entry_as_found_ = unread->found_folder ? FATDirectory::FoundFolderEntry() : DirEntry{};
    unread_ = unread;
    told_ = false;
    garbage_ = NoError;
    name_ = unread_->name;
    record_reason_ = NoError;
    if (unread_->lost_boot_sector) {
      FATDriver& driver = directory_->driver();
      record_reason_ = driver.ReasonOfLostRecord(FATDriver::BootRecord(), unread_->error);
    }
    return true;
  }
  slot_ = from;
  entry_as_found_ = entries[slot_];
  unread_ = unread;
  told_ = false;
  garbage_ = NoError;
  record_reason_ = NoError;
  kept_size_.reset();
  kept_before_loss_.reset();
  if (unread_) {
    name_ = unread_->name;
  } else {
    entries.ReadName(slot_, name_);
    garbage_ = GarbageErrorOf(slot_, entry_as_found_);
    if (!garbage_) TakeListedName();
    if (!garbage_ && entries.HasBrokenLongName(slot_)) {
      directory_->entries().NoteBrokenLongName(slot_, name_);
    }
    if (!garbage_ && entries.IsFileFlaggedAsFolder(slot_)) {
      directory_->entries().NoteFileFlaggedAsFolder(slot_, name_);
    }
    if (!garbage_ && !entry_as_found_.IsDirectory()) NoteDamage();
  }
  return true;
}

// A second entry of a name that the folder lists already is listed by a name of its own, so that
// a restore does not take it for the first; on a volume that no writer wrote so, the names are
// part of the garbage, and the volume is damaged as a whole. So is an entry whose name cannot be
// written, as a checker renames it, whatever the volume; one whose short name alone cannot be
// written is listed by its long name, and named.
void FATIterator::TakeListedName() {
  EntryTable& entries = directory_->entries();
  std::optional<std::u16string> second = entries.SecondNameOf(slot_);
  if (second && entries.ListedUnderWritableName(slot_)) {
    entries.NoteRenamed(slot_, name_, *second);
    name_ = std::move(*second);
  } else if (!IsWrittenShortName(entry_as_found_.name)) {
    entries.NoteRenamed(slot_, ShortDisplayName(entry_as_found_.name, entry_as_found_.letter_case),
                        name_);
  } else if (second && IsWrittenEntry(entry_as_found_) &&
             directory_->driver().ReadsAsWritten(entries, slot_)) {
    entries.NoteSecondOfName(slot_, name_, *second);
    name_ = std::move(*second);
  }
}

// As a checker cuts such a file: the entry's count of bytes to what the chain holds, up to where it
// comes back to a cluster of its own, or before the clusters of a known folder that it runs into.
// A file whose clusters other files hold too is named with them.
void FATIterator::NoteDamage() {
  kept_size_.reset();
  kept_before_loss_.reset();
  FATDriver& driver = directory_->driver();
  const Geometry& geometry = driver.geometry();
  const Cluster first = geometry.FirstClusterOf(entry_as_found_);
  // An empty file names no cluster, as a writer writes it.
  if (entry_as_found_.size == 0 && !geometry.IsCluster(first)) return;
  EntryTable& entries = directory_->entries();
  if (!geometry.IsCluster(first)) {
    // No cluster holds any of its bytes: a checker empties it. On garbage that a writer never
    // wrote, the entry is no file's, and opening it says so.
    if (!driver.EmptiedAtStart(entries, slot_, entry_as_found_)) return;
    kept_size_ = 0;
    if (first == 0) {
      entries.NoteCutFile(slot_, name_, 0, entry_as_found_.size);
    } else {
      NoteEmptied(texts::kFileStartPastVolumeKept, first);
    }
    return;
  }
  // Every folder that the walk for the owners of clusters reads is known then, so that a chain that
  // runs into one is cut there wherever the folder stands in the tree.
  driver.file_claims().Survey(driver);
  std::optional<ClusterChain> chain;
  std::optional<FATDirectory::ChainIntoFolder> into;
  std::optional<Cluster> unusable;
  try {
    // A listing asks nothing: a chain that cannot be read is asked about where the file is read.
    const Fdisk::UnaskedReads unasked;
    // An empty one whose first cluster the table holds free or bad names no chain.
    if (entry_as_found_.size == 0 && driver.table().IsUnusable(driver.table().GetEntry(first))) {
      return;
    }
    if (driver.EmptiedAtStart(entries, slot_, entry_as_found_)) {
      kept_size_ = 0;
      NoteEmptied(driver.table().GetEntry(first) == driver.table().BadMark()
                      ? texts::kFileStartBadKept
                      : texts::kFileStartFreeKept,
                  first);
      return;
    }
    // A chain cut before a link that no copy of the table gives is the file's up to there, as
    // opening it reads it: the listing names it so, for a walk that lists a folder before it
    // opens its files.
    chain.emplace(driver.table(), first, ClusterChain::CutAtLoss{});
    into = directory_->FolderRunInto(*chain);
    // Only a chain that holds less than its entry counts can have been cut so.
    if (!chain->loop() && !chain->lost() &&
        uint64_t{chain->size()} * geometry.cluster_size() < entry_as_found_.size) {
      unusable = driver.table().UnusableAfter(chain->last());
    }
  } catch (const Common::Error& error) {
    // A chain that cannot be read is named where the file is opened.
    if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged)) throw;
    return;
  }
  if (into && into->own == 0) {
    // Nothing before the folder's clusters is the file's: opening it says so, and it is left out.
    entries.WithdrawCutNote(slot_);
    return;
  }
  std::vector<ClusterRun> runs;
  for (uint32_t index = 0; index < chain->size();) {
    runs.push_back(chain->RunAt(index));
    index += runs.back().size();
  }
  const uint64_t clusters = into ? into->own : chain->size();
  kept_size_ = std::min<uint64_t>(entry_as_found_.size, clusters * geometry.cluster_size());
  if (into) {
    entries.NoteCutFileBecause(
        slot_, name_, directory_->CutAtFolderText(*into, name_, *kept_size_, entry_as_found_.size));
  } else if (chain->lost()) {
    kept_before_loss_.emplace(driver.cache().changes(), BlockCache::forgets());
    // Beside the walk, as a count reads, a sector may fail that the walk reads in its turn: the
    // walk's own listing names the file.
    if (*kept_size_ < entry_as_found_.size && !Fdisk::ReadsBeside::Active()) {
      entries.NoteCutAtLostSector(slot_, name_, chain->lost(), *kept_size_, entry_as_found_.size,
                                  /*until_opened=*/true);
    }
  } else if (directory_->CutByLoop(*chain, entry_as_found_.size)) {
    entries.NoteLoopedFile(slot_, name_, *chain->loop(), *kept_size_, entry_as_found_.size);
  } else if (*kept_size_ < entry_as_found_.size && unusable) {
    const bool bad = driver.table().GetEntry(*unusable) == driver.table().BadMark();
    entries.NoteCutFileBecause(
        slot_, name_,
        Processor::format_message(
            CatalogueText(bad ? texts::kFileChainIntoBadKept : texts::kFileChainIntoFreeKept),
            Processor::String(name_), uint64_t{*unusable}, *kept_size_,
            uint64_t{entry_as_found_.size}));
  } else if (*kept_size_ < entry_as_found_.size) {
    entries.NoteCutFile(slot_, name_, *kept_size_, entry_as_found_.size);
  }
  // Only the clusters that hold the file's bytes are its own, as a checker cuts the chain there.
  std::vector<ClusterRun> held = FileClaims::Held(runs, *kept_size_, geometry.cluster_size());
  std::ranges::sort(held, {}, &ClusterRun::first);
  // Each other owner by its name where it lies in this folder, else by its path.
  FileClaims& claims = driver.file_claims();
  const FileClaims::Found found = claims.Claim(driver, {directory_->id(), slot_, name_}, held);
  if (found.others.empty()) return NoteChainPastSize(*chain, into.has_value());
  if (found.group != crossed_group_) {
    std::vector<std::u16string> others;
    for (const uint32_t index : found.others) {
      const FileClaims::Owner& other = claims.Met(index);
      others.push_back(other.folder == directory_->id() ? other.name
                                                        : PathBelowRoot(other.folder, other.name));
    }
    crossed_others_ = EntryTable::JoinCrossedOthers(others, found.more_others);
    crossed_group_ = found.group;
  }
  entries.NoteCrossedFile(slot_, name_, crossed_others_);
}

// A chain that goes on past the clusters that the entry's count needs, where nothing cut it: the
// file is whole at its size, and the clusters past it are none of its own, as a checker frees them.
// A found chain's entry counts its own clusters alone, where its links lead on into another's.
void FATIterator::NoteChainPastSize(const ClusterChain& chain, bool runs_into_folder) {
  if (runs_into_folder || chain.loop() || chain.lost() ||
      directory_->id() == FATDriver::kFoundDirectoryId) {
    return;
  }
  const uint64_t size = entry_as_found_.size;
  const uint64_t needed = DivideRoundingUp(size, directory_->driver().geometry().cluster_size());
  if (chain.size() <= needed) return;
  directory_->entries().NoteChainPastSize(slot_, name_, chain.size(), size, needed);
}

void FATIterator::NoteEmptied(TextId text, Cluster first) {
  directory_->entries().NoteCutFileBecause(
      slot_, name_,
      Processor::format_message(CatalogueText(text), Processor::String(name_), uint64_t{first},
                                uint64_t{entry_as_found_.size}));
}

// Up by each folder's ".." entry, and the name by which its parent lists it. Where the way up
// cannot be read, loops or is longer than a tree may be, the name alone is given.
std::u16string FATIterator::PathBelowRoot(FileSystemDriver::DirectoryId folder,
                                          const std::u16string& name) const {
  constexpr size_t kDeepestPath = 4096;  // As deep as an archive's tree may be.
  FATDriver& driver = directory_->driver();
  const Geometry& geometry = driver.geometry();
  std::u16string path = name;
  std::set<FileSystemDriver::DirectoryId> passed;
  try {
    const Fdisk::UnaskedReads unasked;
    for (FileSystemDriver::DirectoryId at = folder; at != FATDriver::kRootDirectoryId;) {
      if (!passed.insert(at).second || passed.size() > kDeepestPath) return name;
      const EntryTable& own = driver.GetDirectory(at)->entries();
      if (own.end() < 2) return name;
      const Cluster up_cluster = geometry.FirstClusterOf(own[1]);
      const FileSystemDriver::DirectoryId up =
          up_cluster == 0 || up_cluster == geometry.root_cluster ? FATDriver::kRootDirectoryId
                                                                 : up_cluster;
      const EntryTable& entries = driver.GetDirectory(up)->entries();
      std::optional<Slot> found;
      for (Slot slot = 0; slot < entries.end() && !found; ++slot) {
        const DirEntry entry = entries[slot];
        if (entry.IsListed() && entry.IsDirectory() && geometry.FirstClusterOf(entry) == at) {
          found = slot;
        }
      }
      if (!found) return name;
      path = entries.NameOf(*found) + u'\\' + path;
      at = up;
    }
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged)) throw;
    return name;
  }
  return path;
}

uint64_t FATIterator::KeptSize(const DirEntry& entry) const {
  if (entry.IsDirectory() || entry.size == 0) return entry.size;
  // A chain cut where the table could not be read is read again once the volume has changed.
  const bool loss_stands =
      !kept_before_loss_ || *kept_before_loss_ == std::pair{directory_->driver().cache().changes(),
                                                            BlockCache::forgets()};
  if (kept_size_ && loss_stands && entry.size == entry_as_found_.size &&
      entry.cluster_low == entry_as_found_.cluster_low &&
      entry.cluster_high == entry_as_found_.cluster_high) {
    return *kept_size_;
  }
  // Changed since it was listed, or its chain could not be read then: read as the listing reads
  // it, so that a chain that comes back to a cluster of its own counts each cluster once.
  const Geometry& geometry = directory_->driver().geometry();
  try {
    const Fdisk::UnaskedReads unasked;
    FATDriver& driver = directory_->driver();
    if (driver.EmptiedAtStart(directory_->entries(), slot_, entry)) return 0;
    const ClusterChain chain(driver.table(), geometry.FirstClusterOf(entry),
                             ClusterChain::CutAtLoss{});
    const std::optional<FATDirectory::ChainIntoFolder> into = directory_->FolderRunInto(chain);
    const uint64_t clusters = into ? into->own : chain.size();
    return std::min<uint64_t>(entry.size, clusters * geometry.cluster_size());
  } catch (const Common::Error& error) {
    // Where the chain cannot be read, opening the file says why.
    if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged)) throw;
    return entry.size;
  }
}

// Named by its block among the folder's, counted from 1 as people count them, and its byte there.
// A folder's first cluster of 0 leads to the root, which the walk meets as a folder entered
// already.
ErrorRef FATIterator::GarbageErrorOf(Slot slot, const DirEntry& entry) const {
  const Geometry& geometry = directory_->driver().geometry();
  const Cluster first = geometry.FirstClusterOf(entry);
  const bool foreign_name = !directory_->driver().ListsEntry(directory_->entries(), slot, entry);
  if (!foreign_name && !(entry.IsDirectory() && first != 0 && !geometry.IsCluster(first))) {
    return NoError;
  }
  const EntryTable& entries = directory_->entries();
  const uint64_t block = slot / entries.slots_per_block() + 1;
  const uint64_t blocks = entries.block_count();
  const uint64_t byte = uint64_t{slot % entries.slots_per_block()} * sizeof(DirEntry);
  return make_error_wtext(
      FileError::kDamaged,
      foreign_name
          ? Processor::format_message(CatalogueText(texts::kFatEntryGarbage), block, blocks, byte)
          : Processor::format_message(CatalogueText(texts::kFatFolderPastVolume), block, blocks,
                                      byte, uint64_t{first}));
}

void FATIterator::ThrowIfUnread() const { ThrowIfError(UnreadError()); }

ErrorRef FATIterator::UnreadError() const {
  if (garbage_) return garbage_;
  if (!unread_) return NoError;
  if (told_ && !unread_->healed) directory_->entries().ReadUnreadAgain();
  told_ = true;
  if (record_reason_) return record_reason_;
  return unread_->healed ? unread_->read_again : unread_->error;
}

std::optional<Slot> FATIterator::SlotIn(const FATDirectory& directory) const {
  if (unread_) return std::nullopt;
  const DirEntry entry = directory_->entries()[slot_];
  if (&directory != directory_.get() || !entry.IsListed() || entry.name != entry_as_found_.name) {
    return std::nullopt;
  }
  return slot_;
}

// As SlotIn finds it, read once.
DirEntry FATIterator::Entry() const {
  ThrowIfUnread();
  // Only the folder of found chains stands behind the entries without failing.
  if (unread_) return entry_as_found_;
  const DirEntry entry = directory_->entries()[slot_];
  return entry.IsListed() && entry.name == entry_as_found_.name ? entry : entry_as_found_;
}

the_identifier FATIterator::GetIdentifier() {
  the_identifier id;
  ReadIdentifier(id);
  return id;
}

// A block that could not be read has one too, which finds no entry, so that it is kept apart.
void FATIterator::ReadIdentifier(the_identifier& id) {
  const EntryIdentity identity{entry_as_found_.name, slot_};
  id.Assign(entry_as_found_.IsDirectory() ? std::u16string_view(name_) : u"", BytesOf(identity));
}

uint64_t FATIterator::GetPosition() {
  if (unread_ && unread_->found_folder) return 0;
  return directory_->entries().VolumePositionOf(slot_);
}

std::u16string FATIterator::GetShortName() {
  ThrowIfUnread();
  if (unread_) return {};
  return ShortDisplayName(entry_as_found_.name, entry_as_found_.letter_case);
}

uint64_t FATIterator::GetAllocatedSize() { return AllocatedSizeOf(Entry()); }

uint64_t FATIterator::AllocatedSizeOf(const DirEntry& entry) const {
  if (unread_) return 0;
  const Geometry& geometry = directory_->driver().geometry();
  if (!entry.IsDirectory()) return RoundUp(uint64_t{entry.size}, geometry.cluster_size());
  // As far as the folder itself is read.
  Table& table = directory_->driver().table();
  const Cluster first = geometry.FirstClusterOf(entry);
  if (const std::optional<ChainMemo::Rest> known = table.KnownChainEnd(first)) {
    return known->clusters * geometry.cluster_size();
  }
  std::optional<Table::Loop> loop;
  ErrorRef lost;
  uint64_t clusters = 0;
  for (const ClusterRun run : table.ReadChainCutAtLoss(first, loop, lost)) clusters += run.size();
  return clusters * geometry.cluster_size();
}

EntryKind FATIterator::GetKind() {
  ThrowIfUnread();
  return entry_as_found_.IsDirectory() ? EntryKind::kDirectory : EntryKind::kFile;
}

EntryKind FATIterator::TryGetKind(ErrorRef& error) {
  error = UnreadError();
  if (error) return {};
  return entry_as_found_.IsDirectory() ? EntryKind::kDirectory : EntryKind::kFile;
}

int64_t FATIterator::GetWriteTime() {
  const DirEntry entry = Entry();
  return directory_->driver().stamps().Read({entry.write_date, entry.write_time});
}

int64_t FATIterator::GetCreationTime() {
  const DirEntry entry = Entry();
  return directory_->driver().stamps().Read(
      {entry.creation_date, entry.creation_time, entry.creation_hundredths});
}

int64_t FATIterator::GetAccessTime() {
  return directory_->driver().stamps().Read({Entry().access_date});
}

void FATIterator::GetDetails(EntryDetails& details, uint32_t parts) {
  if (parts & EntryDetails::kName) details.name = Name();
  if (parts & EntryDetails::kLongName) details.long_name = Name();
  ThrowIfUnread();
  if (parts & EntryDetails::kKindAndSize) {
    details.kind = GetKind();
    details.size = KeptSize(Entry());
  }
  if (!(parts & EntryDetails::kProperties)) return;
  const DirEntry entry = Entry();
  details.write_time = directory_->driver().stamps().Read({entry.write_date, entry.write_time});
  details.allocated_size = AllocatedSizeOf(entry);
  details.link_count = 1;
  details.file_id = 0;
  details.mode = GetMode();
  details.attributes = entry.attributes;
  details.has_security = true;
  details.security.clear();
}

}  // namespace fat
