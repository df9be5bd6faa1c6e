#include "runtime/base/unit_text.h"
#include "support/volume_fixture/volume_fixture.h"

namespace resizer {
namespace {

using namespace support;
using enum VolumeType;

TEST(FatBitmap, UsedSectorsAloneRestoreTheVolume) {
  const FileTree tree = SeededTree(5);
  for (const auto& [type, mib] : {std::pair{kFat12, 4}, {kFat16, 20}, {kFat32, 40}}) {
    SCOPED_TRACE(type);
    const ScratchDir scratch;
    MakeVolume(scratch / "v", type, mib * kMiB, tree);
    NoisyDisk disk(MiBSectors(mib + 1));
    EXPECT_TRUE(IsCleanAndHolds(disk.Extract(disk.Restore(scratch / "v", 63)), type, tree));
  }
}

// Cluster 0 is the directory D, 1 to 3 are D/F and 4 is G.
class FatReading : public testing::Test {
 protected:
  static constexpr uint32_t kFat = 512;
  static constexpr uint32_t kSecondFat = kFat + 32 * 512;
  static constexpr uint32_t kRoot = kSecondFat + 32 * 512;
  static constexpr uint32_t kData = kRoot + 32 * 512;

  FatReading() {
    MakeSparseFile(image_, 8250 * 512);
    disk_.emplace(image_);
    PartitionParameters volume = WholeDisk(*disk_);
    ThrowIfError(FormatPartition(volume, {.FS = FsType::kFat16}));
    AddFiles(image_, kFat16, {{"D/F", RandomContent(1500, 1)}});
    AddFiles(image_, kFat16, {{"G", RandomContent(10, 2)}});
  }

  static constexpr uint32_t EntryOf(uint32_t cluster) { return kFat + (cluster + 2) * 2; }

  Bitmap UsedClusters(bool skip_swap_files) {
    PartitionParameters information = WholeDisk(*disk_);
    NumberArray areas;
    Bitmap used;
    ReadSnapshotBitmap(information, areas, used, skip_swap_files);
    return used;
  }

  ScratchDir scratch_;
  Path image_ = scratch_ / "v";
  std::optional<FileDisk> disk_;
};

TEST_F(FatReading, DamageIsRefusedAndOdditiesAreFlagged) {
  using enum ErrorCode;
  constexpr uint32_t kRepaired = fs_state::kRepairedInMemory | fs_state::kFatCopiesDiffer;
  constexpr const char16_t* kCopiesDiffer =
      u"копии таблицы FAT различаются, впервые в записи "
      u"кластера 6";
  const struct {
    const char* what;
    uint32_t offset;
    uint16_t value;
    ErrorCode error;
    uint32_t flags = 0;
    // What the image names as kept as it was read; nothing where it names nothing.
    const char16_t* kept = u"";
  } kCases[] = {
      // A file whose first cluster is marked free, or lies past the last, holds no bytes, as a
      // repair empties it.
      {"first cluster free",
       kData + 64 + 26,
       100,
       {},
       fs_state::kRepairedInMemory,
       u"файл '\\D\\F': первый кластер файла, 100, свободен в таблице FAT, и файл сохранен "
       u"пустым, 0 байт из 1500"},
      {"first cluster outside",
       kRoot + 32 + 26,
       60000,
       {},
       fs_state::kRepairedInMemory,
       u"файл '\\G': первый кластер файла, 60000, не является кластером тома, и файл сохранен "
       u"пустым, 0 байт из 10"},
      // Cut before a cluster that the table marks free or bad, or at one whose link names no
      // cluster, as a repair cuts it.
      {"link to a free cluster",
       EntryOf(2),
       100,
       {},
       kRepaired,
       u"файл '\\D\\F': список кластеров файла ведет в кластер 100, свободный в таблице FAT, и "
       u"сохранены байты, которые в нем есть до этого места, 1024 из 1500"},
      {"link to a bad cluster",
       EntryOf(2),
       0xFFF7,
       {},
       kRepaired,
       u"файл '\\D\\F': список кластеров файла ведет в кластер 4, отмеченный в таблице FAT как "
       u"поврежденный, и сохранены байты, которые в нем есть до этого места, 512 из 1500"},
      {"link past the last cluster",
       EntryOf(2),
       0xF000,
       {},
       kRepaired,
       u"файл '\\D\\F': файл длиннее своего списка кластеров, и сохранены байты, которые в нем "
       u"есть, 1024 из 1500"},
      // Kept as far as the chain holds it, as a repair cuts it, up to where it comes back.
      {"short chain",
       EntryOf(2),
       0xFFFF,
       {},
       kRepaired,
       u"файл '\\D\\F': файл длиннее своего списка кластеров, и сохранены байты, которые в нем "
       u"есть, 1024 из 1500"},
      {"loop",
       EntryOf(2),
       3,
       {},
       kRepaired,
       u"файл '\\D\\F': список кластеров файла замкнут, кластер 4 ведет обратно к его кластеру "
       u"3, и сохранены байты до этого места, 1024 из 1500"},
      // Cut where it runs into the clusters of G, met before, as a repair cuts it, and named.
      {"cross link",
       EntryOf(2),
       6,
       {},
       kRepaired,
       u"список кластеров файла '\\D\\F' с кластера 6 идет по кластерам файла '\\G'"},
      // Into the clusters of D, claimed before: the volume cannot be copied by its files.
      {"into a folder", EntryOf(2), 2, kSharedBlocks},
      // Cut where it comes back, as a repair cuts it.
      {"directory loop",
       EntryOf(0),
       2,
       {},
       kRepaired,
       u"папка '\\D': список кластеров папки замкнут, кластер 2 ведет обратно к ее кластеру 2, и "
       u"папка сохранена до этого места (кластеров: 1)"},
      // Read by the entry that leads to the folder, as a repair sets '.' by it.
      {"dot entry naming another cluster", kData + 26, 9, {}},
      {"larger than its partition", 19, 8251, kInvalidPartitionSize},
      // A change of one copy of the table alone is named too, as a checker names it.
      {"long chain", EntryOf(4), 100, {}, kRepaired, kCopiesDiffer},
      {"lost cluster",
       EntryOf(50),
       0xFFFF,
       {},
       kRepaired,
       u"копии таблицы FAT различаются, впервые в записи кластера 52"},
      {"second table differs",
       kSecondFat + 100,
       0xFFFF,
       {},
       fs_state::kFatCopiesDiffer,
       u"копии таблицы FAT различаются, впервые в записи кластера 50: том прочитан по копии, "
       u"которая начинается в секторе тома 1, и при восстановлении она встанет и на место копии "
       u"в секторе тома 33"},
  };
  const Bytes sound = ReadFile(image_);
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    WriteFileRange(image_, 0, sound);
    WriteFileRange(image_, test.offset, BytesOf(le16(test.value)));
    PartitionParameters information = WholeDisk(*disk_);
    EXPECT_TRUE(FailedWith(ReadFileSystemStructures(information), test.error));
    EXPECT_EQ(information.type, FsType::kFat16);
    EXPECT_EQ(information.state_flags, test.flags);
    EXPECT_EQ(information.kept_damage.empty(), *test.kept == 0);
    EXPECT_THAT(Utf16ToUtf8(information.kept_damage), testing::HasSubstr(Utf16ToUtf8(test.kept)));
  }
}

TEST_F(FatReading, QuickBitmapKeepsBrokenChainsButNotSwapFiles) {
  AddFiles(
      image_, kFat16,
      {{"PAGEFILE.SYS", Bytes(512)}, {"D/PAGEFILE.SYS", Bytes(512)}, {"D/WIN386.SWP", Bytes(9)}});
  EXPECT_EQ(UsedClusters(true).Count(), 6u);
  WriteFileRange(image_, EntryOf(2), BytesOf(le16(1)));
  EXPECT_EQ(UsedClusters(false).Count(), 8u);
}

// The quick reading, which estimates what a copy of another size needs, counts the chains that no
// entry reaches as the full one does: a chain of 50 and 51, and a ring of 100, 101 and 102 that
// has no first cluster.
TEST_F(FatReading, QuickReadingCountsLostChainsAndRingsAsTheFullOne) {
  const auto read = [&](bool quick) {
    PartitionParameters information = WholeDisk(*disk_);
    EXPECT_TRUE(Succeeded(quick ? ReadFileSystemStructuresMode1(information)
                                : ReadFileSystemStructures(information)));
    return std::pair{information.files, information.file_bytes};
  };
  const auto quick_sound = read(true);
  const std::pair<uint32_t, uint16_t> links[] = {
      {50, 51 + 2}, {51, 0xFFFF}, {100, 101 + 2}, {101, 102 + 2}, {102, 100 + 2}};
  for (const uint32_t table : {kFat, kSecondFat}) {
    for (const auto& [cluster, next] : links) {
      WriteFileRange(image_, table + (cluster + 2) * 2, BytesOf(le16(next)));
    }
  }
  const auto quick = read(true);
  EXPECT_EQ(quick.first, read(false).first);
  EXPECT_EQ(quick.first, quick_sound.first + 2);
  EXPECT_EQ(quick.second, quick_sound.second + 5 * 512);
}

TEST_F(FatReading, DigestsShowWhichClustersAreUnchanged) {
  Bitmap items;
  DigestArray digests;
  Bitmap unchanged;
  GetChangedBlocks(WholeDisk(*disk_), items, digests, unchanged);
  EXPECT_EQ(unchanged.Count(), 0u);

  WriteFileRange(image_, kData + 64 + 18, BytesOf(le16(1)));  // D/F was read
  WriteFileRange(image_, kRoot + 32 + 24, BytesOf(le16(1)));  // G was written
  GetChangedBlocks(WholeDisk(*disk_), items, digests, unchanged);
  EXPECT_EQ(unchanged.bytes()[0], 0b01110);
  GetChangedBlocks(WholeDisk(*disk_), items, digests, unchanged);
  EXPECT_EQ(unchanged.bytes()[0], 0b11111);
}

}  // namespace
}  // namespace resizer
