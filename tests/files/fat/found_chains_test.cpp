#include <map>
#include <string>

#include "files/fat/fat_driver.h"
#include "framework/text/error_format.h"
#include "runtime/base/folder_walk.h"
#include "support/fat_layout.h"
#include "support/fat_volume.h"

namespace support {
namespace {

using testing::HasSubstr;

const std::u16string kFound = u"[найденные файлы и папки]";

// A FAT16 table entry.
Bytes Link(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

// A's chain is cut after its second cluster; its third to fifth are left linked as they were, and
// so is a ring of two clusters that nothing reaches, and a chain of two that leads into B's first.
// The root offers the first as FSCK0000.REC with the bytes of its three clusters, the ring, broken
// at its lower cluster as the checker breaks it, as FSCK0001.REC from its higher, and the one into
// B as FSCK0002.REC with its own two alone: each as the checker saves it. One more walk of the
// volume finds the same. A sound volume offers nothing.
TEST(FatFoundChains, ChainsThatNothingReachesAreOfferedWithTheirBytes) {
  const FileTree tree = {{"A", RandomContent(5 * 512, 1)}, {"B", RandomContent(512, 2)}};
  FatVolume volume(VolumeType::kFat16, tree, {"-s", "1"}, 16 * kMiB);
  EXPECT_TRUE(SameTree(GetTree(*volume.root), tree));
  const std::vector<uint32_t> a = ClustersOf(volume.image, "A");
  const uint32_t b = ClustersOf(volume.image, "B").front();
  ASSERT_EQ(a.size(), 5u);
  constexpr uint32_t kEnd = 0xFFFF;
  const uint32_t ring = b + 100;
  const uint32_t into_b = b + 200;
  volume.PatchTables(2 * a[1], Link(kEnd));
  volume.PatchTables(2 * ring, Link(ring + 1));
  volume.PatchTables(2 * (ring + 1), Link(ring));
  volume.PatchTables(2 * into_b, Link(into_b + 1));
  volume.PatchTables(2 * (into_b + 1), Link(b));
  const FatLayout layout = ReadFatLayout(volume.image);
  const Bytes into_b_bytes = ReadFileRange(volume.image, layout.Cluster(into_b) * 512, 2 * 512);
  Bytes ring_bytes = ReadFileRange(volume.image, layout.Cluster(ring + 1) * 512, 512);
  const Bytes ring_lower = ReadFileRange(volume.image, layout.Cluster(ring) * 512, 512);
  ring_bytes.insert(ring_bytes.end(), ring_lower.begin(), ring_lower.end());
  FileTree saved;
  for (const auto& [path, bytes] : FoundByTheFatChecker(volume.image)) {
    saved.emplace(path.substr(path.find('/') + 1), bytes);
  }

  for (int walk = 0; walk < 2; ++walk) {
    SCOPED_TRACE(walk);
    if (walk == 1) volume.Mount();
    EXPECT_THAT(ListNames(*volume.root),
                testing::ElementsAre(u"A", u"B", u"[конец файла A]", kFound));
    EXPECT_EQ(GetFile(*volume.root, u"A"),
              Bytes(tree.at("A").begin(), tree.at("A").begin() + 2 * 512));
    EXPECT_EQ(GetFile(*volume.root, u"B"), tree.at("B"));
    const auto found = volume.root->OpenDir(kFound);
    ASSERT_NE(found, nullptr);
    EXPECT_THAT(ListNames(*found),
                testing::ElementsAre(u"FSCK0000.REC", u"FSCK0001.REC", u"FSCK0002.REC",
                                     u"[потерянные цепочки кластеров]"));
    EXPECT_EQ(GetFile(*found, u"FSCK0000.REC"),
              Bytes(tree.at("A").begin() + 2 * 512, tree.at("A").end()));
    EXPECT_EQ(GetFile(*found, u"FSCK0001.REC"), ring_bytes);
    EXPECT_EQ(GetFile(*found, u"FSCK0002.REC"), into_b_bytes);
    EXPECT_EQ(saved.size(), 3u);
    for (const auto& [name, bytes] : saved) {
      EXPECT_EQ(GetFile(*found, std::u16string(name.begin(), name.end())), bytes) << name;
    }
    std::map<std::string, std::string> said;
    WalkFolders(*volume.root, u"D:\\", [&](const std::u16string& path, ErrorRef error) {
      if (error)
        said[Processor::String(path).ToUtf8()] = Processor::ErrorDisplayText(error).ToUtf8();
    });
    EXPECT_THAT(said.at("D:\\[найденные файлы и папки]\\[потерянные цепочки кластеров]"),
                HasSubstr("ни один файл или папка тома: 3; они сохранены в папке '[найденные "
                          "файлы и папки]' в корне тома"));
  }
  // The folder takes nothing, and a name of the root that asks for it finds it.
  const auto found = volume.root->OpenDir(kFound);
  ASSERT_NE(found, nullptr);
  found->CreateFile(u"NEW.TXT", true);
  EXPECT_TRUE(FailedWith(found->last_error(), FileError::kDamaged));

  FatVolume sound(VolumeType::kFat32, tree);
  EXPECT_TRUE(SameTree(GetTree(*sound.root), tree));
  EXPECT_THAT(ListNames(*sound.root), testing::ElementsAre(u"A", u"B"));
}

// The volume is written before the chains are sought: a file replaced, whose old clusters are set
// aside, one deleted, and one being written, whose entry names no cluster until it is closed. Those
// are the mount's own and none is lost: A's tail alone is offered, as on the volume unchanged.
TEST(FatFoundChains, AreSoughtOnAVolumeWrittenBeforeAndTellTheClustersBeingWrittenApart) {
  const FileTree tree = {{"A", RandomContent(5 * 512, 1)},
                         {"B", RandomContent(3 * 512, 2)},
                         {"D", RandomContent(2 * 512, 3)}};
  FatVolume volume(VolumeType::kFat16, tree, {"-s", "1"}, 16 * kMiB);
  const std::vector<uint32_t> a = ClustersOf(volume.image, "A");
  volume.PatchTables(2 * a[1], Link(0xFFFF));
  volume.Mount();
  const Bytes b = RandomContent(4 * 512, 4);
  PutFile(*volume.root, u"B", b);
  volume.root->DeleteFile(u"D");
  ASSERT_TRUE(volume.root->ok()) << volume.root->last_error();
  const auto open = volume.root->CreateFile(u"C", false);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->Write(RandomContent(6 * 512, 5)), 6u * 512);
  EXPECT_THAT(ListNames(*volume.root),
              testing::ElementsAre(u"A", u"B", u"C", u"[конец файла A]", kFound));
  const auto found = volume.root->OpenDir(kFound);
  ASSERT_NE(found, nullptr);
  EXPECT_THAT(ListNames(*found),
              testing::ElementsAre(u"FSCK0000.REC", u"[потерянные цепочки кластеров]"));
  EXPECT_EQ(GetFile(*found, u"FSCK0000.REC"),
            Bytes(tree.at("A").begin() + 2 * 512, tree.at("A").end()));
  EXPECT_EQ(GetFile(*volume.root, u"B"), b);
}

// Every cluster past the files' marked as the end of a chain of its own, as a table of garbage
// gives by the thousand: as many chains are offered as the checker's names count, and the note
// names how many more were found and left.
TEST(FatFoundChains, AreOfferedUpToTheMostThatTheCheckersNamesCount) {
  FatVolume volume(VolumeType::kFat16, {{"A", RandomContent(512, 1)}}, {"-s", "1"}, 16 * kMiB);
  const uint32_t first = ClustersOf(volume.image, "A").front() + 1;
  constexpr uint32_t kChains = 10100;
  Bytes ends;
  for (uint32_t index = 0; index < kChains; ++index) {
    ends.push_back(0xFF);
    ends.push_back(0xFF);
  }
  volume.PatchTables(2 * first, ends);
  const auto found = volume.root->OpenDir(kFound);
  ASSERT_NE(found, nullptr);
  const std::vector<std::u16string> names = ListNames(*found);
  ASSERT_EQ(names.size(), 10001u);
  EXPECT_EQ(names[9999], u"FSCK9999.REC");
  std::map<std::string, std::string> said;
  WalkFolders(*volume.root, u"D:\\", [&](const std::u16string& path, ErrorRef error) {
    if (error) said[Processor::String(path).ToUtf8()] = Processor::ErrorDisplayText(error).ToUtf8();
  });
  EXPECT_THAT(said.at("D:\\[найденные файлы и папки]\\[потерянные цепочки кластеров]"),
              HasSubstr(": 10100; первые 10000 сохранены в папке '[найденные файлы и папки]' в "
                        "корне тома, каждая как файл FSCKnnnn.REC, как их называет проверка "
                        "диска, а остальные 100 не сохранены"));
}

}  // namespace
}  // namespace support
