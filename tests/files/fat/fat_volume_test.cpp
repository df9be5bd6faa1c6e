#include "support/fat_volume.h"

#include <map>
#include <random>

#include "runtime/base/byte_reader.h"
#include "runtime/base/file_request.h"
#include "runtime/base/unit_text.h"
#include "support/deletion_sweep.h"
#include "support/fat_garbage.h"

namespace support {
namespace {

using enum VolumeType;
using Fdisk::IoCode;

class FatOfEachWidth : public testing::TestWithParam<VolumeType> {};
INSTANTIATE_TEST_SUITE_P(, FatOfEachWidth, testing::Values(kFat12, kFat16, kFat32),
                         testing::PrintToStringParamName());

TEST_P(FatOfEachWidth, ReadsWhatTheToolsWroteAndWritesNothing) {
  const FileTree tree = SeededTree(1);
  FatVolume volume(GetParam(), tree, {"-n", "ARCHIVES"});
  EXPECT_TRUE(SameTree(GetTree(*volume.root), tree));
  EXPECT_EQ(volume.root->GetVolumeLabel(), u"ARCHIVES");
  EXPECT_GT(volume.root->GetSpaceInfo().free, 0u);
  volume.root.reset();
  EXPECT_EQ(volume.disk->writes, 0u);
}

TEST_P(FatOfEachWidth, SurvivesRandomChanges) {
  FileTree tree = SeededTree(2, 10);
  FatVolume volume(GetParam(), tree);
  ChangeTreeAtRandom(*volume.root, tree, 3, 700, 150 * kKiB, /*any_character=*/true);
  EXPECT_TRUE(SameTree(GetTree(*volume.root), tree));
  volume.ExpectHolds(tree);

  const uint64_t free = volume.root->GetSpaceInfo().free;
  volume.Mount();
  EXPECT_EQ(volume.root->GetSpaceInfo().free, free);
}

TEST_P(FatOfEachWidth, FillsUpToTheLastClusterAndGivesItAllBack) {
  FatVolume volume(GetParam());
  const uint64_t free = volume.root->GetSpaceInfo().free;
  auto file = volume.root->CreateFile(u"big", false);
  file->SetSize(free + 1);
  EXPECT_TRUE(FailedWith(stream_take_error(*file), FileError::kDiskFull));
  EXPECT_EQ(volume.root->GetSpaceInfo().free, free);

  Bytes content = RandomContent(free + 1000, 4);
  EXPECT_EQ(file->Write(content), free);
  EXPECT_TRUE(file->ok());
  volume.root->CreateDirectory(u"no room");
  EXPECT_TRUE(volume.root->failed_with(FileError::kDiskFull));
  content.resize(free);
  volume.ExpectHolds({{"big", content}});

  file.reset();
  volume.root->DeleteFile(u"big");
  EXPECT_EQ(volume.root->GetSpaceInfo().free, free);
  volume.ExpectHolds({});

  // The freed clusters are taken again before anything was flushed since the delete.
  file = volume.root->CreateFile(u"again", false);
  EXPECT_EQ(file->Write(content), free);
  EXPECT_TRUE(file->ok());
  file.reset();
  volume.root->DeleteFile(u"again");
  file = volume.root->CreateFile(u"third", false);
  EXPECT_EQ(file->Write(content), free);
  EXPECT_TRUE(file->ok());
  file.reset();
  volume.ExpectHolds({{"third", content}});
}

// A replacement keeps the old clusters until the entry names the new ones, and gives them up first
// where there is no room for both.
TEST_P(FatOfEachWidth, ReplacesAFileThatFillsTheVolume) {
  FatVolume volume(GetParam());
  const uint64_t free = volume.root->GetSpaceInfo().free;
  const Bytes old_content = RandomContent(free - 3000, 5);
  PutFile(*volume.root, u"big", old_content);
  const Bytes content = RandomContent(free - 1000, 6);
  PutFile(*volume.root, u"big", content);
  volume.ExpectHolds({{"big", content}});

  PutFile(*volume.root, u"big", old_content);
  const Bytes small = RandomContent(5000, 7);
  PutFile(*volume.root, u"big", small);
  volume.ExpectHolds({{"big", small}});
}

TEST(FatVolume, RefusesABootSectorThatDoesNotAddUp) {
  const struct {
    const char* what;
    VolumeType type;
    uint64_t offset;
    Bytes bytes;
  } cases[] = {
      {"sectors of another size", kFat16, 11, {0x00, 0x10}},
      {"three sectors to a cluster", kFat16, 13, {3}},
      {"no reserved sector", kFat16, 14, {0, 0}},
      {"no table", kFat16, 16, {0}},
      {"root of a part sector", kFat16, 17, {1, 2}},
      {"table too small for its width", kFat16, 22, {2, 0}},
      {"active table missing", kFat32, 40, {0x82}},
      {"later version", kFat32, 42, {1}},
      {"root outside", kFat32, 44, {0, 0, 0, 1}},
  };
  for (const auto& [what, type, offset, bytes] : cases) {
    FatVolume volume(type);
    volume.Patch(offset, bytes);
    // FAT32 keeps a copy of its boot sector, which stands in for one that is damaged.
    if (type == kFat32) volume.Patch(6 * 512 + offset, bytes);
    EXPECT_EQ(volume.root, nullptr) << what;
  }
}

// A FAT32 boot sector whose fields were damaged is read by its copy where that is of the same
// volume: a version of its own where the copy's is the one read, or a first byte that is no jump,
// is such damage too. One that lost only its signature is read by itself. (What each road says
// of it is told by the system's tests.)
TEST(FatVolume, ReadsADamagedFat32BootSectorByItsCopy) {
  const struct {
    const char* what;
    uint64_t offset;
    Bytes bytes;
    bool read;
  } cases[] = {
      {"no sectors to a cluster", 13, {0}, true}, {"no reserved sector", 14, {0, 0}, true},
      {"active table missing", 40, {0x82}, true}, {"root outside", 44, {0, 0, 0, 1}, true},
      {"later version", 42, {1}, true},           {"no jump", 0, {0}, true},
      {"no signature", 510, {0}, true},
  };
  for (const auto& [what, offset, bytes, read] : cases) {
    FatVolume volume(kFat32);
    volume.Patch(offset, bytes);
    EXPECT_EQ(volume.root != nullptr, read) << what;
  }
}

// A boot sector that lost only its signature is read as the checker reads it. Without the
// signature it must also name a media byte that writers write and fit its device, or it is none:
// with the signature, a volume larger than its device is read up to the device's end.
TEST(FatVolume, ReadsABootSectorThatLostOnlyItsSignature) {
  for (const VolumeType type : {kFat12, kFat16, kFat32}) {
    const FileTree tree = SeededTree(3, 4);
    FatVolume volume(type, tree);
    volume.Patch(510, {0, 0});
    ASSERT_NE(volume.root, nullptr) << testing::PrintToString(type);
    EXPECT_TRUE(SameTree(GetTree(*volume.root), tree));
  }
  const struct {
    const char* what;
    uint64_t offset;
    Bytes bytes;
  } unfit[] = {
      {"a media byte that no writer writes", 21, {0x00}},
      {"more sectors than its device", 32, {0, 0x41, 1, 0}},
  };
  for (const auto& [what, offset, bytes] : unfit) {
    FatVolume volume(kFat16);
    volume.Patch(510, {0, 0});
    volume.Patch(offset, bytes);
    EXPECT_EQ(volume.root, nullptr) << what;
  }
}

// Its files inside the device are read, and it refuses every change, naming both sizes.
TEST(FatVolume, LargerThanItsDeviceIsReadOnly) {
  const FileTree tree = SeededTree(3, 6);
  FatVolume volume(kFat16, tree);
  volume.Patch(32, {0, 0x41, 1, 0});
  ASSERT_NE(volume.root, nullptr);
  EXPECT_TRUE(SameTree(GetTree(*volume.root), tree));
  EXPECT_TRUE(RefusesChangesSaying(*volume.root, "занимает 82176 секторов, а ее раздел"));
  volume.root.reset();
  EXPECT_EQ(volume.disk->writes, 0u);
}

TEST(FatVolume, WorksWithLargeSectors) {
  FatVolume volume(kFat16, {}, {"-S", "4096", "-s", "1"}, 0, 4096);
  FileTree tree;
  ChangeTreeAtRandom(*volume.root, tree, 5, 100, 150 * kKiB, /*any_character=*/true);
  volume.ExpectHolds(tree);
}

TEST(FatVolume, WithoutMirroringWritesOnlyTheActiveTable) {
  FatVolume volume(kFat32);
  volume.Patch(40, {0x81});
  const Bytes boot = ReadFileRange(volume.image, 0, 512);
  const uint64_t first_table = LoadRecord<le16>(boot, 14) * 512;
  const uint64_t second_table = first_table + LoadRecord<le32>(boot, 36) * 512;
  const Bytes before = ReadFileRange(volume.image, first_table, 512);
  PutFile(*volume.root, u"a", Bytes(5000));
  volume.root.reset();
  EXPECT_EQ(ReadFileRange(volume.image, first_table, 512), before);
  EXPECT_NE(ReadFileRange(volume.image, second_table, 512), before);
}

TEST(FatVolume, CountsFreeSpaceWhenTheStoredCountIsUnknownOrItsSectorDamaged) {
  FatVolume volume(kFat32, {{"a", Bytes(5000)}});
  const uint64_t free = volume.root->GetSpaceInfo().free;
  volume.Patch(512 + 488, {0xFF, 0xFF, 0xFF, 0xFF});
  PutFile(*volume.root, u"b", Bytes(1024));
  EXPECT_EQ(volume.root->GetSpaceInfo().free, free - 1024);
  volume.ExpectHolds({{"a", Bytes(5000)}, {"b", Bytes(1024)}});

  volume.Patch(512, Bytes(512, 1));
  volume.root->DeleteFile(u"b");
  EXPECT_EQ(volume.root->GetSpaceInfo().free, free);
  volume.root.reset();
  EXPECT_EQ(ReadFileRange(volume.image, 512, 512), Bytes(512, 1));
}

// Where the table has to be counted and one of its sectors reads in no copy, the count is not known
// and is stored as such; the checker then counts for itself and finds nothing wrong.
TEST(FatVolume, StoresTheFreeCountAsUnknownWhereATableSectorReadsInNoCopy) {
  FatVolume volume(kFat32, {{"a", Bytes(5000)}});
  volume.Patch(512 + 488, {0xFF, 0xFF, 0xFF, 0xFF});
  const Bytes boot = ReadFileRange(volume.image, 0, 512);
  const uint64_t first_table = LoadRecord<le16>(boot, 14);
  const uint64_t table_sectors = LoadRecord<le32>(boot, 36);
  // Far into the table, where every entry is free and no chain is read.
  const uint64_t bad = first_table + table_sectors / 2;
  volume.disk->fails = [&](IoCode code, uint64_t first, uint64_t count) {
    const auto holds = [&](uint64_t sector) { return first <= sector && sector < first + count; };
    return code == IoCode::kRead && (holds(bad) || holds(bad + table_sectors));
  };
  volume.Mount();
  PutFile(*volume.root, u"b", Bytes(1024));
  EXPECT_TRUE(Succeeded(Dismount(*volume.root)));
  volume.root.reset();
  volume.disk->fails = nullptr;
  EXPECT_EQ(ReadFileRange(volume.image, 512 + 488, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_TRUE(VolumeIsClean(volume.image, kFat32));
  volume.Mount();
  EXPECT_TRUE(SameTree(GetTree(*volume.root), {{"a", Bytes(5000)}, {"b", Bytes(1024)}}));
}

// Each copy of the table fails at another sector, and a read beside the walk, as a count makes,
// pieces the window first: the sector that the other copy gives only alone fails there at once,
// as it failed in that copy's larger read, and the root's listing there, as a count lists it,
// cannot tell which copy gave what. The walk's own read takes it from that copy then, and its
// listing names the copy.
TEST(FatVolume, ATableSectorPiecedBesideTheWalkIsReadFromTheOtherCopyInItsTurn) {
  const Bytes content = RandomContent(300 * kKiB, 3);
  FatVolume volume(kFat16, {{"A", content}}, {"-s", "1"}, 16 * kMiB);
  const Bytes boot = ReadFileRange(volume.image, 0, 512);
  const uint64_t first_table = LoadRecord<le16>(boot, 14);
  const uint64_t table_sectors = LoadRecord<le16>(boot, 22);
  // The file's chain runs through the table's sectors 0 to 2.
  const uint64_t bad[] = {first_table + 1, first_table + table_sectors + 2};
  volume.disk->fails = [&](IoCode code, uint64_t first, uint64_t count) {
    return code == IoCode::kRead && std::ranges::any_of(bad, [&](uint64_t sector) {
             return first <= sector && sector < first + count;
           });
  };
  volume.Mount();
  const std::vector<std::u16string> named{u"A", u"[таблица FAT]"};
  {
    const Fdisk::ReadsBeside beside;
    try {
      std::ignore = GetFile(*volume.root, u"A");
    } catch (const Common::Error&) {
      // The read beside fails where the walk would ask.
    }
    EXPECT_THAT(ListNames(*volume.root), testing::Not(testing::Contains(named[1])));
  }
  EXPECT_EQ(GetFile(*volume.root, u"A"), content);
  EXPECT_EQ(ListNames(*volume.root), named);
}

TEST(FatVolume, ReportsDamagedChainsAndLeavesThemAlone) {
  // The file has the clusters 2 to 5; the link of cluster 4 is replaced. A chain that ends there,
  // comes back there to a cluster of its own, or names no cluster, reads as far as it goes, as a
  // checker cuts the file; where cluster 4 is marked free or bad, it is not the file's.
  const std::pair<Bytes, uint32_t> cases[] = {
      {{3, 0}, 3},       {{4, 0}, 3}, {{0xFF, 0xFF}, 3}, {{0x00, 0xF0}, 3},
      {{0xF3, 0xFF}, 3}, {{0, 0}, 2}, {{0xF7, 0xFF}, 2}};
  for (const auto& [link, clusters] : cases) {
    SCOPED_TRACE(link[1] * 256 + link[0]);
    const Bytes content = RandomContent(8000, 1);
    FatVolume volume(kFat16, {{"A", content}}, {"-s", "4", "-R", "4"});
    volume.Patch(4 * 512 + 4 * 2, link);
    EXPECT_EQ(GetFile(*volume.root, u"A"),
              Bytes(content.begin(), content.begin() + clusters * 2048));
    if (const auto file = volume.root->OpenFileReadWrite(u"A", false)) {
      file->SeekEnd(0);
      file->Write(Bytes(1));
      EXPECT_TRUE(file->failed_with(FileError::kDamaged));
    }
    volume.root.reset();
    EXPECT_EQ(volume.disk->writes, 0u);
  }
}

// A free cluster that a chain leads into stays out of reach of new files, which would otherwise
// become the rest of that chain.
TEST(FatVolume, AFreeClusterThatAChainLeadsIntoIsNeverHandedOut) {
  const Bytes content = RandomContent(8000, 1);
  FatVolume volume(kFat16, {{"A", content}}, {"-s", "4", "-R", "4"});
  volume.PatchTables(4 * 2, Bytes{0, 0});
  const Bytes cut(content.begin(), content.begin() + 2 * 2048);
  EXPECT_EQ(GetFile(*volume.root, u"A"), cut);
  const Bytes written = RandomContent(5000, 2);
  PutFile(*volume.root, u"B", written);
  EXPECT_EQ(GetFile(*volume.root, u"A"), cut);
  EXPECT_EQ(GetFile(*volume.root, u"B"), written);
}

// Deleting a file whose chain leads into a cluster marked free or bad frees the file's own clusters
// alone: the marked one keeps its mark, and the free space grows by what the file held.
TEST(FatVolume, DeletingAFileCutBeforeAFreeOrBadClusterFreesOnlyItsOwn) {
  for (const Bytes& mark : {Bytes{0, 0}, Bytes{0xF7, 0xFF}}) {
    SCOPED_TRACE(mark[0]);
    FatVolume volume(kFat16, {{"A", RandomContent(8000, 1)}}, {"-s", "4", "-R", "4"});
    volume.PatchTables(4 * 2, mark);
    const uint64_t free = volume.root->GetSpaceInfo().free;
    volume.root->DeleteFile(u"A");
    EXPECT_FALSE(volume.root->failed());
    EXPECT_EQ(volume.root->GetSpaceInfo().free, free + 2 * 2048);
    volume.root.reset();
    EXPECT_EQ(ReadFileRange(volume.image, 4 * 512 + 4 * 2, 2), mark);
  }
}

// A table sector that no copy reads while the folder is listed reads again once the volume has
// changed: the size of a file whose chain comes back to a cluster of its own is then what its chain
// holds up to there, as when the listing read it, and never what its entry counts.
TEST(FatVolume, AFileWhoseChainLoopsHoldsWhatItsChainHoldsWhenItsSizeIsAskedLater) {
  // 2 KiB clusters: A takes the clusters 2 to 301 and so the first sector of the table, L five
  // clusters from 302 on, in the second sector; its third cluster leads back to its first.
  constexpr uint32_t kFirstOfL = 302;
  FatVolume volume(kFat16, {{"A", RandomContent(300 * 2048, 1)}, {"L", RandomContent(10000, 2)}},
                   {"-s", "4", "-R", "4"});
  const Bytes boot = ReadFileRange(volume.image, 0, 512);
  const uint32_t fat_sectors = boot[22] | boot[23] << 8;
  ASSERT_EQ(ReadFileRange(volume.image, volume.EntryOffset(u"L") + 26, 2),
            (Bytes{kFirstOfL & 0xFF, kFirstOfL >> 8}));
  for (const uint32_t copy : {0u, 1u}) {
    volume.Patch((4 + copy * fat_sectors) * 512 + (kFirstOfL + 2) * 2,
                 Bytes{kFirstOfL & 0xFF, kFirstOfL >> 8});
  }
  bool failing = true;
  volume.disk->fails = [&](IoCode code, uint64_t first, uint64_t count) {
    const auto holds = [&](uint64_t sector) { return first <= sector && sector < first + count; };
    return failing && code == IoCode::kRead && (holds(5) || holds(5 + fat_sectors));
  };
  volume.Mount();
  auto at = volume.root->CreateIterator();
  while (at->ok() && at->GetName() != u"L") at->Next();
  ASSERT_TRUE(at->ok());
  failing = false;
  PutFile(*volume.root, u"B", Bytes(10, 'b'));
  EXPECT_EQ(at->GetSize(), 3 * 2048u);
}

// A file whose chain runs into a folder's (one beside it, or the FAT32 root that holds it) by a
// link of the table, at the folder's first cluster or a later one: deleting it, or writing it anew,
// frees its own clusters alone, and the folder keeps its whole tree.
TEST(FatVolume, AFileThatRunsIntoAFolderFreesOnlyItsOwnClusters) {
  FileTree tree{{"A", RandomContent(5000, 1)}, {"B", RandomContent(700, 2)}};
  for (int index = 0; index < 40; ++index) {
    tree["M/a file of a much longer name " + std::to_string(index)] =
        RandomContent(10 + index, index);
  }
  const Bytes written = RandomContent(3000, 3);
  const struct {
    VolumeType type;
    const char* folder;
    uint32_t at;
  } cases[] = {{kFat16, "M", 0}, {kFat16, "M", 2}, {kFat32, "M", 1}, {kFat32, "", 0}};
  for (const auto& test : cases) {
    for (const bool deletes : {true, false}) {
      SCOPED_TRACE(std::string(deletes ? "deleted" : "written") + " onto '" + test.folder +
                   "' at " + std::to_string(test.at) + (test.type == kFat32 ? " FAT32" : " FAT16"));
      FatVolume volume(test.type, tree);
      const uint64_t free = volume.root->GetSpaceInfo().free;
      volume.root.reset();
      const MergedChain merged = RunFatFileIntoFolder(volume.image, 0, "A", test.folder, test.at);
      volume.Mount();
      FileTree expected = tree;
      if (deletes) {
        volume.root->DeleteFile(u"A");
        EXPECT_FALSE(volume.root->failed());
        expected.erase("A");
        EXPECT_EQ(volume.root->GetSpaceInfo().free,
                  free + uint64_t{merged.own_clusters} * merged.cluster_size);
      } else {
        PutFile(*volume.root, u"A", written);
        expected["A"] = written;
      }
      volume.ExpectHolds(expected);
    }
  }
}

// Where a damaged folder runs into the same folder further on, the file's own clusters still end
// where it meets the first of that folder's, whichever of the two was listed last.
TEST(FatVolume, AFileThatRunsIntoAFolderThatAnotherRunsIntoFreesOnlyItsOwnClusters) {
  FileTree tree{{"A", RandomContent(5000, 1)}, {"X/x", RandomContent(100, 2)}};
  for (int index = 0; index < 40; ++index) {
    tree["M/a file of a much longer name " + std::to_string(index)] =
        RandomContent(10 + index, index);
  }
  FatVolume volume(kFat16, tree);
  const uint64_t free = volume.root->GetSpaceInfo().free;
  volume.root.reset();
  RunFatFileIntoFolder(volume.image, 0, "X", "M", 2);
  const MergedChain merged = RunFatFileIntoFolder(volume.image, 0, "A", "M", 0);
  volume.Mount();
  volume.root->DeleteFile(u"A");
  EXPECT_FALSE(volume.root->failed());
  EXPECT_EQ(volume.root->GetSpaceInfo().free,
            free + uint64_t{merged.own_clusters} * merged.cluster_size);
  EXPECT_TRUE(Succeeded(Dismount(*volume.root)));
  volume.root.reset();
  const FileTree found = ExtractTree(volume.image, kFat16);
  for (const auto& [path, content] : tree) {
    if (!path.starts_with("M/")) continue;
    ASSERT_TRUE(found.contains(path)) << path;
    EXPECT_EQ(found.at(path), content) << path;
  }
}

// The folder that the file runs into lies further off, and is listed only once the file is open:
// a cut or a write past the file's size is refused then, and the folder keeps its tree.
TEST(FatVolume, AnOpenFileIsRefusedAChangeOnceAFolderThatItRunsIntoIsListed) {
  FileTree tree{{"A", RandomContent(5000, 1)}, {"E/F/G", RandomContent(700, 2)}};
  for (int index = 0; index < 40; ++index) tree["E/F/a longer name " + std::to_string(index)] = {};
  for (const bool cuts : {true, false}) {
    SCOPED_TRACE(cuts ? "cut" : "written past its size");
    FatVolume volume(kFat16, tree);
    volume.root.reset();
    RunFatFileIntoFolder(volume.image, 0, "A", "E/F", 1);
    volume.Mount();
    {
      const auto file = volume.root->OpenFileReadWrite(u"A", false);
      ASSERT_TRUE(file);
      ASSERT_TRUE(volume.root->OpenDir(u"E")->Find(u"F"));
      if (cuts) {
        file->SetSize(100);
      } else {
        file->SeekEnd(0);
        file->Write(RandomContent(5000, 3));
      }
      EXPECT_TRUE(file->failed_with(FileError::kDamaged));
    }
    EXPECT_TRUE(Succeeded(Dismount(*volume.root)));
    volume.root.reset();
    const FileTree found = ExtractTree(volume.image, kFat16);
    for (const auto& [path, content] : tree) {
      if (path == "A") continue;
      ASSERT_TRUE(found.contains(path)) << path;
      EXPECT_EQ(found.at(path), content) << path;
    }
  }
}

// A file whose chain runs into a folder reads as its own clusters hold, and a change of it is
// refused by the folder's name as it stands, after the folder was renamed in its place or moved
// to another, within the same mount.
TEST(FatVolume, AFileThatRunsIntoARenamedFolderNamesItsNewName) {
  FileTree tree{{"A", RandomContent(5000, 1)}, {"X/x", RandomContent(10, 2)}};
  for (int index = 0; index < 40; ++index) tree["M/a longer name " + std::to_string(index)] = {};
  for (const char16_t* to : {u"New name", u"X\\Moved"}) {
    SCOPED_TRACE(Utf16ToUtf8(to));
    FatVolume volume(kFat16, tree);
    volume.root.reset();
    const MergedChain merged = RunFatFileIntoFolder(volume.image, 0, "A", "M", 1);
    volume.Mount();
    ASSERT_TRUE(volume.root->OpenDir(u"M"));
    volume.root->MoveDirectory(u"M", to);
    ASSERT_FALSE(volume.root->failed()) << volume.root->last_error();
    const auto file = volume.root->OpenFileReadWrite(u"A", false);
    ASSERT_TRUE(file) << volume.root->last_error();
    EXPECT_EQ(file->GetSize(),
              std::min<uint64_t>(5000, uint64_t{merged.own_clusters} * merged.cluster_size));
    file->SetSize(100);
    EXPECT_TRUE(file->failed_with(FileError::kDamaged));
    const std::string said = Utf16ToUtf8(file->last_error().GetText().View());
    const std::string name = Utf16ToUtf8(std::u16string_view(to).substr(to[0] == u'X' ? 2 : 0));
    EXPECT_THAT(said, testing::HasSubstr("папки '" + name + "'"));
  }
}

// Work done beside the walk opens the folder while the table sector of a subfolder's chain fails,
// which it may not ask about; in the walk's turn that sector reads, and a file beside the subfolder
// whose chain runs into it is met as such, as if the folder had been opened then, and deleting the
// file costs the subfolder nothing.
TEST(FatVolume, ASubfolderWhoseChainFailedUnaskedIsFollowedInTheWalksTurn) {
  // 2 KiB clusters: X and A lie in the first sectors of the table, M after B in its 17th, which
  // the table reads apart from those.
  FileTree tree{{"X/A", RandomContent(5000, 1)}, {"X/B", RandomContent(4100 * 2048, 2)}};
  for (int index = 0; index < 40; ++index) tree["X/M/a longer name " + std::to_string(index)] = {};
  FatVolume volume(kFat16, tree, {"-s", "4", "-R", "4"});
  volume.root.reset();
  RunFatFileIntoFolder(volume.image, 0, "X/A", "X/M", 1);
  const Bytes boot = ReadFileRange(volume.image, 0, 512);
  const uint32_t fat_sectors = boot[22] | boot[23] << 8;
  bool failing = true;
  volume.disk->fails = [&](IoCode code, uint64_t first, uint64_t count) {
    const auto holds = [&](uint64_t sector) { return first <= sector && sector < first + count; };
    return failing && code == IoCode::kRead && (holds(20) || holds(20 + fat_sectors));
  };
  volume.Mount();
  std::unique_ptr<rio_dir> folder;
  {
    const Fdisk::ReadsBeside beside;
    folder = volume.root->OpenDir(u"X");
    ASSERT_TRUE(folder && folder->Find(u"B"));
  }
  ASSERT_TRUE(folder);
  failing = false;
  {
    const auto file = folder->OpenFileReadWrite(u"A", false);
    ASSERT_TRUE(file) << folder->last_error();
    file->SetSize(100);
    EXPECT_TRUE(file->failed_with(FileError::kDamaged)) << file->last_error();
    EXPECT_THAT(Utf16ToUtf8(file->last_error().GetText().View()), testing::HasSubstr("'M'"));
  }
  // Deleted, it frees its own clusters alone, and the subfolder keeps its entries.
  folder->ClearError();
  folder->DeleteFile(u"A");
  EXPECT_FALSE(folder->failed()) << folder->last_error();
  folder.reset();
  FileTree expected = tree;
  expected.erase("X/A");
  volume.ExpectHolds(expected);
}

// A medium protected against writing makes the volume read-only; one that fails its writes is a
// failing medium, never a read-only volume. Either way the disk's own error is the cause.
TEST(FatVolume, AnUnwritableVolumeRefusesEveryChangeAtOnce) {
  const struct {
    uint32_t device_error;
    FileError refusal;
  } cases[] = {{static_cast<uint32_t>(Fdisk::DeviceError::kWriteProtected), FileError::kReadOnly},
               {support::kInjectedDiskError, FileError::kWrite}};
  for (const auto& [device_error, refusal] : cases) {
    SCOPED_TRACE(device_error);
    const FileTree tree{{"a", Bytes(10, 1)}, {"d/b", Bytes(10, 2)}};
    FatVolume volume(kFat16, tree);
    volume.disk->fails = [](IoCode code, uint64_t, uint64_t) { return code == IoCode::kWrite; };
    volume.disk->failure = device_error;
    rio_dir& root = *volume.root;
    const std::function<void()> changes[] = {[&] { root.CreateFile(u"new", false); },
                                             [&] { root.CreateFile(u"a", false); },
                                             [&] { root.DeleteFile(u"a"); },
                                             [&] { root.CreateDirectory(u"e"); },
                                             [&] { root.MoveDirectory(u"a", u"d/c"); },
                                             [&] { root.SetAttributes(u"a", 1); }};
    for (const auto& change : changes) {
      change();
      EXPECT_TRUE(FailedWith(root.last_error(), refusal));
      EXPECT_EQ(root.last_error().Cause().Code(), device_error);
    }
    EXPECT_TRUE(SameTree(GetTree(root), tree));
    volume.ExpectHolds(tree);
  }
}

std::unique_ptr<rio_dir> RootOf(MemoryDisk& disk) {
  const auto driver = CreateFATDriver(disk, 0, disk.sector_count());
  return driver ? driver->GetRoot() : nullptr;
}

// Whichever write fails, and whether the device then recovers or is gone for good, the writer
// hears of it, the old bytes stay, and the file never takes in bytes that were not stored.
TEST(FatVolume, AFailedAppendIsReportedAndKeepsTheOldContents) {
  const Bytes all = RandomContent(300 * kKiB, 6);
  const Bytes old(all.begin(), all.begin() + 10'000);
  const Bytes image = ReadFile(FatVolume(kFat12, {{"a", old}}, {}, kMiB).image);

  for (const bool for_good : {false, true}) {
    bool reported = true;
    for (int failing = 1; reported; ++failing) {
      MemoryDisk disk(image);
      int requests = 0;
      disk.fails = [&](IoCode code, uint64_t, uint64_t) {
        return code != IoCode::kRead && (++requests == failing || (for_good && requests > failing));
      };
      auto file = RootOf(disk)->OpenFileReadWrite(u"a", false);
      file->SeekEnd(0);
      file->Write(ConstByteSpan(all).subspan(old.size()));
      file->Flush();
      reported = file->failed();
      EXPECT_EQ(reported, requests >= failing) << failing;
      file.reset();

      const Bytes found = GetFile(*RootOf(disk), u"a");
      ASSERT_GE(found.size(), reported ? old.size() : all.size());
      EXPECT_TRUE(std::equal(found.begin(), found.end(), all.begin())) << failing;
    }
  }
}

// Whichever write of the dismount fails, and from there on, after deleting a folder and its files:
// no entry that is left names a cluster that the table gives as free, so the tools still read
// every file that stays, and the checker only refuses a volume whose dismount failed.
TEST(FatVolume, AFailedFlushOfDeletionsLeavesNoEntryOnFreeClusters) {
  FileTree tree;
  for (int i = 0; i < 4; ++i) {
    tree["keep/k" + std::to_string(i)] = RandomContent(5000 + i * 700, i);
    tree["gone/g" + std::to_string(i)] = RandomContent(6000 + i * 900, 10 + i);
  }
  const FatVolume made(kFat16, tree, {"-s", "1"}, 8 * kMiB);
  const Bytes before = ReadFile(made.image);

  bool reported = true;
  for (int failing = 1; reported; ++failing) {
    SCOPED_TRACE(failing);
    WriteFile(made.image, before);
    {
      FileDisk disk(made.image);
      const auto driver = CreateFATDriver(disk, 0, disk.sector_count());
      std::unique_ptr<rio_dir> root = driver->GetRoot();
      for (int i = 0; i < 4; ++i) {
        root->OpenDirWrite(u"gone")->DeleteFile(u"g" +
                                                std::u16string(1, static_cast<char16_t>(u'0' + i)));
      }
      root->RemoveDirectory(u"gone");
      int writes = 0;
      disk.fails = [&](IoCode code, uint64_t, uint64_t) {
        return code == IoCode::kWrite && ++writes >= failing;
      };
      reported = !Succeeded(Dismount(*root));
      EXPECT_EQ(reported, writes >= failing);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectKeptFilesWhole(made.image, kFat16, tree, reported));
  }
}

TEST(FatVolume, RandomDamageGivesErrorsButNoCrash) {
  const Bytes image =
      ReadFile(FatVolume(kFat12, SeededTree(8, 20, 3000), {"-s", "1"}, 256 * kKiB).image);
  std::mt19937 random(9);
  int damage_found = 0;
  for (int round = 0; round < 300; ++round) {
    MemoryDisk disk(image);
    for (int i = 0; i < 100; ++i) disk.bytes[random() % (i % 4 ? 40 * kKiB : 2 * kKiB)] = random();
    const auto root = RootOf(disk);
    if (!root) continue;
    FileTree tree;
    damage_found += ErrorOf([&] { tree = GetTree(*root); }).Is(FileError::kDamaged);
    damage_found += ErrorOf([&] {
                      ChangeTreeAtRandom(*root, tree, round, 20, 5000, true);
                    }).Is(FileError::kDamaged);
  }
  EXPECT_GT(damage_found, 0);
}

// A file that begins with a large write starts where the device's transfers of it fall on their
// grid of 32 KiB, passing over the few free clusters before; a small file takes the next free one.
TEST(FatVolume, StartsALargeFileOnTheGridOfItsTransfers) {
  FatVolume volume(kFat32);
  const Bytes large = RandomContent(100 * kKiB, 8);
  PutFile(*volume.root, u"small", Bytes(700));
  PutFile(*volume.root, u"large", large);
  PutFile(*volume.root, u"next", Bytes(700));
  std::map<std::u16string_view, uint64_t> entries;
  for (const std::u16string_view name : {u"small", u"large", u"next"}) {
    entries[name] = volume.EntryOffset(name);
  }
  volume.ExpectHolds({{"small", Bytes(700)}, {"large", large}, {"next", Bytes(700)}});

  const Bytes boot = ReadFileRange(volume.image, 0, 512);
  const uint64_t sector_size = LoadRecord<le16>(boot, 11);
  const uint64_t cluster_size = sector_size * boot[13];
  const uint64_t first_data =
      (LoadRecord<le16>(boot, 14) + boot[16] * LoadRecord<le32>(boot, 36)) * sector_size;
  const auto first_cluster = [&](std::u16string_view name) -> uint64_t {
    const Bytes entry = ReadFileRange(volume.image, entries.at(name), 32);
    return LoadRecord<le16>(entry, 26) | uint64_t{LoadRecord<le16>(entry, 20)} << 16;
  };
  const auto offset_of = [&](uint64_t cluster) {
    return first_data + (cluster - 2) * cluster_size;
  };
  const uint64_t after_small = first_cluster(u"small") + 1;
  ASSERT_LT(cluster_size, 32 * kKiB);
  ASSERT_NE(offset_of(after_small) % (32 * kKiB), 0u);

  EXPECT_EQ(offset_of(first_cluster(u"large")) % (32 * kKiB), 0u);
  EXPECT_GT(first_cluster(u"large"), after_small);
  EXPECT_EQ(first_cluster(u"next"), first_cluster(u"large") + large.size() / cluster_size);
}

TEST(FatVolume, MovesALargeFileInFewDeviceCalls) {
  const Bytes content = RandomContent(16 * kMiB, 7);
  for (const size_t piece : {5000, 250'000}) {
    FatVolume volume(kFat32);
    auto file = volume.root->CreateFile(u"big", false);
    for (size_t at = 0; at < content.size(); at += piece) {
      file->Write(ConstByteSpan(content).subspan(at, std::min(piece, content.size() - at)));
    }
    file.reset();
    volume.ExpectHolds({{"big", content}});
    EXPECT_LT(volume.disk->writes + volume.disk->reads, 200u);
    volume.Mount();
    volume.disk->reads = 0;
    const auto reader = volume.root->OpenFile(u"big", true);
    Bytes found(content.size());
    for (size_t at = 0; at < found.size(); at += piece) {
      reader->Read(ByteSpan(found).subspan(at, std::min(piece, found.size() - at)));
    }
    EXPECT_TRUE(found == content);
    EXPECT_LT(volume.disk->reads, 400u);
  }
}

// A damaged folder may hold two entries of one short name. The identifier of each, as a listing
// gives it, opens that entry and not the first of the name: a backup opens the files that it lists
// by their identifiers.
TEST(FatVolume, TheIdentifierOfAListedEntryOpensThatEntryWhereItsShortNameRecurs) {
  FatVolume volume(kFat16, {{"A.TXT", Bytes(6, 'a')}, {"B.TXT", Bytes(3000, 'b')}});
  const std::string_view name = "A       TXT";
  volume.Patch(volume.EntryOffset(u"B.TXT"), Bytes(name.begin(), name.end()));
  std::vector<Bytes> listed;
  std::vector<std::u16string> names;
  for (const auto at = volume.root->CreateIterator(); at->ok(); at->Next()) {
    names.push_back(at->GetName());
    // The second of the name is listed by a name of its own, and named so behind the entries.
    if (names.back().starts_with(u'[')) continue;
    const auto by_listing = volume.root->OpenFileAt(at.get(), true);
    const auto by_id = volume.root->OpenFileById(at->GetIdentifier().get(), true);
    ASSERT_TRUE(by_listing && by_id);
    listed.push_back(stream_read_rest(*by_listing));
    EXPECT_EQ(stream_read_rest(*by_id), listed.back());
  }
  EXPECT_EQ(listed, (std::vector{Bytes(6, 'a'), Bytes(3000, 'b')}));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"A.TXT", u"A~1.TXT", u"[второе имя A~1.TXT]"}));
}

}  // namespace
}  // namespace support
