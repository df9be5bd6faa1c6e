// Disks that fail at points spread over a whole merge or split: whatever write fails, the run
// either succeeds with the volumes right, or fails, and then every file is still whole on a volume
// unless the report names it.
#include <gmock/gmock.h>

#include "disks/holders/holder.h"
#include "engine/core/da_api.h"
#include "engine/core/da_hooks.h"
#include "engine/merge/main_operation.h"
#include "runtime/base/unit_text.h"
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
// Every write of a run that does not fail takes its turn; under the sanitizers, which make each run
// several times slower, every third.
constexpr uint64_t kStride = support::SweepStride(3);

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

struct Outcome {
  bool succeeded = false;
  std::string report;  // paths that the failure names
  std::vector<FileTree> volumes;
  std::vector<bool> clean;
  uint64_t writes = 0;
};

// One run on a machine of its own, with the n-th write failing (0: none).
Outcome RunOnce(bool split, uint64_t failing_write, bool forever) {
  support::TestMachine machine;
  std::vector<support::PartitionContent> partitions = {
      {{2048, kSize, 0x06}, VolumeType::kFat16, split ? kFiles : FileTree{}, {"-s", "1"}}};
  if (!split)
    partitions.push_back({{2048 + kSize, kSize, 0x06}, VolumeType::kFat16, kFiles, {"-s", "1"}});
  MemoryDisk& device = machine.AddDisk(96 * kMiB, partitions);
  Outcome outcome;
  da_api_init();
  InstallVolumeMoves();
  da_api_set_error_hook([&](uint32_t, uint32_t, DaId, const ErrorRef& error, bool) {
    for (ErrorRef cause = error; cause; cause = cause.Cause()) {
      for (const ErrorParameter& parameter : cause.Record()->parameters) {
        if (const char16_t* text = cause.Record()->GetTextW(parameter.name)) {
          outcome.report += Utf16ToUtf8(text) + ";";
        }
      }
    }
  });
  da_api_open();
  const uint32_t first = machine.Partition(0, 1).Id();
  da_api_set(id, first);
  if (split) {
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
    const uint32_t second = machine.Partition(0, 2).Id();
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
  const uint64_t writes = device.counters().writes;
  if (failing_write != 0) {
    device.FailTransfer(Transfers::kWrites, failing_write, forever ? MemoryDisk::kForever : 1);
  }
  da_api_commit();
  outcome.succeeded = da_api_error() == DaError::kNone;
  outcome.writes = device.counters().writes - writes;
  device.Repair();
  da_api_close();
  da_api_set_error_hook({});
  da_api_set_volume_moves({});

  const support::Path volume = machine.scratch() / "volume";
  for (const PartitionEntry& entry : support::ReadPartitionTable(machine.Image(0))) {
    if (entry.type != 0x06 && entry.type != 0x04 && entry.type != 0x0E) continue;
    support::ExtractPartition(machine.Image(0), entry, volume);
    outcome.clean.push_back(support::VolumeIsClean(volume, VolumeType::kFat16));
    try {
      outcome.volumes.push_back(support::ExtractTree(volume, VolumeType::kFat16));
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

void Judge(const Outcome& outcome, bool split, const std::string& point) {
  SCOPED_TRACE(point);
  for (size_t volume = 0; volume < outcome.clean.size(); ++volume) {
    // A volume that its checker refuses belongs to a run that failed.
    if (!outcome.clean[volume]) {
      EXPECT_FALSE(outcome.succeeded) << "volume " << volume;
    }
  }
  for (const auto& [path, content] : kFiles) {
    int copies = 0;
    for (const FileTree& tree : outcome.volumes) {
      for (const std::string& place : PlacesOf(path, split)) {
        const auto found = tree.find(place);
        if (found != tree.end() && found->second == content) ++copies;
      }
    }
    const bool named = outcome.report.find(path.substr(path.find('/') + 1)) != std::string::npos;
    if (outcome.succeeded) {
      EXPECT_EQ(copies, 1) << path;
    } else if (!named) {
      EXPECT_GE(copies, 1) << path;
    }
  }
}

class FaultSweep : public testing::TestWithParam<std::pair<bool, bool>> {};

TEST_P(FaultSweep, EveryFileStaysWholeSomewhere) {
  const auto [split, forever] = GetParam();
  const Outcome clean = RunOnce(split, 0, false);
  ASSERT_TRUE(clean.succeeded);
  Judge(clean, split, "no failure");
  ASSERT_GT(clean.writes, 0u);
  int failed = 0;
  for (uint64_t write = 1; write <= clean.writes; write += kStride) {
    const Outcome outcome = RunOnce(split, write, forever);
    failed += !outcome.succeeded;
    Judge(outcome, split, "write " + std::to_string(write));
  }
  // A write that fails once is tried again by the drivers; one that fails from there on stops the
  // run.
  if (forever) {
    EXPECT_GT(failed, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(, FaultSweep,
                         testing::Values(std::pair(false, false), std::pair(false, true),
                                         std::pair(true, false), std::pair(true, true)),
                         [](const auto& test) {
                           return std::string(test.param.first ? "Split" : "Merge") +
                                  (test.param.second ? "FromThereOn" : "Once");
                         });

}  // namespace
