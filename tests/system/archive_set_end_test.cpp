// An archive whose newest point lost the end of its last file, cut short or deleted: every job
// names that file and the point that it held, an earlier point asked for by its number is still
// restored, and no backup writes over the file.
#include "sample_machine.h"

namespace support {
namespace {

constexpr PartitionEntry kFilesTarget = {2048, 40960, 0x06};

struct EndDamage {
  const char* what;
  bool of_files;
  const char* split;  // the size of the volume files, or none
};

std::ostream& operator<<(std::ostream& stream, const EndDamage& damage) {
  return stream << damage.what;
}

class ArchiveSetEnd : public SampleMachine, public testing::WithParamInterface<EndDamage> {
 protected:
  ArchiveSetEnd() { UseArchiveDisk(VolumeType::kFat32, 40 * kMiB); }

  std::string Source() const {
    return GetParam().of_files ? "<files><include>D:\\</include></files>" : "<source disk='2'/>";
  }

  CommandResult BackUpPoint(bool first) {
    std::string options = GetParam().split ? std::string(" split='") + GetParam().split + "'" : "";
    if (!first) options += " incremental='true'";
    return RunScript(
        "<backup>" + ArchiveElement() + Source() + "<options" + options + "/></backup>",
        {"--disk-ro", source_});
  }

  // Three points, each after a file more; the tree of each is kept.
  void BackUpThreePoints() {
    for (int point = 0; point < 3; ++point) {
      AddFilesToPartition(source_, content_,
                          {{"p" + std::to_string(point), RandomContent(300 * kKiB, 5 + point)}});
      ASSERT_TRUE(Succeeded(BackUpPoint(point == 0)));
      trees_.push_back(content_);
    }
  }

  CommandResult RestoreFiles(const Path& target, const std::string& pit = {}) {
    return RunScript("<restore>" + ArchiveElement(pit) +
                         "<files><include/></files><destination>D:\\</destination></restore>",
                     {"--disk", target});
  }

  PartitionContent content_{
      {2048, 40960, 0x83}, VolumeType::kExt2, {{"noise.bin", RandomContent(600 * kKiB, 1)}}};
  const Path source_ = NewDisk(24 * kMiB, {content_});
  std::vector<PartitionContent> trees_;
};

// The identifier of point `number`, as `list` shows it.
std::string PointId(const std::string& listing, int number) {
  const std::string head = "Копия " + std::to_string(number) + ": ";
  const size_t at = listing.find(head);
  if (at == std::string::npos) return {};
  return listing.substr(at + head.size(), 36);
}

TEST_P(ArchiveSetEnd, IsNamedAndNeverWrittenOver) {
  ASSERT_NO_FATAL_FAILURE(BackUpThreePoints());
  FileTree files = ArchiveFiles();
  for (const auto& [name, bytes] : files) EXPECT_EQ(name.find("partial"), std::string::npos);
  // The newest file of the set: a3.svb, or the last volume of a split one.
  std::string last;
  for (const auto& [name, bytes] : files) {
    if (last.empty() || name.size() > last.size() || (name.size() == last.size() && name > last)) {
      last = name;
    }
  }
  const std::string listing = Launch({"list", kArchivePath}).out;
  const std::string second = PointId(listing, 2);
  ASSERT_FALSE(second.empty()) << listing;
  std::string named = last;
  if (GetParam().split) {
    files.erase(last);
    // The volume before it is the one whose end the set lacks.
    named = last.substr(0, 1) + std::to_string(std::stoi(last.substr(1)) - 1) + ".svb";
  } else {
    files[last].resize(files[last].size() / 2);
  }
  UseArchiveDisk(VolumeType::kFat32, 40 * kMiB, files);
  const std::string reason = "Конец архива не найден в томе " + named;

  const CommandResult list = Launch({"list", kArchivePath});
  EXPECT_TRUE(FailedWith(list, "начиная с копии 3, прочитать не удалось: " + reason));
  EXPECT_THAT(list.out, testing::HasSubstr("Копия 2:"));
  EXPECT_TRUE(FailedWith(Check(), "начиная с копии 3, прочитать нельзя: 0x4000D (" + reason));

  const std::string pit = "<pit>" + second + "</pit>";
  if (GetParam().of_files) {
    const Path target = NewDisk(24 * kMiB, {{kFilesTarget, VolumeType::kFat16, {}}});
    const uint64_t before = FileChecksum(target);
    EXPECT_TRUE(FailedWith(RestoreFiles(target), reason));
    EXPECT_EQ(FileChecksum(target), before);
    EXPECT_TRUE(Succeeded(RestoreFiles(target, pit)));
    const ScratchDir folder;
    ExtractPartition(target, kFilesTarget, folder / "volume");
    FileTree expected;
    for (const auto& [name, bytes] : trees_[1].tree) expected["Drive(D)/" + name] = bytes;
    EXPECT_TRUE(SameTree(ExtractTree(folder / "volume", VolumeType::kFat16), expected));
  } else {
    const Path target = NewBlankDisk(24 * kMiB);
    EXPECT_TRUE(FailedWith(PlanRestore(target, {"--from", "1", "--to", "2"}), reason));
    EXPECT_TRUE(Succeeded(Restore(target, {"--from", "1", "--to", "2", "--point", "2"})));
    EXPECT_TRUE(DiskHolds(target, {trees_[1]}));
  }
  EXPECT_TRUE(FailedWith(BackUpPoint(false), reason));
  EXPECT_TRUE(SameTree(ArchiveFiles(), files));
}

INSTANTIATE_TEST_SUITE_P(, ArchiveSetEnd,
                         testing::Values(EndDamage{"ImageCut", false, nullptr},
                                         EndDamage{"FilesCut", true, nullptr},
                                         EndDamage{"SplitImageLastDeleted", false, "200000"},
                                         EndDamage{"SplitFilesLastDeleted", true, "200000"}),
                         testing::PrintToStringParamName());

// The first file of an archive that began as one file keeps the plain name: missing, it is named
// by that name as well as by the numbered one of a set split from the start.
class ArchiveSetStart : public SampleMachine {};

TEST_F(ArchiveSetStart, AMissingFirstFileIsNamedByBothItsNames) {
  PartitionContent content{
      {2048, 40960, 0x83}, VolumeType::kExt2, {{"noise.bin", RandomContent(300 * kKiB, 1)}}};
  const Path source = NewDisk(24 * kMiB, {content});
  ASSERT_TRUE(Succeeded(BackUp(source)));
  AddFilesToPartition(source, content, {{"more.bin", RandomContent(100 * kKiB, 2)}});
  ASSERT_TRUE(Succeeded(BackUp(source, "<options incremental='true'/>")));
  FileTree files = ArchiveFiles();
  ASSERT_EQ(files.erase("a.svb"), 1u);
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB, files);
  const std::string reason =
      "Том архива a1.svb не найден (первым томом архива мог быть и файл a.svb, но нет и его)";
  EXPECT_TRUE(FailedWith(Launch({"list", kArchivePath}), reason));
  EXPECT_TRUE(FailedWith(Check(), reason));
  EXPECT_TRUE(FailedWith(BackUp(source, "<options incremental='true'/>"), reason));
  EXPECT_TRUE(SameTree(ArchiveFiles(), files));
}

}  // namespace
}  // namespace support
