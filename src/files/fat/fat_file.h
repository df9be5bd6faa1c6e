// An open file of a FAT volume. Its directory entry, and the clusters that it no longer needs, are
// brought up to date by Flush.

#pragma once

#include <memory>

#include "files/fat/cluster_chain.h"
#include "files/fat/fat_directory.h"

namespace fat {

class FATFile final : public FileSystemDriver::FileObject {
 public:
  FATFile(std::shared_ptr<FATDirectory> directory, Slot slot);
  ~FATFile() override { directory_->ForgetOpenFile(slot_); }

  uint64_t GetSize() override { return size_; }
  uint64_t GetSectorOf(uint64_t position) override;
  void Read(ByteSpan buffer, uint64_t position, size_t& done) override;
  // Stops short, without an error, at 4 GiB less one byte, the most that an entry can count.
  void Write(ConstByteSpan data, uint64_t position, size_t& done) override;
  void SetSize(uint64_t size) override;
  // Starts the file again empty. Its entry names the old clusters, untouched, until it names the
  // new ones, so that a run cut short leaves the old file whole; on a volume too full for both the
  // old ones are given up first.
  void Replace();
  bool SetTimes(const FileTimes& times) override;
  void Flush() override;
  void QueryExtension(FileRequest& request) override;
  // The sequence that the generic producer makes of a file: attributes, data and times.
  std::unique_ptr<FileSystemDriver::BackupObject> CreateBackupObject(
      const BackupOptions& options) override;

  // Appends the reads of the medium that another thread may make for the `size` bytes at
  // `position`, or for fewer at the end: one a run of clusters. False, with nothing appended,
  // where a cluster is missing from the chain, or the cache holds a change of some of them: Read
  // meets the one and serves the other. `position` lies on a sector.
  bool HandOverRead(uint64_t position, uint64_t size,
                    std::vector<FileSystemDriver::BackupObject::LaterRead>& reads);
  DirEntry entry() const { return directory_->entries()[slot_]; }

  // The entry has moved within its directory.
  void SetSlot(Slot slot) { slot_ = slot; }

 private:
  // The part of a transfer that one access to the cache or the device serves.
  struct Piece {
    uint64_t first_sector;  // Of the cluster in which it starts.
    size_t offset;          // In that cluster.
    size_t size;
    bool direct;  // Whole clusters, and enough of them to go around the cache.
  };

  void HandOverReads(HandOverReadsRequest& request);
  uint64_t SizeLimit() const;
  uint32_t ClustersFor(uint64_t size) const;
  Piece PieceAt(uint64_t position, size_t most) const;
  void RequireInsidePartition(const ClusterRun& run) const;
  void RequireClearOfFolders() const;
  [[noreturn]] void RefuseChange() const;
  void ReadAhead(uint64_t position);
  void BeginChange();
  void WritePiece(const Piece& piece, ConstByteSpan data, bool at_end);
  void Extend(uint64_t size);
  void GrowChain(uint32_t most);
  void GiveUpReplaced();
  void MakeContiguous(uint64_t length);

  const std::shared_ptr<FATDirectory> directory_;
  BlockCache& cache_;
  const Geometry& geometry_;
  Slot slot_;
  uint64_t size_;
  // The entry counts more bytes than the chain holds: the file reads as far as the chain goes, and
  // takes no change.
  bool cut_ = false;
  bool runs_into_folder_ = false;  // Cut before the clusters of a known folder.
  ClusterChain chain_;
  std::vector<ClusterRun> replaced_;  // What the entry names until the next flush.
  uint64_t read_end_ = 0;
  bool modified_ = false;
};

}  // namespace fat
