// The index of a folder while its blocks split, free and come back into use, with power cuts at
// each write.

#include <numeric>
#include <set>

#include "files/ntfs/nonres_attribute.h"
#include "files/ntfs/ntfs_cuts.h"
#include "runtime/base/arithmetic.h"

namespace support {
namespace {

using ntfs::AttributeType;

constexpr size_t kNameLength = 200;  // Eight entries fill a block.

// Numbers out of order, so that blocks split in the middle of the folder as well as at its end.
std::u16string NameOf(int number) {
  std::u16string name = Wide(std::to_string(number * 7919 % 1000));
  name.insert(0, kNameLength - name.size(), u'n');
  return name;
}

// Without the padding, for shorter messages.
std::u16string Short(std::u16string name) { return name.substr(name.find_first_not_of(u'n')); }

std::u16string PathOf(int number) { return u"d\\" + NameOf(number); }

uint64_t IndexBytes(ntfs::NTFSDriver& driver) {
  const auto entry = driver.GetDirectory(ntfs::kRootRecord)->names().Find(u"d");
  const ntfs::RecordPtr folder = driver.records().OpenRecord(entry.value().file);
  const auto blocks = ntfs::Attribute::Find(
      *folder, {AttributeType::kIndexAllocation, std::u16string(ntfs::kDirectoryIndexName)});
  return blocks ? blocks->GetDataSize() : 0;
}

// What another reader lists in the folder, which it reads block by block as the bitmap of its
// index gives them, with `open_files` opening the file of each name; nothing when it cannot read
// them all, as where a name leads to a record given up.
std::optional<std::multiset<std::u16string>> ListedByTool(const Bytes& image, bool open_files) {
  const ScratchDir scratch;
  WriteFile(scratch / "volume.img", image);
  Command command{"ntfsls", "-f", "-p", "/d", scratch / "volume.img"};
  if (open_files) command.push_back("-l");
  const CommandResult listing = RunCommand(command);
  if (listing.status != 0 || !listing.err.empty()) return std::nullopt;
  std::multiset<std::u16string> names;
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    // Behind the size, month, day, time and year.
    std::istringstream fields(line);
    std::string name;
    for (int field = 0; field < (open_files ? 6 : 1) && fields >> name; ++field) {
    }
    if (name != "." && name != "..") names.insert(Short(Wide(name)));
  }
  return names;
}

// What our driver lists in the folder, which it reads as a tree.
std::multiset<std::u16string> ListedByUs(rio_dir& root) {
  std::multiset<std::u16string> names;
  const std::unique_ptr<rio_dir> folder = root.OpenDir(u"d");
  EXPECT_TRUE(folder);
  if (folder) {
    for (const std::u16string& name : ListNames(*folder)) names.insert(Short(name));
  }
  return names;
}

// Names that a folder holds before a change, and those that the change adds and removes.
struct Names {
  std::set<std::u16string> had;
  std::set<std::u16string> added;
  std::set<std::u16string> removed;
  std::vector<std::pair<std::u16string, std::u16string>> renamed;  // of which one must stay
};

// Whatever of the change reached the medium: no name lost that the change kept, none that it
// never had, and none twice.
testing::AssertionResult Consistent(const Names& names,
                                    const std::multiset<std::u16string>& listed) {
  for (const std::u16string& name : names.had) {
    if (!names.removed.contains(name) && !listed.contains(name)) {
      return testing::AssertionFailure() << "lost " << Processor::String(name).ToUtf8();
    }
  }
  for (const auto& [from, to] : names.renamed) {
    if (!listed.contains(from) && !listed.contains(to)) {
      return testing::AssertionFailure() << "lost " << Processor::String(from).ToUtf8();
    }
  }
  for (const std::u16string& name : listed) {
    if (!names.had.contains(name) && !names.added.contains(name)) {
      return testing::AssertionFailure() << "foreign " << Processor::String(name).ToUtf8();
    }
    if (listed.count(name) != 1) {
      return testing::AssertionFailure() << "twice " << Processor::String(name).ToUtf8();
    }
  }
  return testing::AssertionSuccess();
}

// A folder of `count` names and another `more` names that its index then gains and gives up, on a
// volume whose MFT has room for more files. With `scattered` its blocks take clusters apart, one
// here and one there, where small files were deleted.
Bytes FolderOf(const char* cluster_size, int count, int more = 0, bool scattered = false) {
  NtfsVolume volume({{"d/first", {1}}}, {"-c", cluster_size}, 8 * kMiB);
  if (scattered) {
    constexpr int kSmallFiles = 256;
    for (int number = 0; number < kSmallFiles; ++number)
      PutFile(*volume.root, u"s" + Wide(std::to_string(number)), Bytes(1000, 1));
    for (int number = 0; number < kSmallFiles; number += 2)
      volume.root->DeleteFile(u"s" + Wide(std::to_string(number)));
    EXPECT_TRUE(Succeeded(Dismount(*volume.root)));
    volume.Mount();
  }
  for (int number = 0; number < count + more; ++number) PutFile(*volume.root, PathOf(number), {});
  for (int number = count; number < count + more; ++number) volume.root->DeleteFile(PathOf(number));
  for (int number = 0; number < 64; ++number)
    PutFile(*volume.root, Wide(std::to_string(number)), {});
  for (int number = 0; number < 64; ++number) volume.root->DeleteFile(Wide(std::to_string(number)));
  EXPECT_TRUE(Succeeded(Dismount(*volume.root)));
  volume.Unmount();
  return ReadFile(volume.image);
}

// The names of the folder from FolderOf.
std::set<std::u16string> NamesOf(int count) {
  std::set<std::u16string> names{u"first"};
  for (int number = 0; number < count; ++number) names.insert(Short(NameOf(number)));
  return names;
}

// The change adds and removes names in one write-back; wherever its writes stop, both readers
// find the folder consistent, and it takes and gives up names as before.
template <class Change>
void SweepNames(const Bytes& pristine, const Names& names, const Change& change, int spare,
                bool open_files = true, Cuts cuts = Cuts::kWhole) {
  const auto cut = [&](MemoryDisk& disk) {
    std::ignore = ErrorOf([&] { change(*Mounted(disk).root); });
  };
  SweepCuts(
      pristine, cut,
      [&](MemoryDisk& disk) {
        ASSERT_TRUE(IsSound(disk.bytes));
        const std::optional<std::multiset<std::u16string>> listed =
            ListedByTool(disk.bytes, open_files);
        ASSERT_TRUE(listed.has_value());
        EXPECT_TRUE(Consistent(names, *listed));

        Mounted mounted(disk);
        rio_dir& root = *mounted.root;
        const std::multiset<std::u16string> ours = ListedByUs(root);
        ASSERT_TRUE(Consistent(names, ours));
        ASSERT_TRUE(Succeeded(ErrorOf([&] { PutFile(root, PathOf(spare), Bytes{1}); })));
        root.DeleteFile(u"d\\first");
        ASSERT_TRUE(Succeeded(stream_take_error(root)));
        EXPECT_TRUE(Succeeded(Dismount(root)));
        EXPECT_TRUE(IsSound(disk.bytes));
        Names after = names;
        after.added.insert(Short(NameOf(spare)));
        after.removed.insert(u"first");
        EXPECT_TRUE(Consistent(after, ListedByUs(*Mounted(disk).root)));
        EXPECT_TRUE(Consistent(after, ListedByTool(disk.bytes, open_files)
                                          .value_or(std::multiset<std::u16string>{u"unreadable"})));
      },
      cuts);
}

// How many names the folder of FolderOf takes before the one that brings that growth of its blocks.
int NamesBeforeGrowth(const char* cluster_size, int growth) {
  NtfsVolume made({{"d/first", {1}}}, {"-c", cluster_size}, 8 * kMiB);
  for (int count = 0, growths = 0;; ++count) {
    const uint64_t before = IndexBytes(*made.driver);
    PutFile(*made.root, PathOf(count), {});
    if (IndexBytes(*made.driver) > before && ++growths == growth) return count;
    if (count > 300) throw std::logic_error("the folder does not grow");
  }
}

struct Split {
  const char* cluster_size;
  int growth;  // The growth of the folder's blocks that the cut change brings.
};

class NtfsIndexSplitCut : public testing::TestWithParam<Split> {};
// Splits as the tree deepens, where a block spans several clusters and where it fills one. The
// second growth also moves the attributes of the folder's blocks into an extension record.
INSTANTIATE_TEST_SUITE_P(Splits, NtfsIndexSplitCut,
                         testing::Values(Split{"512", 2}, Split{"512", 5}, Split{"4096", 2},
                                         Split{"4096", 3}, Split{"4096", 6}),
                         [](const testing::TestParamInfo<Split>& info) {
                           return std::string("Cluster") + info.param.cluster_size + "Growth" +
                                  std::to_string(info.param.growth);
                         });

// A split writes its new blocks before the node that names them, and never overwrites a block
// that the medium holds.
TEST_P(NtfsIndexSplitCut, LosesNoNameAndTearsNoBlock) {
  const auto [cluster_size, growth] = GetParam();
  const int count = NamesBeforeGrowth(cluster_size, growth);
  Names names{.had = NamesOf(count), .added = {Short(NameOf(count))}};
  SweepNames(
      FolderOf(cluster_size, count), names,
      [&](rio_dir& root) { PutFile(root, PathOf(count), {}); }, count + 1);
}

// A write of several blocks that stops in the middle leaves those blocks ahead of the cut whole and
// the others as they were, which only a tree that overwrites no block it names survives.
TEST(NtfsIndexTornCut, ASplitAndRemovalsSurviveWritesTornBetweenRecordsAndBlocks) {
  const int count = NamesBeforeGrowth("512", 5);
  SweepNames(
      FolderOf("512", count), {.had = NamesOf(count), .added = {Short(NameOf(count))}},
      [&](rio_dir& root) { PutFile(root, PathOf(count), {}); }, count + 1, true, Cuts::kTorn);
  Names names{.had = NamesOf(count)};
  std::vector<int> removed;
  for (int number = 0; number < count; number += 3) {
    removed.push_back(number);
    names.removed.insert(Short(NameOf(number)));
  }
  SweepNames(
      FolderOf("4096", count), names,
      [&](rio_dir& root) {
        for (const int number : removed) root.DeleteFile(PathOf(number));
        ThrowIfError(stream_take_error(root));
      },
      count, true, Cuts::kTorn);
}

// The image with the bitmap of the folder's index moved into clusters, as a large folder has it.
// A change with the bitmap there leaves the root without items: with `spare` this adds that name
// and takes it away again.
Bytes WithBitmapApart(Bytes image, std::optional<int> spare = std::nullopt) {
  MemoryDisk disk(std::move(image));
  {
    Mounted mounted(disk);
    auto& driver = static_cast<ntfs::NTFSDriver&>(*mounted.driver);
    const auto entry = driver.GetDirectory(ntfs::kRootRecord)->names().Find(u"d");
    const ntfs::RecordPtr folder = driver.records().OpenRecord(entry.value().file);
    const ntfs::AttributeKey key{AttributeType::kBitmap, std::u16string(ntfs::kDirectoryIndexName)};
    folder->Change([&] { ntfs::NonresAttribute::Convert(*folder, key); });
    EXPECT_FALSE(ntfs::Attribute::Require(*folder, key).IsResident());
    if (spare) {
      PutFile(*mounted.root, PathOf(*spare), {});
      mounted.root->DeleteFile(PathOf(*spare));
    }
    EXPECT_TRUE(Succeeded(Dismount(*mounted.root)));
  }
  return disk.bytes;
}

// Where the bitmap of the blocks lies apart from the root, the record that holds the root cannot
// store it in the same write: the bitmap goes first, the root then names the blocks that it gives,
// and each reader meets a whole folder, the one that follows the bitmap at least as new as the
// other. A split that reaches the root, and removals that empty blocks and take names out of the
// nodes above, whether a write stops between two or tears one.
TEST(NtfsIndexBitmapApartCut, ASplitAndRemovalsLeaveBothReadersAWholeFolder) {
  // The first split below a root that names one block.
  const int count = NamesBeforeGrowth("4096", 2);
  const Bytes before_split = WithBitmapApart(FolderOf("4096", count));
  constexpr int kCount = 48;
  std::vector<int> order(kCount);
  std::iota(order.begin(), order.end(), 0);
  std::ranges::sort(order, {}, NameOf);
  Names names{.had = NamesOf(kCount)};
  std::vector<int> removed;
  for (int index = 2; index < kCount; index += 2) {
    removed.push_back(order[index]);
    names.removed.insert(Short(NameOf(order[index])));
  }
  const Bytes before_removals = WithBitmapApart(FolderOf("4096", kCount), kCount + 1);
  for (const Cuts cuts : {Cuts::kWhole, Cuts::kTorn}) {
    SweepNames(
        before_split, {.had = NamesOf(count), .added = {Short(NameOf(count))}},
        [&](rio_dir& root) { PutFile(root, PathOf(count), {}); }, count + 1, true, cuts);
    SweepNames(
        before_removals, names,
        [&](rio_dir& root) {
          for (const int number : removed) root.DeleteFile(PathOf(number));
          ThrowIfError(stream_take_error(root));
        },
        kCount, true, cuts);
  }
}

class NtfsIndexWriteBackCut : public testing::TestWithParam<Cuts> {};
INSTANTIATE_TEST_SUITE_P(Cuts, NtfsIndexWriteBackCut, testing::Values(Cuts::kWhole, Cuts::kTorn),
                         [](const testing::TestParamInfo<Cuts>& info) {
                           return info.param == Cuts::kWhole ? "Whole" : "Torn";
                         });

// A file's data that waits in the cache brings it to write back on its own once enough waits,
// which it must not do in the middle of a change: what it writes then is all that a cut leaves.
// With each amount in turn that makes it write back somewhere on the way of a new name that
// splits the folder's index, and then while that name's times are stored, which must copy the
// blocks that the write-back stored, as a cut may tear one.
TEST_P(NtfsIndexWriteBackCut, AWriteBackOnTheWayOfASplitLeavesAWholeFolder) {
  const int count = NamesBeforeGrowth("4096", 2);
  const Bytes pristine = FolderOf("4096", count);
  const Names names{.had = NamesOf(count), .added = {Short(NameOf(count))}};
  constexpr uint64_t kPiece = 1000;
  int swept = 0;
  for (uint64_t waiting = kMiB - 32 * kKiB; waiting < kMiB; waiting += 4 * kKiB) {
    SCOPED_TRACE(waiting);
    // In small writes, which the cache keeps.
    const auto write_big = [&](rio_dir& root) {
      std::unique_ptr<rio_file> big = root.CreateFile(u"big", false);
      for (uint64_t done = 0; big && done < waiting; done += kPiece) {
        big->Write(Bytes(std::min(kPiece, waiting - done), 0x5A));
      }
      return big;
    };
    const auto change = [&](rio_dir& root) {
      const std::unique_ptr<rio_file> big = write_big(root);
      PutFile(root, PathOf(count), {});
    };
    // Only the amounts that make it write back before the name is in.
    MemoryDisk probe(pristine);
    bool wrote = false;
    {
      Mounted mounted(probe);
      const std::unique_ptr<rio_file> big = write_big(*mounted.root);
      probe.fails = [&](Fdisk::IoCode code, uint64_t, uint64_t) {
        wrote = wrote || code == Fdisk::IoCode::kWrite;
        return false;
      };
      PutFile(*mounted.root, PathOf(count), {});
      probe.fails = nullptr;
    }
    if (!wrote) continue;
    ++swept;
    SweepNames(pristine, names, change, count + 1, true, GetParam());
    if (testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(swept, 0);
}

// With clusters smaller than a block, each cluster of a block that lies apart from the others is a
// write of its own, and a cut among them tears the block: it must be one that no node on the medium
// names yet.
TEST(NtfsIndexScatteredCut, ASplitIntoBlocksOfClustersApartLosesNoName) {
  const int count = NamesBeforeGrowth("512", 5);
  const Bytes pristine = FolderOf("512", count, 0, true);
  {
    MemoryDisk disk(pristine);
    Mounted mounted(disk);
    auto& driver = static_cast<ntfs::NTFSDriver&>(*mounted.driver);
    const auto entry = driver.GetDirectory(ntfs::kRootRecord)->names().Find(u"d");
    const ntfs::RecordPtr folder = driver.records().OpenRecord(entry.value().file);
    const ntfs::AttributeKey key{AttributeType::kIndexAllocation,
                                 std::u16string(ntfs::kDirectoryIndexName)};
    const ntfs::ClusterMap& map = folder->MapOf(key);
    EXPECT_GT(map.Slice(0, map.cluster_count()).size(), 4U);
  }
  for (const Cuts cuts : {Cuts::kWhole, Cuts::kTorn}) {
    SweepNames(
        pristine, {.had = NamesOf(count), .added = {Short(NameOf(count))}},
        [&](rio_dir& root) { PutFile(root, PathOf(count), {}); }, count + 1, true, cuts);
  }
}

class NtfsIndexReuseCut : public testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(ClusterSizes, NtfsIndexReuseCut, testing::Values("512", "4096"));

// Renames within the folder empty a block of its middle names and split blocks at its end. The
// emptied block stays taken until the node that named it is stored, so the splits take others.
TEST_P(NtfsIndexReuseCut, AFreedBlockIsNotTakenAgainInTheSameWriteBack) {
  constexpr int kCount = 32;
  constexpr int kMoved = 12;
  std::vector<int> order(kCount);
  std::iota(order.begin(), order.end(), 0);
  std::ranges::sort(order, {}, NameOf);
  Names names{.had = NamesOf(kCount)};
  std::vector<std::pair<int, int>> moves;
  for (int index = 0; index < kMoved; ++index) {
    const int from = order[(kCount - kMoved) / 2 + index];
    const int to = kCount + 1 + index;
    moves.emplace_back(from, to);
    names.removed.insert(Short(NameOf(from)));
    names.added.insert(Short(NameOf(to)));
    names.renamed.emplace_back(Short(NameOf(from)), Short(NameOf(to)));
  }
  SweepNames(
      FolderOf(GetParam(), kCount), names,
      [&](rio_dir& root) {
        for (const auto& [from, to] : moves) root.MoveDirectory(PathOf(from), PathOf(to));
        ThrowIfError(stream_take_error(root));
      },
      // A file that holds both names for a moment has its record grow into an extension, which
      // one write-back may store behind the base that names it: the other reader then refuses to
      // open that file.
      kCount, false);
}

struct Removal {
  const char* cluster_size;
  int step;  // Every step-th name in the order of the folder goes, from the third on.
};

class NtfsIndexRemovalCut : public testing::TestWithParam<Removal> {};
// A run of names together empties blocks and takes the names that part them from the nodes above;
// names apart take them from leaves and from the nodes above alike.
INSTANTIATE_TEST_SUITE_P(Removals, NtfsIndexRemovalCut,
                         testing::Values(Removal{"512", 1}, Removal{"4096", 2}),
                         [](const testing::TestParamInfo<Removal>& info) {
                           return std::string("Cluster") + info.param.cluster_size + "Step" +
                                  std::to_string(info.param.step);
                         });

// Files deleted from a folder one after the other: wherever the writes stop, the folder reads
// whole, and each of its names is there or gone, never one of a record given up.
TEST_P(NtfsIndexRemovalCut, LeavesEachNameThereOrGone) {
  constexpr int kCount = 48;
  constexpr int kRemoved = 23;
  const auto [cluster_size, step] = GetParam();
  std::vector<int> order(kCount);
  std::iota(order.begin(), order.end(), 0);
  std::ranges::sort(order, {}, NameOf);
  Names names{.had = NamesOf(kCount)};
  std::vector<int> removed;
  for (int index = 0; index < kRemoved; ++index) {
    removed.push_back(order[2 + index * step]);
    names.removed.insert(Short(NameOf(removed.back())));
  }
  SweepNames(
      FolderOf(cluster_size, kCount), names,
      [&](rio_dir& root) {
        for (const int number : removed) root.DeleteFile(PathOf(number));
        ThrowIfError(stream_take_error(root));
      },
      kCount);
}

// On a full volume a rename whose new name splits a block of the folder's index takes clusters that
// a deletion gave up in the same write-back: it settles the cache first.
TEST(NtfsIndexRoom, ARenameIntoAFolderThatSplitsUsesWhatWasJustFreed) {
  const int count = NamesBeforeGrowth("4096", 2);
  NtfsVolume volume({{"d/first", {1}}, {"s/x", {2}}}, {}, 8 * kMiB);
  for (int number = 0; number < count; ++number) PutFile(*volume.root, PathOf(number), {});
  PutFile(*volume.root, u"spare", Bytes(64 * kKiB, 5));
  volume.FillUp(u"fill");
  const uint64_t cluster = volume.driver->geometry().cluster_size;
  {
    const auto fill = volume.root->OpenFileReadWrite(u"fill", false);
    fill->SetSize(RoundDown(fill->GetSize(), cluster) - cluster);
  }
  EXPECT_TRUE(Succeeded(Dismount(*volume.root)));
  volume.Mount();
  EXPECT_EQ(volume.root->GetSpaceInfo().free, cluster);
  volume.root->DeleteFile(u"spare");
  volume.root->MoveDirectory(u"s\\x", PathOf(count));
  ASSERT_TRUE(Succeeded(stream_take_error(*volume.root)));
  EXPECT_EQ(GetFile(*volume.root, PathOf(count)), Bytes{2});
  volume.ExpectClean();
}

}  // namespace
}  // namespace support
