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

// What our driver lists in the folder, which it reads as a tree. A rename cut between the record
// and the index leaves the file under the index's name, and the place behind it that names the
// record's, which is no name of the folder.
std::multiset<std::u16string> ListedByUs(rio_dir& root) {
  std::multiset<std::u16string> names;
  const std::unique_ptr<rio_dir> folder = root.OpenDir(u"d");
  EXPECT_TRUE(folder);
  if (folder) {
    for (const std::u16string& name : ListNames(*folder)) {
      if (!name.starts_with(u"[запись папки ")) names.insert(Short(name));
    }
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

// What a cut left: sound, and the other reader, opening each file or not, lists the folder as a
// cut change may leave it.
void ExpectSoundAndListedAsCut(const Bytes& image, const Names& names, bool open_files = true) {
  ASSERT_TRUE(IsSound(image));
  const auto listed = ListedByTool(image, open_files);
  ASSERT_TRUE(listed.has_value());
  EXPECT_TRUE(Consistent(names, *listed));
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
template <class Change, class CutList>
void SweepNames(const Bytes& pristine, const Names& names, const Change& change, int spare,
                bool open_files, const CutList& cuts) {
  const auto cut = [&](MemoryDisk& disk) {
    std::ignore = ErrorOf([&] { change(*Mounted(disk).root); });
  };
  SweepCuts(
      pristine, cut,
      [&](MemoryDisk& disk) {
        ASSERT_NO_FATAL_FAILURE(ExpectSoundAndListedAsCut(disk.bytes, names, open_files));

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

template <class Change>
void SweepNames(const Bytes& pristine, const Names& names, const Change& change, int spare,
                bool open_files = true) {
  SweepNames(pristine, names, change, spare, open_files, Cuts::kWhole);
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

// The image with the free records ahead of the folder's taken by files in the root, so that the
// records that a change of the folder takes lie behind its own on the medium.
Bytes WithRecordsAheadTaken(Bytes image) {
  MemoryDisk disk(std::move(image));
  {
    Mounted mounted(disk);
    auto& driver = static_cast<ntfs::NTFSDriver&>(*mounted.driver);
    const auto record_of = [&](std::u16string_view name) {
      return driver.GetDirectory(ntfs::kRootRecord)->names().Find(name).value().file.record;
    };
    const uint32_t folder = record_of(u"d");
    for (int number = 0;; ++number) {
      const std::u16string name = u"k" + Wide(std::to_string(number));
      PutFile(*mounted.root, name, {});
      if (record_of(name) > folder) {
        mounted.root->DeleteFile(name);
        break;
      }
    }
    EXPECT_TRUE(Succeeded(Dismount(*mounted.root)));
  }
  return disk.bytes;
}

struct Split {
  const char* cluster_size;
  int growth;  // The growth of the folder's blocks that the cut change brings.
  bool records_ahead_taken = false;
};

class NtfsIndexSplitCut : public testing::TestWithParam<Split> {};
// Splits as the tree deepens, where a block spans several clusters and where it fills one. The
// second growth also moves the attributes of the folder's blocks into an extension record, which
// lies ahead of the folder's record on the medium or, with the records ahead taken, behind it.
INSTANTIATE_TEST_SUITE_P(Splits, NtfsIndexSplitCut,
                         testing::Values(Split{"512", 2}, Split{"512", 2, true}, Split{"512", 5},
                                         Split{"4096", 2}, Split{"4096", 3}, Split{"4096", 6}),
                         [](const testing::TestParamInfo<Split>& info) {
                           return std::string("Cluster") + info.param.cluster_size + "Growth" +
                                  std::to_string(info.param.growth) +
                                  (info.param.records_ahead_taken ? "Behind" : "");
                         });

// A split writes its new blocks before the node that names them, and never overwrites a block
// that the medium holds.
TEST_P(NtfsIndexSplitCut, LosesNoNameAndTearsNoBlock) {
  const auto [cluster_size, growth, records_ahead_taken] = GetParam();
  const int count = NamesBeforeGrowth(cluster_size, growth);
  Names names{.had = NamesOf(count), .added = {Short(NameOf(count))}};
  const Bytes folder = FolderOf(cluster_size, count);
  SweepNames(
      records_ahead_taken ? WithRecordsAheadTaken(folder) : folder, names,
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
// With `bytes`, the bitmap is lengthened to that many with zeros.
Bytes WithBitmapApart(Bytes image, std::optional<int> spare = std::nullopt, uint64_t bytes = 0) {
  MemoryDisk disk(std::move(image));
  {
    Mounted mounted(disk);
    auto& driver = static_cast<ntfs::NTFSDriver&>(*mounted.driver);
    const auto entry = driver.GetDirectory(ntfs::kRootRecord)->names().Find(u"d");
    const ntfs::RecordPtr folder = driver.records().OpenRecord(entry.value().file);
    const ntfs::AttributeKey key{AttributeType::kBitmap, std::u16string(ntfs::kDirectoryIndexName)};
    folder->Change([&] { ntfs::NonresAttribute::Convert(*folder, key); });
    const ntfs::Attribute bitmap = ntfs::Attribute::Require(*folder, key);
    EXPECT_FALSE(bitmap.IsResident());
    if (bytes > bitmap.GetDataSize()) {
      bitmap.WriteExact(bitmap.GetDataSize(), Bytes(bytes - bitmap.GetDataSize()));
    }
    if (spare) {
      PutFile(*mounted.root, PathOf(*spare), {});
      mounted.root->DeleteFile(PathOf(*spare));
    }
    EXPECT_TRUE(Succeeded(Dismount(*mounted.root)));
  }
  return disk.bytes;
}

// Where the bitmap of the blocks lies apart from the root, each change writes it anew where nothing
// names it, and the record that holds the root names it at the same write as the root: each reader
// meets a whole folder, the old one or the new. A split that reaches the root, and removals that
// empty blocks and take names out of the nodes above, whether a write stops between two or tears
// one.
class NtfsIndexBitmapApartSweep : public testing::TestWithParam<Cuts> {};
INSTANTIATE_TEST_SUITE_P(Cuts, NtfsIndexBitmapApartSweep,
                         testing::Values(Cuts::kWhole, Cuts::kTorn),
                         [](const testing::TestParamInfo<Cuts>& info) {
                           return info.param == Cuts::kWhole ? "Whole" : "Torn";
                         });

TEST_P(NtfsIndexBitmapApartSweep, ASplitLeavesBothReadersAWholeFolder) {
  // The first split below a root that names one block.
  const int count = NamesBeforeGrowth("4096", 2);
  SweepNames(
      WithBitmapApart(FolderOf("4096", count)),
      {.had = NamesOf(count), .added = {Short(NameOf(count))}},
      [&](rio_dir& root) { PutFile(root, PathOf(count), {}); }, count + 1, true, GetParam());
}

TEST_P(NtfsIndexBitmapApartSweep, RemovalsLeaveBothReadersAWholeFolder) {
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
  SweepNames(
      WithBitmapApart(FolderOf("4096", kCount), kCount + 1), names,
      [&](rio_dir& root) {
        for (const int number : removed) root.DeleteFile(PathOf(number));
        ThrowIfError(stream_take_error(root));
      },
      kCount, true, GetParam());
}

// A root that holds items beside the blocks that it names, as a resident bitmap lets it or another
// system leaves it, with the bitmap then apart: the first change moves those items down into a
// block, and each reader finds them once wherever its writes stop.
TEST(NtfsIndexBitmapApartCut, ItemsMovedOutOfTheRootShowOnceToBothReaders) {
  // The first split has put the median into the root.
  const int count = NamesBeforeGrowth("4096", 3);
  const Bytes pristine = WithBitmapApart(FolderOf("4096", count));
  {
    MemoryDisk disk(pristine);
    Mounted mounted(disk);
    auto& driver = static_cast<ntfs::NTFSDriver&>(*mounted.driver);
    const auto entry = driver.GetDirectory(ntfs::kRootRecord)->names().Find(u"d");
    const ntfs::RecordPtr folder = driver.records().OpenRecord(entry.value().file);
    const ntfs::Attribute root = ntfs::Attribute::Require(
        *folder, {AttributeType::kIndexRoot, std::u16string(ntfs::kDirectoryIndexName)});
    const ntfs::IndexNode node =
        ntfs::IndexNode::Parse(root.entry().value().subspan(offsetof(ntfs::IndexRoot, node)));
    ASSERT_FALSE(node.items.empty());
    ASSERT_FALSE(node.is_leaf());
  }
  for (const Cuts cuts : {Cuts::kWhole, Cuts::kTorn}) {
    SweepNames(
        pristine, {.had = NamesOf(count), .added = {Short(NameOf(count))}},
        [&](rio_dir& root) { PutFile(root, PathOf(count), {}); }, count + 1, true, cuts);
  }
  // The clusters that the bitmap left are free again.
  MemoryDisk disk(pristine);
  {
    Mounted mounted(disk);
    for (int number = count; number < count + 3; ++number)
      PutFile(*mounted.root, PathOf(number), {});
    EXPECT_TRUE(Succeeded(Dismount(*mounted.root)));
  }
  const ScratchDir scratch;
  WriteFile(scratch / "volume.img", disk.bytes);
  EXPECT_TRUE(VolumeIsClean(scratch / "volume.img", VolumeType::kNtfs));
}

// A bitmap of the blocks that spans sectors may tear between them where it is written, which must
// leave both readers the bitmap that goes with the root they read.
TEST(NtfsIndexBitmapApartCut, ABitmapTornBetweenItsSectorsLeavesAWholeFolder) {
  const int count = NamesBeforeGrowth("4096", 3);
  constexpr uint64_t kBitmapBytes = 3 * kDefaultSectorSize;
  const Bytes pristine = WithBitmapApart(FolderOf("4096", count), std::nullopt, kBitmapBytes);
  const auto change = [&](rio_dir& root) { PutFile(root, PathOf(count), {}); };
  std::pair<uint64_t, uint64_t> bitmap;  // its first sector and the one behind it
  const auto writes = WritesOf(
      pristine, [&](MemoryDisk& disk) { change(*Mounted(disk).root); },
      [&](MemoryDisk& disk) {
        Mounted mounted(disk);
        auto& driver = static_cast<ntfs::NTFSDriver&>(*mounted.driver);
        const auto entry = driver.GetDirectory(ntfs::kRootRecord)->names().Find(u"d");
        const ntfs::RecordPtr folder = driver.records().OpenRecord(entry.value().file);
        const ntfs::Attribute stored = ntfs::Attribute::Require(
            *folder, {AttributeType::kBitmap, std::u16string(ntfs::kDirectoryIndexName)});
        bitmap = {stored.SectorOf(0), stored.SectorOf(kBitmapBytes - 1) + 1};
      });
  std::vector<WriteCut> cuts;
  for (uint64_t made = 0; made < writes.size(); ++made) {
    const auto [sector, sectors] = writes[made];
    if (sector >= bitmap.second || sector + sectors <= bitmap.first) continue;
    for (uint64_t kept = 1; kept < sectors; ++kept) cuts.push_back({.made = made, .torn = kept});
  }
  ASSERT_FALSE(cuts.empty());
  SweepNames(pristine, {.had = NamesOf(count), .added = {Short(NameOf(count))}}, change, count + 1,
             true, cuts);
}

// The checker finds the volume clean, and the other reader lists just `names` in the folder,
// opening the file of each.
void ExpectCleanWith(const Bytes& image, const std::set<std::u16string>& names) {
  const ScratchDir scratch;
  WriteFile(scratch / "volume.img", image);
  EXPECT_TRUE(VolumeIsClean(scratch / "volume.img", VolumeType::kNtfs));
  const auto listed = ListedByTool(image, true);
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(std::set<std::u16string>(listed->begin(), listed->end()), names);
}

// A volume filled up by a file in the root, beside a folder of `count` names whose index has
// blocks, with their bitmap apart from the root or in the folder's record.
Bytes FullVolumeWithFolderOf(int count, bool bitmap_apart) {
  const Bytes folder = FolderOf("4096", count);
  MemoryDisk disk(bitmap_apart ? WithBitmapApart(folder) : folder);
  {
    Mounted mounted(disk);
    const auto file = mounted.root->CreateFile(u"big", false);
    file->Write(Bytes(mounted.root->GetSpaceInfo().total, 0xAA));
    EXPECT_EQ(mounted.Free(), 0U);
    EXPECT_TRUE(Succeeded(Dismount(*mounted.root)));
  }
  return disk.bytes;
}

// A user deletes files to make room: on a full volume a name still goes out of a folder whose
// index blocks each change copies, though the deleted file frees no cluster, wherever the writes
// stop; and a second deletion after the cut still finds room.
class NtfsIndexFullVolume : public testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(Bitmaps, NtfsIndexFullVolume, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "BitmapApart" : "BitmapInRecord";
                         });

TEST_P(NtfsIndexFullVolume, DeletesANameWhereverItsWritesStop) {
  const int count = NamesBeforeGrowth("4096", 2) + 1;
  const Bytes pristine = FullVolumeWithFolderOf(count, GetParam());
  const int removed = count / 2;
  const Names names{.had = NamesOf(count), .removed = {Short(NameOf(removed))}};
  const auto remove = [&](MemoryDisk& disk) {
    Mounted mounted(disk);
    mounted.root->DeleteFile(PathOf(removed));
    return stream_take_error(*mounted.root);
  };
  {
    MemoryDisk disk(pristine);
    ASSERT_TRUE(Succeeded(remove(disk)));
    std::set<std::u16string> left = names.had;
    left.erase(Short(NameOf(removed)));
    ExpectCleanWith(disk.bytes, left);
  }
  for (const Cuts cuts : {Cuts::kWhole, Cuts::kTorn}) {
    SweepCuts(
        pristine, [&](MemoryDisk& disk) { std::ignore = remove(disk); },
        [&](MemoryDisk& disk) {
          ASSERT_NO_FATAL_FAILURE(ExpectSoundAndListedAsCut(disk.bytes, names));
          {
            Mounted mounted(disk);
            ASSERT_TRUE(Consistent(names, ListedByUs(*mounted.root)));
            mounted.root->DeleteFile(u"d\\first");
            ASSERT_TRUE(Succeeded(stream_take_error(*mounted.root)));
            EXPECT_TRUE(Succeeded(Dismount(*mounted.root)));
          }
          EXPECT_TRUE(IsSound(disk.bytes));
          Names after = names;
          after.removed.insert(u"first");
          EXPECT_TRUE(
              Consistent(after, ListedByTool(disk.bytes, true)
                                    .value_or(std::multiset<std::u16string>{u"unreadable"})));
        },
        cuts);
    if (HasFatalFailure()) return;
  }
}

// What the deletions take comes back to them: every name of the folder goes in turn, each in a
// mount of its own, then the file that filled the volume, whose room refills what they took; the
// room then told is written whole, and the volume is full again with that room kept.
TEST_P(NtfsIndexFullVolume, DeletesEveryNameInTurnAndThenTheFileThatFilledIt) {
  const int count = NamesBeforeGrowth("4096", 2) + 1;
  MemoryDisk disk(FullVolumeWithFolderOf(count, GetParam()));
  std::vector<std::u16string> paths{u"d\\first"};
  for (int number = 0; number < count; ++number) paths.push_back(PathOf(number));
  paths.emplace_back(u"big");
  for (const std::u16string& path : paths) {
    SCOPED_TRACE(Processor::String(Short(path)).ToUtf8());
    Mounted mounted(disk);
    mounted.root->DeleteFile(path);
    ASSERT_TRUE(Succeeded(stream_take_error(*mounted.root)));
    ASSERT_TRUE(Succeeded(Dismount(*mounted.root)));
  }
  const ScratchDir scratch;
  {
    Mounted mounted(disk);
    EXPECT_TRUE(ListedByUs(*mounted.root).empty());
    const uint64_t told = mounted.Free();
    const uint64_t kept = static_cast<ntfs::NTFSDriver&>(*mounted.driver).RoomKeptForRemovals();
    EXPECT_GT(kept, 0U);
    WriteFile(scratch / "volume.img", disk.bytes);
    EXPECT_EQ(told + kept, NtfsFreeBytes(scratch / "volume.img"));
    const auto file = mounted.root->CreateFile(u"again", false);
    EXPECT_EQ(file->Write(Bytes(told, 0x55)), told);
    EXPECT_EQ(mounted.Free(), 0U);
    ASSERT_TRUE(Succeeded(Dismount(*mounted.root)));
  }
  WriteFile(scratch / "volume.img", disk.bytes);
  EXPECT_TRUE(VolumeIsClean(scratch / "volume.img", VolumeType::kNtfs));
  EXPECT_EQ(NtfsFreeBytes(scratch / "volume.img"),
            static_cast<ntfs::NTFSDriver&>(*Mounted(disk).driver).RoomKeptForRemovals());
}

// A restore replaces a file by renaming: on a full volume a rename within a folder whose index
// blocks each change copies finds the room kept for removals, wherever its writes stop, where the
// new name takes no more of the index than the old one; and a deletion after it still finds room.
TEST_P(NtfsIndexFullVolume, RenamesInItsFolderWhereverItsWritesStop) {
  const int count = NamesBeforeGrowth("4096", 2) + 1;
  const Bytes pristine = FullVolumeWithFolderOf(count, GetParam());
  const int moved = count / 2;
  const Names names{.had = NamesOf(count),
                    .added = {Short(NameOf(count))},
                    .removed = {Short(NameOf(moved))},
                    .renamed = {{Short(NameOf(moved)), Short(NameOf(count))}}};
  const auto rename = [&](MemoryDisk& disk) {
    Mounted mounted(disk);
    mounted.root->MoveDirectory(PathOf(moved), PathOf(count));
    return stream_take_error(*mounted.root);
  };
  const auto delete_another = [](MemoryDisk& disk) {
    Mounted mounted(disk);
    mounted.root->DeleteFile(u"d\\first");
    ASSERT_TRUE(Succeeded(stream_take_error(*mounted.root)));
    EXPECT_TRUE(Succeeded(Dismount(*mounted.root)));
  };
  {
    MemoryDisk disk(pristine);
    ASSERT_TRUE(Succeeded(rename(disk)));
    std::set<std::u16string> left = names.had;
    left.erase(Short(NameOf(moved)));
    left.insert(Short(NameOf(count)));
    ExpectCleanWith(disk.bytes, left);
    {
      // Data still finds no room but the end of its last cluster.
      Mounted mounted(disk);
      const auto big = mounted.root->OpenFileReadWrite(u"big", false);
      big->SeekSet(big->GetSize());
      EXPECT_LT(big->Write(Bytes(8 * kKiB, 0xBB)), 4 * kKiB);
      EXPECT_TRUE(Succeeded(Dismount(*mounted.root)));
    }
    delete_another(disk);
    left.erase(u"first");
    ExpectCleanWith(disk.bytes, left);
  }
  SweepCuts(
      pristine, [&](MemoryDisk& disk) { std::ignore = rename(disk); },
      [&](MemoryDisk& disk) {
        ASSERT_NO_FATAL_FAILURE(ExpectSoundAndListedAsCut(disk.bytes, names));
        EXPECT_TRUE(Consistent(names, ListedByUs(*Mounted(disk).root)));
        delete_another(disk);
        EXPECT_TRUE(IsSound(disk.bytes));
      });
}

// Where only the room kept for removals is left, a rename that would grow an index is refused as
// the volume being full, and leaves both names as they were: to a longer name in the folder, or
// into another folder.
TEST_P(NtfsIndexFullVolume, RefusesARenameThatGrowsAnIndexAndKeepsEveryName) {
  const int count = NamesBeforeGrowth("4096", 2) + 1;
  const Bytes pristine = FullVolumeWithFolderOf(count, GetParam());
  const int moved = count / 2;
  for (const std::u16string& to :
       {u"d\\" + std::u16string(kNameLength + 40, u'n'), std::u16string(u"moved")}) {
    SCOPED_TRACE(Processor::String(Short(to)).ToUtf8());
    MemoryDisk disk(pristine);
    {
      Mounted mounted(disk);
      mounted.root->MoveDirectory(PathOf(moved), to);
      EXPECT_TRUE(FailedWith(stream_take_error(*mounted.root), FileError::kDiskFull));
      EXPECT_EQ(ListedByUs(*mounted.root), ListedByTool(pristine, false).value());
      EXPECT_FALSE(mounted.root->Find(u"moved"));
      mounted.root->ClearError();
      EXPECT_TRUE(Succeeded(Dismount(*mounted.root)));
    }
    ExpectCleanWith(disk.bytes, NamesOf(count));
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
