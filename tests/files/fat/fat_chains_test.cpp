#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "files/fat/fat_driver.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/directory.h"
#include "runtime/base/folder_walk.h"
#include "support/fat_volume.h"

namespace support {
namespace {

constexpr uint16_t kEndMark = 0xFFFF;
constexpr uint16_t kFreeMark = 0;
constexpr uint16_t kBadMark = 0xFFF7;

// Writes `links` into each copy of a FAT16 table, from cluster 2 on.
void WriteLinks(const Path& image, const std::vector<le16>& links) {
  const Bytes boot = ReadFileRange(image, 0, kDefaultSectorSize);
  const uint64_t reserved = LoadRecord<le16>(boot, 14);
  const uint64_t table_sectors = LoadRecord<le16>(boot, 22);
  for (uint64_t copy = 0; copy < 2; ++copy) {
    const uint64_t table = (reserved + copy * table_sectors) * kDefaultSectorSize;
    WriteFileRange(image, table + 2 * fat::kFirstCluster,
                   ConstByteSpan(reinterpret_cast<const uint8_t*>(links.data()), 2 * links.size()));
  }
}

// A chain as a checker reads it, cut where it comes back to a cluster of its own, and before a
// cluster after the first that the table marks free or bad: each cluster, and the loop.
struct ModelChain {
  std::vector<fat::Cluster> clusters;
  std::optional<fat::Table::Loop> loop;
};

ModelChain ReadModelChain(const std::vector<le16>& links, fat::Cluster first) {
  const auto is_cluster = [&](uint32_t link) {
    return link >= fat::kFirstCluster && link < fat::kFirstCluster + links.size();
  };
  ModelChain chain;
  std::set<fat::Cluster> met;
  for (fat::Cluster cluster = first; is_cluster(cluster);) {
    const uint16_t link = links[cluster - fat::kFirstCluster];
    if (cluster != first && (link == kFreeMark || link == kBadMark)) break;
    chain.clusters.push_back(cluster);
    met.insert(cluster);
    if (!is_cluster(link)) break;
    if (met.contains(link)) {
      chain.loop = fat::Table::Loop{.from = cluster, .to = link};
      break;
    }
    cluster = link;
  }
  return chain;
}

std::vector<fat::Cluster> ClustersOf(const std::vector<fat::ClusterRun>& runs) {
  std::vector<fat::Cluster> clusters;
  for (const fat::ClusterRun run : runs) {
    for (fat::Cluster cluster = run.first; cluster < run.end; ++cluster)
      clusters.push_back(cluster);
  }
  return clusters;
}

// Chains of random links that run on, jump, meet, loop and end in every way, asked for from
// random clusters in every way there is to ask, while now and then a link is changed: each answer
// is that of the chain as a checker reads it, however much of it earlier walks found, and each run
// of an answer is whole.
TEST(FatChainWalks, EachWalkGivesWhatTheChainHoldsWhateverWalksCameBeforeOrLinksChanged) {
  constexpr size_t kClusters = 3000;
  std::mt19937 random(86);
  const auto random_link = [&](size_t index) {
    const auto cluster = static_cast<uint16_t>(fat::kFirstCluster + index);
    const uint32_t pick = random() % 1000;
    return pick < 750   ? static_cast<uint16_t>(cluster + 1)
           : pick < 985 ? static_cast<uint16_t>(fat::kFirstCluster + random() % kClusters)
           : pick < 993 ? kEndMark
           : pick < 997 ? kFreeMark
                        : kBadMark;
  };
  std::vector<le16> links(kClusters);
  for (size_t index = 0; index < kClusters; ++index) links[index] = random_link(index);
  links.back() = kEndMark;
  FatVolume volume(VolumeType::kFat16, {}, {"-s", "1"}, 16 * kMiB);
  volume.root.reset();
  WriteLinks(volume.image, links);
  const auto driver = CreateFATDriver(*volume.disk, 0, volume.disk->sector_count());
  ASSERT_TRUE(driver);
  fat::Table& table = static_cast<fat::FATDriver&>(*driver).table();
  size_t looped = 0;
  for (int ask = 0; ask < 4000; ++ask) {
    if (ask % 50 == 49) {
      const size_t index = random() % (kClusters - 1);
      links[index] = random_link(index);
      table.SetEntry(static_cast<fat::Cluster>(fat::kFirstCluster + index), links[index]);
    }
    const auto first = static_cast<fat::Cluster>(fat::kFirstCluster + random() % kClusters);
    SCOPED_TRACE(testing::Message() << "ask " << ask << " from " << first);
    const ModelChain model = ReadModelChain(links, first);
    looped += model.loop ? 1 : 0;
    std::optional<fat::Table::Loop> loop;
    std::vector<fat::ClusterRun> runs;
    switch (ask % 4) {
      case 0:
        runs = table.ReadChainCutAtLoop(first, loop);
        break;
      case 1: {
        ErrorRef lost;
        runs = table.ReadChainCutAtLoss(first, loop, lost);
        EXPECT_FALSE(lost);
        break;
      }
      case 2:
        if (model.loop) {
          EXPECT_THROW(table.ReadChain(first), Common::Error);
          continue;
        }
        runs = table.ReadChain(first);
        break;
      case 3:
        if (model.loop) {
          EXPECT_THROW(table.ReadChainEnd(first, kClusters), Common::Error);
        } else {
          const fat::ChainMemo::Rest rest = table.ReadChainEnd(first, kClusters);
          EXPECT_EQ(rest.last, model.clusters.back());
          EXPECT_EQ(rest.clusters, model.clusters.size());
        }
        continue;
    }
    ASSERT_EQ(ClustersOf(runs), model.clusters);
    for (size_t run = 1; run < runs.size(); ++run) EXPECT_NE(runs[run - 1].end, runs[run].first);
    ASSERT_EQ(loop.has_value(), model.loop.has_value());
    if (loop) {
      EXPECT_EQ(loop->from, model.loop->from);
      EXPECT_EQ(loop->to, model.loop->to);
    }
    if (const std::optional<fat::ChainMemo::Rest> known = table.KnownChainEnd(first)) {
      EXPECT_EQ(known->clusters, model.clusters.size());
      EXPECT_EQ(known->loops, model.loop.has_value());
    }
  }
  // Both kinds of chain, many times over.
  EXPECT_GT(looped, 1000u);
  EXPECT_LT(looped, 3000u);
}

// A damaged volume whose entries name one long chain, each at another of its clusters, as garbage
// in a folder gives by the ten thousand: listing it, with the questions a walk asks of each entry,
// and reading each file reads each link of the table a few times, not once for each entry that
// leads through it, beside one pass over the table. So too where the chain's last link leads back
// into it, as a loop.
class FatChains : public testing::TestWithParam<bool> {};

TEST_P(FatChains, EntriesThatNameOneLongChainReadItsLinksOnceForAll) {
  const bool loops = GetParam();
  constexpr int kClusters = 600;
  constexpr int kEntries = 200;  // Half of them folders, half files.
  constexpr uint8_t kFolder[] = {DosAttribute::kDirectory};
  const auto name_of = [](int index) { return "E" + std::to_string(100 + index); };
  FileTree tree = {{"A", RandomContent(kClusters * kDefaultSectorSize, 1)}};
  for (int index = 0; index < kEntries; ++index)
    tree[name_of(index)] = RandomContent(10, 2 + index);
  FatVolume volume(VolumeType::kFat16, tree, {"-s", "1"}, 16 * kMiB);
  const uint32_t first =
      LoadRecord<le16>(ReadFileRange(volume.image, volume.EntryOffset(u"A") + 26, 2));
  std::vector<uint64_t> entries;
  for (int index = 0; index < kEntries; ++index) {
    const std::string name = name_of(index);
    entries.push_back(volume.EntryOffset(std::u16string(name.begin(), name.end())));
  }
  volume.root.reset();
  for (int index = 0; index < kEntries; ++index) {
    const le16 cluster = static_cast<uint16_t>(first + index * (kClusters / kEntries));
    WriteFileRange(volume.image, entries[index] + 26, BytesOf(cluster));
    if (index % 2 == 0) WriteFileRange(volume.image, entries[index] + 11, kFolder);
  }
  if (loops) {
    // In each copy of the table, A's last cluster links back to the middle of its chain.
    const Bytes boot = ReadFileRange(volume.image, 0, kDefaultSectorSize);
    const uint64_t reserved = LoadRecord<le16>(boot, 14);
    const uint64_t table_sectors = LoadRecord<le16>(boot, 22);
    const le16 back = static_cast<uint16_t>(first + kClusters / 2);
    for (uint64_t copy = 0; copy < 2; ++copy) {
      const uint64_t table = (reserved + copy * table_sectors) * kDefaultSectorSize;
      WriteFileRange(volume.image, table + 2 * (first + kClusters - 1), BytesOf(back));
    }
  }

  const auto driver = CreateFATDriver(*volume.disk, 0, volume.disk->sector_count());
  ASSERT_TRUE(driver);
  const auto root = driver->GetRoot();
  int named = 0;
  WalkFolders(*root, u"D:\\",
              [&](const std::u16string&, ErrorRef error) { named += error ? 1 : 0; });
  // Each file's first cluster lies in the chain of a folder named before it, which has run on into
  // the file's clusters: the file keeps those before the next folder's first, and is not refused.
  int refused = 0;
  for (int index = 1; index < kEntries; index += 2) {
    const std::string name = name_of(index);
    refused += root->OpenFile(std::u16string(name.begin(), name.end()), true) ? 0 : 1;
  }
  auto& fat_driver = static_cast<fat::FATDriver&>(*driver);
  EXPECT_GE(named, kEntries);
  EXPECT_EQ(refused, 0);
  // Beside them, the search for chains that nothing reaches reads each link once, and each lost
  // one once more: the files' own clusters, which their entries no longer name.
  EXPECT_LT(fat_driver.table().entries_read(),
            8u * (kClusters + kEntries) + 2u * fat_driver.geometry().cluster_count);
}

INSTANTIATE_TEST_SUITE_P(, FatChains, testing::Bool(),
                         [](const auto& info) { return info.param ? "Looped" : "Ending"; });

}  // namespace
}  // namespace support
