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

// What the walk of every folder names, by the path of each place named.
std::map<std::string, std::string> SaidOf(FileSystemDriver& driver) {
  std::map<std::string, std::string> said;
  WalkFolders(*driver.GetRoot(), u"D:\\", [&](const std::u16string& path, ErrorRef error) {
    if (error) said[Processor::String(path).ToUtf8()] = Processor::ErrorDisplayText(error).ToUtf8();
  });
  // The files' own clusters, which their entries no longer name, are chains found lost.
  EXPECT_EQ(said.erase("D:\\[найденные файлы и папки]\\[потерянные цепочки кластеров]"), 1u);
  return said;
}

// Each file of `tree`, all of which share clusters with each other, is named once, with the lowest
// 16 of the others that the walk meets, itself left out, and "и другие".
void ExpectEachNamedWithSixteenOthers(const std::map<std::string, std::string>& said,
                                      const FileTree& tree) {
  const auto others_of = [&](const std::string& file) {
    std::string others;
    int named = 0;
    for (const auto& [name, content] : tree) {
      if (name == file || named == 16) continue;
      others += (named++ ? ", " : "") + name;
    }
    return others + " и другие";
  };
  ASSERT_EQ(said.size(), tree.size());
  for (const auto& [name, content] : tree) {
    const std::string place = "D:\\[общие кластеры " + name + "]";
    ASSERT_TRUE(said.contains(place)) << place;
    EXPECT_EQ(said.at(place), "Список кластеров файла " + name + " сходится со списками файлов " +
                                  others_of(name) +
                                  ": кластеры после мест встречи принадлежат и им. Байты файла "
                                  "сохранены такими, как прочитаны.");
  }
}

std::string NameOf(int index) { return "F" + std::to_string(100 + index); }

// Forty files whose entries all name the first cluster of A share all of its chain, as a damaged
// volume of a hundred thousand such files does: each is named once, with the first 16 others that
// the walk meets and "и другие", and what the volume keeps of the others that they are told is one
// set for each set told, not one for each file.
TEST(FatClaims, FilesThatAllShareOneChainAreEachNamedAndEachSetOfOthersIsKeptOnce) {
  constexpr int kFiles = 40;
  FileTree tree = {{"A", RandomContent(3000, 1)}};
  for (int index = 0; index < kFiles; ++index) tree[NameOf(index)] = RandomContent(10, 2 + index);
  FatVolume volume(VolumeType::kFat16, tree);
  const Bytes first = ReadFileRange(volume.image, volume.EntryOffset(u"A") + 26, 2);
  std::vector<uint64_t> entries;
  for (int index = 0; index < kFiles; ++index) {
    const std::string name = NameOf(index);
    entries.push_back(volume.EntryOffset(std::u16string(name.begin(), name.end())));
  }
  volume.root.reset();
  for (const uint64_t entry : entries) WriteFileRange(volume.image, entry + 26, first);

  const auto driver = CreateFATDriver(*volume.disk, 0, volume.disk->sector_count());
  ASSERT_TRUE(driver);
  ExpectEachNamedWithSixteenOthers(SaidOf(*driver), tree);
  // A, each of the 15 lowest F files and all the others, each told the same 16 lowest.
  const auto& claims = static_cast<fat::FATDriver&>(*driver).file_claims();
  EXPECT_EQ(claims.sets_told(), 17u);
}

// Sixty files enter the chain of A, which runs in pairs of clusters to and fro, each at another of
// its clusters, half of them inside a pair, and hold all of it from there on. Each is named as
// above, and the runs of A's chain are kept once, each piece of them shared by the files that hold
// it, not once for each file: a crafted volume of many such files would take much memory.
TEST(FatClaims, FilesThatEnterOneFragmentedChainEachAtItsOwnPlaceKeepItsRunsOnce) {
  constexpr int kFiles = 60;
  constexpr uint32_t kClusters = 200;
  // Clusters of one sector.
  constexpr uint32_t kClusterSize = 512;
  FileTree tree = {{"A", RandomContent(kClusters * kClusterSize, 1)}};
  for (int index = 0; index < kFiles; ++index) tree[NameOf(index)] = RandomContent(10, 2 + index);
  FatVolume volume(VolumeType::kFat16, tree, {"-s", "1"}, 20 * kMiB);
  const FatLayout layout = ReadFatLayout(volume.image);
  ASSERT_EQ(layout.sector_size * layout.cluster_sectors, kClusterSize);
  volume.root.reset();
  const std::vector<uint32_t> clusters = ClustersOf(volume.image, "A");
  ASSERT_EQ(clusters.size(), kClusters);
  ASSERT_EQ(clusters.back(), clusters.front() + kClusters - 1);
  // Pairs 0, 2, 4 and on, then pairs 1, 3, 5 and on: 100 runs.
  std::vector<uint32_t> chain;
  for (const uint32_t parity : {0, 1}) {
    for (uint32_t pair = parity; pair < kClusters / 2; pair += 2) {
      chain.push_back(clusters.front() + 2 * pair);
      chain.push_back(clusters.front() + 2 * pair + 1);
    }
  }
  const auto set_link = [&](uint32_t cluster, uint32_t next) {
    for (uint32_t copy = 0; copy < layout.tables; ++copy) {
      WriteFileRange(volume.image, layout.Table(copy) * layout.sector_size + cluster * 2,
                     Bytes{static_cast<uint8_t>(next), static_cast<uint8_t>(next >> 8)});
    }
  };
  for (size_t at = 0; at + 1 < chain.size(); ++at) set_link(chain[at], chain[at + 1]);
  set_link(chain.back(), 0xFFFF);
  volume.Mount();
  ASSERT_TRUE(volume.root);
  // File k enters at the k-th cluster of the chain and holds the rest of it.
  std::vector<uint64_t> entries;
  for (int index = 0; index < kFiles; ++index) {
    const std::string name = NameOf(index);
    entries.push_back(volume.EntryOffset(std::u16string(name.begin(), name.end())));
  }
  volume.root.reset();
  for (int index = 0; index < kFiles; ++index) {
    const uint32_t first = chain[index];
    const uint32_t size = (kClusters - index) * kClusterSize;
    WriteFileRange(volume.image, entries[index] + 26,
                   Bytes{static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8),
                         static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                         static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)});
  }

  const auto driver = CreateFATDriver(*volume.disk, 0, volume.disk->sector_count());
  ASSERT_TRUE(driver);
  ExpectEachNamedWithSixteenOthers(SaidOf(*driver), tree);
  const auto& claims = static_cast<fat::FATDriver&>(*driver).file_claims();
  EXPECT_EQ(claims.sets_told(), 17u);
  // The 100 runs, 30 of them in two where a file enters at the second cluster of a pair.
  EXPECT_EQ(claims.runs_kept(), 130u);
}

// Two files whose chains cross in every copy of the table, of clusters of one sector: A's second
// cluster links into B's first, or B's first into A's third, and the entry that runs into the
// other counts every byte of its chain; nothing else is wrong with the volume. Deleting or writing
// anew one of them frees only the clusters that no other chain holds: the other keeps every byte it
// read, and the volume is clean for the checker after, as the crossing is gone.
struct CrossedChange {
  const char* name;
  bool b_into_a;  // Else A runs into B.
  std::u16string changed;
  bool replaced;  // Written anew with kNewBytes, else deleted.
};

void PrintTo(const CrossedChange& change, std::ostream* out) { *out << change.name; }

class CrossedFiles : public testing::TestWithParam<CrossedChange> {};

INSTANTIATE_TEST_SUITE_P(, CrossedFiles,
                         testing::Values(CrossedChange{"DeleteAIntoB", false, u"A", false},
                                         CrossedChange{"ReplaceAIntoB", false, u"A", true},
                                         CrossedChange{"DeleteBWhichAHolds", false, u"B", false},
                                         CrossedChange{"DeleteAWhichBRunsInto", true, u"A", false},
                                         CrossedChange{"ReplaceAWhichBRunsInto", true, u"A", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(CrossedFiles, ChangingOneFreesOnlyWhatNoOtherHolds) {
  const auto& [name, b_into_a, changed, replaced] = GetParam();
  constexpr size_t kCluster = 512;
  const Bytes a = RandomContent(5 * kCluster, 1);
  const Bytes b = RandomContent(3 * kCluster, 2);
  FatVolume volume(VolumeType::kFat16, {{"A", a}, {"B", b}}, {"-s", "1"}, 20 * kMiB);
  const std::vector<uint32_t> of_a = ClustersOf(volume.image, "A");
  const std::vector<uint32_t> of_b = ClustersOf(volume.image, "B");
  const auto link = [](uint32_t to) {
    return Bytes{static_cast<uint8_t>(to), static_cast<uint8_t>(to >> 8)};
  };
  // What each file reads once they cross.
  FileTree read;
  // The clusters that the crossing leaves to no chain are freed, as the checker reclaims them.
  const auto free = [&](const std::vector<uint32_t>& clusters, size_t from) {
    for (size_t at = from; at < clusters.size(); ++at)
      volume.PatchTables(clusters[at] * 2, link(0));
  };
  if (b_into_a) {
    volume.PatchTables(of_b[0] * 2, link(of_a[2]));
    free(of_b, 1);
    Bytes b_read(b.begin(), b.begin() + kCluster);
    b_read.insert(b_read.end(), a.begin() + 2 * kCluster, a.end());
    volume.Patch(volume.EntryOffset(u"B") + 28, {0x00, 0x08, 0, 0});  // 4 clusters
    read = {{"A", a}, {"B", b_read}};
  } else {
    volume.PatchTables(of_a[1] * 2, link(of_b[0]));
    free(of_a, 2);
    Bytes a_read(a.begin(), a.begin() + 2 * kCluster);
    a_read.insert(a_read.end(), b.begin(), b.end());
    read = {{"A", a_read}, {"B", b}};
  }
  ASSERT_TRUE(volume.root);
  const Bytes new_bytes = RandomContent(4000, 3);
  if (replaced) {
    PutFile(*volume.root, changed, new_bytes);
  } else {
    volume.root->DeleteFile(changed);
    ASSERT_FALSE(volume.root->last_error()) << std::hex << volume.root->last_error().Code();
  }
  const std::string shown(changed.begin(), changed.end());
  if (replaced) {
    read[shown] = new_bytes;
  } else {
    read.erase(shown);
  }
  volume.ExpectHolds(read);
}

}  // namespace
}  // namespace support
