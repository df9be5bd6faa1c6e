/*
 * Reads, restores, labels and digests a small NTFS volume that the fixture makes anew for each
 * test. Several tests write into the image file and read it again, so the order of those steps
 * matters. Interruptions come in at the disk, through a hook that sees requests or a snapshot that
 * passes them on while asking for chosen sectors. Outcomes are judged by error codes, by comparing
 * two readings, or by comparing files with the tree that went in.
 */
#include "files/ntfs_format/records.h"
#include "imaging/volume/snapshot_volume.h"
#include "ntfs_volumes.h"

namespace resizer {
namespace {

using namespace support;

constexpr VolumeType kNtfs = VolumeType::kNtfs;
// The tests take this record to be that of "a", the first name in the tree.
constexpr uint32_t kFirstFile = 64;  // where the tools begin

// Reports that somebody waits for these sectors.
class BusySnapshot : public snapshot_volume {
 public:
  BusySnapshot(SimpleDisk& disk, std::vector<uint32_t> waiting)
      : snapshot_volume(disk.sector_size(), disk.sector_count(), disk.geometry()),
        disk_(disk),
        waiting_(std::move(waiting)) {}

  // Once a sector has been handed out as pending, the next request must start exactly there. The
  // exchange clears that demand, and with none set `first` is compared with itself and passes.
  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first, void* buffer, uint64_t count) override {
    EXPECT_EQ(first, std::exchange(wanted_, std::nullopt).value_or(first));
    return disk_.IoOp(code, first, buffer, count);
  }
  // Sectors are handed out from the back of the list, the last one given first. With none left,
  // `pending` stays as the caller passed it.
  bool GetPending(Pending& pending) override {
    if (waiting_.empty()) return true;
    pending = {this, waiting_.back()};
    wanted_ = waiting_.back();
    waiting_.pop_back();
    return true;
  }
  bool IsReady() override { return true; }
  bool IsDataValid() override { return true; }
  bool IsConsistent() override { return false; }
  bool Begin(uint32_t, uint32_t, uint32_t, const Bitmap*) override { return true; }
  bool GetIdentity(uint64_t&) override { return true; }
  uint32_t GetSectorsPerUnit() override { return 1; }
  uint32_t GetMaxTransfer() override { return kMiB; }
  ByteSpan GetBuffer(size_t) override { return {}; }

 private:
  SimpleDisk& disk_;
  std::vector<uint32_t> waiting_;
  std::optional<uint64_t> wanted_;
};

class NtfsVolume : public testing::Test {
 protected:
  NtfsVolume() { MakeVolume(image, kNtfs, 8 * kMiB, tree, {"-c", "4096"}); }

  // The disk closes on return, so a caller that goes on using the result as a source must give it
  // a device of its own.
  PartitionParameters Read() {
    FileDisk disk(image);
    PartitionParameters information = WholeDisk(disk);
    const ErrorRef error = ReadFileSystemStructures(information);
    EXPECT_EQ(bool(error), bool(information.read_error));
    return information;
  }

  // Must stay declared before `image`, whose path is built from it.
  ScratchDir scratch;
  Path image = scratch / "v";
  // In clusters of 4 KiB these take 10, 20 and 256 clusters; "tiny" fits inside its file record
  // and takes none.
  FileTree tree = {{"a", RandomContent(40 * kKiB, 1)},
                   {"b", RandomContent(80 * kKiB, 2)},
                   {"pagefile.sys", RandomContent(kMiB, 3)},
                   {"tiny", RandomContent(10, 4)}};
};

TEST_F(NtfsVolume, ImageHoldsEverythingButTheSwapFile) {
  NoisyDisk disk(63 + MiBSectors(8));
  const Path restored = disk.Extract(disk.Restore(image, 63, /*skip_swap_files=*/true));
  EXPECT_TRUE(VolumeIsClean(restored, kNtfs));
  // NTFS keeps a spare boot sector in the volume's last sector.
  EXPECT_EQ(ReadFileRange(restored, 0, 512), ReadFileRange(restored, 8 * kMiB - 512, 512));
  FileTree found = ExtractTree(restored, kNtfs);
  EXPECT_FALSE(found["pagefile.sys"] == tree["pagefile.sys"]);
  // With the skipped file set to what is expected, one comparison covers the rest of the tree.
  found["pagefile.sys"] = tree["pagefile.sys"];
  EXPECT_TRUE(SameTree(found, tree));
}

TEST_F(NtfsVolume, DamageIsNamed) {
  const uint64_t record = OffsetOfRecord(image, kFirstFile);
  const uint64_t cluster_of_a = OffsetOfData(image, kFirstFile) / 4096;
  // One zeroed byte is enough for each case: the first of the record's signature, the update
  // sequence number that closes its second sector, the in-use flag that the MFT bitmap
  // contradicts, and the bitmap byte that covers the first cluster of "a". Cluster 100, for
  // example, has its bit in byte 12, which covers clusters 96 to 103.
  const std::pair<uint64_t, ErrorCode> cases[] = {
      {record, ErrorCode::kFileRecordCorrupted},
      {record + 1022, ErrorCode::kFileRecordCorrupted},
      {record + offsetof(ntfs::FileRecordHeader, flags), ErrorCode::kMftBitmapCorrupted},
      {OffsetOfData(image, ntfs::kBitmapRecord) + cluster_of_a / 8,
       ErrorCode::kBlockBitmapCorrupted}};
  for (const auto& [offset, code] : cases) {
    const Bytes sound = ReadFileRange(image, offset, 1);
    WriteFileRange(image, offset, Bytes{0});
    EXPECT_TRUE(FailedWith(Read().read_error, code));
    // Without this the next case would meet two damages at once.
    WriteFileRange(image, offset, sound);
  }
}

// Moves the first run of the data of the file whose record lies at `record` far past the volume's
// end, in the record's first sector, which its update sequence leaves alone.
void MoveFirstRunPastTheEnd(const Path& image, uint64_t record) {
  Bytes bytes = ReadFileRange(image, record, 512);
  const auto u16 = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8); };
  const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  // Walks the attributes from the offset stored at 0x14, each giving its length at +4, up to the
  // end mark. The bound keeps the field at +0x20 inside the sector that was read.
  for (size_t at = u16(0x14); at + 0x22 < bytes.size() && u32(at) != 0xFFFFFFFF;
       at += u32(at + 4)) {
    // Only unnamed or named data (0x80) that is held outside the record has runs to change.
    if (u32(at) != 0x80 || bytes[at + 8] == 0) continue;
    const size_t runs = at + u16(at + 0x20);
    const int length_bytes = bytes[runs] & 0xF;
    const int offset_bytes = bytes[runs] >> 4;
    ASSERT_GE(offset_bytes, 2);
    ASSERT_LT(runs + length_bytes + offset_bytes, 510u);
    // Sets the top byte of the run's little-endian cluster offset. A header of 0x21 means one
    // length byte and two offset bytes, so the top one is at runs + 3. 0x7F keeps the signed
    // offset positive and makes it at least 0x7F00 = 32512, while the volume has about 2048
    // clusters; a single offset byte could reach no further than 127.
    bytes[runs + length_bytes + offset_bytes] = 0x7F;
    WriteFileRange(image, record, bytes);
    return;
  }
  ADD_FAILURE() << "no data runs";
}

// A cancel that comes while a damaged file is being named, as its folders are read for its path,
// is a cancel, not the damage.
TEST_F(NtfsVolume, ACancelWhileNamingDamageIsACancel) {
  const uint64_t record = OffsetOfRecord(image, kFirstFile);
  MoveFirstRunPastTheEnd(image, record);
  EXPECT_TRUE(FailedWith(Read().read_error, ErrorCode::kRunPastVolume));
  const uint64_t root = OffsetOfRecord(image, ntfs::kRootRecord) / 512;
  FileDisk disk(image);
  CancelFlag cancel = false;
  bool damage_read = false;
  // The user cancels as the root's record is read again once the damaged one was.
  disk.fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
    const auto reads = [&](uint64_t sector) {
      return code == Fdisk::IoCode::kRead && first <= sector && sector < first + count;
    };
    // Tested before `damage_read` is updated, so a request that covers both the root and the
    // damaged record for the first time does not cancel; a later one must read the root.
    if (damage_read && reads(root)) cancel = true;
    damage_read = damage_read || reads(record / 512);
    // No request fails, so the error can come only from the flag.
    return false;
  };
  PartitionParameters information = WholeDisk(disk);
  information.cancel_flag = &cancel;
  EXPECT_TRUE(FailedWith(ReadFileSystemStructures(information), ErrorCode::kCanceled));
  EXPECT_TRUE(cancel);
}

TEST_F(NtfsVolume, SnapshotReadsWhatIsWaitedForAndCountsTheSame) {
  const PartitionParameters plain = Read();
  EXPECT_EQ(plain.files, tree.size());
  FileDisk disk(image);
  // Taken from the back: the bitmap's sector is asked for first, then the record's.
  BusySnapshot snapshot(disk, {uint32_t(OffsetOfRecord(image, kFirstFile) / 512),
                               uint32_t(OffsetOfData(image, ntfs::kBitmapRecord) / 512)});
  PartitionParameters read = WholeDisk(disk);
  uint64_t identity = 0;
  ASSERT_TRUE(Succeeded(ReadPartitionThroughSnapshot(read, &snapshot, identity)));
  const auto facts = [](const PartitionParameters& of) {
    return std::tuple(of.files, of.directories, of.file_bytes, of.free_blocks, of.free_inodes,
                      of.journal_size, of.required_clusters, of.state_flags);
  };
  EXPECT_EQ(facts(read), facts(plain));

  // A damaged record 0 is read from the mirror there too, as the plain reading reads it.
  WriteFileRange(image, OffsetOfRecord(image, 0), TextBytes("BAAD"));
  const PartitionParameters mirrored = Read();
  EXPECT_FALSE(mirrored.read_error);
  EXPECT_FALSE(mirrored.kept_damage.empty());
  BusySnapshot again(disk, {});
  read = WholeDisk(disk);
  ASSERT_TRUE(Succeeded(ReadPartitionThroughSnapshot(read, &again, identity)));
  EXPECT_EQ(facts(read), facts(plain));
}

TEST_F(NtfsVolume, DigestsPassOverUnchangedFilesOnly) {
  FileDisk disk(image);
  Bitmap items;
  DigestArray digests;
  Bitmap unchanged;
  GetChangedBlocks(WholeDisk(disk), items, digests, unchanged);
  // One digest each for "a", "b" and "pagefile.sys". The first call has no earlier digests to
  // compare with, so nothing counts as unchanged.
  EXPECT_EQ(digests.size(), 3u);
  EXPECT_EQ(unchanged.Count(), 0u);

  AddFiles(image, kNtfs, {{"a", RandomContent(50 * kKiB, 9)}});
  GetChangedBlocks(WholeDisk(disk), items, digests, unchanged);
  // The second call compares with the digests of the first: "b" and "pagefile.sys" match, 20 + 256
  // = 276 clusters, and the rewritten "a" does not.
  EXPECT_EQ(unchanged.Count(), (80 * kKiB + kMiB) / 4096);
}

TEST_F(NtfsVolume, LabelReachesTheMirrorToo) {
  FileDisk disk(image);
  PartitionParameters information = WholeDisk(disk);
  bool modified = false;
  // The label is UTF-16LE with zero bytes inside, hence the explicit length. It is kept in record
  // 3, one of the four that the MFT's mirror repeats.
  ASSERT_TRUE(Succeeded(SetPartitionLabel(information, WithLabel({"H\0i\0", 4}), modified)));
  EXPECT_EQ(OutputOf({"ntfslabel", image}), "Hi\n");
  EXPECT_TRUE(IsCleanAndHolds(image, kNtfs, tree));
}

TEST_F(NtfsVolume, RestoreTrustsTheStoredReadingAndMovesTheTag) {
  PartitionParameters source = Read();
  FileDisk from(image);
  source.device = &from;
  // The tag is a sector on the source disk, where the volume starts at 0; after the restore it
  // must be the sector of the same data on the target disk.
  source.placement_tag[1] = OffsetOfData(image, kFirstFile) / 512;
  NoisyDisk disk(MiBSectors(8));
  PartitionParameters target = disk.Partition(100, MiBSectors(3));
  const FormatParameters parameters{.FS = FsType::kNtfs, .MinimizeSize = true};
  EXPECT_TRUE(FailedWith(ErrorOf([&] { RestoreResize(target, source, parameters); }),
                         ErrorCode::kResizeImpossible));
  // A target that is too small has to be refused before the first write.
  EXPECT_EQ(disk.device().writes, 0u);

  target = disk.Partition(100, MiBSectors(6));
  RestoreResize(target, source, parameters);
  EXPECT_EQ(target.free_blocks, 0u);
  EXPECT_EQ(ReadFileRange(disk.path(), target.placement_tag[1] * 512, 40 * kKiB), tree["a"]);
  // The minimized volume is smaller than its partition, and the tools must get an image that ends
  // where the volume does.
  target.partition_sectors = target.fs_sectors;
  // ntfsresize refuses to look at a full volume.
  EXPECT_TRUE(CommandSucceeds({"ntfsfix", "-n", disk.Extract(target)}));
  EXPECT_TRUE(SameTree(ExtractTree(disk.Extract(target), kNtfs), tree));
}

}  // namespace
}  // namespace resizer
