// The extended attributes and access lists of ext2 and ext3 files through a file archive, judged by
// debugfs.
#include <set>
#include <sstream>

#include "sample_machine.h"
#include "support/backup_streams.h"
#include "support/text_content.h"

namespace support {
namespace {

constexpr PartitionEntry kVolume = {2048, 40960, 0x83};

// As Linux hands it over: owner rw, user 1000 r, group r, mask r, others nothing.
Bytes AccessList() {
  const auto entry = [](uint16_t tag, uint16_t permissions, uint32_t id) {
    return Bytes{uint8_t(tag), uint8_t(tag >> 8), uint8_t(permissions), 0,
                 uint8_t(id),  uint8_t(id >> 8),  uint8_t(id >> 16),    uint8_t(id >> 24)};
  };
  constexpr uint32_t kNoId = UINT32_MAX;
  return Join({Bytes{2, 0, 0, 0}, entry(0x01, 6, kNoId), entry(0x02, 4, 1000),
               entry(0x04, 4, kNoId), entry(0x10, 4, kNoId), entry(0x20, 0, kNoId)});
}

// The lines of a listing, in an order of their own: the room of an inode comes before its block.
std::multiset<std::string> Lines(const std::string& text) {
  std::multiset<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.insert(line);
  return lines;
}

std::string Debugfs(const Path& disk, const std::string& request, bool write = false) {
  const ScratchDir folder;
  ExtractPartition(disk, kVolume, folder / "volume");
  Command command{"debugfs", "-R", request, folder / "volume"};
  if (write) command.insert(command.begin() + 1, "-w");
  const std::string output = OutputOf(command);
  if (write) ReplacePartition(disk, kVolume, folder / "volume");
  return output;
}

class ExtendedAttributes : public SampleMachine, public testing::WithParamInterface<const char*> {
 protected:
  void SetAttribute(const Path& disk, const std::string& path, const std::string& name,
                    const Bytes& value) {
    const Path file = scratch_ / "value";
    WriteFile(file, value);
    Debugfs(disk, "ea_set -f " + file.string() + " " + path + " " + name, true);
  }
};

// Small ones lie in the room of a 256-byte inode, the rest in the attribute block.
TEST_P(ExtendedAttributes, GoFromExtToExt) {
  const FileTree tree = {{"a.txt", Text("alpha")}, {"d/b.txt", Text("beta")}};
  const Path source = NewDisk(24 * kMiB, {{kVolume, VolumeType::kExt3, tree, {"-I", GetParam()}}});
  SetAttribute(source, "/a.txt", "user.comment", Text("hello"));
  SetAttribute(source, "/a.txt", "user.big", Bytes(300, 'x'));
  SetAttribute(source, "/a.txt", "system.posix_acl_access", AccessList());
  SetAttribute(source, "/d", "user.tag", Text("folder"));
  const std::string file_attributes = Debugfs(source, "ea_list /a.txt");
  const std::string folder_attributes = Debugfs(source, "ea_list /d");
  ASSERT_THAT(file_attributes, testing::HasSubstr("user.comment"));
  ASSERT_THAT(file_attributes, testing::HasSubstr("system.posix_acl_access"));
  ASSERT_TRUE(Succeeded(
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", source})));

  const Path target = NewDisk(24 * kMiB, {{kVolume, VolumeType::kExt3, {}}});
  ASSERT_TRUE(
      Succeeded(RunScript("<restore>" + ArchiveElement() +
                              "<files><include/></files><destination>D:\\</destination></restore>",
                          {"--disk", target})));
  EXPECT_EQ(Lines(Debugfs(target, "ea_list /Drive(D)/a.txt")), Lines(file_attributes));
  EXPECT_EQ(Lines(Debugfs(target, "ea_list /Drive(D)/d")), Lines(folder_attributes));
  EXPECT_TRUE(
      PartitionHolds(target, kVolume, VolumeType::kExt3,
                     {{"Drive(D)/a.txt", Text("alpha")}, {"Drive(D)/d/b.txt", Text("beta")}}));

  // A volume that keeps none takes the files without them.
  const Path fat = NewDisk(24 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16, {}}});
  ASSERT_TRUE(
      Succeeded(RunScript("<restore>" + ArchiveElement() +
                              "<files><include/></files><destination>D:\\</destination></restore>",
                          {"--disk", fat})));
  EXPECT_TRUE(
      PartitionHolds(fat, {2048, 40960, 0x06}, VolumeType::kFat16,
                     {{"Drive(D)/a.txt", Text("alpha")}, {"Drive(D)/d/b.txt", Text("beta")}}));
}

INSTANTIATE_TEST_SUITE_P(InodeSizes, ExtendedAttributes, testing::Values("128", "256"));

}  // namespace
}  // namespace support
