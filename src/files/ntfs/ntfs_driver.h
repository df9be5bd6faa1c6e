// A mounted NTFS volume, and the way from each of the driver's objects to all that they share.
//
// A volume that is marked for checking, or that a sleeping system still has mounted, can be read;
// its first change is kReadOnly.
//
// A volume whose boot sector is zeroed, cannot be read, or is damaged (no NTFS boot sector, where
// the copy describes this very partition and its MFT is there) is read through the copy in its last
// sector, and one whose MFT record 0 is damaged through that record's copy in $MFTMirr. Such a
// volume is never changed, so that no copy is written back over the source, and the root lists
// each copy that it was read through as a place of its own, "[загрузочный сектор]" or
// "[запись MFT 0]", whose every question fails with what was lost and which copy stood in for it,
// marked as kept through that copy: each walk names it once, and counts it as no entry left out.

#pragma once

#include <array>
#include <set>
#include <span>

#include "files/driver/driver_objects.h"
#include "files/driver/driver_styles.h"
#include "files/ntfs/cluster_io.h"
#include "files/ntfs/extend_indexes.h"
#include "files/ntfs/mft.h"
#include "files/ntfs/security_store.h"
#include "framework/text/format_message.h"

namespace ntfs {

class ClusterClaims;
class NTFSDirectory;
class NTFSFile;

using ObjectId = std::array<uint8_t, 16>;

class NTFSDriver final : public FileSystemDriverWindows {
 public:
  enum class BootSource {
    kFirstSector,
    kCopy,  // the volume's last sector, for a first one that is zeroed, unread or damaged
  };
  NTFSDriver(Fdisk::SimpleDisk& device, uint64_t start_sector, uint64_t sector_count,
             ConstByteSpan first_sector, BootSource boot = BootSource::kFirstSector);
  // The records kept go while all that their ends may use is there.
  ~NTFSDriver() override;

  SpaceInfo GetSpaceInfo() override;
  std::u16string GetLabel() override;
  Bytes GetSerial() override;
  uint64_t GetVolumeBytes() override;
  int CompareIds(const the_identifier& a, const the_identifier& b) override;
  void NormaliseName(std::u16string& name) override;
  void QueryExtension(FileRequest& request) override;
  bool CanBackup() const override { return true; }
  bool CanRestore() const override { return true; }
  // New names are POSIX names, which hold them.
  bool HoldsTrailingDotsAndBlanks() const override { return true; }

  const VolumeGeometry& geometry() const { return geometry_; }
  ClusterIo& io() { return io_; }
  Mft& mft() { return mft_; }
  FileRecordCache& records() { return records_; }
  const UpcaseTable& upcase() const { return *upcase_; }
  const AttributeDefinitions& definitions() const { return *definitions_; }
  // kDamaged before version 3.0, and where $Secure is lost.
  SecurityStore& security();
  // Whether the volume keeps descriptors in $Secure, whose record is lost: files are read without
  // those.
  bool SecurityLost() const;
  ExtendIndexes& extend_indexes() { return extend_indexes_; }
  // Version 3.0 brought security ids, object ids and reparse points.
  bool HasVersion3() const { return information_.major_version >= 3; }
  const ObjectId& volume_id() const { return volume_id_; }
  bool hides_system_files() const { return hide_system_files_; }
  // The copies that the volume was read through, and the lost records that it was read without:
  // each a place of the root, with its name and what its questions fail with.
  struct CopyUsed {
    std::u16string place;
    ErrorRef reason;
    // The sectors of the volume that the lost record lies in.
    uint64_t first_sector = 0;
    uint64_t sector_count = 0;
    // Kept::kWithout where no copy stood in for the record.
    Kept way = Kept::kThroughCopy;
  };
  const std::vector<CopyUsed>& copies_used() const { return copies_used_; }
  // Once a mount, before the root is first listed: where $Secure holds descriptors that read only
  // from their second copy or from neither, or its index lost a part, its record stands among the
  // copies used, with what its damage costs the files' rights.
  void SurveySecurity();
  std::vector<RecordReadThroughCopy> RecordsReadThroughCopies() const override;

  // Large writes reach the device in transfers of this size, from the start of a file on. Where a
  // file's clusters lie off this grid of the device, every one of them straddles two steps of it,
  // which costs the device more: a host file takes such writes into its cache in smaller pieces,
  // and a disk of larger physical sectors must read around them.
  static constexpr uint32_t kGridBytes = 32 * kKiB;

  // For the clusters from `vcn` on of a value whose clusters so far end before `after`: they go on
  // from there where it is free, else a request of at least kGridBytes starts where the cluster
  // `vcn` lies on the device's grid of kGridBytes, where a free run allows (see
  // BitAllocator::Placement). Fewer when the volume is full. Clusters freed since the cache last
  // settled are handed out after a flush that settles it, made only while nothing of the change is
  // in the cache, so that the flush stores none of it; its failure is the allocation's. Later in a
  // change they are not handed out.
  ClusterRuns AllocateClusters(uint64_t count, uint64_t vcn, std::optional<uint64_t> after);
  // What a change gave up once its records are stored; free for new data once the cache settles.
  void FreeClusters(std::span<const ClusterRun> runs);
  // What a change took and gives back unused. No record on the medium names it, so it is free at
  // once.
  void GiveBackClusters(std::span<const ClusterRun> runs);

  // The blocks of an index, by their first VCNs, that changes took since the cache last wrote back
  // and gave up since it last settled. No node that the medium holds names one taken since, so a
  // change may overwrite it. A
  // block given up is free in the bitmap of its index at once, which reaches the medium with the
  // root that stops naming it, but is not handed out again until the cache settles: till then a
  // write-back that stops early, or a put-back, may leave on the medium the node that named it.
  struct UnsettledBlocks {
    std::set<uint64_t> taken;
    std::set<uint64_t> given_up;
  };
  UnsettledBlocks& UnsettledIndexBlocks(const BaseFileRecord& record, std::u16string_view index);

  // Whether a base record's attribute list moved into other clusters since the cache last settled,
  // so that a base record on the medium may still name the clusters that it left as the list's.
  bool ListMovedUnsettled(const BaseFileRecord& record);
  // The record that names the clusters that its list moved to is in the cache. The outermost
  // ChangeScope ends with a flush that stores it, so that the next change of the list finds the
  // clusters that it left free again.
  void NoteMovedList(const BaseFileRecord& record);

  // Records in use that may hold that name in that folder, as the first change of the mount found
  // them; kDamaged before that change. Most of them do not.
  std::vector<uint32_t> RecordsThatMayName(uint32_t folder, std::u16string_view name);

  // What a new name may take: a record that grows into an extension, and for its index a split of a
  // leaf and of its parent, with each node on the way from them to the root copied into a new
  // block, or a root that moves into a block.
  uint64_t RoomForName() const {
    return 2 * geometry_.record_size + 6 * geometry_.index_block_size;
  }

  // A user on a full volume deletes files to make room, and the change that takes a name out may
  // need clusters all the same: index blocks are copied rather than overwritten, an index's bitmap
  // that lies apart moves at each change, and an attribute list in clusters is rewritten elsewhere.
  // So the clusters of such a change are kept back from all others: they are neither handed out
  // nor counted free but within a RemovalScope, and the space that a deletion frees fills them
  // again first.
  uint64_t RoomKeptForRemovals() const { return geometry_.BytesIn(kept_clusters_); }
  class RemovalScope {
   public:
    explicit RemovalScope(NTFSDriver& driver) : driver_(driver) { ++driver.removals_; }
    ~RemovalScope() { --driver_.removals_; }
    RemovalScope(const RemovalScope&) = delete;
    RemovalScope& operator=(const RemovalScope&) = delete;

   private:
    NTFSDriver& driver_;
  };

  // Held from before the first write of a change to its end, and around changes that belong
  // together. The first of them settles the cache where fewer clusters than `bytes` are free
  // without those that wait for it, and its failure is the change's. The cache writes back
  // nothing on its own meanwhile: a change stores what names a record or a block before that
  // record or block in places, which only a write-back of the whole change puts in order.
  class ChangeScope {
   public:
    explicit ChangeScope(NTFSDriver& driver, uint64_t bytes = 0);
    ~ChangeScope();
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

   private:
    NTFSDriver& driver_;
    const BlockCache::WriteBackHold hold_;
  };

  // Every change passes this before it touches anything.
  void PrepareWrite();
  // For the writes that complete a change. When one fails, the volume stays failed.
  void WithoutWayBack(const std::function<void()>& action);

  // Which files hold clusters that other files' runs name too.
  ClusterClaims& cluster_claims() { return *cluster_claims_; }
  // The records in use whose names outside the DOS name space have `folder` as their parent, as
  // one pass over the MFT found them the first time it was asked, as a checker that rebuilds a
  // lost index finds them: at most kMostNamedChildren of the whole volume. Reads that fail ask
  // nothing; their records are left to the listings that meet them.
  static constexpr size_t kMostNamedChildren = size_t{1} << 20;
  std::span<const ntfs::FileReference> RecordsNamingFolder(uint32_t folder);
  // The number that the root's folder of found files and folders goes by: past every record of a
  // volume, so that no record is taken for it.
  static constexpr uint32_t kFoundFolderRecord = UINT32_MAX;
  // The records in use that no folder reaches, as the same pass over the MFT found them, as a
  // checker finds the orphans that it puts in a folder of its own: at the top of each lost tree,
  // a file or folder none of whose names has a folder of the volume as its parent (the record
  // named is lost: zeroed, damaged, not in use, past the MFT, or no folder's), and of each way
  // round (a folder that names itself, or folders that name each other without reaching the
  // root) each folder. What such a folder holds comes with it by its own index. A record whose read
  // failed loses its children once the run has passed it over at its question, as a zeroed one
  // does, and not before: a Retry in its folder's turn may read it. They are sought again whenever
  // the records so passed over are others than at the last search. System files, and those of
  // $Extend, are never found.
  struct LostParents {
    std::vector<ntfs::FileReference> top;
    std::vector<uint32_t> parents;  // The records named as folders that are lost, or go round.
    std::set<uint32_t> round;       // The tops that lie on a way round.
    // Whether every record named is one whose read the user passed over at the disk's question,
    // which stands for what was found.
    bool passed_over_at_question = false;
  };
  const LostParents& FoundWithoutFolder();
  // Moves on with each search of FoundWithoutFolder, for what keeps what a search found.
  uint64_t lost_parents_searches() const { return lost_parents_searches_; }
  // A folder of no entries that lies nowhere on the volume, for the folder of found files and for
  // a root whose record is lost; the volume is never changed through either.
  RecordPtr VirtualFolderRecord(uint32_t number);
  // Where the root's record is lost (damaged, not a folder), why; the root then stands as a
  // virtual folder of no entries, and the volume is not changed.
  const ErrorRef& root_loss() const { return root_loss_; }
  // Whether the check before the first change found every cluster in use claimed once: then no
  // two files share one for the rest of the mount.
  bool KnownSound() const { return usage_ == Usage::kSound; }
  // How a walk over the records of the MFT meets damage: the check of usage refuses the volume, a
  // survey passes over what it cannot read or take apart, which the reads of those files name.
  enum class RecordWalk { kStrict, kPassingOverDamage };
  // Every record in use, as far as the MFT's data is initialized, read in large pieces:
  // `segment_seen` sees each, and `claim` the runs of each base record's non-resident entries and
  // of each extension that its base lists, by the base's number.
  // `unread`, where given, is told each record that a survey could not read.
  void WalkRecords(RecordWalk walk, const std::function<void(const RecordSegment&)>& segment_seen,
                   const std::function<void(uint32_t file, const ClusterRuns& runs)>& claim,
                   const std::function<void(uint32_t record)>& unread = {});

  // The name of the system file that lies in place ($MFTMirr, $LogFile, $AttrDef, $Bitmap, $Boot or
  // $UpCase) with a cluster in the map, if any. One whose record cannot be read counts as none.
  std::optional<std::u16string_view> SystemFileSharing(const ClusterMap& map);
  // Of the clusters set in `used`, those that $Bitmap gives as free.
  Bitmap FreeAmong(const Bitmap& used) const { return clusters_->ClearAmong(used); }

  // A directory's id is its record number less that of the root; kOpen for a system directory.
  static DirectoryId DirectoryIdOf(uint32_t record);
  std::shared_ptr<NTFSDirectory> GetDirectory(uint32_t record);

  // The one object of a file; null when it is not open.
  std::shared_ptr<NTFSFile> FindOpenFile(uint32_t record) const;
  std::shared_ptr<NTFSFile> OpenFile(RecordPtr record);
  void UnregisterOpenFile(uint32_t record) { open_files_.erase(record); }

 private:
  std::shared_ptr<DirectoryObject> OpenDirectory(DirectoryId id) override;
  void StoreState() override { mft_.FreeSpareRecord(); }
  // Clusters given up wait in the bitmap until the records that named them are stored.
  bool AfterWriteOut() override;

  Bytes ReadSystemFile(uint32_t record, size_t limit);
  // Runs `read`; where it fails, `stand_in` gives the volume what the record would and says what,
  // and the record is listed as a place of the root. Whether `read` succeeded.
  bool ReadOrStandIn(uint32_t record, std::u16string_view name, const std::function<void()>& read,
                     const std::function<Processor::String()>& stand_in);
  void ReadTables();
  void ReadVolumeRecord();
  void OpenSecurity();
  bool IsHibernated();
  // kDamaged when a bitmap offers a cluster or a record that is in use, which new data would
  // overwrite while the change itself succeeds.
  void CheckUsage();
  void ScanUsage();
  uint64_t NameKey(uint32_t folder, std::u16string_view name) const;
  // The pass over the MFT behind RecordsNamingFolder and FoundWithoutFolder, once, or once more in
  // the walk's turn where work beside it could not read every record.
  void SurveyNames();
  // The value of a base record's attribute list, as the record stores it.
  Bytes ReadList(const AttributeEntry& entry);
  void SettleFor(uint64_t bytes);
  // Before a flush that settles the cache; whether the records of every change that waits for
  // the write-back are in the cache.
  bool StoreWaitingSizes();
  // Free, not waiting for the cache to settle, and not kept back for removals unless within one.
  uint64_t UsableClusters();

  Fdisk::SimpleDisk& device_;
  std::vector<CopyUsed> copies_used_;  // ahead of all that reads through them
  const VolumeGeometry geometry_;
  // The clusters in a step of the grid, 1 where a cluster is as large or where clusters lie off
  // the grid; and the clusters' worth of the device before the volume, modulo a step.
  const uint32_t grid_clusters_;
  const uint32_t grid_phase_;
  ClusterIo io_;
  Mft mft_;
  FileRecordCache records_;
  std::optional<AttributeDefinitions> definitions_;
  std::optional<UpcaseTable> upcase_;
  RecordPtr bitmap_record_;
  std::optional<BitAllocator> clusters_;
  VolumeInformation information_{};
  bool volume_record_lost_ = false;
  ObjectId volume_id_{};
  std::array<uint8_t, 8> serial_{};  // As the boot sector held it at the mount.
  std::optional<SecurityStore> security_;
  bool security_surveyed_ = false;
  ExtendIndexes extend_indexes_;
  struct SystemFileClusters {
    std::u16string_view name;
    ClusterMap map;
  };
  // Read at the first question: those files never move while the volume is mounted.
  std::optional<std::vector<SystemFileClusters>> system_files_;
  std::map<uint32_t, std::weak_ptr<NTFSFile>> open_files_;
  struct IndexBlocks {
    ntfs::FileReference file;
    uint64_t since = 0;         // The cache's settled flushes when they were taken or given up.
    uint64_t written_back = 0;  // The cache's write-backs when `taken` was last known unstored.
    UnsettledBlocks blocks;
  };
  // By record and index name.
  std::map<std::pair<uint32_t, std::u16string>, IndexBlocks> unsettled_index_blocks_;
  struct MovedList {
    ntfs::FileReference file;
    uint64_t since = 0;  // The cache's settled flushes when it moved.
  };
  // By record.
  std::map<uint32_t, MovedList> moved_lists_;
  bool flush_at_change_end_ = false;
  bool hide_system_files_ = true;
  bool write_prepared_ = false;
  int changes_ = 0;                // ChangeScopes, and the settling of one
  int removals_ = 0;               // RemovalScopes
  uint64_t kept_clusters_ = 0;     // See RoomKeptForRemovals.
  uint64_t writes_at_change_ = 0;  // of `io_`, when the outermost ChangeScope began
  enum class Usage { kUnchecked, kSound, kDamaged } usage_ = Usage::kUnchecked;
  // Of every name in a record in use: a key of its folder and name above, the record below.
  std::vector<uint64_t> record_names_;
  std::unique_ptr<ClusterClaims> cluster_claims_;
  // By folder, see RecordsNamingFolder; none until it is first asked.
  std::optional<std::map<uint32_t, std::vector<ntfs::FileReference>>> children_named_;
  // Of that same pass: the folders in use that read, by record, with their sequence numbers and
  // the folder that their first name gives; the records whose reads failed.
  struct FolderSeen {
    uint16_t sequence = 0;
    ntfs::FileReference parent;
  };
  std::map<uint32_t, FolderSeen> folders_seen_;
  std::set<uint32_t> unread_records_;
  bool names_unread_beside_ = false;  // Work beside the walk made the pass and missed records.
  std::optional<LostParents> lost_parents_;
  // Of the records whose reads failed, those passed over when lost_parents_ was found.
  std::set<uint32_t> passed_over_records_;
  uint64_t lost_parents_searches_ = 0;
  std::map<uint32_t, RecordPtr> virtual_folders_;
  ErrorRef root_loss_;
};

}  // namespace ntfs
