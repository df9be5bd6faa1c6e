// A backup whose volumes are larger than the archive writer holds back before it writes fails, and
// says why, when the archives' disk loses a write, cannot sync or runs out of room; whatever such a
// run leaves that checks, restores what was backed up. A write that fails once loses nothing.
#include "sample_machine.h"

namespace support {
namespace {

struct Case {
  const char* name;
  uint64_t split;                   // 0 for none
  std::optional<WriteFault> fault;  // none: the archives' disk has no room for the archive
  uint64_t at = 0;
  VolumeType archives = VolumeType::kFat32;  // The volume of the archives' disk.
};

std::ostream& operator<<(std::ostream& stream, const Case& failure) {
  return stream << failure.name;
}

constexpr uint64_t kSourceSize = 40 * kMiB;

class ArchiveWrite : public SampleMachine, public testing::WithParamInterface<Case> {
 protected:
  // Random bytes do not shrink, so every volume takes megabytes.
  const PartitionContent content_ = {{2048, 60000, 0x83},
                                     VolumeType::kExt2,
                                     {{"noise.bin", RandomContent(13 * kMiB + 4321, 1)},
                                      {"more/rest.bin", RandomContent(3 * kMiB + 77, 2)}}};
};

TEST_P(ArchiveWrite, FailsWithItsReasonOrChecksAndRestores) {
  const Case& failure = GetParam();
  if (failure.archives != VolumeType::kFat32) UseArchiveDisk(failure.archives, 64 * kMiB);
  const Path source = NewDisk(kSourceSize, {content_});
  const std::string options =
      failure.split == 0 ? "" : "<options split='" + std::to_string(failure.split) + "'/>";
  const Path script =
      NewFile("<backup>" + ArchiveElement() + "<source disk='2'/>" + options + "</backup>");
  const Command run = {"--disk-ro", source, "run", script};
  const Bytes before = ReadFile(archives_);
  const uint64_t source_checksum = FileChecksum(source);

  // What the archive holds when it checks.
  const auto expect_whole = [&] {
    EXPECT_TRUE(Succeeded(Check()));
    const Path target = NewBlankDisk(kSourceSize);
    ASSERT_TRUE(Succeeded(Restore(target)));
    EXPECT_TRUE(DiskHolds(target, {content_}));
  };

  ScopedEnvironment::Variables fault;
  if (failure.fault) {
    const WatchedRun whole = LaunchWatched(run, archives_, {});
    ASSERT_TRUE(Succeeded(whole.result));
    ASSERT_GT(whole.writes, 8u);
    EXPECT_EQ(ArchiveFiles().size() > 1, failure.split != 0);
    expect_whole();
    WriteFile(archives_, before);
    fault = WriteFaultVariables(*failure.fault, failure.at, whole.writes, before.size());
  } else {
    UseArchiveDisk(VolumeType::kFat16, 14 * kMiB);
  }

  const WatchedRun failed = LaunchWatched(run, archives_, fault);
  EXPECT_EQ(FileChecksum(source), source_checksum);
  if (failure.fault == WriteFault::kOnce) {
    ASSERT_TRUE(Succeeded(failed.result));
    expect_whole();
    return;
  }
  EXPECT_EQ(failed.result.status, 1) << failed.result.err;
  EXPECT_THAT(failed.result.err, testing::HasSubstr("Операция не выполнена."));
  if (failure.fault) {
    EXPECT_THAT(failed.result.err, testing::AnyOf(testing::HasSubstr("Не удалось записать данные"),
                                                  testing::HasSubstr("Ошибка записи файла.")));
  }
  EXPECT_THAT(failed.result.err, testing::Not(testing::HasSubstr("Tag = 0x")));
  // What the failed run left is no archive, or one that restores what was backed up.
  if (!failure.fault) {
    EXPECT_TRUE(ArchiveFiles().empty());
  }
  if (Check().status == 0) expect_whole();
}

constexpr uint64_t kUnitMultiple = 6 * kMiB + 64 * kKiB;  // larger than what is held back
constexpr uint64_t kNoMultiple = 5'000'000;

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveWrite,
    testing::Values(
        Case{"FirstWrite", 0, WriteFault::kWrite, 0}, Case{"MiddleWrite", 0, WriteFault::kWrite, 4},
        Case{"LateWrite", 0, WriteFault::kWrite, 7}, Case{"LastWrite", 0, WriteFault::kWrite, 8},
        Case{"WriteOnce", 0, WriteFault::kOnce, 4}, Case{"Sync", 0, WriteFault::kSync},
        Case{"FileLimit", 0, WriteFault::kLimit, 2}, Case{"FullDisk", 0, std::nullopt},
        Case{"SplitMiddleWrite", kNoMultiple, WriteFault::kWrite, 4},
        Case{"SplitLastWrite", kNoMultiple, WriteFault::kWrite, 8},
        Case{"SplitWriteOnce", kNoMultiple, WriteFault::kOnce, 5},
        Case{"SplitSync", kNoMultiple, WriteFault::kSync},
        Case{"SplitFileLimit", kNoMultiple, WriteFault::kLimit, 2},
        Case{"SplitFullDisk", kNoMultiple, std::nullopt},
        Case{"UnitSplitEarlyWrite", kUnitMultiple, WriteFault::kWrite, 2},
        Case{"UnitSplitLateWrite", kUnitMultiple, WriteFault::kWrite, 6},
        Case{"UnitSplitWriteOnce", kUnitMultiple, WriteFault::kOnce, 3},
        Case{"UnitSplitFileLimit", kUnitMultiple, WriteFault::kLimit, 2},
        Case{"NtfsMiddleWrite", 0, WriteFault::kWrite, 4, VolumeType::kNtfs},
        Case{"NtfsSplitWriteOnce", kNoMultiple, WriteFault::kOnce, 4, VolumeType::kNtfs},
        Case{"Ext3UnitSplitMiddleWrite", kUnitMultiple, WriteFault::kWrite, 4, VolumeType::kExt3},
        Case{"Ext3Sync", 0, WriteFault::kSync, 0, VolumeType::kExt3}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace support
