// Files with holes, and compressed ones, through a file archive: the target keeps as much of how
// they were stored as it can hold.
#include <regex>

#include "sample_machine.h"
#include "support/backup_streams.h"

namespace support {
namespace {

using testing::ContainsRegex;

constexpr PartitionEntry kVolume = {2048, 81920, 0};
constexpr uint64_t kSparseSize = 40 * kMiB;

uint64_t Number(const std::string& text, const std::string& pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) {
    ADD_FAILURE() << pattern << " in\n" << text;
    return 0;
  }
  return std::stoull(match[1]);
}

// Changes the volume of the disk's partition with a tool that takes no offset.
template <class Change>
void ChangeVolume(const Path& disk, Change&& change) {
  const ScratchDir folder;
  ExtractPartition(disk, kVolume, folder / "volume");
  change(folder / "volume");
  ReplacePartition(disk, kVolume, folder / "volume");
}

// What the file takes on the volume, as the volume's own tools tell it.
uint64_t BytesTaken(const Path& disk, VolumeType type, const std::string& path) {
  uint64_t taken = 0;
  ChangeVolume(disk, [&](const Path& volume) {
    if (type == VolumeType::kNtfs) {
      const std::string info = OutputOf({"ntfsinfo", "-f", "-F", path, volume});
      EXPECT_THAT(info, ContainsRegex("SPARSE_FILE|COMPRESSED"));
      taken = Number(info, "Compressed size:\\s+(\\d+)");
    } else {
      taken = 512 * Number(OutputOf({"debugfs", "-R", "stat \"" + path + '"', volume}),
                           "Blockcount: (\\d+)");
    }
  });
  return taken;
}

struct Road {
  VolumeType source;
  VolumeType target;
};

std::ostream& operator<<(std::ostream& stream, const Road& road) {
  return stream << road.source << "_to_" << road.target;
}

class PackedFiles : public SampleMachine, public testing::WithParamInterface<Road> {
 protected:
  Path NewVolume(VolumeType type, const FileTree& tree = {}, const Command& options = {}) {
    return NewDisk(kVolume.size * 512 + 2 * kMiB,
                   {{{kVolume.start, kVolume.size, PartitionTypeOf(type)}, type, tree, options}});
  }

  void BackUpFilesOf(const Path& source) {
    ASSERT_TRUE(Succeeded(
        RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                  {"--disk-ro", source})));
  }

  void RestoreOnto(const Path& target) {
    ASSERT_TRUE(Succeeded(
        RunScript("<restore>" + ArchiveElement() +
                      "<files><include/></files><destination>D:\\</destination></restore>",
                  {"--disk", target})));
  }
};

// 40 MiB of which three short runs hold data: two written and one at the end. A sparse file
// restored dense would take all of it.
TEST_P(PackedFiles, KeepHolesAsHoles) {
  const auto [source_type, target_type] = GetParam();
  const Bytes head = RandomContent(5000, 1);
  const Bytes middle = RandomContent(3, 2);
  const Bytes tail = RandomContent(7, 3);
  Bytes whole(kSparseSize);
  std::ranges::copy(head, whole.begin());
  std::ranges::copy(middle, whole.begin() + kSparseSize / 2);
  std::ranges::copy(tail, whole.end() - tail.size());

  // debugfs writes no block of zeros; ntfscp writes all, and the holes are cut afterwards.
  const bool from_ext = source_type != VolumeType::kNtfs;
  const Path source =
      NewVolume(source_type, {{"sparse.bin", from_ext ? whole : head}, {"plain.txt", tail}});
  if (!from_ext) {
    ChangeVolume(source, [&](const Path& volume) {
      const std::string listing = OutputOf({"ntfsls", "-f", "-i", volume});
      const std::string number = std::to_string(Number(listing, "(\\d+)\\s+sparse\\.bin"));
      OutputOf({"ntfstruncate", "-f", volume, number, std::to_string(kSparseSize)});
    });
    whole = Join({head, Bytes(kSparseSize - head.size())});
  }
  ASSERT_LT(BytesTaken(source, source_type, "/sparse.bin"), 64 * kKiB);
  BackUpFilesOf(source);

  const Path target = NewVolume(target_type);
  RestoreOnto(target);
  EXPECT_LT(BytesTaken(target, target_type, "/Drive(D)/sparse.bin"), 64 * kKiB);
  EXPECT_TRUE(PartitionHolds(target, kVolume, target_type,
                             {{"Drive(D)/sparse.bin", whole}, {"Drive(D)/plain.txt", tail}}));
}

INSTANTIATE_TEST_SUITE_P(Roads, PackedFiles,
                         testing::Values(Road{VolumeType::kExt3, VolumeType::kExt3},
                                         Road{VolumeType::kExt3, VolumeType::kNtfs},
                                         Road{VolumeType::kNtfs, VolumeType::kExt3},
                                         Road{VolumeType::kNtfs, VolumeType::kNtfs}),
                         testing::PrintToStringParamName());

// The copy takes as many clusters as the tool's own compression gave the original.
TEST_F(PackedFiles, KeepNtfsCompressionOnNtfs) {
  const Bytes mixed = Join({CompressibleContent(300'000, 1), Bytes(200'000),
                            RandomContent(100'000, 2), CompressibleContent(3333, 3)});
  const Path source = NewVolume(VolumeType::kNtfs, {{"packed.txt", mixed}}, {"-C"});
  const uint64_t original = BytesTaken(source, VolumeType::kNtfs, "/packed.txt");
  ASSERT_LT(original, mixed.size() * 2 / 3);
  BackUpFilesOf(source);

  const Path target = NewVolume(VolumeType::kNtfs);
  RestoreOnto(target);
  ChangeVolume(target, [&](const Path& volume) {
    const std::string info = OutputOf({"ntfsinfo", "-f", "-F", "/Drive(D)/packed.txt", volume});
    EXPECT_THAT(info, ContainsRegex("COMPRESSED \\(0x00000820\\)"));
    EXPECT_THAT(info, ContainsRegex("Attribute flags:\\s+0x0001"));
  });
  EXPECT_EQ(BytesTaken(target, VolumeType::kNtfs, "/Drive(D)/packed.txt"), original);
  EXPECT_TRUE(PartitionHolds(target, kVolume, VolumeType::kNtfs, {{"Drive(D)/packed.txt", mixed}}));
}

}  // namespace
}  // namespace support
