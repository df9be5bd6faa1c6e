// Damage at a spread of places in each kind of archive: a byte flipped, a run zeroed, the file cut
// short, a volume of a set missing or taken from another set. A check that passes, or a restore
// that ends in success, must have had the data of one of the archive's points all the same; a
// restore that fails leaves no volume that a system would take for whole, and no file under its
// name with other bytes than the source's.
#include "sample_machine.h"
#include "support/sweep_stride.h"

namespace support {
namespace {

constexpr PartitionEntry kSourcePartition = {2048, 32768, 0};
constexpr PartitionEntry kFilesTarget = {2048, 40960, 0x06};
constexpr uint64_t kDiskSize = 24 * kMiB;

struct Kind {
  const char* name;
  VolumeType volume;
  const char* compression;
  bool of_files = false;
  bool incremental = false;
  uint64_t split = 0;  // bytes a volume file, 0 for one file
};

std::ostream& operator<<(std::ostream& stream, const Kind& kind) { return stream << kind.name; }

FileTree SourceTree(uint64_t seed) {
  return {{"text.txt", CompressibleContent(600 * kKiB, seed)},
          {"noise.bin", RandomContent(300 * kKiB, seed)},
          {"docs/small.txt", CompressibleContent(3000, seed + 1)}};
}

struct Damage {
  std::string what;
  FileTree files;  // the archive's files as the damage leaves them
};

// The places of a file of `size` bytes to damage: its volume header, a spread over the body, and
// densely its tail, where the tables and the end mark lie.
std::vector<uint64_t> Spread(uint64_t size) {
  std::vector<uint64_t> offsets = {0, 5, 10};
  for (uint64_t at = 16; at < size; at += std::max<uint64_t>(size / 8, 1)) offsets.push_back(at);
  const uint64_t tail = std::min<uint64_t>(size, 1200);
  for (uint64_t back = 1; back <= tail; back += 37 * SweepStride(3)) offsets.push_back(size - back);
  std::ranges::sort(offsets);
  const auto [first, last] = std::ranges::unique(offsets);
  offsets.erase(first, last);
  return offsets;
}

// `other` is a set of the same name from other data.
std::vector<Damage> DamagesOf(const FileTree& archive, const FileTree& other) {
  std::vector<Damage> damages;
  const auto add = [&](const std::string& what, const auto& change) {
    FileTree files = archive;
    change(files);
    if (files != archive) damages.push_back({what, std::move(files)});
  };
  for (const auto& [name, content] : archive) {
    const uint64_t size = content.size();
    for (const uint64_t at : Spread(size)) {
      add(name + ": byte " + std::to_string(at) + " flipped",
          [&](FileTree& files) { files[name][at] ^= 0x10; });
      add(name + ": 64 bytes from " + std::to_string(at) + " zeroed", [&](FileTree& files) {
        Bytes& bytes = files[name];
        std::fill(bytes.begin() + static_cast<ptrdiff_t>(at),
                  bytes.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(size, at + 64)), 0);
      });
    }
    for (const uint64_t cut : {uint64_t{1}, uint64_t{8}, uint64_t{12}, uint64_t{100}, size / 2}) {
      add(name + ": cut by " + std::to_string(cut),
          [&](FileTree& files) { files[name].resize(size - std::min(cut, size)); });
    }
    if (archive.size() > 1) add(name + ": missing", [&](FileTree& files) { files.erase(name); });
    if (other.contains(name)) {
      add(name + ": from another set", [&](FileTree& files) { files[name] = other.at(name); });
    }
  }
  return damages;
}

class ArchiveDamage : public SampleMachine, public testing::WithParamInterface<Kind> {
 protected:
  std::string BackupScript(bool incremental) const {
    const Kind& kind = GetParam();
    std::string options = "compression='" + std::string(kind.compression) + "'";
    if (incremental) options = "incremental='true'";
    if (kind.split != 0 && !incremental) options += " split='" + std::to_string(kind.split) + "'";
    const std::string what =
        kind.of_files ? "<files><include>D:\\</include></files>" : "<source disk='2'/>";
    return "<backup>" + ArchiveElement() + what + "<options " + options + "/></backup>";
  }

  // Backs up `content` into the archive, with a second point where the kind asks for one; the
  // content of each point is added to `points_`.
  void BackUp(PartitionContent content) {
    const Kind& kind = GetParam();
    source_ = NewDisk(kDiskSize, {content});
    ASSERT_TRUE(Succeeded(RunScript(BackupScript(false), {"--disk-ro", source_})));
    points_.push_back(content);
    if (kind.incremental) {
      AddFilesToPartition(source_, content, {{"later.txt", CompressibleContent(200 * kKiB, 7)}});
      ASSERT_TRUE(Succeeded(RunScript(BackupScript(true), {"--disk-ro", source_})));
      points_.push_back(content);
    }
  }

  PartitionContent Source(uint64_t seed) const {
    const VolumeType volume = GetParam().volume;
    return {{kSourcePartition.start, kSourcePartition.size, PartitionTypeOf(volume)},
            volume,
            SourceTree(seed)};
  }

  // Whether a restore of files left only what one point holds, or all of it when `whole`.
  testing::AssertionResult JudgeFiles(const Path& target, bool whole) const {
    const ScratchDir folder;
    ExtractPartition(target, kFilesTarget, folder / "volume");
    const FileTree files = ExtractTree(folder / "volume", VolumeType::kFat16);
    testing::AssertionResult clean = VolumeIsClean(folder / "volume", VolumeType::kFat16);
    if (!clean) return clean;
    for (const PartitionContent& point : points_) {
      FileTree expected;
      for (const auto& [name, content] : point.tree) expected["Drive(D)/" + name] = content;
      const bool matches = std::ranges::all_of(files, [&](const auto& file) {
        return expected.contains(file.first) && expected.at(file.first) == file.second;
      });
      if (matches && (!whole || files.size() == expected.size())) {
        return testing::AssertionSuccess();
      }
    }
    return testing::AssertionFailure()
           << "files other than those of a point: " << SameTree(files, {}).message();
  }

  // Whether a restore of the disk wrote what a point holds, or, where it failed, left no file
  // system that looks whole.
  testing::AssertionResult JudgeDisk(const Path& target, bool succeeded) const {
    if (!succeeded) {
      if (ReadFileRange(target, 510, 2) != Bytes{0x55, 0xAA}) return testing::AssertionSuccess();
      // Unless its own stream was restored whole, before another part of the disk failed.
      for (const PartitionEntry& entry : DataPartitions(target)) {
        if (ReadFileRange(target, entry.start * 512, 4 * kKiB) == Bytes(4 * kKiB, 0)) continue;
        const bool whole = std::ranges::any_of(points_, [&](const PartitionContent& point) {
          return PartitionHolds(target, entry, *point.volume, point.tree);
        });
        if (!whole) {
          return testing::AssertionFailure() << "a failed restore left a volume that looks whole";
        }
      }
      return testing::AssertionSuccess();
    }
    if (std::ranges::find(restored_, FileChecksum(target)) != restored_.end()) {
      return testing::AssertionSuccess();
    }
    // The disk's size and geometry in the item table have no checksum, and a plausible other
    // value lays the partitions out otherwise; their data must be whole all the same.
    const bool moved = std::ranges::find(tables_, ReadFileRange(target, 0, 512)) == tables_.end();
    for (const PartitionContent& point : points_) {
      if (DiskHolds(target, {point})) {
        if (moved) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the target differs from the undamaged restore";
      }
    }
    return testing::AssertionFailure() << "the target holds none of the points";
  }

  // Restores the newest point onto a new disk, and judges what the restore did.
  testing::AssertionResult RestoreAndJudge(bool check_passed) {
    const bool of_files = GetParam().of_files;
    Path target = NewBlankDisk(kDiskSize);
    if (of_files) {
      if (empty_files_target_.empty()) {
        empty_files_target_ = NewDisk(kDiskSize, {{kFilesTarget, VolumeType::kFat16, {}}});
      }
      std::filesystem::copy_file(empty_files_target_, target,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    const uint64_t before = FileChecksum(target);
    CommandResult result;
    bool planned = true;
    if (of_files) {
      result = RunScript("<restore>" + ArchiveElement() +
                             "<files><include/></files><destination>D:\\</destination></restore>",
                         {"--disk", target});
    } else {
      result = PlanRestore(target, {"--from", "1", "--to", "2"});
      planned = result.status == 0;
      if (planned) result = RunScript(result.out, {"--disk", target});
    }
    const bool succeeded = result.status == 0;
    testing::AssertionResult verdict = testing::AssertionSuccess();
    if (succeeded || FileChecksum(target) != before) {
      verdict = of_files ? JudgeFiles(target, succeeded) : JudgeDisk(target, succeeded);
    }
    // A plan refused changes nothing, which PlanRestore has seen to.
    if (verdict && check_passed && planned && !succeeded) {
      verdict = testing::AssertionFailure() << "the check passed what the restore refused";
    }
    std::filesystem::remove(target);
    return verdict << "\nrestore: " << result.status << ": " << result.err;
  }

  Path source_;
  std::vector<PartitionContent> points_;
  Path empty_files_target_;
  // Of the targets of undamaged restores.
  std::vector<uint64_t> restored_;
  std::vector<Bytes> tables_;  // their first sectors
};

TEST_P(ArchiveDamage, NeverPassesForGood) {
  FileTree other;
  if (GetParam().split != 0) {
    ASSERT_NO_FATAL_FAILURE(BackUp(Source(2)));
    other = ArchiveFiles();
    UseArchiveDisk(VolumeType::kFat32, 40 * kMiB);
    points_.clear();
  }
  ASSERT_NO_FATAL_FAILURE(BackUp(Source(1)));
  const FileTree archive = ArchiveFiles();
  ASSERT_TRUE(Succeeded(Check()));
  if (!GetParam().of_files) {
    for (size_t point = 1; point <= points_.size(); ++point) {
      const Path target = NewBlankDisk(kDiskSize);
      ASSERT_TRUE(Succeeded(
          Restore(target, {"--from", "1", "--to", "2", "--point", std::to_string(point)})));
      ASSERT_TRUE(DiskHolds(target, {points_[point - 1]}));
      restored_.push_back(FileChecksum(target));
      tables_.push_back(ReadFileRange(target, 0, 512));
      std::filesystem::remove(target);
    }
  }
  ASSERT_TRUE(RestoreAndJudge(true));

  for (const Damage& damage : DamagesOf(archive, other)) {
    std::filesystem::remove(archives_);
    UseArchiveDisk(VolumeType::kFat32, 40 * kMiB, damage.files);
    const CommandResult check = Check();
    EXPECT_TRUE(check.status == 0 || FailedWith(check, "")) << damage.what << "\n" << check.err;
    EXPECT_TRUE(RestoreAndJudge(check.status == 0))
        << damage.what << "\ncheck: " << check.status << ": " << check.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    , ArchiveDamage,
    testing::Values(Kind{"Fat16None", VolumeType::kFat16, "none"},
                    Kind{"Fat16Normal", VolumeType::kFat16, "normal"},
                    Kind{"Fat16High", VolumeType::kFat16, "high"},
                    Kind{"NtfsNone", VolumeType::kNtfs, "none"},
                    Kind{"NtfsNormal", VolumeType::kNtfs, "normal"},
                    Kind{"NtfsHigh", VolumeType::kNtfs, "high"},
                    Kind{"Ext3None", VolumeType::kExt3, "none"},
                    Kind{"Ext3Normal", VolumeType::kExt3, "normal"},
                    Kind{"Ext3High", VolumeType::kExt3, "high"},
                    Kind{"Incremental", VolumeType::kExt3, "normal", false, true},
                    Kind{"Split", VolumeType::kNtfs, "normal", false, false, 400000},
                    Kind{"Files", VolumeType::kFat16, "normal", true},
                    Kind{"FilesIncremental", VolumeType::kFat16, "normal", true, true},
                    Kind{"FilesSplit", VolumeType::kFat16, "none", true, false, 400000}),
    testing::PrintToStringParamName());

}  // namespace
}  // namespace support
