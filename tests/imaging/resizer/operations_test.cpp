#include <sstream>

#include "imaging/resizer/factory.h"
#include "imaging/volume/snapshot_volume.h"
#include "platform/memory/manual_clock.h"
#include "runtime/base/byte_reader.h"
#include "support/volume_fixture/volume_fixture.h"

namespace resizer {
namespace {

using namespace support;
using enum FsType;

Bytes ImageOf(VolumeType type, uint64_t size, const FileTree& tree = {}) {
  const ScratchDir scratch;
  MakeVolume(scratch / "v", type, size, tree);
  return ReadFile(scratch / "v");
}

TEST(Detection, FindsEachFileSystemAlsoWhenAnotherIsExpected) {
  const std::pair<VolumeType, FsType> kCases[] = {{VolumeType::kFat16, kFat16},
                                                  {VolumeType::kFat32, kFat32},
                                                  {VolumeType::kExt2, kExt2},
                                                  {VolumeType::kExt3, kExt3},
                                                  {VolumeType::kSwap, kLinuxSwap}};
  for (const auto& [made, type] : kCases) {
    MemoryDisk disk(ImageOf(made, 34 * kMiB));
    PartitionParameters information = WholeDisk(disk);
    information.type = kFat16;
    information.change_stamp = 42;
    ASSERT_TRUE(Succeeded(ReadFileSystemStructures(information))) << made;
    EXPECT_EQ(information.type, type);
    EXPECT_TRUE(information.valid);
    EXPECT_EQ(information.candidate_types, 0u);
    EXPECT_EQ(information.change_stamp, 42u);
  }
}

TEST(Detection, UnknownContentsAreRawUnlessAFileSystemWasExpected) {
  Bytes large_sectors = ImageOf(VolumeType::kFat12, kMiB);
  StoreRecord<le16>(large_sectors, 11, 4096);
  for (const Bytes& contents : {Bytes(kMiB), large_sectors}) {
    MemoryDisk disk(contents);
    PartitionParameters information = WholeDisk(disk);
    ASSERT_TRUE(Succeeded(ReadFileSystemInfo(information)));
    EXPECT_EQ(information.type, kNone);
    information.type = kFat16;
    EXPECT_TRUE(FailedWith(ReadFileSystemInfo(information), ErrorCode::kInvalidFormat));
  }
  EXPECT_THROW(CreateFSProcessor(FsType{12}), InvalidFileSystem);
}

Bytes HpfsImage() {
  Bytes bytes(100 * 512);
  std::ranges::copy(TextBytes("HPFS    "), &bytes[54]);
  StoreRecord<le16>(bytes, 19, 90);
  StoreRecord<le16>(bytes, 510, 0xAA55);
  StoreRecord<le64>(bytes, 16 * 512, 0xFA53E9C5F995E849);
  StoreRecord<le32>(bytes, 16 * 512 + 16, 88);
  StoreRecord<le32>(bytes, 16 * 512 + 48, 1);
  StoreRecord<le64>(bytes, 17 * 512, 0xFA5229C5F9911849);
  return bytes;
}

TEST(Detection, HpfsIsMeasuredButNotRead) {
  MemoryDisk disk{HpfsImage()};
  PartitionParameters information = WholeDisk(disk);
  EXPECT_TRUE(FailedWith(ReadFileSystemStructures(information), ErrorCode::kUnsupportedFileSystem));
  EXPECT_EQ(information.type, kHpfs);
  EXPECT_EQ(information.blocks, 88u);
}

// Detection tries most partitions for several file systems and looks at the signature first. That
// look may turn a volume away only where reading its superblock would refuse it as another kind:
// here for every processor over volumes of each kind, each with every byte of its signatures
// flipped in turn, and over a volume too short for most.
TEST(Detection, TheSignatureLookTurnsAwayOnlyWhatTheSuperblockRefuses) {
  std::vector<std::pair<std::string, Bytes>> volumes;
  for (const VolumeType made :
       {VolumeType::kFat12, VolumeType::kFat16, VolumeType::kFat32, VolumeType::kNtfs,
        VolumeType::kExt2, VolumeType::kExt3, VolumeType::kReiserFs, VolumeType::kSwap}) {
    volumes.emplace_back((std::ostringstream() << made).str(), ImageOf(made, 34 * kMiB));
  }
  volumes.emplace_back("HPFS", HpfsImage());
  volumes.emplace_back("three sectors", Bytes(3 * 512));
  // The boot sector, the ext2 superblock, the end of a swap area's first page, and the places of
  // the ReiserFS superblocks.
  const std::pair<size_t, size_t> kSignatures[] = {
      {0, 512}, {1024, 1024 + 90}, {4086, 4096}, {8192, 8192 + 80}, {65536, 65536 + 80}};

  uint32_t turned_away = 0;
  const auto check = [&](MemoryDisk& disk, const std::string& what) {
    for (uint32_t number = 0; number < kFsTypeCount; ++number) {
      const auto type = static_cast<FsType>(number);
      if ((TypesWithProcessor() & TypeBit(type)) == 0) continue;
      const PartitionParameters information = WholeDisk(disk);
      const auto placed = [&] {
        std::unique_ptr<FSProcessor> processor = CreateFSProcessor(type);
        processor->SetPlacement(
            {.device = &disk, .partition_sectors = information.partition_sectors});
        return processor;
      };
      if (placed()->MayBeMine()) continue;
      ++turned_away;
      EXPECT_THROW(placed()->ReadSuperblock(), InvalidFileSystem) << what << ", type " << number;
    }
  };
  for (auto& [name, bytes] : volumes) {
    MemoryDisk disk(bytes);
    check(disk, name);
    for (const auto& [first, end] : kSignatures) {
      for (size_t at = first; at < std::min(end, disk.bytes.size()); ++at) {
        disk.bytes[at] ^= 0xFF;
        check(disk, name + ", byte " + std::to_string(at));
        disk.bytes[at] ^= 0xFF;
      }
    }
  }
  EXPECT_GT(turned_away, 10'000u);
}

TEST(Reading, AFailureIsStoredAndACancellationChangesNothing) {
  MemoryDisk disk(ImageOf(VolumeType::kFat12, kMiB));
  CancelFlag cancel = true;
  PartitionParameters information = WholeDisk(disk);
  information.cancel_flag = &cancel;
  EXPECT_TRUE(FailedWith(ReadFileSystemStructures(information), ErrorCode::kCanceled));
  EXPECT_EQ(information.candidate_types, kAllFsTypes);

  // The first sector of each copy of the table, which no copy reads, and whose read nobody is
  // asked to make again: the reading names the sector as lost, with how its read failed.
  cancel = false;
  const uint64_t table_sectors = disk.bytes[22] | uint64_t{disk.bytes[23]} << 8;
  disk.fails = [=](Fdisk::IoCode, uint64_t first, uint64_t) {
    return first == 1 || first == 1 + table_sectors;
  };
  EXPECT_TRUE(FailedWith(ReadFileSystemStructures(information), ErrorCode::kFatCorrupted));
  EXPECT_TRUE(information.read_error.GetText().startsWith(
      u"Таблицу FAT в секторе тома 1 не удалось прочитать"));
  EXPECT_TRUE(information.read_error.Cause().Is(kInjectedDiskError));
  EXPECT_FALSE(information.valid);
  PartitionParameters plan = information;
  EXPECT_TRUE(FailedWith(CalculateCopyParameters(plan, information, {.FS = kFat16}),
                         ErrorCode::kResizeImpossible));
}

class BusySnapshot final : public snapshot_volume {
 public:
  explicit BusySnapshot(SimpleDisk& disk)
      : snapshot_volume(disk.sector_size(), disk.sector_count(), disk.geometry()), disk_(disk) {}

  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first, void* buffer, uint64_t count) override {
    return disk_.IoOp(code, first, buffer, count);
  }
  bool IsReady() override { return true; }
  bool IsDataValid() override { return true; }
  bool IsConsistent() override { return false; }
  bool Begin(uint32_t, uint32_t, uint32_t, const Bitmap*) override { return can_begin; }
  bool GetPending(Pending&) override { return true; }
  bool GetIdentity(uint64_t& identity) override {
    identity = 7;
    return true;
  }
  uint32_t GetSectorsPerUnit() override { return 1; }
  uint32_t GetMaxTransfer() override { return UINT32_MAX; }
  ByteSpan GetBuffer(size_t) override { return {}; }

  bool can_begin = true;

 private:
  SimpleDisk& disk_;
};

TEST(Reading, ThroughASnapshotKeepsThePartitionsOwnPlace) {
  MemoryDisk volume(ImageOf(VolumeType::kFat12, kMiB, {{"A", Bytes(10)}}));
  MemoryDisk disk{Bytes(2 * kMiB)};
  BusySnapshot snapshot(volume);
  PartitionParameters information = PartitionOn(disk, 63, 2048);
  uint64_t identity = 0;
  ASSERT_TRUE(Succeeded(ReadPartitionThroughSnapshot(information, &snapshot, identity)));
  EXPECT_EQ(std::tie(information.device, information.start_sector, information.files, identity),
            std::tuple(&disk, 63u, 1u, 7u));
  snapshot.can_begin = false;
  EXPECT_TRUE(FailedWith(ReadPartitionThroughSnapshot(information, &snapshot, identity),
                         ErrorCode::kSnapshotFailed));
}

// Whichever transfer fails, the copy fails, and it says whether the source has been touched.
TEST(Copying, EveryFailedTransferIsReported) {
  // A copy stamps the volume with the time of its writes: the clock stands still, so that a copy
  // that takes a second longer under load still writes what the sound one wrote.
  const platform::memory::ManualClock clock;
  const std::pair<VolumeType, FsType> kCases[] = {
      {VolumeType::kFat12, kFat16}, {VolumeType::kExt2, kExt2}, {VolumeType::kFat12, kNone}};
  for (const auto& [made, type] : kCases) {
    Bytes original = ImageOf(made, kMiB, SeededTree(1, 5, 20 * kKiB));
    original.resize(2 * kMiB);
    // What the copy makes of the disk when nothing fails.
    const auto copy = [&](MemoryDisk& disk, bool& modified) {
      PartitionParameters target = PartitionOn(disk, 101, 2100);
      return CopyPartition(target, PartitionOn(disk, 0, 2048), {.FS = type}, modified);
    };
    MemoryDisk sound(original);
    bool changed = false;
    ASSERT_FALSE(copy(sound, changed)) << made;
    for (int failing = 0;; ++failing) {
      MemoryDisk disk(original);
      int transfers = 0;
      disk.fails = [&](auto...) { return transfers++ == failing; };
      bool modified = false;
      const ErrorRef error = copy(disk, modified);
      if (transfers <= failing) {
        ASSERT_FALSE(error) << made << ' ' << failing;
        break;
      }
      if (error) {
        ASSERT_TRUE(modified || disk.bytes == original) << made << ' ' << failing;
      } else {
        // A read that could be done without, as of a FAT that its other copy stands in for or of
        // a place where a signature of another file system was sought, goes by unsaid; then the
        // copy is whole.
        ASSERT_EQ(disk.bytes, sound.bytes) << made << ' ' << failing;
      }
    }
  }
}

TEST(Copying, CanBeCancelledUnlessItOverlapsItsSource) {
  for (const uint32_t start : {100u, 2048u}) {
    Bytes contents = ImageOf(VolumeType::kFat12, kMiB, SeededTree(1, 5, 20 * kKiB));
    contents.resize(2 * kMiB);
    MemoryDisk disk(contents);
    CancelFlag cancel = false;
    PartitionParameters source = PartitionOn(disk, 0, 2048);
    source.cancel_flag = &cancel;
    PartitionParameters target = PartitionOn(disk, start, 2048);
    bool modified = false;
    const FormatParameters parameters{.FS = kFat16, .Callback = [&](auto...) { cancel = true; }};
    EXPECT_EQ(CopyPartition(target, source, parameters, modified).Is(ErrorCode::kCanceled),
              start == 2048);
    EXPECT_FALSE(modified);
  }
}

TEST(RawCopy, MovesOverItselfBothWaysAndFixesTheBootSectors) {
  constexpr uint32_t kSectors = MiBSectors(17);
  Bytes volume = RandomContent(kSectors * 512, 1);
  volume[9 * 512] = 0xEB;
  StoreRecord<le16>(volume, 9 * 512 + 510, 0xAA55);
  for (const uint32_t start : {93u, 100u, 107u}) {
    MemoryDisk disk{Bytes(18 * kMiB)};
    std::ranges::copy(volume, &disk.bytes[100 * 512]);
    PartitionParameters source = PartitionOn(disk, 100, kSectors);
    source.type = kNtfs;
    source.placement_tag = {109, 5, 0, 200};
    PartitionParameters target = PartitionOn(disk, start, kSectors + 5);
    bool modified = false;
    ASSERT_TRUE(Succeeded(CopyPartition(target, source, {.ExtPartitionStart = 30}, modified)));

    Bytes expected = volume;
    constexpr uint64_t kGeometry = 255 << 16 | 63;
    StoreRecord<le64>(expected, 24, uint64_t{start - 30} << 32 | kGeometry);
    if (start != 100) StoreRecord<le64>(expected, 9 * 512 + 24, uint64_t{start} << 32 | kGeometry);
    EXPECT_TRUE(
        std::ranges::equal(std::span(disk.bytes).subspan(start * 512, volume.size()), expected));
    EXPECT_EQ(target.placement_tag, (PlacementTag{start + 9, 5, 0, start + 100}));
  }
}

// Copied as sectors into a larger partition, as a move onto cylinders leaves it, or with the few
// sectors behind the volume that a shrink leaves in its partition, whose last one holds the spare
// naming the old place, an NTFS volume's spare boot sector, where the volume keeps it and where the
// checkers look for it at the end of the partition, says what the boot sector says of the new
// place.
TEST(RawCopy, OfNtfsKeepsTheSpareBootSectorLikeTheBootSector) {
  const Bytes volume = ImageOf(VolumeType::kNtfs, 8 * kMiB, SeededTree(1, 5, 20 * kKiB));
  constexpr uint32_t kSectors = MiBSectors(8);
  struct Extra {
    uint32_t source;
    uint32_t target;
  };
  for (const auto [source_extra, extra] : {Extra{0, 0}, Extra{0, 4045}, Extra{4, 4}}) {
    MemoryDisk disk{Bytes(20 * kMiB)};
    std::ranges::copy(volume, &disk.bytes[2048 * 512]);
    if (source_extra != 0) {
      std::ranges::copy_n(volume.begin(), 512,
                          &disk.bytes[(2048 + kSectors + source_extra - 1) * 512]);
    }
    PartitionParameters source = PartitionOn(disk, 2048, kSectors + source_extra);
    source.type = kNtfs;
    const uint32_t start = 2048 + kSectors + 1997;
    PartitionParameters target = PartitionOn(disk, start, kSectors + extra);
    bool modified = false;
    ASSERT_TRUE(Succeeded(CopyPartition(target, source, {}, modified)));

    const auto sector = [&](uint64_t at) {
      return std::span(disk.bytes).subspan((start + at) * 512, 512);
    };
    EXPECT_EQ(LoadRecord<le32>(sector(0), 0x1C), start) << extra;
    for (const uint64_t spare : {uint64_t{kSectors} - 1, uint64_t{kSectors} + extra - 1}) {
      EXPECT_TRUE(std::ranges::equal(sector(spare), sector(0))) << extra << ' ' << spare;
    }
    const ScratchDir scratch;
    WriteFile(scratch / "moved",
              Bytes(sector(0).begin(), sector(0).begin() + (kSectors + extra) * 512));
    const CommandResult checked = RunCommand({"ntfsfix", "-n", scratch / "moved"});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_THAT(checked.out + checked.err, testing::Not(testing::HasSubstr("BAD"))) << extra;
  }
}

// Copied as sectors elsewhere, a FAT32 volume's backup boot sector says what the boot sector says
// of the new place, so that fsck.fat finds no difference between them.
TEST(RawCopy, OfFat32KeepsTheBackupBootSectorLikeTheBootSector) {
  const Bytes volume = ImageOf(VolumeType::kFat32, 40 * kMiB, SeededTree(1, 5, 20 * kKiB));
  constexpr uint32_t kSectors = MiBSectors(40);
  MemoryDisk disk{Bytes(90 * kMiB)};
  std::ranges::copy(volume, &disk.bytes[2048 * 512]);
  PartitionParameters source = PartitionOn(disk, 2048, kSectors);
  source.type = FsType::kFat32;
  const uint32_t start = 2048 + kSectors + 1997;
  PartitionParameters target = PartitionOn(disk, start, kSectors);
  bool modified = false;
  ASSERT_TRUE(Succeeded(CopyPartition(target, source, {}, modified)));

  const auto sector = [&](uint64_t at) {
    return std::span(disk.bytes).subspan((start + at) * 512, 512);
  };
  EXPECT_EQ(LoadRecord<le32>(sector(0), 0x1C), start);
  EXPECT_TRUE(std::ranges::equal(sector(6), sector(0)));
  const ScratchDir scratch;
  WriteFile(scratch / "moved", Bytes(sector(0).begin(), sector(0).begin() + kSectors * 512));
  const CommandResult checked = RunCommand({"fsck.fat", "-n", scratch / "moved"});
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  EXPECT_THAT(checked.out + checked.err, testing::Not(testing::HasSubstr("differences")));
}

// A partition that holds an md superblock is its array's, whatever file system of the array it
// starts with: read as sectors, and copied into a larger partition, elsewhere or where it lies,
// with its superblock where mdadm looks for it on a member of the new size.
TEST(RawCopy, OfAnMdMemberMovesItsSuperblockToTheNewEnd) {
  constexpr uint32_t kStart = 2048;
  constexpr uint32_t kSectors = MiBSectors(12);
  constexpr uint32_t kGrown = kSectors + 3000;
  const FileTree tree = SeededTree(4, 5, 20 * kKiB);
  for (const char* version : {"0.90", "1.0"}) {
    for (const uint32_t start : {kStart, kStart + kSectors + 100}) {
      const ScratchDir scratch;
      MakeSparseFile(scratch / "disk", 40 * kMiB);
      std::istringstream room(
          OutputOf({"python3", MD_MEMBERS_SCRIPT, "--version", version, "--level", "1",
                    "--raid-disks", "2", "--member-sectors", std::to_string(kSectors),
                    "--superblock-into", scratch / "disk", "--start", std::to_string(kStart)}));
      uint64_t offset = 0;
      uint64_t data = 0;
      room >> offset >> data;
      MakeVolume(scratch / "ext2", VolumeType::kExt2, data * 512, tree);
      CopyFileRange(scratch / "ext2", 0, scratch / "disk", kStart * 512, data * 512);
      MemoryDisk disk(ReadFile(scratch / "disk"));

      PartitionParameters source = PartitionOn(disk, kStart, kSectors);
      source.type = kExt2;
      ASSERT_TRUE(Succeeded(ReadFileSystemStructures(source)));
      EXPECT_EQ(source.type, kNone) << version;
      EXPECT_NE(source.state_flags & fs_state::kArrayMember, 0u) << version;
      PartitionParameters target = PartitionOn(disk, start, kGrown);
      bool modified = false;
      ASSERT_TRUE(Succeeded(CopyPartition(target, source, {}, modified)));

      WriteFile(scratch / "member",
                std::span(disk.bytes).subspan(uint64_t{start} * 512, uint64_t{kGrown} * 512));
      const CommandResult examined = RunCommand({"mdadm", "--examine", scratch / "member"});
      EXPECT_EQ(examined.status, 0) << version << ' ' << start << examined.out << examined.err;
      MakeSparseFile(scratch / "array", data * 512);
      CopyFileRange(scratch / "member", 0, scratch / "array", 0, data * 512);
      EXPECT_TRUE(VolumeIsClean(scratch / "array", VolumeType::kExt2));
      EXPECT_EQ(ExtractTree(scratch / "array", VolumeType::kExt2), tree);
    }
  }
}

// A partition that was an md member, and now gets a file system of its own, formatted or copied
// there: mdadm finds no superblock left that would bring its array together over the new file
// system, which the checker finds clean.
TEST(FormerMember, KeepsNoSuperblockUnderANewFileSystem) {
  constexpr uint32_t kStart = 2048;
  constexpr uint32_t kSectors = MiBSectors(12);
  const FileTree tree = SeededTree(2, 4, 20 * kKiB);
  const Bytes plain = ImageOf(VolumeType::kExt2, 4 * kMiB, tree);
  struct Case {
    FsType fs;
    VolumeType checked;
    bool copied;
  };
  const Case kCases[] = {{kFat16, VolumeType::kFat16, false},
                         {kExt2, VolumeType::kExt2, false},
                         {kNone, VolumeType::kExt2, false},
                         {kExt2, VolumeType::kExt2, true}};
  for (const char* version : {"0.90", "1.0", "1.1", "1.2"}) {
    for (const auto& [fs, checked, copied] : kCases) {
      SCOPED_TRACE(testing::Message() << version << ' ' << int(fs) << (copied ? " copied" : ""));
      const ScratchDir scratch;
      MakeSparseFile(scratch / "disk", 40 * kMiB);
      OutputOf({"python3", MD_MEMBERS_SCRIPT, "--version", version, "--level", "1", "--raid-disks",
                "2", "--member-sectors", std::to_string(kSectors), "--superblock-into",
                scratch / "disk", "--start", std::to_string(kStart)});
      MemoryDisk disk(ReadFile(scratch / "disk"));
      std::ranges::copy(plain, disk.bytes.begin() + 30 * kMiB);

      PartitionParameters target = PartitionOn(disk, kStart, kSectors);
      if (copied) {
        PartitionParameters source = PartitionOn(disk, 30 * kMiB / 512, plain.size() / 512);
        source.type = kExt2;
        ASSERT_TRUE(Succeeded(ReadFileSystemStructures(source)));
        bool modified = false;
        ASSERT_TRUE(Succeeded(CopyPartition(target, source, {.FS = kExt2}, modified)));
      } else {
        ASSERT_TRUE(Succeeded(FormatPartition(target, {.FS = fs})));
      }

      WriteFile(scratch / "partition",
                std::span(disk.bytes).subspan(uint64_t{kStart} * 512, uint64_t{kSectors} * 512));
      // Asked for each version: a file system's boot sector otherwise answers for the partition.
      for (const char* looked_for : {"0.90", "1.0", "1.1", "1.2"}) {
        const CommandResult examined =
            RunCommand({"mdadm", "--examine", "-e", looked_for, scratch / "partition"});
        EXPECT_THAT(examined.err, testing::HasSubstr("No super block found")) << looked_for << '\n'
                                                                              << examined.out;
      }
      if (fs == kNone) continue;
      EXPECT_TRUE(VolumeIsClean(scratch / "partition", checked));
      if (copied) {
        EXPECT_EQ(ExtractTree(scratch / "partition", checked), tree);
      }
    }
  }
}

TEST(RawCopy, PadsToLargerSectorsAndRefusesTooLittleRoom) {
  MemoryDisk from(RandomContent(9 * 512, 1));
  MemoryDisk to(Bytes(2 * 4096, 0xFF), 4096);
  bool modified = false;
  PartitionParameters target = PartitionOn(to, 0, 1);
  EXPECT_TRUE(FailedWith(CopyPartition(target, WholeDisk(from), {}, modified),
                         ErrorCode::kResizeImpossible));
  target = WholeDisk(to);
  ASSERT_TRUE(Succeeded(CopyPartition(target, WholeDisk(from), {}, modified)));
  from.bytes.resize(to.bytes.size());
  EXPECT_EQ(to.bytes, from.bytes);
}

TEST(RawFormat, WipesOnlyTheHeadAndTheLastSector) {
  MemoryDisk disk(Bytes(300 * 512, 1));
  PartitionParameters target = PartitionOn(disk, 10, 200);
  ASSERT_TRUE(Succeeded(FormatPartition(target, {})));
  Bytes expected(300 * 512, 1);
  std::fill_n(&expected[10 * 512], 136 * 512, 0);
  std::fill_n(&expected[209 * 512], 512, 0);
  EXPECT_TRUE(disk.bytes == expected);
}

TEST(Swap, ACopyOfAnotherSizeKeepsItsUuidAndLabel) {
  const ScratchDir scratch;
  MakeVolume(scratch / "v", VolumeType::kSwap, kMiB, {}, {"-L", "pages"});
  NoisyDisk disk(MiBSectors(3));
  PartitionParameters target = disk.Partition(1, MiBSectors(2));
  bool modified = false;
  ASSERT_TRUE(
      Succeeded(CopyPartition(target, disk.Put(scratch / "v", 0), {.FS = kLinuxSwap}, modified)));
  EXPECT_EQ(OutputOf({"swaplabel", disk.Extract(target)}), OutputOf({"swaplabel", scratch / "v"}));
  ASSERT_TRUE(Succeeded(ReadFileSystemInfo(target)));
  EXPECT_EQ(target.blocks, 512u);
}

TEST(Swap, HeadersOfEveryForm) {
  const auto read = [](std::string_view signature, size_t offset, std::vector<le32> words) {
    MemoryDisk disk{Bytes(16 * 4096)};
    std::ranges::copy(signature, &disk.bytes[4086]);
    std::memcpy(&disk.bytes[offset], words.data(), words.size() * 4);
    PartitionParameters information = WholeDisk(disk);
    information.type = kLinuxSwap;
    information.read_error = ReadFileSystemInfo(information);
    return information;
  };
  const PartitionParameters old = read("SWAP-SPACE", 0, {0b1101'1110});
  EXPECT_EQ(std::tie(old.blocks, old.bad_blocks, old.free_blocks), std::tuple(8u, 1u, 6u));
  EXPECT_TRUE(read("SWAPSPACE2", 1024, {0, 9}).read_error.Is(ErrorCode::kInvalidFormat));
  EXPECT_TRUE(read("SWAPSPACE2", 1024, {1, 9, 1}).read_error.Is(ErrorCode::kInvalidFormat));
  EXPECT_TRUE(read("SWAPSPACE2", 1024, {2, 9}).read_error.Is(ErrorCode::kUnsupportedFsVersion));
  EXPECT_TRUE(read("SWAPSPACE2", 1024, {1, 16}).read_error.Is(ErrorCode::kInvalidPartitionSize));
}

}  // namespace
}  // namespace resizer
