// The contract of everything that understands one file system well enough to image, format and
// resize it.
//
// A volume that exists:  SetPlacement, ReadSuperblock, ReadControlStructures, then any query.
// A volume to be made:   SetPlacement, CalculateParameters, then Format or Resize.
//
// Failures are thrown as resizer::Error; a processor that has failed is not used again.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/volume/format_parameters.h"
#include "imaging/volume/number_array.h"
#include "imaging/volume/partition_parameters.h"
#include "imaging/volume/unread_record_sector.h"
#include "runtime/base/aligned_buffer.h"
#include "runtime/base/bitmap.h"
#include "runtime/base/flags.h"
#include "runtime/base/simple_disk.h"

namespace resizer {

struct Placement {
  Fdisk::SimpleDisk* device = nullptr;  // null for a dry run
  uint32_t sector_size = 0;             // 0: the device's
  uint32_t start_sector = 0;
  uint32_t partition_sectors = 1;
  const CancelFlag* cancel_flag = nullptr;
  ProgressCallback progress;
  PlacementTag tag{};
  // An earlier read of the volume in this run met its boot sector unreadable, or unfit, and read
  // the copy that stood in for it: a kind that keeps such a copy goes to it at once.
  bool boot_sector_from_copy = false;
  // Where it stood in for one that counts more sectors than the partition holds: that count.
  uint32_t boot_count_given = 0;
};

enum class ReadMode : uint32_t {
  kFull = 0,
  kQuick = 0x1,          // only what the block bitmap needs
  kSkipSwapFiles = 0x2,  // the contents of swap and hibernation files count as free
  kFromImage = 0x4,      // the redundant copies of structures are missing
};
STELVARIN_FLAGS(ReadMode);

// One MD5 digest for each set bit of a metadata bitmap, in the order of the bits.
using MetadataDigest = std::array<uint8_t, 16>;
using DigestArray = std::vector<MetadataDigest>;

class FSProcessor {
 public:
  FSProcessor();
  FSProcessor(const FSProcessor&) = delete;
  FSProcessor& operator=(const FSProcessor&) = delete;
  virtual ~FSProcessor() = default;

  virtual FsType GetType() const = 0;

  // Throws InvalidFileSystem when the partition holds something else, and ErrorInSuperblock when it
  // holds this file system in a form that cannot be used.
  virtual void ReadSuperblock() = 0;
  // A look at the signature for detection, which throws nothing for a volume of another kind:
  // false only where ReadSuperblock would throw InvalidFileSystem before anything else. A read
  // that fails throws as it would there.
  virtual bool MayBeMine() const { return true; }
  // Reads and checks tables and directories and fills the counters. `previous` is the result of an
  // earlier reading of the same volume, or null.
  virtual void ReadControlStructures(ReadMode mode, const PartitionParameters* previous) = 0;
  // A full reading through a snapshot_volume that is not consistent.
  virtual void ReadForSnapshot();

  // Lays out an empty file system or, with `source`, one that holds the source's data. Writes
  // nothing.
  virtual void CalculateParameters(const FormatParameters& parameters, FSProcessor* source) = 0;
  // Copies `source`, which may overlap this placement, into the calculated layout.
  virtual void Resize(FSProcessor& source) = 0;
  // Refuses, writing nothing, what Resize would refuse only once it has read all of `source`,
  // which must have been read in full.
  virtual void CheckResize(FSProcessor& /*source*/) {}
  virtual void Format() = 0;
  // Completes a volume whose imaged blocks were written to this placement: fixes the geometry in
  // the boot record and rebuilds the redundant copies that images leave out.
  virtual void UpdateBootRecord(const FormatParameters& parameters);
  // Before the partition grows where the volume lies, which this placement already spans: writes
  // what the checkers look for at the end of the partition, so that the volume as it is passes them
  // under the larger entry too.
  virtual void PrepareToGrow();
  virtual void ApplyVolumeLabel(const FormatParameters& parameters);

  // Overrides call these first.
  virtual void GetPartitionInformation(PartitionParameters& information) const;
  virtual void SetPartitionInformation(const PartitionParameters& information);

  // A bit for each block, set when its contents must be imaged.
  virtual void GetBitmap(Bitmap& used_blocks) = 0;
  // Replaces the previous image's `items` and `digests` with the present ones, and sets in
  // `unchanged_blocks` the blocks of each item whose digest is still the same.
  virtual void GetChangedMetadata(Bitmap& items, DigestArray& digests, Bitmap& unchanged_blocks);
  // Pairs (start, end) of sectors that must be imaged besides the blocks. The last element is the
  // first sector of block 0.
  virtual void GetAreaBoundaries(NumberArray& boundaries);
  // Of `sectors`, ascending and counted from the start of the partition, those that hold records
  // of the volume's files and cannot be read, each with the words that name those files as the
  // reading of the volume names them where it meets such a sector. After ReadSuperblock; asks
  // nothing. None where the processor does not know its records so.
  virtual std::vector<UnreadRecordSector> NameUnreadRecords(std::span<const uint64_t> sectors);

  // A source that shows `first` (which is this processor) with all of `second` as its new folder.
  virtual std::unique_ptr<FSProcessor> Merge(std::unique_ptr<FSProcessor> first,
                                             std::unique_ptr<FSProcessor> second,
                                             const std::optional<std::u16string>& folder);

  void SetPlacement(Placement placement);
  // For writes that must not stop half-way.
  virtual void DisableCancel() { cancel_enabled_ = false; }
  // Only for a partition without a file system.
  void ForceBlockSize(const FormatParameters& parameters);

  // Sectors count from the start of the partition and must lie within the file system. A buffer is
  // a whole number of sectors at a sector-aligned address. Each transfer ends by testing the cancel
  // flag.
  void ReadSectors(uint32_t first, ByteSpan buffer) const;
  // Throws kCanceled where the run has been stopped, as each transfer does once it has ended.
  void CheckCancel() const;
  AlignedBuffer LoadSectors(uint32_t first, uint32_t count) const;
  // A read without a buffer: lets a snapshot take the sectors in.
  void TouchSectors(uint32_t first, uint32_t count) const;
  void WriteSectors(uint32_t first, ConstByteSpan buffer);
  // The same within the whole partition, also past the end of the file system.
  void WritePartitionSectors(uint32_t first, ConstByteSpan buffer);

  // One transfer for each run of consecutive numbers. The buffer may be longer than the list needs.
  void ReadBlockList(std::span<const uint32_t> blocks, ByteSpan buffer) const;
  // Reads `runs` of sectors, counted from the start of the partition, which ascend and lie apart,
  // as the device reads best, and hands them to `take` in order, in pieces numbered the same way.
  // A read that fails throws once the pieces before it have been handed over.
  void ReadSectorsInOrder(std::span<const Fdisk::SectorRun> runs,
                          const Fdisk::SectorPieces& take) const;
  // Takes a piece of ReadBlocksInOrder: `bytes` hold the blocks of the list from `index` on, which
  // follow one another on the volume. The bytes are valid during the call.
  using BlockPieces = std::function<void(size_t index, ConstByteSpan bytes)>;
  // Reads `blocks`, which ascend, as the device reads best, and hands them to `take` in order, in
  // pieces of whole blocks that lie inside a run of consecutive numbers.
  void ReadBlocksInOrder(std::span<const uint32_t> blocks, const BlockPieces& take) const;
  // Tells the device that these blocks are read next, one at a time, in this order.
  void ExpectBlocks(std::span<const uint32_t> blocks) const;
  void WriteBlockList(std::span<const uint32_t> blocks, ConstByteSpan buffer);

  // Sets the total that progress is measured against.
  void SetSectorsToCopy(uint32_t sectors);
  void ReportProgress() const;
  // Throws unless exactly the announced number of sectors was written.
  void CheckCopiedCount() const;

  // Whether both lie on one device, and whether their file systems share sectors there.
  bool IsOnSameDevice(const FSProcessor& other) const;
  virtual bool Overlaps(const FSProcessor& other) const;

  // Heads in the high word, sectors per track in the low word, as boot records store them.
  uint32_t GetGeometry() const;

  Fdisk::SimpleDisk* device() const { return device_; }
  uint32_t sector_size() const { return sector_size_; }
  uint32_t start_sector() const { return start_sector_; }
  uint32_t partition_sectors() const { return partition_sectors_; }
  uint32_t fs_sectors() const { return fs_sectors_; }
  uint32_t block_size() const { return block_size_; }  // in sectors
  uint32_t block_bytes() const { return block_size_ * sector_size_; }
  uint32_t blocks() const { return blocks_; }
  uint32_t free_blocks() const { return free_blocks_; }
  uint32_t bad_blocks() const { return bad_blocks_; }
  uint32_t state_flags() const { return state_flags_; }
  uint32_t sectors_written() const { return sectors_written_; }
  // From now on, notes whether a write reaches the sectors of the partition of `other`, which lies
  // on the same device.
  void WatchWritesInto(const FSProcessor& other);
  // Whether a write, failed or not, has reached the watched sectors; without a watch, whether any
  // write has been made.
  bool wrote_watched() const { return watched_ ? wrote_watched_ : sectors_written_ != 0; }
  const LabelBytes& label() const { return label_; }
  const FsIdentifier& identifier() const { return identifier_; }
  const PlacementTag& placement_tag() const { return placement_tag_; }

 protected:
  // For a write to the watched sectors that another processor makes on this one's behalf.
  void NoteWatchedWrite() { wrote_watched_ = true; }
  // Where the writes so far have left the watched volume whole, with all its files, and readable
  // again: a failure before the next write leaves it as one that may be used.
  void ForgetWatchedWrites() { wrote_watched_ = false; }
  // Takes over the counts of files, directories and bytes.
  void CopyFileCounters(const FSProcessor& source);
  void AddFileCounters(const FSProcessor& other);

  // These three need the device to be a snapshot_volume. A plain device has nothing pending and no
  // list.
  void PrepareSnapshot(bool check_ready, uint32_t first_sector, uint32_t block_size,
                       uint32_t blocks, const Bitmap* used_blocks) const;
  std::optional<uint32_t> GetSnapshotValue() const;  // the pending sector
  std::span<const uint64_t> GetSnapshotList() const;

  Fdisk::SimpleDisk* device_ = nullptr;
  uint32_t sector_size_ = 0;
  uint32_t start_sector_ = 0;
  uint32_t partition_sectors_ = 1;
  uint32_t fs_sectors_ = 1;
  uint32_t free_blocks_ = 0;
  uint32_t bad_blocks_ = 0;
  uint32_t block_size_ = 1;
  uint32_t blocks_ = 0;
  uint32_t state_flags_ = 0;
  bool boot_sector_from_copy_ = false;  // as Placement gave it
  uint32_t boot_count_given_ = 0;       // as Placement gave it, or as the boot sector read gave it
  std::u16string kept_damage_;
  std::u16string entries_damage_;  // Of kept_damage_, what the files and folders hold.
  uint32_t sectors_to_copy_ = 0;
  uint32_t sectors_written_ = 0;
  LabelBytes label_{};
  FsIdentifier identifier_{};  // random until read or taken from a source
  uint32_t files_ = 0;
  uint32_t directories_ = 1;
  uint64_t file_bytes_ = 0;
  PlacementTag placement_tag_{};

 private:
  void Read(uint32_t first, uint8_t* buffer, uint64_t count) const;
  bool IsAligned(ConstByteSpan buffer) const;

  const CancelFlag* cancel_flag_ = nullptr;
  bool cancel_enabled_ = true;
  std::optional<std::pair<uint64_t, uint64_t>> watched_;  // device sectors, first and end
  bool wrote_watched_ = false;
  ProgressCallback progress_;
};

}  // namespace resizer
