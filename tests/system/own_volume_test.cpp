// A backup of files whose archive is written onto the volume that it backs up: the archive's own
// files, which appear while the volume is being read, are never taken, and every file of the
// user's is, even one named as a volume of the archive would be.
#include "sample_machine.h"

namespace support {
namespace {

using testing::HasSubstr;
using testing::Not;

FileTree UserFiles() {
  // Together far more than the writer holds back before it makes its first volume file; their names
  // come before the archive's in a listing sorted by name, as NTFS lists.
  FileTree tree = {{"docs/n.txt", RandomContent(3000, 9)},
                   // Named as volumes of the archive are, but the user's own.
                   {"other/a1.svb", RandomContent(5000, 8)},
                   {"a9.svb", RandomContent(4000, 7)}};
  for (int file = 0; file < 6; ++file) {
    tree[std::to_string(file) + ".bin"] = RandomContent(2 * kMiB + 37 * file, 30 + file);
  }
  return tree;
}

std::vector<std::string> Names(const FileTree& tree) {
  std::vector<std::string> names;
  for (const auto& [path, bytes] : tree) names.push_back(path);
  return names;
}

class OwnVolume : public SampleMachine, public testing::WithParamInterface<ArchivePlace> {
 protected:
  OwnVolume() { UseArchiveDisk(GetParam().volume, kVolumeSize, files_); }

  CommandResult BackUpOntoItself(bool incremental = false) {
    const std::string options = std::string("<options compression='none'") +
                                (GetParam().split ? " split='5000000'" : "") +
                                (incremental ? " incremental='true'" : "") + "/>";
    return RunScript("<backup>" + ArchiveElement() + "<files><include>C:\\</include></files>" +
                     options + "</backup>");
  }

  // What a restore of every file of the archive brings back, onto a volume of the same kind, which
  // keeps the archive's volume first in the drive letters.
  FileTree Restored() {
    const VolumeType volume = GetParam().volume;
    const PartitionEntry entry = {2048, 90000, PartitionTypeOf(volume)};
    const Path target = NewDisk(48 * kMiB, {{entry, volume, {}}});
    EXPECT_TRUE(Succeeded(RestoreFiles(target)));
    const ScratchDir folder;
    ExtractPartition(target, entry, folder / "volume");
    FileTree restored;
    for (auto& [path, bytes] : ExtractTree(folder / "volume", volume)) {
      restored[path.substr(path.find('/') + 1)] = std::move(bytes);
    }
    std::filesystem::remove(target);
    return restored;
  }

  // Runs the backup, and expects that what a restore of all files brings back is the user's files,
  // and that the volume holds nothing else but the archive's `volumes`.
  void ExpectBackedUpOntoItself(bool incremental, const std::vector<std::string>& volumes) {
    const CommandResult backup = BackUpOntoItself(incremental);
    ASSERT_TRUE(Succeeded(backup));
    EXPECT_THAT(backup.err, Not(HasSubstr("Пропущен")));
    const FileTree restored = Restored();
    EXPECT_EQ(Names(restored), Names(files_));
    EXPECT_TRUE(restored == files_);

    std::vector<std::string> archive;
    for (const auto& [path, bytes] : ArchiveFiles()) {
      if (!files_.contains(path)) archive.push_back(path);
    }
    EXPECT_EQ(archive, volumes);
  }

  static constexpr uint64_t kVolumeSize = 64 * kMiB;
  FileTree files_ = UserFiles();
};

// The second run replaces the archive of the first, beside which it is written under names of its
// own until it is whole; the third adds to it, whose new volumes have names of their own too until
// the archive is whole again.
TEST_P(OwnVolume, TakesEveryFileOfTheUserAndNoneOfItsArchive) {
  const bool split = GetParam().split;
  for (const int run : {1, 2}) {
    SCOPED_TRACE(run);
    ExpectBackedUpOntoItself(false, split ? std::vector<std::string>{"a1.svb", "a2.svb", "a3.svb"}
                                          : std::vector<std::string>{"a.svb"});
  }
  PartitionContent content = {
      {2048, kVolumeSize / 512, PartitionTypeOf(GetParam().volume)}, GetParam().volume, files_};
  const FileTree added = {{"6.bin", RandomContent(6 * kMiB, 40)}};
  AddFilesToPartition(archives_, content, added);
  files_.insert(added.begin(), added.end());
  ExpectBackedUpOntoItself(
      true, split ? std::vector<std::string>{"a1.svb", "a2.svb", "a3.svb", "a4.svb", "a5.svb"}
                  : std::vector<std::string>{"a.svb", "a2.svb"});
}

INSTANTIATE_TEST_SUITE_P(Volumes, OwnVolume, testing::ValuesIn(kEveryArchivePlace));

}  // namespace
}  // namespace support
