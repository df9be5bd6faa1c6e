// Prepares the files that the backup will save next, while it saves the one before. A walk of its
// own goes through the folders ahead of the backup's, depth first in the order of their listings
// as the backup's walk goes, and makes the driver's objects of each file here, on the backup's own
// thread, as saving it would make them; the reads of its data go to the compute pool, whose jobs
// read the medium without the driver. When the backup comes to a file, it takes what was prepared
// in place of reading it.
//
// What the backup writes stays what it writes without this: a file is prepared only where all of
// its data can be read by the pool, and taken only where those reads succeeded and nothing on the
// volume has changed since; anything else (a failed read, a change, a file that the walks disagree
// on) leaves the file to be saved as before, in its place, where it meets its errors and their
// questions. Where the walks disagree, this one begins again at the backup's entry, and gives up
// once that has happened too often.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "files/driver/driver_objects.h"
#include "files/driver/references.h"
#include "platform/compute.h"

// The driver's objects that serve one entry; each outlives those after it.
struct OpenEntry {
  std::shared_ptr<FileSystemDriver::DirectoryObject> parent;
  std::unique_ptr<FileSystemDriver::IteratorObject> iterator;
  std::shared_ptr<FileSystemDriver::DirectoryObject> directory;
  std::unique_ptr<FileSystemDriver::FileReference> file;
  std::unique_ptr<FileSystemDriver::BackupObject> producer;
  std::unique_ptr<FileSystemDriver::RestoreObject> consumer;
};

// Releases the entry's objects under the driver's mutex.
void CloseEntry(FileSystemDriver& driver, std::unique_ptr<OpenEntry>& entry);

// Every call but the destructor needs the driver's mutex.
class EntriesAhead final : public BackupAhead {
 public:
  // One piece of a stream, as the producer made it.
  struct Piece {
    BackupStreamKind kind;
    size_t size;
    bool read;  // From the pool's reads; else from the bytes that the producer made.
  };

  // A file whose streams are ready to be written, in the order of its pieces. Its data is that of
  // the pool's reads, in the same order. The job that read it has packed its streams too, where
  // it was given a packer.
  class Prepared {
   public:
    std::span<const Piece> pieces() const;
    ConstByteSpan made() const;
    // The file's data; nothing where a read failed, or the volume has changed since it was
    // prepared. Waits for the reads.
    std::optional<ConstByteSpan> Data(const BlockCache& cache);
    // Its streams as `packer` packed them; nothing where Data gives nothing, or they were packed
    // by another packer or by none. Waits for the job.
    std::optional<ConstByteSpan> Packed(const BlockCache& cache,
                                        const backup_stream_packer* packer);
    // Holds the bytes that Data and Packed give.
    std::shared_ptr<const void> Keep() const;

   private:
    friend class EntriesAhead;
    struct Batch;

    std::shared_ptr<const std::u16string> folder_;  // Its path.
    // Held until the backup comes to the entry, so that its own walk finds the folder as this one
    // left it, its listing read already.
    std::shared_ptr<FileSystemDriver::DirectoryObject> listed_in_;
    the_identifier id_;
    bool ready_ = false;
    std::shared_ptr<Batch> batch_;
    size_t file_ = 0;  // In the batch.
    size_t data_size_ = 0;
    uint64_t changes_ = 0;  // Of the cache, when it was prepared.
  };

  EntriesAhead(FileSystemDriver& driver, const BackupOptions& options);
  ~EntriesAhead() override;

  FileSystemDriver& driver() const { return *driver_; }
  bool Serves(const FileSystemDriver& driver, const BackupOptions& options) const;

  // What was prepared of `id` in the folder at `folder`; null where nothing was. Entries before
  // it, which the backup has passed by, are dropped.
  std::unique_ptr<Prepared> Take(std::u16string_view folder, const the_identifier& id);
  // Prepares what follows `id` in the folder at `folder`, the entry that is being saved; the jobs
  // that read the files pack their streams with `packer`, where there is one.
  void Fill(std::u16string_view folder, const the_identifier& id,
            std::shared_ptr<const backup_stream_packer> packer);
  // Drops the prepared entry's objects.
  void Close(std::unique_ptr<Prepared> prepared);

 private:
  // A folder on the walk's way.
  struct Listing {
    std::shared_ptr<const std::u16string> path;  // Shared by its entries.
    std::shared_ptr<FileSystemDriver::DirectoryObject> folder;
    std::unique_ptr<FileSystemDriver::IteratorObject> at;  // The next entry.
  };

  void Start(std::u16string_view folder, const the_identifier& id);
  // Goes past the entry that the deepest listing stands on: into it, where it is a folder.
  void Pass(bool is_directory);
  void PrepareNext();
  // False where the file is to be saved in order.
  bool PrepareFile(Prepared& prepared, FileSystemDriver::IteratorObject& at,
                   const std::shared_ptr<FileSystemDriver::DirectoryObject>& folder);
  void SubmitOpen();
  void Drop(std::unique_ptr<Prepared> prepared);
  void StopWalk();

  // Held, so that what the walk holds of it can go in the end.
  const std::shared_ptr<FileSystemDriver> driver_;
  const BackupOptions options_;
  std::vector<Listing> walk_;  // From the folder where it began down.
  // The folders that the walk has gone into since it began.
  std::unordered_set<FileSystemDriver::DirectoryId> entered_;
  std::deque<std::unique_ptr<Prepared>> entries_;
  uint64_t bytes_ = 0;  // Of their data.
  size_t taken_ = 0;
  size_t disagreements_ = 0;
  size_t misses_ = 0;  // In a row.
  // Since a producer could prepare nothing, as the driver's producers make their own reads, or
  // the walks have disagreed too often.
  bool disabled_ = false;
  bool prepared_any_ = false;
  std::shared_ptr<Prepared::Batch> open_;               // Not yet handed to the pool.
  std::shared_ptr<const backup_stream_packer> packer_;  // Of the next batches.
  // Reused from file to file.
  std::vector<FileSystemDriver::BackupObject::LaterRead> reads_;
  std::vector<FileSystemDriver::BackupObject::LaterRead> file_reads_;
  std::vector<Piece> pieces_;
  Bytes made_;
  Bytes head_;
};
