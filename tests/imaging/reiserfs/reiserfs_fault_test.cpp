// A restore onto a smaller or a larger partition, and a resize or a move in place, with one read or
// write failing, once or from there on, at places spread over the whole run: the run fails whenever
// a write failed, a run that succeeds leaves a volume that reiserfsck accepts with every file
// whole, and a run that fails without having changed its source leaves the source as it was.
#include "reiserfs_volumes.h"
#include "support/sweep_stride.h"
#include "support/write_cuts.h"

namespace resizer {
namespace {

using namespace support;

constexpr FsType kReiser = FsType::kReiser;
constexpr uint32_t kSourceMiB = 64;
constexpr uint32_t kStart = 63;
// About so many places of failure for each kind of fault.
constexpr uint64_t kPoints = 8;

struct Change {
  const char* name;
  bool restore;  // from a volume of its own, as from an image; otherwise on the source's disk
  double to_mib;
  int shift = 0;  // of the start, in sectors
};

enum class Fault { kWriteOnce, kWritesFromThere, kReadOnce, kReadsFromThere };

std::ostream& operator<<(std::ostream& stream, Fault fault) {
  constexpr const char* kNames[] = {"write once", "writes from there", "read once",
                                    "reads from there"};
  return stream << kNames[static_cast<int>(fault)];
}

class ReiserFsFaults : public testing::TestWithParam<Change> {
 protected:
  ReiserFsFaults() : tree_(MakeScatteredReiserFs(scratch_ / "v", kSourceMiB)) {}

  const Change& change() const { return GetParam(); }
  uint32_t target_start() const { return kStart + std::max(change().shift, 0); }
  uint32_t source_start() const { return kStart + std::max(-change().shift, 0); }

  // The run once, with `fails` asked before each transfer of the disk that the fault is on.
  ErrorRef Run(NoisyDisk& disk, PartitionParameters& target, bool& modified,
               std::function<bool(Fdisk::IoCode)> fails, uint64_t& writes, uint64_t& reads) {
    const auto ask = [fails](Fdisk::IoCode code, uint64_t, uint64_t) { return fails(code); };
    target = disk.Partition(target_start(), MiBSectors(change().to_mib));
    modified = false;
    if (!change().restore) {
      const PartitionParameters source = disk.Partition(source_start(), MiBSectors(kSourceMiB));
      disk.device().fails = ask;
      disk.device().reads = disk.device().writes = 0;
      const ErrorRef error = CopyPartition(target, source, {.FS = kReiser}, modified);
      disk.device().fails = nullptr;
      writes = disk.device().writes;
      reads = disk.device().reads;
      return error;
    }
    FileDisk from(scratch_ / "v");
    PartitionParameters source = WholeDisk(from);
    if (const ErrorRef error = ReadFileSystemStructures(source)) return error;
    from.fails = ask;
    disk.device().fails = [ask](Fdisk::IoCode code, uint64_t first, uint64_t count) {
      return code != Fdisk::IoCode::kRead && ask(code, first, count);
    };
    from.reads = disk.device().writes = 0;
    const ErrorRef error = ErrorOf([&] { RestoreResize(target, source, {.FS = kReiser}); });
    disk.device().fails = nullptr;
    writes = disk.device().writes;
    reads = from.reads;
    EXPECT_EQ(from.writes, 0u);
    return error;
  }

  const ScratchDir scratch_;
  const FileTree tree_;
};

TEST_P(ReiserFsFaults, AFailedWriteFailsTheRunAndASuccessKeepsEveryFile) {
  const uint32_t size = std::max(source_start() + MiBSectors(kSourceMiB),
                                 target_start() + MiBSectors(change().to_mib));
  NoisyDisk disk(size + kStart);
  if (!change().restore) disk.Put(scratch_ / "v", source_start());
  const Bytes before = ReadFile(disk.path());

  PartitionParameters target;
  bool modified = false;
  uint64_t writes = 0;
  uint64_t reads = 0;
  ASSERT_TRUE(Succeeded(Run(
      disk, target, modified, [](Fdisk::IoCode) { return false; }, writes, reads)));
  ASSERT_TRUE(IsSoundReiserFs(disk.Extract(target), tree_));
  ASSERT_GE(writes, 2u);

  for (const auto& [fault, count] :
       {std::pair(Fault::kWriteOnce, writes), std::pair(Fault::kWritesFromThere, writes),
        std::pair(Fault::kReadOnce, reads), std::pair(Fault::kReadsFromThere, reads)}) {
    const bool of_writes = fault == Fault::kWriteOnce || fault == Fault::kWritesFromThere;
    const bool for_good = fault == Fault::kWritesFromThere || fault == Fault::kReadsFromThere;
    const uint64_t stride = std::max<uint64_t>(count / kPoints, 1) * SweepStride(2);
    for (uint64_t n = 1; n <= count; n += stride) {
      SCOPED_TRACE(testing::Message() << fault << " at " << n << " of " << count);
      WriteFile(disk.path(), before);
      auto seen = std::make_shared<uint64_t>(0);
      const Fdisk::IoCode kind = of_writes ? Fdisk::IoCode::kWrite : Fdisk::IoCode::kRead;
      const auto fails = [=](Fdisk::IoCode code) {
        if (code != kind) return false;
        ++*seen;
        return for_good ? *seen >= n : *seen == n;
      };
      uint64_t unused = 0;
      const ErrorRef error = Run(disk, target, modified, fails, unused, unused);
      if (of_writes) {
        EXPECT_FALSE(Succeeded(error));
        // Nothing takes what a failed restore left for a volume.
        PartitionParameters left = disk.Partition(target_start(), MiBSectors(change().to_mib));
        if (change().restore) {
          std::ignore = ReadFileSystemInfo(left);
          EXPECT_NE(left.type, kReiser);
        }
      } else if (Succeeded(error)) {
        EXPECT_TRUE(IsSoundReiserFs(disk.Extract(target), tree_));
      }
      if (!Succeeded(error) && !change().restore && !modified) {
        EXPECT_TRUE(IsSoundReiserFs(
            disk.Extract(disk.Partition(source_start(), MiBSectors(kSourceMiB))), tree_));
      }
      if (HasFailure()) return;
    }
  }
}

// A resize that keeps the blocks where they are, ended after each of its writes as a power cut
// ends it: the disk holds a volume, of the old size or of the new, that reiserfsck accepts and
// that holds every file.
TEST(ReiserFsCut, AResizeInPlaceLeavesAVolumeAfterEachWrite) {
  const ScratchDir scratch;
  const FileTree tree = MakeScatteredReiserFs(scratch / "files", kSourceMiB);
  // An empty volume has nothing to move when it shrinks.
  MakeVolume(scratch / "empty", VolumeType::kReiserFs, kSourceMiB * kMiB);
  const std::tuple<const char*, double, const FileTree*> kCases[] = {
      {"files", 130, &tree}, {"files", 200, &tree}, {"empty", 40, nullptr}};
  for (const auto& [volume, to_mib, files] : kCases) {
    NoisyDisk disk(kStart + MiBSectors(std::max<double>(to_mib, kSourceMiB)));
    const PartitionParameters source = disk.Put(scratch / volume, kStart);
    const Bytes before = ReadFile(disk.path());
    PartitionParameters target = disk.Partition(kStart, MiBSectors(to_mib));
    bool modified = false;
    disk.device().writes = 0;
    ASSERT_TRUE(Succeeded(CopyPartition(target, source, {.FS = kReiser}, modified)));
    const uint64_t writes = disk.device().writes;
    const PartitionParameters whole =
        disk.Partition(kStart, MiBSectors(std::max<double>(to_mib, kSourceMiB)));
    // Nothing here flushes the disk.
    for (uint64_t made = 0; made < writes; ++made) {
      const WriteCut cut{made};
      SCOPED_TRACE(testing::Message() << volume << " to " << to_mib << " MiB, " << cut.Name());
      WriteFile(disk.path(), before);
      const auto fails = cut.Fails();
      disk.device().fails = [fails](Fdisk::IoCode code, uint64_t, uint64_t) { return fails(code); };
      target = disk.Partition(kStart, MiBSectors(to_mib));
      EXPECT_FALSE(Succeeded(CopyPartition(target, source, {.FS = kReiser}, modified)));
      disk.device().fails = nullptr;
      EXPECT_TRUE(IsSoundReiserFs(disk.Extract(whole), files ? *files : FileTree{}));
    }
  }
}

const Change kChanges[] = {
    {"RestoreOntoSmaller", true, 54}, {"RestoreOntoLarger", true, 130}, {"GrowInPlace", false, 130},
    {"ShrinkInPlace", false, 53},     {"MoveDown", false, 56, -8000},   {"MoveUp", false, 56, 5003},
};

INSTANTIATE_TEST_SUITE_P(, ReiserFsFaults, testing::ValuesIn(kChanges),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace resizer
