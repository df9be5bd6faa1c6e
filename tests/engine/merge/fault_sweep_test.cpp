// Disks that fail at points spread over a whole merge or split: whatever transfer fails, the run
// either succeeds with the volumes right, or fails, and then every file is still whole on a volume
// unless the report names it as split between them; a file that the report names as not moved is
// still whole where it was. After a power cut nobody reads a report: every file is whole on a
// volume, and a volume that its checker refuses is one that its repair makes clean without losing
// a file (on NTFS, at worst with clusters taken that nothing uses).
#include <gmock/gmock.h>

#include <filesystem>
#include <optional>

#include "disks/holders/failed_sectors.h"
#include "disks/holders/holder.h"
#include "engine/core/da_api.h"
#include "engine/core/da_hooks.h"
#include "engine/merge/main_operation.h"
#include "runtime/base/unit_text.h"
#include "support/command.h"
#include "support/machine/test_machine.h"
#include "support/sweep_stride.h"

namespace {

using platform::memory::MemoryDisk;
using platform::memory::Transfers;
using support::FileTree;
using support::PartitionEntry;
using support::VolumeType;
using enum DaId;

constexpr uint32_t kSize = 24 * kMiB / 512;
// Every transfer of a run that does not fail takes its turn, up to a case's number of points
// spread evenly over the run; under the sanitizers, which make each run several times slower, a
// third of them.
constexpr uint64_t kPoints = 600;

const FileTree kFiles = [] {
  FileTree tree;
  for (int i = 0; i < 12; ++i) {
    tree["m/f" + std::to_string(i) + ".bin"] = support::RandomContent(20 * kKiB + i * 997, i);
  }
  for (int i = 0; i < 6; ++i) {
    tree["k/g" + std::to_string(i) + ".bin"] = support::RandomContent(9 * kKiB + i * 31, 50 + i);
  }
  return tree;
}();

struct SweepCase {
  const char* name;
  bool split;
  VolumeType target;  // of a merge; a split's new volume takes the old one's type
  VolumeType source;
  Transfers failing;
  bool forever;
  bool flushes = false;  // every flush of the disk fails instead, from the start of the commit
  uint64_t points = kPoints;
  // The power fails at the n-th write: it and all that follow never reach the disk.
  bool cut = false;
  bool apart = false;  // a merge's source lies on a disk of its own, and only that one fails
  // Of the volume that a split divides; with no room before it, the first shrink is in place.
  uint32_t split_at = 2048;
  // What a cut leaves of an ext2 volume needs no more than the repair run unasked at start-up.
  bool unasked_repair = false;
  bool logical = false;  // a merge's two volumes are logical partitions of one extended partition
  // Of the points a sweep takes, a case takes every `parts`-th from the `part`-th on, so that a
  // long sweep runs as several tests, each inside the time a test is given on a busy machine.
  uint32_t part = 0;
  uint32_t parts = 1;
  // The commit runs as an operation's does, remembering the places that fail while it lasts.
  bool in_run = false;
};

// What the tools' own repair made of a volume that its checker refused, on a copy.
struct Repair {
  testing::AssertionResult clean = testing::AssertionFailure();
  // Whether the repair that runs unasked at start-up fixed it: for ext2, e2fsck -p, which does
  // only what loses nothing, such as totals, bitmaps and entries of deleted inodes. It stops at an
  // inode that nothing names, a block that two files claim, and the like.
  bool unasked = true;
  FileTree tree;
};

struct Outcome {
  bool succeeded = false;
  std::string not_moved;  // what the failure report names as not moved
  std::string split;      // the files that it names as split between the volumes
  std::vector<FileTree> volumes;
  std::vector<bool> clean;
  // Of each volume that its checker refused: whether its repair made it clean, and what it holds
  // then.
  std::vector<std::optional<Repair>> repaired;
  std::optional<size_t> source_volume;  // which of `volumes` is the source partition
  uint64_t transfers = 0;
};

// The tools' own repair, on a copy. That of NTFS leaves the clusters taken that nothing uses to the
// system's checker, which frees them; no cluster that a file uses may be free.
Repair Repaired(const support::Path& volume, VolumeType type) {
  const support::Path copy = volume.string() + ".repaired";
  std::filesystem::copy_file(volume, copy, std::filesystem::copy_options::overwrite_existing);
  Repair result;
  if (type == VolumeType::kNtfs) {
    support::RunCommand({"ntfsfix", copy});
  } else if (type == VolumeType::kExt2 || type == VolumeType::kExt3) {
    result.unasked = support::RunCommand({"e2fsck", "-fp", copy}).status <= 1;
    if (!result.unasked) support::RunCommand({"e2fsck", "-fy", copy});
  } else {
    support::RunCommand({"fsck.fat", "-a", "-w", copy});
  }
  result.clean = type == VolumeType::kNtfs ? support::NtfsIsSoundAfterCut(copy)
                                           : support::VolumeIsClean(copy, type);
  try {
    result.tree = support::ExtractTree(copy, type);
  } catch (const std::exception& error) {
    result.clean = testing::AssertionFailure() << error.what();
  }
  return result;
}

uint64_t Count(const MemoryDisk& device, Transfers which) {
  return which == Transfers::kReads ? device.counters().reads : device.counters().writes;
}

// One run on a machine of its own, with the n-th transfer failing (0: none).
Outcome RunOnce(const SweepCase& sweep, uint64_t failing) {
  support::TestMachine machine;
  std::vector<support::PartitionContent> partitions;
  if (sweep.split) {
    partitions.push_back({{sweep.split_at, kSize, support::PartitionTypeOf(sweep.source)},
                          sweep.source,
                          kFiles,
                          {}});
  } else if (sweep.logical) {
    // Each behind a track of its own for its table.
    partitions.push_back({{2048, 2 * (kSize + 2048), 0x05}});
    partitions.push_back(
        {{4096, kSize, support::PartitionTypeOf(sweep.target)}, sweep.target, {}, {}});
    partitions.push_back({{4096 + kSize + 2048, kSize, support::PartitionTypeOf(sweep.source)},
                          sweep.source,
                          kFiles,
                          {}});
  } else {
    partitions.push_back({{2048, kSize, support::PartitionTypeOf(sweep.target)}, sweep.target});
    partitions.push_back(
        {{sweep.apart ? 2048 : 2048 + kSize, kSize, support::PartitionTypeOf(sweep.source)},
         sweep.source,
         kFiles,
         {}});
  }
  for (support::PartitionContent& partition : partitions) {
    if (partition.volume == VolumeType::kFat16) partition.options = {"-s", "1"};
  }
  std::vector<support::PartitionContent> other_disk;
  if (sweep.apart) {
    other_disk = {partitions.back()};
    partitions.pop_back();
  }
  MemoryDisk* device = &machine.AddDisk(96 * kMiB, partitions);
  if (sweep.apart) device = &machine.AddDisk(96 * kMiB, other_disk);
  Outcome outcome;
  da_api_init();
  InstallVolumeMoves();
  da_api_set_error_hook([&](uint32_t, uint32_t, DaId, const ErrorRef& error, bool) {
    for (ErrorRef cause = error; cause; cause = cause.Cause()) {
      for (const ErrorParameter& parameter : cause.Record()->parameters) {
        if (const char16_t* text = cause.Record()->GetTextW(parameter.name)) {
          (parameter.name == "Parts" ? outcome.split : outcome.not_moved) +=
              Utf16ToUtf8(text) + ";";
        }
      }
    }
  });
  da_api_open();
  const uint32_t first = machine.Partition(0, sweep.logical ? 5 : 1).Id();
  da_api_set(id, first);
  if (sweep.split) {
    const DaValue check = da_api_set(split_init, 0);
    da_api_set(split_add_path, u"m");
    const DaValue parameters = da_api_set(split_start, check);
    da_api_set(split_start, 0);
    for (const auto& [command, value] :
         std::vector<std::pair<DaId, DaValue>>{{tmp, 0},
                                               {id, first},
                                               {split_init, check},
                                               {split_add_path, u"m"},
                                               {split_params, parameters},
                                               {split_start, check},
                                               {tmp, 1}}) {
      da_api_set(command, value);
    }
  } else {
    const uint32_t second =
        machine.Partition(sweep.apart ? 1 : 0, sweep.logical ? 6
                                               : sweep.apart ? 1
                                                             : 2)
            .Id();
    const DaValue check = da_api_set(merge_init, second);
    const DaValue parameters = da_api_set(merge_start, check);
    da_api_set(merge_start, 0);
    for (const auto& [command, value] :
         std::vector<std::pair<DaId, DaValue>>{{tmp, 0},
                                               {id, first},
                                               {merge_init, second},
                                               {merge_params, parameters},
                                               {merge_set_path, u"Old"},
                                               {merge_start, check},
                                               {tmp, 1}}) {
      da_api_set(command, value);
    }
  }
  EXPECT_EQ(da_api_error(), DaError::kNone);
  const uint64_t before = Count(*device, sweep.failing);
  if (failing != 0 && sweep.flushes) {
    device->FailFlushes();
  } else if (failing != 0) {
    device->FailTransfer(sweep.failing, failing, sweep.forever ? MemoryDisk::kForever : 1);
  }
  {
    std::optional<disks::FailedSectors::Run> run;
    if (sweep.in_run) run.emplace();
    da_api_commit();
  }
  outcome.succeeded = da_api_error() == DaError::kNone;
  outcome.transfers = Count(*device, sweep.failing) - before;
  device->Repair();
  da_api_close();
  da_api_set_error_hook({});
  da_api_set_volume_moves({});

  const support::Path volume = machine.scratch() / "volume";
  std::vector<std::pair<support::Path, PartitionEntry>> places;
  for (size_t disk = 0; disk < (sweep.apart ? 2u : 1u); ++disk) {
    for (const PartitionEntry& entry : support::ReadPartitionTable(machine.Image(disk))) {
      if (entry.type != 0 && entry.type != 0x05 && entry.type != 0x0F && entry.type != 0x85) {
        places.emplace_back(machine.Image(disk), entry);
      }
    }
  }
  // A merge's target lies first, and its source, while it is there, behind it.
  if (!sweep.split && places.size() == 2) outcome.source_volume = 1;
  for (size_t index = 0; index < places.size(); ++index) {
    const VolumeType type = sweep.split || index == 1 ? sweep.source : sweep.target;
    support::ExtractPartition(places[index].first, places[index].second, volume);
    outcome.clean.push_back(support::VolumeIsClean(volume, type));
    outcome.repaired.emplace_back();
    if (sweep.cut && !outcome.clean.back()) outcome.repaired.back() = Repaired(volume, type);
    try {
      outcome.volumes.push_back(support::ExtractTree(volume, type));
    } catch (const std::exception&) {
      outcome.volumes.emplace_back();
    }
  }
  return outcome;
}

// Where a file of the start may lie afterwards.
std::vector<std::string> PlacesOf(const std::string& path, bool split) {
  if (split) return {path};
  return {path, "Old/" + path};
}

// Whole copies of a file of the start.
int CopiesIn(const std::vector<const FileTree*>& trees, const std::string& path, bool split) {
  int copies = 0;
  for (const FileTree* tree : trees) {
    for (const std::string& place : PlacesOf(path, split)) {
      const auto found = tree->find(place);
      if (found != tree->end() && found->second == kFiles.at(path)) ++copies;
    }
  }
  return copies;
}

void JudgeCut(const Outcome& outcome, const SweepCase& sweep, const std::string& point) {
  const bool split = sweep.split;
  SCOPED_TRACE(point);
  // The program goes on until it notices; the disk takes nothing from the cut on.
  EXPECT_FALSE(outcome.succeeded);
  std::vector<const FileTree*> as_left;
  std::vector<const FileTree*> after_repair;
  for (size_t volume = 0; volume < outcome.volumes.size(); ++volume) {
    as_left.push_back(&outcome.volumes[volume]);
    after_repair.push_back(&outcome.volumes[volume]);
    if (const auto& repaired = outcome.repaired[volume]) {
      EXPECT_TRUE(repaired->clean) << "volume " << volume << " stays damaged after its repair";
      if (sweep.unasked_repair) {
        EXPECT_TRUE(repaired->unasked) << "volume " << volume << " needs a repair by hand";
      }
      after_repair.back() = &repaired->tree;
    }
  }
  for (const auto& [path, content] : kFiles) {
    EXPECT_GE(CopiesIn(as_left, path, split), 1) << path;
    EXPECT_GE(CopiesIn(after_repair, path, split), 1) << path << " lost by the repair";
  }
}

// Where transfers fail once, or only the source's disk fails, a file that did not move leaves no
// part of itself behind; the target's transfers that fail from there on may keep it from going.
void Judge(const Outcome& outcome, bool split, bool parts_may_stay, const std::string& point) {
  SCOPED_TRACE(point);
  for (size_t volume = 0; volume < outcome.clean.size(); ++volume) {
    // A volume that its checker refuses belongs to a run that failed.
    if (!outcome.clean[volume]) {
      EXPECT_FALSE(outcome.succeeded) << "volume " << volume;
    }
  }
  for (const auto& [path, content] : kFiles) {
    int copies = 0;
    int parts = 0;
    for (const FileTree& tree : outcome.volumes) {
      for (const std::string& place : PlacesOf(path, split)) {
        const auto found = tree.find(place);
        if (found != tree.end()) ++(found->second == content ? copies : parts);
      }
    }
    const std::string name = path.substr(path.find('/') + 1);
    const bool named_split = outcome.split.find(name) != std::string::npos;
    if (!parts_may_stay && !named_split) {
      EXPECT_EQ(parts, 0) << path << " left a part behind";
    }
    if (outcome.succeeded) {
      EXPECT_EQ(copies, 1) << path;
    } else if (!named_split) {
      EXPECT_GE(copies, 1) << path;
    }
    // What did not move stays where it was.
    if (!outcome.succeeded && !named_split && outcome.source_volume &&
        outcome.not_moved.find(name) != std::string::npos) {
      const FileTree& source = outcome.volumes[*outcome.source_volume];
      const auto found = source.find(path);
      EXPECT_TRUE(found != source.end() && found->second == content) << path << " left the source";
    }
  }
}

class FaultSweep : public testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweep, EveryFileStaysWholeSomewhere) {
  const SweepCase& sweep = GetParam();
  const Outcome clean = RunOnce(sweep, 0);
  ASSERT_TRUE(clean.succeeded);
  Judge(clean, sweep.split, false, "no failure");
  const bool parts_may_stay =
      sweep.flushes || (sweep.forever && (sweep.failing != Transfers::kReads || !sweep.apart));
  ASSERT_GT(clean.transfers, 0u);
  if (sweep.flushes) {
    const Outcome outcome = RunOnce(sweep, 1);
    EXPECT_FALSE(outcome.succeeded);
    Judge(outcome, sweep.split, parts_may_stay, "failed flushes");
    return;
  }
  // A split of NTFS is the slowest run by far under the sanitizers: there it takes every sixth
  // point, where the others take every third, to end inside the time a test is given on a busy
  // machine. Every point runs in the plain build.
  const bool slowest = sweep.split && sweep.target == VolumeType::kNtfs;
  const uint64_t stride = std::max<uint64_t>(
      1, clean.transfers / (sweep.points / support::SweepStride(slowest ? 6 : 3)));
  int failed = 0;
  uint64_t point = 0;
  for (uint64_t transfer = 1; transfer <= clean.transfers; transfer += stride, ++point) {
    if (point % sweep.parts != sweep.part) continue;
    const Outcome outcome = RunOnce(sweep, transfer);
    failed += !outcome.succeeded;
    if (sweep.cut) {
      JudgeCut(outcome, sweep, "cut at write " + std::to_string(transfer));
    } else {
      Judge(outcome, sweep.split, parts_may_stay, "transfer " + std::to_string(transfer));
    }
  }
  // A write that fails once is tried again by the drivers; one that fails from there on stops the
  // run.
  if (sweep.forever && sweep.failing == Transfers::kWrites && !sweep.cut) {
    EXPECT_GT(failed, 0);
  }
}

using enum VolumeType;
// The splits of NTFS are the longest sweeps by far: each runs as three tests.
constexpr SweepCase kNtfsSplits[] = {
    {"SplitNtfsWritesFromThereOn", true, kNtfs, kNtfs, Transfers::kWrites, true},
    {"SplitNtfsInPlaceWritesFromThereOn", true, kNtfs, kNtfs, Transfers::kWrites, true, false,
     kPoints, false, false, 64},
    {"SplitNtfsPowerCut", true, kNtfs, kNtfs, Transfers::kWrites, true, false, kPoints, true},
    {"SplitNtfsInPlacePowerCut", true, kNtfs, kNtfs, Transfers::kWrites, true, false, kPoints, true,
     false, 64},
};
constexpr SweepCase kSweeps[] = {
    {"MergeWritesOnce", false, kFat16, kFat16, Transfers::kWrites, false},
    {"MergeWritesFromThereOn", false, kFat16, kFat16, Transfers::kWrites, true},
    {"SplitWritesOnce", true, kFat16, kFat16, Transfers::kWrites, false},
    {"SplitWritesFromThereOn", true, kFat16, kFat16, Transfers::kWrites, true},
    {"SplitExt2WritesFromThereOn", true, kExt2, kExt2, Transfers::kWrites, true},
    {"SplitExt2PowerCut", true, kExt2, kExt2, Transfers::kWrites, true, false, kPoints, true, false,
     2048, true},
    {"SplitFat16PowerCut", true, kFat16, kFat16, Transfers::kWrites, true, false, kPoints, true},
    {"SplitExt2InPlacePowerCut", true, kExt2, kExt2, Transfers::kWrites, true, false, kPoints, true,
     false, 64, true},
    {"MergeReadsOnce", false, kFat16, kFat16, Transfers::kReads, false},
    {.name = "MergeReadsOnceInARun",
     .split = false,
     .target = kFat16,
     .source = kFat16,
     .failing = Transfers::kReads,
     .forever = false,
     .in_run = true},
    {"MergeFromAnotherDiskReadsFromThereOn", false, kFat16, kFat16, Transfers::kReads, true, false,
     kPoints, false, true},
    {"MergeNtfsIntoExt2ReadsOnce", false, kExt2, kNtfs, Transfers::kReads, false, false, 60},
    {"MergeExt2IntoFat16WritesFromThereOn", false, kFat16, kExt2, Transfers::kWrites, true},
    // The source's files are deleted as they move.
    {"MergeExt2IntoFat16PowerCut", false, kFat16, kExt2, Transfers::kWrites, true, false, kPoints,
     true, false, 2048, true},
    // The target lies first and grows where it lies.
    {"MergeExt2IntoNtfsWritesFromThereOn", false, kNtfs, kExt2, Transfers::kWrites, true},
    {"MergeExt2IntoNtfsPowerCut", false, kNtfs, kExt2, Transfers::kWrites, true, false, kPoints,
     true},
    {"MergeLogicalExt2IntoNtfsPowerCut", false, kNtfs, kExt2, Transfers::kWrites, true, false,
     kPoints, true, false, 2048, false, true},
    {"MergeFlushesFail", false, kFat16, kFat16, Transfers::kWrites, true, true},
    {"SplitFlushesFail", true, kFat16, kFat16, Transfers::kWrites, true, true},
    {"MergeExt2IntoFat16FlushesFail", false, kFat16, kExt2, Transfers::kWrites, true, true},
    {"MergeExt2IntoNtfsFlushesFail", false, kNtfs, kExt2, Transfers::kWrites, true, true},
};
// Every sweep, each split of NTFS as its three parts.
std::vector<SweepCase> AllSweeps() {
  std::vector<SweepCase> sweeps(std::begin(kSweeps), std::end(kSweeps));
  for (SweepCase sweep : kNtfsSplits) {
    sweep.parts = 3;
    for (sweep.part = 0; sweep.part < sweep.parts; ++sweep.part) sweeps.push_back(sweep);
  }
  return sweeps;
}

INSTANTIATE_TEST_SUITE_P(, FaultSweep, testing::ValuesIn(AllSweeps()), [](const auto& test) {
  const SweepCase& sweep = test.param;
  return sweep.parts == 1 ? std::string(sweep.name) : sweep.name + std::to_string(sweep.part + 1);
});

}  // namespace
