// An incremental backup of files misses no change: on FAT, whose times go in steps of two seconds,
// a file rewritten within one of them to another length in as many clusters has the same time,
// attributes and allocated space as before, and only its length tells the change.
#include "sample_machine.h"
#include "support/volumes.h"

namespace support {
namespace {

constexpr PartitionEntry kFat = {2048, 40960, 0x06};
constexpr uint64_t kSector = 512;

class ChangedFiles : public SampleMachine {
 protected:
  CommandResult BackUpFiles(const std::string& more = {}) {
    return RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files>" +
                         more + "</backup>",
                     {"--disk-ro", source_});
  }

  // Rewrites the file in place as the same clusters would hold it: its first bytes and the length
  // in its folder entry, nothing else.
  void Rewrite(const std::string& short_name, const Bytes& old_head, const Bytes& new_content) {
    Bytes disk = ReadFile(source_);
    const auto entry = std::search(disk.begin(), disk.end(), short_name.begin(), short_name.end());
    ASSERT_NE(entry, disk.end());
    const uint32_t length = new_content.size();
    std::copy_n(reinterpret_cast<const uint8_t*>(&length), 4, entry + 28);
    const auto data = std::search(disk.begin(), disk.end(), old_head.begin(), old_head.end());
    ASSERT_NE(data, disk.end());
    ASSERT_EQ((data - disk.begin()) % kSector, 0);
    std::ranges::copy(new_content, data);
    WriteFile(source_, disk);
  }

  const Bytes old_ = RandomContent(20000, 1);
  const Path source_ = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {{"a.bin", old_}}}});
};

TEST_F(ChangedFiles, AFileOfAnotherLengthInAsManyClustersIsStoredAgain) {
  ASSERT_TRUE(Succeeded(BackUpFiles()));
  const Bytes rewritten = RandomContent(19000, 2);
  Rewrite("A       BIN", Bytes(old_.begin(), old_.begin() + kSector), rewritten);
  ASSERT_TRUE(Succeeded(BackUpFiles("<options incremental='true'/>")));

  const Path target = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {}}});
  ASSERT_TRUE(Succeeded(RunScript("<restore>" + ArchiveElement() +
                                      "<files><include/></files><destination>D:\\</destination>"
                                      "</restore>",
                                  {"--disk", target})));
  const ScratchDir folder;
  ExtractPartition(target, kFat, folder / "volume");
  EXPECT_TRUE(VolumeIsClean(folder / "volume", VolumeType::kFat16));
  const FileTree restored = ExtractTree(folder / "volume", VolumeType::kFat16);
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_TRUE(restored.begin()->second == rewritten) << restored.begin()->first;
}

}  // namespace
}  // namespace support
