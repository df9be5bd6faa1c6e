#include "ext2_volumes.h"

namespace resizer {
namespace {

using namespace support;
using enum FsType;

TEST(Ext2Format, OtherToolsCanFillAndRelabelledVolumesStayClean) {
  const struct {
    uint32_t sectors;
    FormatParameters parameters;
    uint32_t journal_size;
  } kCases[] = {
      {2 * 1001, {.FS = kExt2}, 0},
      {2 * 8200, {.FS = kExt3}, 1024},  // the second group would be too small
      {MiBSectors(40), {.FS = kExt3, .BytesPerInode = 1024, .FSOptionsMask = ~0u}, 4096},
      {MiBSectors(12), {.FS = kExt3, .BlockSize = 8}, 1024},
      {MiBSectors(12), {.FS = kExt2, .BlockSize = 16}, 0},
  };
  const FileTree tree = SeededTree(1, 12, 20 * kKiB);
  for (const auto& [sectors, parameters, journal_size] : kCases) {
    SCOPED_TRACE(sectors);
    NoisyDisk disk(sectors + 63);
    PartitionParameters target = disk.Partition(63, sectors);
    ASSERT_TRUE(Succeeded(FormatPartition(target, WithLabel("first", parameters))));
    EXPECT_EQ(target.journal_size, journal_size);
    EXPECT_EQ(OutputOf({"e2label", disk.Extract(target)}), "first\n");
    bool modified = false;
    ASSERT_TRUE(Succeeded(SetPartitionLabel(target, WithLabel("0123456789abcdefCUT"), modified)));

    const Path image = disk.Extract(target);
    EXPECT_EQ(OutputOf({"e2label", image}), "0123456789abcdef\n");
    AddFiles(image, VolumeType::kExt2, tree);
    EXPECT_TRUE(IsFlawless(image, tree));
  }
}

TEST(Ext2Bitmap, UsedBlocksAloneRestoreTheVolumeAndItsSpareSuperblocks) {
  const FileTree tree = SeededTree(5);
  const std::pair<Command, Command> kCases[] = {
      {{"-b", "1024"}, {"-B", "1024", "-b", "8193"}},
      {{"-b", "4096", "-g", "1024"}, {"-B", "4096", "-b", "3072"}},
      {{"-b", "1024", "-g", "256", "-O", "meta_bg,^resize_inode"}, {"-B", "1024", "-b", "257"}},
  };
  for (auto [options, use_spare] : kCases) {
    SCOPED_TRACE(use_spare.back());
    const ScratchDir scratch;
    MakeVolume(scratch / "v", VolumeType::kExt3, 20 * kMiB, tree, options);
    NoisyDisk disk(MiBSectors(21));
    const Path restored = disk.Extract(disk.Restore(scratch / "v", 63));
    EXPECT_TRUE(IsFlawless(restored, tree));
    use_spare.insert(use_spare.begin(), {"e2fsck", "-fn", restored});
    EXPECT_TRUE(CommandSucceeds(use_spare));
  }
}

TEST(Ext2Bitmap, HoldsBlocksThatOnlyTheJournalKnows) {
  const ScratchDir scratch;
  const FileTree tree{{"journalled", RandomContent(20 * kKiB, 3)}};
  MakeVolume(scratch / "v", VolumeType::kExt3, 10 * kMiB, {}, {"-b", "1024"});
  LeaveFileInJournal(scratch / "v", tree.at("journalled"));
  NoisyDisk disk(MiBSectors(11));
  const Path restored = disk.Extract(disk.Restore(scratch / "v", 63));
  RunCommand({"e2fsck", "-y", "-E", "journal_only", restored});
  EXPECT_TRUE(IsFlawless(restored, tree));
}

TEST(Ext2Reading, DamageAndUnknownFeaturesAreRefused) {
  using enum ErrorCode;
  const std::pair<const char*, ErrorCode> kCases[] = {
      {"stat d/f", {}},
      {"sif d/f size 0x100000000", {}},  // holes
      {"sif d/f size 0x10000000000", kInvalidFileSize},
      // A count of links or blocks that e2fsck only sets right is named, the volume read.
      {"sif d/f links_count 2", {}},
      {"sif d/f links_count 0", kInconsistentLinkCount},
      {"unlink d/f", kInconsistentLinkCount},   // named by no folder
      {"ln d d/back", kInconsistentLinkCount},  // a folder named twice
      {"sif d/f block[1] 99999", kInvalidBlockList},
      {"sif d/f block[1] 2", kInvalidBlockList},
      {"sif d/f blocks 100", {}},
      {"sif d/f blocks 2", {}},
      // A count above a map with a hole may tell of a block that the map lost.
      {"sif d/f blocks 100\nsif d/f block[1] 0", kInvalidBlockList},
      {"sif <8> blocks 100", kInvalidBlockList},  // the journal's
      {"sif d/f mode 0170644", kInodeCorrupted},
      {"sif d/f dtime 12345678", kInodeCorrupted},
      // An inode in use that the bitmap frees is the bitmap's damage; one cleared is the folder's.
      {"freei d/f", kInodeBitmapCorrupted},
      {"clri d/f\nfreei d/f", kDirectoryCorrupted},
      {"zap_block -f d -o 4 -l 1 -p 0 0", kDirectoryCorrupted},
      // A folder's size that hides none of its blocks is read past; one that hides a block is not.
      {"sif d size 0", {}},
      {"sif d size 10240", {}},
      {"sif d size 512", kInodeCorrupted},
      {"freeb 100 3000", kBlockBitmapCorrupted},
      {"zap_block -f <8> 0", kUnfinishedTransactions},
      {"sif <8> block[IND] 2", kUnfinishedTransactions},  // the journal's map, over the descriptors
      {"set_bg 0 inode_table 2", kGroupDescriptorCorrupted},
      {"ssv last_orphan 500", kInodeBitmapCorrupted},
      {"feature extent", kUnsupportedFsVersion},
      {"ssv blocks_count 4100", kInvalidPartitionSize},
  };
  const ScratchDir scratch;
  MakeVolume(scratch / "v", VolumeType::kExt3, 4 * kMiB, {{"d/f", RandomContent(3000, 1)}});
  const Bytes sound = ReadFile(scratch / "v");
  for (const auto& [change, error] : kCases) {
    SCOPED_TRACE(change);
    WriteFile(scratch / "v", sound);
    Debugfs(scratch / "v", change);
    FileDisk disk(scratch / "v");
    PartitionParameters information = WholeDisk(disk);
    EXPECT_TRUE(FailedWith(ReadFileSystemStructures(information), error));
    EXPECT_EQ(information.type, kExt3);
  }
}

// A journal whose commit blocks hold the sums of their transactions is read as the checker replays
// it, up to the first transaction whose sum is wrong; the volume is named with the transactions
// that its files are read after.
TEST(Ext2Reading, AJournalOfSummedTransactionsEndsAtTheFirstWrongSum) {
  const struct {
    const char* after;  // what breaks the log once it is written
    const char* transactions;
  } kCases[] = {
      {"", "2"},
      {"zap_block -f <8> -o 100 -l 1 -p 0x55 5", "1"},  // the second transaction's block
      {"zap_block -f <8> -o 100 -l 1 -p 0x55 2", ""},   // the first's: nothing to replay
  };
  const ScratchDir scratch;
  WriteFile(scratch / "block", RandomContent(kKiB, 2));
  MakeVolume(scratch / "v", VolumeType::kExt3, 4 * kMiB, {{"d/f", RandomContent(3000, 1)}},
             {"-b", "1024"});
  const Bytes sound = ReadFile(scratch / "v");
  const std::string log = "jo -c\njw -b 3000 " + (scratch / "block").string() +
                          "\njc\njo\njw -b 3001 " + (scratch / "block").string() + "\njc\n";
  for (const auto& [after, transactions] : kCases) {
    SCOPED_TRACE(after);
    WriteFile(scratch / "v", sound);
    Debugfs(scratch / "v", log);
    if (*after != 0) Debugfs(scratch / "v", after);
    FileDisk disk(scratch / "v");
    PartitionParameters information = WholeDisk(disk);
    ASSERT_TRUE(FailedWith(ReadFileSystemStructures(information), ErrorCode{}));
    const std::string kept = Processor::String(information.kept_damage).ToUtf8();
    if (*transactions == 0) {
      EXPECT_THAT(kept, testing::HasSubstr("в журнале нет транзакций для воспроизведения"));
    } else {
      EXPECT_THAT(kept, testing::HasSubstr("воспроизведение журнала (транзакций: " +
                                           std::string(transactions) + ")"));
    }
  }
}

// A folder whose size is wrong is kept whole by its blocks, as e2fsck takes its size from them,
// and named with its path and inode among what the volume keeps as it was read.
TEST(Ext2Reading, AFolderWithAWrongSizeIsNamedAsKeptWhole) {
  const ScratchDir scratch;
  MakeVolume(scratch / "v", VolumeType::kExt2, 4 * kMiB, {{"d/f", RandomContent(3000, 1)}},
             {"-b", "1024"});
  Debugfs(scratch / "v", "sif d size 0\n");
  FileDisk disk(scratch / "v");
  PartitionParameters information = WholeDisk(disk);
  ASSERT_TRUE(FailedWith(ReadFileSystemStructures(information), ErrorCode{}));
  EXPECT_EQ(Processor::String(information.kept_damage).ToUtf8(),
            "папка '\\d' (i-node 12): размер папки в ее i-node равен 0, а блоков у нее 1 по 1024 "
            "байт, и папка сохранена целиком по этим блокам");
}

// Records whose counts e2fsck only sets right are named, the first few each and the others by
// their number.
TEST(Ext2Reading, WrongCountsAreNamedTheFirstFewEach) {
  const ScratchDir scratch;
  FileTree tree;
  for (int i = 10; i < 20; ++i) tree["f" + std::to_string(i)] = {1};
  MakeVolume(scratch / "v", VolumeType::kExt2, 4 * kMiB, tree, {"-b", "1024"});
  std::string changes;
  for (int i = 10; i < 15; ++i) changes += "sif f" + std::to_string(i) + " links_count 3\n";
  for (int i = 15; i < 20; ++i) changes += "sif f" + std::to_string(i) + " blocks 8\n";
  Debugfs(scratch / "v", changes);
  FileDisk disk(scratch / "v");
  PartitionParameters information = WholeDisk(disk);
  ASSERT_TRUE(FailedWith(ReadFileSystemStructures(information), ErrorCode{}));
  const std::string kept = Processor::String(information.kept_damage).ToUtf8();
  // The counts of blocks are found as the records are read, those of links after the folders.
  EXPECT_THAT(kept, testing::StartsWith("файл '\\f15' (i-node 17): число блоков в i-node (8 по "
                                        "512 байт) не сходится с картой блоков (2 по 512 байт), а "
                                        "данные целы и сохранены по этой карте; "))
      << kept;
  EXPECT_THAT(kept, testing::HasSubstr("; файл '\\f10' (i-node 12): число ссылок в i-node (3) "
                                       "не сходится с числом имен в папках (1), а данные целы и "
                                       "сохранены как есть; "))
      << kept;
  size_t named = 0;
  for (size_t at = kept.find("не сходится с"); at != kept.npos;
       at = kept.find("не сходится с", at + 1)) {
    ++named;
  }
  EXPECT_EQ(named, 8u) << kept;
  EXPECT_THAT(kept, testing::EndsWith("; и еще записей i-node, которые проверка тома только "
                                      "исправит: 2"))
      << kept;
}

// Where a damaged table gives many files one block, each is named with its lowest others only, and
// so are only the lowest files: the text stays short however many there are.
TEST(Ext2Reading, ManyFilesOfOneBlockAreNamedByTheLowestOnly) {
  const ScratchDir scratch;
  FileTree tree;
  for (int i = 10; i < 30; ++i) tree["f" + std::to_string(i)] = {1};
  MakeVolume(scratch / "v", VolumeType::kExt2, 4 * kMiB, tree, {"-b", "1024"});
  const std::string bmap = Debugfs(scratch / "v", "bmap f10 0\n");
  const std::string block = std::to_string(std::stoull(bmap.substr(bmap.find('\n') + 1)));
  std::string changes;
  for (int i = 11; i < 30; ++i)
    changes += "sif f" + std::to_string(i) + " block[0] " + block + '\n';
  Debugfs(scratch / "v", changes);
  FileDisk disk(scratch / "v");
  PartitionParameters information = WholeDisk(disk);
  const ErrorRef error = ReadFileSystemStructures(information);
  ASSERT_TRUE(FailedWith(error, ErrorCode::kSharedBlocks)) << error;
  const std::string text = Processor::String(error.GetText().View()).ToUtf8();
  EXPECT_THAT(text, testing::HasSubstr("f10 (i-node 12) делит блоки с f11 (i-node 13), "));
  EXPECT_THAT(text, testing::HasSubstr(", f26 (i-node 28) и другие; f11 (i-node 13)")) << text;
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("f27 (i-node 29), "))) << text;
  EXPECT_THAT(text, testing::EndsWith(" и другие; и другие")) << text;
}

TEST(Ext2Reading, TodaysDefaultsAreRecognisedButNotUsed) {
  for (const VolumeType type : {VolumeType::kExt3, VolumeType::kExt4}) {
    const ScratchDir scratch;
    MakeVolume(scratch / "v", type, 16 * kMiB, {}, {"-I", "256"});
    FileDisk disk(scratch / "v");
    PartitionParameters information = WholeDisk(disk);
    EXPECT_TRUE(FailedWith(ReadFileSystemInfo(information), ErrorCode::kUnsupportedFsVersion));
    EXPECT_EQ(information.type, kExt3);
  }
}

// Group tables packed together for several groups, as ext4 has them: with the feature that allows
// it, and with that feature cleared behind the volume's back.
TEST(Ext2Reading, PackedGroupTablesAreRefused) {
  const ScratchDir scratch;
  MakeVolume(scratch / "v", VolumeType::kExt2, 16 * kMiB, {{"f", RandomContent(3000, 1)}},
             {"-b", "1024", "-g", "1024", "-O", "flex_bg", "-G", "4"});
  for (const auto& [change, error] :
       {std::pair{"", ErrorCode::kUnsupportedFsVersion},
        std::pair{"feature -flex_bg", ErrorCode::kGroupDescriptorCorrupted}}) {
    SCOPED_TRACE(change);
    Debugfs(scratch / "v", change);
    FileDisk disk(scratch / "v");
    PartitionParameters information = WholeDisk(disk);
    EXPECT_TRUE(FailedWith(ReadFileSystemStructures(information), error));
  }
}

}  // namespace
}  // namespace resizer
