// Merges of two volumes by moving files, driven as the layer above drives them: checked under
// `tmp`, recorded, then committed; judged by the file systems' own checkers.
#include <gmock/gmock.h>

#include "disks/holders/holder.h"
#include "disks/mount/volume_mount_manager.h"
#include "engine/core/da_api.h"
#include "engine/core/da_hooks.h"
#include "engine/merge/exchange_block.h"
#include "engine/merge/main_operation.h"
#include "engine/merge/merge.h"
#include "imaging/volume/errors.h"
#include "runtime/base/unit_text.h"
#include "support/fat_layout.h"
#include "support/machine/test_machine.h"
#include "support/test_disk.h"

namespace {

using Device = support::TestMachine::Device;
using support::FileTree;
using support::PartitionEntry;
using support::Under;
using support::VolumeType;
using enum DaId;

// ext2 volumes keep their names in the PC's code page, so these names stay plain.
FileTree PortableTree(uint64_t seed, int files, size_t largest) {
  // `files` is an upper bound: what is dropped below is not replaced, so the tree can come out
  // smaller than asked for.
  FileTree tree = support::SeededTree(seed, files, largest);
  // A byte of 0x80 or above anywhere in the path drops the file, since UTF-8 uses such bytes in
  // every character outside ASCII.
  std::erase_if(tree, [](const auto& file) {
    return std::ranges::any_of(file.first, [](char byte) { return (byte & 0x80) != 0; });
  });
  return tree;
}

// Gives a test one machine and one opened API. A test adds its disks, and makes any changes to
// their images, before it calls Open(); it then drives the API through Set() and judges the
// outcome by Table() and by the files on the image. Partition numbers for Id() start at 1, while
// Table() is indexed from 0.
class VolumeMoveTest : public testing::Test {
 protected:
  VolumeMoveTest() {
    da_api_init();
    InstallVolumeMoves();
    // The hook keeps `this`, so the destructor has to take it away again before the object is
    // gone.
    da_api_set_error_hook([this](uint32_t, uint32_t, DaId, const ErrorRef& error, bool goes_on) {
      failures_.push_back(error);
      went_on_.push_back(goes_on);
    });
  }
  // The API closes while the hook is still set. An error told during the close can still be
  // stored, because the members outlive this body.
  ~VolumeMoveTest() override {
    da_api_close();
    da_api_set_error_hook({});
    da_api_set_volume_moves({});
  }

  void Open() {
    da_api_open();
    ASSERT_EQ(da_api_error(), DaError::kNone);
  }
  uint32_t Id(uint32_t number) const { return machine_.Partition(0, number).Id(); }
  // Read anew from the image at each call, not asked of the API, so it shows what a commit really
  // wrote.
  std::vector<PartitionEntry> Table() const {
    return support::ReadPartitionTable(machine_.Image(0));
  }

  // Those of the first disk.
  static std::vector<uint32_t> PartitionIds() {
    std::vector<uint32_t> ids;
    // Puts the walk back to its start. Each `next_disk` then goes one holder further, and an empty
    // `holder` ends the loop; holders that are no partitions are passed over.
    Set({{cur_disk, 0}, {disk_next, 0}, {holder, 0}});
    for (da_api_set(next_disk); da_api_get(holder); da_api_set(next_disk)) {
      if (da_api_get(is_partition)) ids.push_back(da_api_get(id));
    }
    return ids;
  }

  // Steps run strictly in the order given, and nothing is checked between them. A caller that
  // cares reads da_api_error() itself afterwards.
  static void Set(const std::vector<std::pair<DaId, DaValue>>& steps) {
    for (const auto& [id, value] : steps) da_api_set(id, value);
  }

  // The merge of partition 2 into partition 1, into `folder` where one is given, recorded with
  // the parameters of its check and committed.
  void CommitMergeOfTheSecondIntoTheFirst(std::u16string_view folder = {}) {
    // Two rounds. The first is a trial that yields two values: `check` from `merge_init` and
    // `parameters` from `merge_start`. The second repeats the same steps between `tmp` 0 and `tmp`
    // 1 with both values handed back, and that recorded round is what the commit carries out.
    Set({{id, Id(1)}});
    const DaValue check = da_api_set(merge_init, Id(2));
    ASSERT_EQ(da_api_error(), DaError::kNone);
    // Without a folder the path step is left out in both rounds, and the source's files are
    // expected in the root of the target.
    if (!folder.empty()) Set({{merge_set_path, folder}});
    const DaValue parameters = da_api_set(merge_start, check);
    ASSERT_EQ(da_api_error(), DaError::kNone);
    std::vector<std::pair<DaId, DaValue>> steps = {{merge_start, 0},    {tmp, 0},
                                                   {op_mark, 1},        {id, Id(1)},
                                                   {merge_init, Id(2)}, {merge_params, parameters}};
    // The folder and `check` are appended after the fixed steps because the path must come between
    // `merge_init` and `merge_start`, just as in the trial.
    if (!folder.empty()) steps.emplace_back(merge_set_path, folder);
    steps.emplace_back(merge_start, check);
    steps.emplace_back(tmp, 1);
    Set(steps);
    ASSERT_EQ(da_api_error(), DaError::kNone);
    da_api_commit();
    ASSERT_EQ(da_api_error(), DaError::kNone) << Report();
  }

  // The failures that the error hook heard of, with their details.
  std::string Report() const {
    // One line for each error: its code, its text, then its parameters as name=value. The causes
    // of a failure follow it, outermost first, so a test can search the text for a code or name
    // that lies deep in the chain.
    std::string text;
    for (const ErrorRef& failure : failures_) {
      for (ErrorRef error = failure; error; error = error.Cause()) {
        text += std::to_string(error.Code()) + " " + Utf16ToUtf8(error.GetText().View());
        for (const ErrorParameter& parameter : error.Record()->parameters) {
          // A parameter that has no text gives a null pointer here, which becomes an empty value.
          text += " " + parameter.name + "=" +
                  Utf16ToUtf8(error.Record()->GetTextW(parameter.name)
                                  ? error.Record()->GetTextW(parameter.name)
                                  : u"");
        }
        text += "\n";
      }
    }
    return text;
  }

  support::TestMachine machine_;
  // In the order in which the hook heard of them, so failures_[0] is the first one told. Each
  // holds its whole chain of causes.
  std::vector<ErrorRef> failures_;
  std::vector<bool> went_on_;
};

// One layout and pair of file systems. `neighbours` says whether the two partitions touch, and
// `source_first` whether the source lies on the lower sectors; together they decide where the
// merged partition may begin and end.
struct MergeCase {
  const char* name;
  VolumeType target;
  VolumeType source;
  bool neighbours;
  bool source_first;
};

class VolumeMerge : public VolumeMoveTest, public testing::WithParamInterface<MergeCase> {};

TEST_P(VolumeMerge, MovesEveryFileAndLeavesOnePartition) {
  const MergeCase& merge = GetParam();
  const FileTree target_tree = PortableTree(11, 20, 200 * kKiB);
  const FileTree source_tree = PortableTree(12, 25, 300 * kKiB);
  const uint32_t kSize = 80 * kMiB / 512;
  const uint32_t kMiddle = 8 * kMiB / 512;
  const uint32_t first = 2048;
  // 80 MiB are 163840 sectors and 8 MiB are 16384, so the second partition begins at 2048 + 163840
  // = 165888 when they touch, and at 182272 when they lie apart.
  const uint32_t second = merge.neighbours ? first + kSize : first + kSize + kMiddle;
  const uint32_t target_begin = merge.source_first ? second : first;
  const uint32_t source_begin = merge.source_first ? first : second;
  std::vector<support::PartitionContent> partitions = {
      {{target_begin, kSize, support::PartitionTypeOf(merge.target)}, merge.target, target_tree},
      {{source_begin, kSize, support::PartitionTypeOf(merge.source)}, merge.source, source_tree}};
  // The list is built target first, but has to follow the order on the disk: the ids and table
  // indexes below count partitions by position.
  if (merge.source_first) std::swap(partitions[0], partitions[1]);
  // Something that neither may grow over.
  if (!merge.neighbours) {
    // Goes in at index 1, between the two, and so becomes partition 2 and pushes the later one to
    // number 3.
    partitions.insert(partitions.begin() + 1, {{first + kSize, kMiddle, 0x83}, VolumeType::kExt2});
  }
  machine_.AddDisk(256 * kMiB, partitions);
  Open();
  const uint32_t last = merge.neighbours ? 2 : 3;
  const uint32_t target = Id(merge.source_first ? last : 1);
  const uint32_t source = Id(merge.source_first ? 1 : last);

  Set({{id, target}});
  const DaValue check = da_api_set(merge_init, source);
  ASSERT_EQ(da_api_error(), DaError::kNone);
  Set({{merge_set_path, u"Old"}});
  const DaValue parameters = da_api_set(merge_start, check);
  ASSERT_EQ(da_api_error(), DaError::kNone);
  // The parameters travel as a packed payload; loading it proves that the trial filled in real
  // counts and not just some value.
  const auto counts =
      parter_operation::LoadPayload<parter_operation::MergeParameters>(parameters.Data());
  EXPECT_GT(counts.used_after.value(), 0u);
  Set({{merge_start, 0}});

  Set({{tmp, 0},
       {op_mark, 1},
       {id, target},
       {merge_init, source},
       {merge_params, parameters},
       {merge_set_path, u"Old"},
       {merge_start, check}});
  ASSERT_EQ(da_api_error(), DaError::kNone);
  Set({{tmp, 1}});
  std::vector<uint32_t> steps;
  // Calls with another total are left out: their counts run on another scale and could not be
  // compared with these.
  da_api_set_step_hook([&](uint32_t done, uint32_t total) {
    if (total == 0x7FFFFFFF) steps.push_back(done);
  });
  da_api_commit();
  // The hook refers to the local `steps`, so it goes before the assertion below can leave the test
  // early.
  da_api_set_step_hook({});
  ASSERT_EQ(da_api_error(), DaError::kNone) << Report();
  // The move reports one fraction that only grows.
  EXPECT_FALSE(steps.empty());
  // Equal values in a row pass; a step back does not.
  EXPECT_TRUE(std::ranges::is_sorted(steps));

  const std::vector<PartitionEntry> table = Table();
  ASSERT_EQ(table.size(), partitions.size() - 1);
  // Neighbours leave a single entry. Apart, the ext2 partition stays in the table, and it comes
  // before the target when the source lay first, which puts the target at index 1.
  const PartitionEntry& result = table[merge.source_first && !merge.neighbours ? 1 : 0];
  if (merge.neighbours) {
    // A target that lies first keeps its first sector: moving it would move all that it holds.
    // FAT moves back to the cylinder, where its larger tables go.
    if (merge.source_first || merge.target == VolumeType::kFat16 ||
        merge.target == VolumeType::kFat32) {
      EXPECT_LE(result.start, first);
    } else {
      EXPECT_EQ(result.start, first);
    }
    // The end may fall short of the old end of the second partition by at most 2048 sectors, which
    // is 1 MiB: it must reach sector 165888 + 163840 - 2048 = 327680.
    EXPECT_GE(result.start + result.size, second + kSize - 2048);
  } else {
    // With another partition in between, the target can take over nothing, so its place and size
    // must be unchanged.
    EXPECT_EQ(result.start, target_begin);
    EXPECT_EQ(result.size, kSize);
  }
  FileTree expected = target_tree;
  expected.merge(Under("Old", source_tree));
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(0), result, merge.target, expected));
}

using enum VolumeType;
// The two flags at the end are `neighbours` and `source_first`. Of these cases only the two with
// NTFS targets reach the check that the first sector is kept exactly.
constexpr MergeCase kMerges[] = {
    {"Fat16IntoFat16", kFat16, kFat16, true, false},
    {"Fat32IntoFat16SourceFirst", kFat16, kFat32, true, true},
    {"Ext2IntoFat32", kFat32, kExt2, true, false},
    {"NtfsIntoExt3", kExt3, kNtfs, true, true},
    {"Ext3IntoNtfs", kNtfs, kExt3, true, false},
    {"Fat16IntoExt2Apart", kExt2, kFat16, false, false},
    {"Ext2IntoExt3ApartSourceFirst", kExt3, kExt2, false, true},
    {"NtfsIntoNtfs", kNtfs, kNtfs, true, false},
};
INSTANTIATE_TEST_SUITE_P(, VolumeMerge, testing::ValuesIn(kMerges),
                         [](const auto& test) { return test.param.name; });

}  // namespace

namespace {

FileTree Folder(const std::string& folder, uint64_t seed, int files) {
  return Under(folder, PortableTree(seed, files, 400 * kKiB));
}

class VolumeSplit : public VolumeMoveTest {
 protected:
  // The paths keep their leading "A/" and "B/", so the same tree serves as what goes in and as
  // what the new partition must hold.
  const FileTree moved_ = [] {
    FileTree tree = Folder("A", 21, 20);
    tree.merge(Folder("B", 22, 20));
    return tree;
  }();
  const FileTree kept_ = Folder("C", 23, 20);
};

TEST_F(VolumeSplit, MovesTheChosenFoldersIntoANewPartitionBehind) {
  FileTree tree = moved_;
  // merge() takes entries out of its argument, so a copy goes in: `kept_` is const and is needed
  // whole for the comparison at the end.
  tree.merge(FileTree(kept_));
  constexpr uint32_t kOld = 160 * kMiB / 512;
  machine_.AddDisk(256 * kMiB, {{{2048, kOld, 0x06}, VolumeType::kFat16, tree}});
  Open();
  const uint32_t old = Id(1);

  Set({{id, old}});
  const uint32_t history = da_api_get(history_len);
  // Zero begins the trial; the recorded round hands `split_init` the value that comes back here.
  const DaValue check = da_api_set(split_init, 0);
  ASSERT_EQ(da_api_error(), DaError::kNone);
  // The layout check tried its partitions out and took them back.
  EXPECT_EQ(da_api_get(history_len), history);
  EXPECT_EQ(da_api_get(id), old);
  Set({{split_add_path, u"A"}, {split_add_path, u"B"}});
  const DaValue parameters = da_api_set(split_start, check);
  ASSERT_EQ(da_api_error(), DaError::kNone);
  Set({{split_start, 0}});

  // The same round again, recorded, with the parameters and the share added. The 2500 of
  // `split_percent` is a quarter in hundredths of a percent, matching the 0.25 below.
  Set({{tmp, 0},
       {op_mark, 1},
       {id, old},
       {split_init, check},
       {split_add_path, u"A"},
       {split_add_path, u"B"},
       {split_params, parameters},
       {split_percent, 2500},
       {split_start, check}});
  ASSERT_EQ(da_api_error(), DaError::kNone);
  Set({{tmp, 1}});
  da_api_commit();
  ASSERT_EQ(da_api_error(), DaError::kNone) << Report();

  const std::vector<PartitionEntry> table = Table();
  ASSERT_EQ(table.size(), 3u);  // the old one, the extended one and the new one in it
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(0), table[0], VolumeType::kFat16, kept_));
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(0), table[2], VolumeType::kFat16, moved_));
  // Of the old extent, each keeps its minimum, and the old one a quarter of the rest.
  const auto minimum = [&](uint32_t partition) {
    Set({{id, partition}, {context, 0}});
    // Qualified because the lambda is itself named `minimum`, which hides the enumerator even
    // inside its own initializer.
    const uint32_t sectors = da_api_get(DaId::minimum).Number();
    Set({{flush, 0}});
    return sectors;
  };
  // The minimums are asked for after the commit, so that they are those of the two volumes as they
  // now are.
  da_api_rescan();
  const uint32_t old_minimum = minimum(old);
  // The new partition lies behind the old one, so it is the last that the walk meets.
  const uint32_t new_minimum = minimum(PartitionIds().back());
  // For example, with minimums of 40000 and 30000 sectors, 327680 - 70000 = 257680 are left to
  // share, and the old partition should get 40000 + 64420 = 104420.
  const double expected = old_minimum + (kOld - old_minimum - new_minimum) * 0.25;
  // The tolerance is two cylinders of 255 heads and 63 sectors, 32130 sectors, as the borders may
  // be rounded to cylinders.
  EXPECT_NEAR(table[0].size, expected, 2 * 255 * 63);
  EXPECT_LE(table[2].start + table[2].size, 2048u + kOld + 2048);
}

}  // namespace

namespace {

class TwoVolumes : public VolumeMoveTest {
 protected:
  static constexpr uint32_t kSize = 80 * kMiB / 512;

  // Checks, records and commits the merge of partition `source` into partition 1.
  DaError MergeIntoFirst(uint32_t source = 2, const std::function<void()>& before_commit = {}) {
    // Nothing asserts in this helper: the first error met is returned, so that a test can expect a
    // failure as well as a success. Unlike CommitMergeOfTheSecondIntoTheFirst(), it records
    // without a trial of `merge_start` and without `merge_params`.
    Set({{id, Id(1)}});
    const DaValue check = da_api_set(merge_init, Id(source));
    if (da_api_error() != DaError::kNone) return da_api_error();
    Set({{tmp, 0},
         {op_mark, 1},
         {id, Id(1)},
         {merge_init, Id(source)},
         {merge_set_path, u"Old"},
         {merge_start, check}});
    // Taken before the next steps, which could replace it. `tmp` goes back to 1 whether or not the
    // plan held.
    const DaError planned = da_api_error();
    Set({{tmp, 1}, {merge_start, 0}});
    if (planned != DaError::kNone) return planned;
    // Runs between plan and commit, so that a fault set here strikes the commit and not the
    // checks.
    if (before_commit) before_commit();
    da_api_commit();
    return da_api_error();
  }
};

TEST_F(TwoVolumes, ATakenNameKeepsItsObjectAndTheSourcePartition) {
  const FileTree target_tree = {{"Old/readme.txt", Bytes(3000, 1)}, {"kept.bin", Bytes(5000, 2)}};
  // README.TXT and the target's Old/readme.txt are two names to ext2 but one name to FAT, which
  // ignores case.
  const FileTree source_tree = {{"README.TXT", Bytes(7000, 3)}, {"other.bin", Bytes(9000, 4)}};
  machine_.AddDisk(256 * kMiB, {{{2048, kSize, 0x06}, VolumeType::kFat16, target_tree},
                                {{2048 + kSize, kSize, 0x83}, VolumeType::kExt2, source_tree}});
  Open();
  EXPECT_EQ(MergeIntoFirst(), DaError::kOperationFailed);
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_TRUE(failures_[0].Is(resizer::ErrorCode::kMergeImpossible));
  EXPECT_THAT(Report(), testing::HasSubstr("README.TXT"));

  const std::vector<PartitionEntry> table = Table();
  ASSERT_EQ(table.size(), 2u);
  FileTree expected = target_tree;
  // The merge fails as a whole, yet the file without a clash has moved and stays moved.
  expected["Old/other.bin"] = source_tree.at("other.bin");
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(0), table[0], VolumeType::kFat16, expected));
  // The source keeps just the file that could not move; other.bin must be gone from it.
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(0), table[1], VolumeType::kExt2,
                                      {{"README.TXT", source_tree.at("README.TXT")}}));
}

// A volume that ended with a write that it could not make leaves that failure to the next flush of
// the disks, which is the merge's own after its last change: the merge fails with it, and does not
// pass it by as done.
TEST_F(TwoVolumes, AFailedWriteThatTheLastFlushMeetsFailsTheMerge) {
  machine_.AddDisk(
      256 * kMiB,
      {{{2048, kSize, 0x06}, VolumeType::kFat16, PortableTree(41, 6, 20 * kKiB)},
       {{2048 + kSize, kSize, 0x06}, VolumeType::kFat16, PortableTree(42, 6, 20 * kKiB)}});
  Open();
  // The error is handed to the manager directly and no device fails, so the merge can only fail by
  // picking up what was kept.
  disks::VolumeMountManager::Instance().KeepWriteError(
      make_error(FileError::kWrite).CausedBy(make_error(support::kInjectedDiskError)));
  EXPECT_EQ(MergeIntoFirst(), DaError::kOperationFailed);
  ASSERT_FALSE(failures_.empty());
  EXPECT_TRUE(failures_[0].Is(resizer::ErrorCode::kMergeImpossible)) << Report();
  EXPECT_THAT(Report(), testing::HasSubstr(std::to_string(support::kInjectedDiskError)))
      << Report();
}

// The target's clusters are larger than the source's, so that it fills before the move is done,
// and the partitions are no neighbours, so that no room can be made: the file that found it full
// leaves nothing there, and every file lies whole on one side.
TEST_F(TwoVolumes, AMergeThatRunsOutOfRoomLeavesNoFileHalfMade) {
  FileTree source_tree;
  // Each file fills one cluster. Lengths repeat every 50 files and fill bytes every 256, so no two
  // of the 2000 are alike and a mix-up would show.
  for (int i = 0; i < 2000; ++i) {
    source_tree["d/F" + std::to_string(i) + ".BIN"] = Bytes(10 + i % 50, static_cast<uint8_t>(i));
  }
  // Leaves less than 28 MiB of the 80 free. At 32 sectors, or 16 KiB, a cluster, the 2000 files
  // need 31.25 MiB there, though hardly more than 1 MiB on the source with its 512-byte clusters.
  const Bytes own(52 * kMiB, 1);
  constexpr uint32_t kMiddle = 8 * kMiB / 512;
  machine_.AddDisk(256 * kMiB,
                   {{{2048, kSize, 0x06}, VolumeType::kFat16, {{"own.bin", own}}, {"-s", "32"}},
                    {{2048 + kSize, kMiddle, 0x83}, VolumeType::kExt2},
                    {{2048 + kSize + kMiddle, 24 * kMiB / 512, 0x06},
                     VolumeType::kFat16,
                     source_tree,
                     {"-s", "1"}}});
  Open();
  EXPECT_EQ(MergeIntoFirst(3), DaError::kOperationFailed);
  ASSERT_FALSE(failures_.empty());
  EXPECT_TRUE(failures_[0].Is(resizer::ErrorCode::kMergeImpossible)) << Report();

  const std::vector<PartitionEntry> table = Table();
  ASSERT_EQ(table.size(), 3u);
  const support::Path volume = machine_.scratch() / "volume";
  support::ExtractPartition(machine_.Image(0), table[0], volume);
  EXPECT_TRUE(support::VolumeIsClean(volume, VolumeType::kFat16));
  // Read into memory now, because the source is extracted to the same path next.
  FileTree target = support::ExtractTree(volume, VolumeType::kFat16);
  support::ExtractPartition(machine_.Image(0), table[2], volume);
  EXPECT_TRUE(support::VolumeIsClean(volume, VolumeType::kFat16));
  const FileTree source = support::ExtractTree(volume, VolumeType::kFat16);
  ASSERT_TRUE(target.contains("own.bin"));
  // Takes the target's own file out of the tree, so that what is left is only what the merge
  // brought.
  EXPECT_EQ(target.extract("own.bin").mapped(), own);
  EXPECT_FALSE(target.empty());
  EXPECT_FALSE(source.empty());
  for (const auto& [path, content] : source_tree) {
    const auto moved = target.find("Old/" + path);
    const bool stayed = source.contains(path);
    // Holds when exactly one of the two is true: a file on both sides fails here, and so does a
    // file on neither.
    EXPECT_NE(moved != target.end(), stayed) << path;
    if (moved != target.end()) {
      EXPECT_EQ(moved->second, content) << path;
    }
    if (stayed) {
      EXPECT_EQ(source.at(path), content) << path;
    }
  }
  // The loop looks only for known paths; the sum also rules out strays, such as a leftover under
  // another name.
  EXPECT_EQ(target.size() + source.size(), source_tree.size());
}

// A volume that could not be written out fails the merge with that failure, not with the objects
// that it kept from moving.
TEST_F(TwoVolumes, AFailedWriteOutOfAVolumeIsWhatTheMergeTells) {
  Device& device = machine_.AddDisk(
      256 * kMiB,
      {{{2048, kSize, 0x06}, VolumeType::kFat16, PortableTree(43, 6, 20 * kKiB)},
       {{2048 + kSize, kSize, 0x06}, VolumeType::kFat16, PortableTree(44, 6, 20 * kKiB)}});
  Open();
  // Flushes start to fail only after planning, so the failure comes from the commit.
  EXPECT_EQ(MergeIntoFirst(2, [&] { device.FailFlushes(); }), DaError::kOperationFailed);
  ASSERT_FALSE(failures_.empty());
  std::vector<uint32_t> codes;
  for (ErrorRef error = failures_[0]; error; error = error.Cause()) codes.push_back(error.Code());
  // The whole chain must match, from the merge down to the injected error, so no other failure can
  // stand in front of it or between its links.
  EXPECT_THAT(codes, testing::ElementsAre(
                         static_cast<uint32_t>(resizer::ErrorCode::kMergeImpossible),
                         static_cast<uint32_t>(resizer::ErrorCode::kWrite),
                         static_cast<uint32_t>(FileError::kWrite), support::kInjectedDiskError))
      << Report();
}

// Reads the first cluster of a folder in the root of a FAT16 volume, as a sector of the disk.
uint64_t FolderSector(const support::Path& disk, uint64_t start, std::string_view short_name) {
  // The root folder of FAT16 is a fixed area of 32-byte entries. The name is compared as stored:
  // 11 bytes, padded with spaces and without a dot. Returns 0 when no entry matches, which the
  // caller has to check for.
  const support::FatLayout layout = support::ReadFatLayout(disk, start);
  const Bytes entries =
      support::ReadFileRange(disk, layout.Root() * 512, layout.RootSectors() * 512);
  for (size_t offset = 0; offset < entries.size(); offset += 32) {
    if (std::string(entries.begin() + offset, entries.begin() + offset + 11) == short_name) {
      // The first cluster is stored low byte first at offset 26: bytes 0x34 0x12 give 0x1234.
      // FAT16 needs no upper half.
      const uint32_t cluster = entries[offset + 26] | entries[offset + 27] << 8;
      return layout.Cluster(cluster);
    }
  }
  return 0;
}

TEST_F(TwoVolumes, AFolderThatCannotBeListedRefusesTheMergeUnwritten) {
  FileTree source_tree = PortableTree(31, 20, 100 * kKiB);
  source_tree["BAD/inside.bin"] = Bytes(4000, 5);
  Device& device = machine_.AddDisk(
      256 * kMiB, {{{2048, kSize, 0x06}, VolumeType::kFat16, PortableTree(32, 10, 50 * kKiB)},
                   {{2048 + kSize, kSize, 0x06}, VolumeType::kFat16, source_tree}});
  const uint64_t bad = FolderSector(machine_.Image(0), 2048 + kSize, "BAD        ");
  ASSERT_NE(bad, 0u);
  Open();

  // The engine has read the volumes; the folder goes bad only now.
  Set({{id, Id(1)}});
  const DaValue check = da_api_set(merge_init, Id(2));
  ASSERT_EQ(da_api_error(), DaError::kNone);
  // Only reads of this one sector fail. `merge_init` has already passed, so it is `merge_start`
  // that must find the folder unreadable.
  device.FailSectors(platform::memory::Transfers::kReads, bad);
  // Counted from here, so that writes made while opening do not matter; the comparison below
  // covers both the trial and the recorded attempt.
  const uint64_t writes = device.counters().writes;
  da_api_set(merge_start, check);
  EXPECT_EQ(da_api_error(), static_cast<DaError>(parter_operation::check_error::kRefused));
  Set({{merge_start, 0}});
  // Any error will do, since this attempt begins again at `merge_init` and may meet the bad sector
  // at an earlier step.
  EXPECT_NE(MergeIntoFirst(), DaError::kNone);
  EXPECT_EQ(device.counters().writes, writes);
  EXPECT_EQ(Table().size(), 2u);
}

}  // namespace

namespace {

FileTree LargeFiles(const std::string& prefix, int count, size_t size, uint64_t seed) {
  FileTree tree;
  for (int i = 0; i < count; ++i) {
    // File i takes seed + i, so two trees share no content as long as their seeds lie at least
    // `count` apart, as 100 and 200 do for 20 files.
    tree[prefix + std::to_string(i) + ".bin"] = support::RandomContent(size, seed + i);
  }
  return tree;
}

class MergeMakingRoom : public VolumeMoveTest,
                        public testing::WithParamInterface<std::pair<VolumeType, VolumeType>> {};

// The target is too small for everything until the source has given up what was moved.
TEST_P(MergeMakingRoom, TheSourceShrinksAndTheTargetGrowsBetweenMoves) {
  const auto [target_type, source_type] = GetParam();
  constexpr uint32_t kTarget = 100 * kMiB / 512;
  constexpr uint32_t kSource = 120 * kMiB / 512;
  // Each side holds 20 files of 3 MiB. The target has 60 of its 100 MiB in use, so the other 60
  // MiB cannot all fit until it grows.
  const FileTree target_tree = LargeFiles("own", 20, 3 * kMiB, 100);
  const FileTree source_tree = LargeFiles("big", 20, 3 * kMiB, 200);
  machine_.AddDisk(
      256 * kMiB,
      {{{2048, kTarget, support::PartitionTypeOf(target_type)}, target_type, target_tree},
       {{2048 + kTarget, kSource, support::PartitionTypeOf(source_type)},
        source_type,
        source_tree}});
  Open();
  // An assertion that fails in the helper leaves only the helper; this wrapper ends the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(CommitMergeOfTheSecondIntoTheFirst(u"Old"));

  const std::vector<PartitionEntry> table = Table();
  ASSERT_EQ(table.size(), 1u);
  // A FAT16 target may move its start back to a cylinder border, so its first sector is not
  // pinned.
  if (target_type != VolumeType::kFat16) {
    EXPECT_EQ(table[0].start, 2048u);
  }
  // Up to the last whole cylinder.
  EXPECT_GE(table[0].start + table[0].size, 2048u + kTarget + kSource - 255 * 63);
  FileTree expected = target_tree;
  expected.merge(Under("Old", source_tree));
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(0), table[0], target_type, expected));
}

INSTANTIATE_TEST_SUITE_P(, MergeMakingRoom,
                         testing::Values(std::pair(VolumeType::kFat16, VolumeType::kFat16),
                                         std::pair(VolumeType::kExt3, VolumeType::kNtfs)));

}  // namespace

namespace {

// A file that fits on neither side whole moves in pieces from its end, and comes back in order.
TEST_F(VolumeMoveTest, AFileLargerThanTheRoomMovesPieceByPiece) {
  constexpr uint32_t kTarget = 60 * kMiB / 512;
  constexpr uint32_t kSource = 120 * kMiB / 512;
  const FileTree target_tree = LargeFiles("own", 6, 4 * kMiB, 300);
  // The target has at most 36 MiB free and the source about 25, so neither can take in 95 MiB at
  // once. The odd 4321 bytes make the file end inside a sector.
  const FileTree source_tree = {{"huge.bin", support::RandomContent(95 * kMiB + 4321, 400)}};
  machine_.AddDisk(256 * kMiB,
                   {{{2048, kTarget, 0x06}, VolumeType::kFat16, target_tree},
                    {{2048 + kTarget, kSource, 0x06}, VolumeType::kFat16, source_tree}});
  Open();
  ASSERT_NO_FATAL_FAILURE(CommitMergeOfTheSecondIntoTheFirst());
  const std::vector<PartitionEntry> table = Table();
  ASSERT_EQ(table.size(), 1u);
  FileTree expected = target_tree;
  expected.merge(FileTree(source_tree));
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(0), table[0], VolumeType::kFat16, expected));
}

}  // namespace

namespace {

class MergeSpecialFiles : public TwoVolumes, public testing::WithParamInterface<VolumeType> {};

// A FIFO and a symbolic link.
TEST_P(MergeSpecialFiles, AreMadeAnewWhereTheTargetHoldsThemAndStayWhereItCannot) {
  const VolumeType target = GetParam();
  const FileTree source_tree = {{"plain.bin", Bytes(5000, 7)}};
  machine_.AddDisk(256 * kMiB, {{{2048, kSize, support::PartitionTypeOf(target)}, target, {}},
                                {{2048 + kSize, kSize, 0x83}, VolumeType::kExt2, source_tree}});
  const PartitionEntry source = Table()[1];
  const support::Path volume = machine_.scratch() / "source";
  support::ExtractPartition(machine_.Image(0), source, volume);
  // A FileTree describes only plain files, so debugfs adds the two nodes to an extracted copy,
  // reading its commands from standard input. The copy goes back into the image before the engine
  // opens the disk.
  support::OutputOf({"debugfs", "-w", "-f", "-", volume}, "mknod pipe p\nsymlink link plain.bin\n");
  support::ReplacePartition(machine_.Image(0), source, volume);
  Open();
  const DaError error = MergeIntoFirst();
  if (target == VolumeType::kExt3) {
    ASSERT_EQ(error, DaError::kNone) << Report();
    ASSERT_EQ(Table().size(), 1u);
    support::ExtractPartition(machine_.Image(0), Table()[0], volume);
    EXPECT_THAT(support::OutputOf({"debugfs", "-R", "stat Old/pipe", volume}),
                testing::HasSubstr("Type: FIFO"));
    // ext file systems keep a short link target in the inode itself, which debugfs reports as a
    // fast link.
    EXPECT_THAT(support::OutputOf({"debugfs", "-R", "stat Old/link", volume}),
                testing::HasSubstr("Fast link dest: \"plain.bin\""));
    EXPECT_TRUE(support::VolumeIsClean(volume, VolumeType::kExt3));
  } else {
    // FAT has no such thing: the source stays, with the node.
    EXPECT_EQ(error, DaError::kOperationFailed);
    // The failure must name the object that could not move, so that the user can tell what holds
    // the source back.
    EXPECT_THAT(Report(), testing::HasSubstr("pipe"));
    EXPECT_EQ(Table().size(), 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(, MergeSpecialFiles,
                         testing::Values(VolumeType::kExt3, VolumeType::kFat16));

}  // namespace

namespace {

// The second name of a file becomes a second name on the target, not a second copy.
TEST_F(TwoVolumes, HardLinksStayLinksBetweenExtVolumes) {
  const FileTree source_tree = {{"a.bin", Bytes(30000, 8)}, {"dir/other.bin", Bytes(100, 9)}};
  machine_.AddDisk(256 * kMiB, {{{2048, kSize, 0x83}, VolumeType::kExt3, {}},
                                {{2048 + kSize, kSize, 0x83}, VolumeType::kExt2, source_tree}});
  const PartitionEntry source = Table()[1];
  const support::Path volume = machine_.scratch() / "source";
  support::ExtractPartition(machine_.Image(0), source, volume);
  // The `ln` of debugfs adds the name but leaves the link count alone, so it is set to 2 by hand;
  // otherwise the volume would not pass the check below.
  support::OutputOf({"debugfs", "-w", "-f", "-", volume},
                    "ln a.bin dir/b.bin\nsif a.bin links_count 2\n");
  ASSERT_TRUE(support::VolumeIsClean(volume, VolumeType::kExt2));
  support::ReplacePartition(machine_.Image(0), source, volume);
  Open();
  ASSERT_EQ(MergeIntoFirst(), DaError::kNone) << Report();
  ASSERT_EQ(Table().size(), 1u);
  support::ExtractPartition(machine_.Image(0), Table()[0], volume);
  EXPECT_TRUE(support::VolumeIsClean(volume, VolumeType::kExt3));
  const std::string first = support::OutputOf({"debugfs", "-R", "stat Old/a.bin", volume});
  const std::string second = support::OutputOf({"debugfs", "-R", "stat Old/dir/b.bin", volume});
  EXPECT_THAT(first, testing::HasSubstr("Links: 2"));
  // The output of `stat` opens with the inode number, ahead of "Type:". Equal beginnings therefore
  // mean that both names lead to one inode.
  EXPECT_EQ(first.substr(0, first.find("Type:")), second.substr(0, second.find("Type:")));
  FileTree expected = Under("Old", source_tree);
  // The extracted tree shows two files of equal content whether they are linked or copied, so this
  // proves only the content; the link itself is proved by the two checks above.
  expected["Old/dir/b.bin"] = source_tree.at("a.bin");
  EXPECT_TRUE(support::SameTree(support::ExtractTree(volume, VolumeType::kExt3), expected));
}

}  // namespace
