// A mounted FAT volume. A directory's id is its first cluster, and 0 for the root.

#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "files/driver/driver_styles.h"
#include "files/fat/fat_names.h"
#include "files/fat/fat_table.h"
#include "files/fat/fat_time.h"
#include "files/fat/file_claims.h"
#include "files/fat/file_starts.h"
#include "files/fat/folder_tails.h"
#include "files/fat/found_chains.h"
#include "files/fat/written_volume.h"

namespace fat {

class FATDirectory;

class FATDriver final : public FileSystemDriverWindows {
 public:
  FATDriver(Fdisk::SimpleDisk& device, uint64_t start_sector, uint64_t sector_count,
            ConstByteSpan first_sector);

  SpaceInfo GetSpaceInfo() override;
  std::u16string GetLabel() override;
  Bytes GetSerial() override;
  uint64_t GetVolumeBytes() override;
  int CompareIds(const the_identifier& a, const the_identifier& b) override;
  void NormaliseName(std::u16string& name) override;
  void QueryExtension(FileRequest& request) override;
  // Files only: a folder's own entry lies in its parent, which the folder does not know.
  bool CanBackup() const override { return true; }
  bool CanBackupFolders() const override { return false; }

  const Geometry& geometry() const { return geometry_; }
  Table& table() { return table_; }
  StampReader& stamps() { return stamps_; }
  FolderTails& folder_tails() { return folder_tails_; }
  FileClaims& file_claims() { return file_claims_; }
  FileStarts& file_starts() { return file_starts_; }
  // The name of a file of the folders read so far whose entry names `cluster` as its first.
  std::optional<std::u16string> FileStartingAt(Cluster cluster);
  // Where a folder's chain, after its first cluster, joins the whole chain of a file of the folders
  // read so far (see FileStarts): that cluster and the file's name.
  std::optional<std::pair<Cluster, std::u16string>> FileJoinedBy(std::span<const ClusterRun> chain);
  // The first cluster of a known folder.
  Cluster FirstClusterOf(const FolderTails::Folder& folder) const {
    return folder.id == kRootDirectoryId ? geometry_.root_cluster : static_cast<Cluster>(folder.id);
  }
  std::shared_ptr<FATDirectory> GetDirectory(DirectoryId id);
  // A chain that the repair of a volume left in use saved as a file of the root.
  struct SavedChain {
    std::u16string name;
    Cluster first = 0;
    uint64_t bytes = 0;
  };
  const std::vector<SavedChain>& saved_chains() const { return saved_chains_; }
  // The folder in which the root offers the chains found lost, which the volume does not store.
  static constexpr DirectoryId kFoundDirectoryId = 0xFFFFFFFF;
  // The chains of clusters that the table holds taken and that no file or folder reaches, found
  // once a mount (see found_chains.h): only where a writer wrote the table and the walk of every
  // folder met all that the volume reaches, else none; what the mount took or freed is its own
  // writes' and never lost, whether an entry names it yet or not. A place of a folder that
  // the run passed over counts as lost; found so, they are sought again once a Retry or the next
  // operation may read it. Work done ahead of the walk finds none where a place waits for its
  // question, and leaves the search to the walk's own turn.
  const LostChains& FoundChains();
  // Whether the last search left it so to the walk's own turn.
  bool found_provisional() const { return found_provisional_; }
  // Whether the root has offered the folder of found chains in this mount: asked for once a search
  // made again found none, as after a Retry that read the places passed over, it is withdrawn.
  void NoteFoundOffered() { found_offered_ = true; }
  bool found_offered() const { return found_offered_; }
  // The entries by which the folder of found chains lists them.
  std::vector<DirEntry> FoundEntries();
  // The clusters of the known folders whose chains end at `last`, in order, those that touch
  // joined: read once for the many files whose chains run into them, until the table or what is
  // known of the folders changes. kDamaged where a folder's chain loops or is longer than the
  // folder is read.
  const std::vector<ClusterRun>& FolderClustersEndingAt(Cluster last);
  // That the volume was read by the copy of its boot sector: as the reason why it takes no
  // changes, or as damage.
  ErrorRef BootCopyNote(bool refusal) const;
  // What a walk names of a boot sector field that the volume was read without, if any.
  std::optional<Processor::String> BootFieldNote() const;
  // Of a volume read by a mirror of its active table copy, which begins as no writer writes it.
  ErrorRef TableCopyNote() const;
  // Where sectors of the active table could not be read and another copy gave them: the first of
  // them and the copy, once every part of the table was read; no error where there are none, and
  // nothing where work done ahead could not read the table.
  std::optional<ErrorRef> TableSectorsCopyNote();
  // The boot sector, where its copy was read; then each sector of the active table that another
  // copy gave.
  std::vector<RecordReadThroughCopy> RecordsReadThroughCopies() const override;
  static RecordReadThroughCopy BootRecord();
  // Whether the file whose entry stands at `slot` of `entries` reads as emptied, as a checker
  // empties it: its entry names as its first no cluster of the volume, or one that the table marks
  // free or bad, which is never handed out then. Only where a writer wrote the table and the
  // entry's block: on garbage the entry is the garbage's, and the volume is damaged as a whole.
  // Throws what reading the table's entry of that cluster throws.
  bool EmptiedAtStart(const EntryTable& entries, Slot slot, const DirEntry& entry);
  // Whether a writer wrote the table and the block of `entries` that holds `slot`, as above.
  bool ReadsAsWritten(const EntryTable& entries, Slot slot) {
    return TableBeginsAsWritten() && BlockIsWritten(entries, slot);
  }
  // Whether the entry at `slot` is a file's or a folder's that a listing gives: one whose short
  // name holds what no writer puts there is, where the table and the other entries of its block
  // read as written, damage of its name alone, and it is listed under a name of its own; among
  // garbage it is part of that.
  bool ListsEntry(const EntryTable& entries, Slot slot, const DirEntry& entry) {
    return IsWrittenShortName(entry.name) ||
           (HasWrittenAttributes(entry) && TableBeginsAsWritten() &&
            entries.OthersAreWritten(slot));
  }

 private:
  std::shared_ptr<DirectoryObject> OpenDirectory(DirectoryId id) override;
  void StoreState() override { table_.StoreFreeCount(); }
  bool AfterWriteOut() override { return table_.ReleaseFreed(); }
  void EndWriting() override;
  // Before the first change: repairs a volume left in use, then marks it in use, to be written
  // ahead of anything else.
  void BeginWriting();
  // Before the first change: refuses every change of a volume whose copies of the table differ
  // otherwise than a run cut short leaves them.
  void RefuseIfCopiesDisagree();
  // At the end of the run's writes: the chains that the repair kept become files of the root.
  void SaveLostChains();
  ShortName ReadLabelBytes();
  // Whether the two entries of the table before cluster 2's are as a writer writes them; false
  // where they cannot be read. Once a mount.
  bool TableBeginsAsWritten();
  // Whether most of the entries of the block of `entries` that holds `slot` are written ones.
  static bool BlockIsWritten(const EntryTable& entries, Slot slot);
  void DescribeLimits(VolumeLimitsRequest& limits) const;

  const Geometry geometry_;
  Table table_;
  StampReader stamps_;
  FolderTails folder_tails_;
  FileClaims file_claims_;
  FileStarts file_starts_;
  // What FolderClustersEndingAt read, while the cache's changes(), BlockCache::forgets() and the
  // tails' generation() are those of `folder_clusters_stamp_`.
  std::unordered_map<Cluster, std::vector<ClusterRun>> folder_clusters_;
  std::array<uint64_t, 3> folder_clusters_stamp_{};
  bool left_in_use_ = false;
  std::optional<LostChains> found_chains_;
  // Whether they were sought where places that could not be read were passed over, or not yet
  // asked about, and BlockCache::forgets() then; whether the search waits for the walk's own
  // questions about places not yet asked about.
  bool found_hang_on_reads_ = false;
  uint64_t found_forgets_ = 0;
  bool found_provisional_ = false;
  bool found_offered_ = false;
  std::optional<bool> table_begins_as_written_;
  Bytes serial_;  // As the boot sector held it at the mount.
  // Marked by us, and to be marked clean at the end.
  bool in_use_ = false;
  // The repair left something for a checker, which the mark keeps asking for.
  bool keep_mark_ = false;
  // Found by the repair, to be saved as files at the end.
  std::vector<LostChain> chains_to_save_;
  std::vector<SavedChain> saved_chains_;
  // Of those found, the chains that the root had no room for: they stay taken, as they were.
  uint64_t chains_left_ = 0;
  ErrorRef repair_failure_;
  ErrorRef copies_refusal_;  // Why the copies of the table keep the volume from being changed.
};

}  // namespace fat
