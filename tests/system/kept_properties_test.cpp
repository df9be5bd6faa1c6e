// What one file system holds and another holds in its own way, through file archives between ext3,
// FAT32 and NTFS, as debugfs, mattrib and ntfsinfo read the targets.
#include <ctime>
#include <regex>

#include "sample_machine.h"

namespace support {
namespace {

constexpr PartitionEntry kExt = {2048, 40960, 0x83};
constexpr PartitionEntry kFat = {2048, 90112, 0x0C};
constexpr PartitionEntry kNtfs = {2048, 40960, 0x07};
constexpr uint64_t kDiskSize = 48 * kMiB;

Bytes Text(std::string_view text) {
  const ConstByteSpan bytes = TextBytes(text);
  return {bytes.begin(), bytes.end()};
}

const FileTree kTree = {
    {"ro.txt", Text("read only")}, {"rw.txt", Text("writable")}, {"d/inner.txt", Text("inner")}};

struct Target {
  const char* label;
  PartitionEntry entry;
  VolumeType type;
};
const Target kTargets[] = {{"ext3", kExt, VolumeType::kExt3},
                           {"FAT32", kFat, VolumeType::kFat32},
                           {"NTFS", kNtfs, VolumeType::kNtfs}};

class KeptProperties : public SampleMachine {
 protected:
  CommandResult BackUpDriveD(const Path& source) {
    UseArchiveDisk(VolumeType::kFat32, 64 * kMiB);
    return RunScript(
        "<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
        {"--disk-ro", source});
  }
  CommandResult RestoreIntoDriveD(const Path& target) {
    return RunScript("<restore>" + ArchiveElement() +
                         "<files><include/></files><destination>D:\\</destination></restore>",
                     {"--disk", target});
  }
  Path Volume(const Path& disk, const PartitionEntry& entry) {
    const Path volume = scratch_ / ("volume" + std::to_string(++volumes_));
    ExtractPartition(disk, entry, volume);
    return volume;
  }

  int volumes_ = 0;
};

// The permission bits that debugfs gives, in octal as it shows them.
std::string ExtMode(const Path& volume, const std::string& path) {
  const std::string stat = OutputOf({"debugfs", "-R", "stat " + path, volume});
  std::smatch match;
  if (!std::regex_search(stat, match, std::regex("Mode: +([0-7]+)"))) return stat;
  return match[1];
}

// Whether each tool says that the entry is read-only.
bool FatReadOnly(const Path& volume, const std::string& path) {
  const std::string attributes = OutputOf({"mattrib", "-i", volume, "::" + path});
  return attributes.substr(0, attributes.find(':')).find('R') != std::string::npos;
}
bool NtfsReadOnly(const Path& volume, const std::string& path) {
  const std::string info = OutputOf({"ntfsinfo", "-F", path, volume});
  const size_t at = info.find("File attributes:");
  EXPECT_NE(at, std::string::npos) << info;
  const std::string line = info.substr(at, info.find('\n', at) - at);
  return line.find("READONLY") != std::string::npos;
}

bool ReadOnlyOn(const Path& volume, VolumeType type, const std::string& path) {
  if (type == VolumeType::kNtfs) return NtfsReadOnly(volume, path);
  if (type == VolumeType::kExt3) return (std::stoi(ExtMode(volume, path), nullptr, 8) & 0222) == 0;
  return FatReadOnly(volume, path);
}

// A file that nobody may write: an ext3 mode without write bits arrives as the DOS read-only
// attribute, and that attribute as a mode without them. Folders keep no such bit: on FAT and NTFS a
// folder's read-only bit means something else. ext3 onto each kind of target, then FAT32 onto NTFS
// and that NTFS onto ext3.
TEST_F(KeptProperties, ReadOnlyGoesBetweenModesAndAttributesBothWays) {
  const Path ext_source = NewDisk(kDiskSize, {{kExt, VolumeType::kExt3, kTree}});
  {
    const ScratchDir folder;
    ExtractPartition(ext_source, kExt, folder / "volume");
    OutputOf({"debugfs", "-w", "-R", "sif /ro.txt mode 0100444", folder / "volume"});
    OutputOf({"debugfs", "-w", "-R", "sif /d mode 040555", folder / "volume"});
    ReplacePartition(ext_source, kExt, folder / "volume");
  }
  ASSERT_EQ(ExtMode(Volume(ext_source, kExt), "/ro.txt"), "0444");
  ASSERT_TRUE(Succeeded(BackUpDriveD(ext_source)));
  for (const Target& target : kTargets) {
    SCOPED_TRACE(std::string("ext3 onto ") + target.label);
    const Path disk = NewDisk(kDiskSize, {{target.entry, target.type, {}}});
    ASSERT_TRUE(Succeeded(RestoreIntoDriveD(disk)));
    const Path volume = Volume(disk, target.entry);
    EXPECT_TRUE(VolumeIsClean(volume, target.type));
    EXPECT_TRUE(ReadOnlyOn(volume, target.type, "/Drive(D)/ro.txt"));
    EXPECT_FALSE(ReadOnlyOn(volume, target.type, "/Drive(D)/rw.txt"));
    if (target.type == VolumeType::kExt3) {
      EXPECT_EQ(ExtMode(volume, "/Drive(D)/ro.txt"), "0444");
      EXPECT_EQ(ExtMode(volume, "/Drive(D)/d"), "0555");
    } else {
      EXPECT_FALSE(ReadOnlyOn(volume, target.type, "/Drive(D)/d"));
    }
    // Written whole before the bit was set.
    FileTree expected;
    for (const auto& [name, bytes] : kTree) expected["Drive(D)/" + name] = bytes;
    EXPECT_EQ(ExtractTree(volume, target.type), expected);
  }

  const Path fat_source = NewDisk(kDiskSize, {{kFat, VolumeType::kFat32, kTree}});
  {
    const ScratchDir folder;
    ExtractPartition(fat_source, kFat, folder / "volume");
    ASSERT_TRUE(CommandSucceeds({"mattrib", "-i", folder / "volume", "+r", "::/ro.txt"}));
    ReplacePartition(fat_source, kFat, folder / "volume");
  }
  ASSERT_TRUE(Succeeded(BackUpDriveD(fat_source)));
  const Path ntfs = NewDisk(kDiskSize, {{kNtfs, VolumeType::kNtfs, {}}});
  ASSERT_TRUE(Succeeded(RestoreIntoDriveD(ntfs)));
  const Path ntfs_volume = Volume(ntfs, kNtfs);
  EXPECT_TRUE(NtfsReadOnly(ntfs_volume, "/Drive(D)/ro.txt"));
  EXPECT_FALSE(NtfsReadOnly(ntfs_volume, "/Drive(D)/rw.txt"));

  const struct {
    const char* label;
    const Path& source;
  } sources[] = {{"FAT32 onto ext3", fat_source}, {"NTFS onto ext3", ntfs}};
  for (const auto& [label, source] : sources) {
    SCOPED_TRACE(label);
    ASSERT_TRUE(Succeeded(BackUpDriveD(source)));
    const Path disk = NewDisk(kDiskSize, {{kExt, VolumeType::kExt3, {}}});
    ASSERT_TRUE(Succeeded(RestoreIntoDriveD(disk)));
    const Path volume = Volume(disk, kExt);
    EXPECT_TRUE(VolumeIsClean(volume, VolumeType::kExt3));
    const std::string prefix = source == ntfs ? "/Drive(D)/Drive(D)/" : "/Drive(D)/";
    const std::string read_only = ExtMode(volume, prefix + "ro.txt");
    const std::string writable = ExtMode(volume, prefix + "rw.txt");
    // The mode that a file without one gets, less its write bits.
    EXPECT_EQ(std::stoi(read_only, nullptr, 8), std::stoi(writable, nullptr, 8) & ~0222)
        << read_only << " " << writable;
    EXPECT_NE(std::stoi(writable, nullptr, 8) & 0200, 0) << writable;
  }
}

// A FAT entry that holds no creation date gives ext3 the time that the restore made the file, as
// Linux gives a new file, and no creation in 1970.
TEST_F(KeptProperties, AFatFileWithoutACreationDateIsMadeWhenRestored) {
  const Path source = NewDisk(kDiskSize, {{kFat, VolumeType::kFat32, {{"nodate.txt", Text("x")}}}});
  {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(source, kFat, volume);
    Bytes bytes = ReadFile(volume);
    const std::string_view name = "NODATE  TXT";
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    std::fill(at + 13, at + 18, 0);  // The hundredths, time and date of its making.
    WriteFile(volume, bytes);
    ASSERT_THAT(OutputOf({"mdir", "-i", volume, "::/"}), testing::HasSubstr("nodate"));
    ReplacePartition(source, kFat, volume);
  }
  ASSERT_TRUE(Succeeded(BackUpDriveD(source)));
  const auto before = static_cast<uint32_t>(std::time(nullptr));
  const Path target = NewDisk(kDiskSize, {{kExt, VolumeType::kExt3, {}, {"-I", "256"}}});
  ASSERT_TRUE(Succeeded(RestoreIntoDriveD(target)));
  const auto after = static_cast<uint32_t>(std::time(nullptr));
  const std::string stat =
      OutputOf({"debugfs", "-R", "stat /Drive(D)/nodate.txt", Volume(target, kExt)});
  std::smatch match;
  ASSERT_TRUE(std::regex_search(stat, match, std::regex("crtime: 0x([0-9a-f]{8})"))) << stat;
  const auto made = static_cast<uint32_t>(std::stoul(match[1], nullptr, 16));
  EXPECT_GE(made, before) << stat;
  EXPECT_LE(made, after) << stat;
}

// Values that no block of a target of 1 KiB blocks holds are left out, each named once with its
// file, and the run ends with status 1; the attributes that fit beside them come back.
TEST_F(KeptProperties, ExtendedAttributesThatTheTargetCannotHoldAreNamed) {
  const FileTree tree = {{"a.txt", Text("alpha")}, {"b.txt", Text("beta")}};
  const Path source = NewDisk(kDiskSize, {{kExt, VolumeType::kExt3, tree, {"-b", "4096"}}});
  {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(source, kExt, volume);
    const auto set = [&](const std::string& path, const std::string& name, size_t size) {
      WriteFile(folder / "value", Bytes(size, 'v'));
      ASSERT_TRUE(CommandSucceeds(
          {"debugfs", "-w", "-R",
           "ea_set -f " + (folder / "value").string() + " " + path + " " + name, volume}));
    };
    set("/a.txt", "user.small", 5);
    set("/a.txt", "user.v3000", 3000);
    set("/b.txt", "user.v4000", 4000);
    ReplacePartition(source, kExt, volume);
  }
  ASSERT_TRUE(Succeeded(BackUpDriveD(source)));
  const Path target = NewDisk(kDiskSize, {{kExt, VolumeType::kExt3, {}, {"-b", "1024"}}});
  const CommandResult result = RestoreIntoDriveD(target);
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_THAT(result.err,
              testing::HasSubstr("Целевой том не может хранить некоторые расширенные атрибуты: эти "
                                 "файлы и папки восстановлены без них:\n"
                                 "  'D:\\Drive(D)\\a.txt': user.v3000\n"
                                 "  'D:\\Drive(D)\\b.txt': user.v4000\n"));
  EXPECT_EQ(Occurrences(result.err, "user.v3000"), 1u) << result.err;
  EXPECT_THAT(result.err, testing::HasSubstr("Выполнено, но часть того, что хранит архив, не "
                                             "восстановлена (см. выше)."));
  const Path volume = Volume(target, kExt);
  EXPECT_TRUE(VolumeIsClean(volume, VolumeType::kExt3));
  const std::string listing = OutputOf({"debugfs", "-R", "ea_list /Drive(D)/a.txt", volume});
  EXPECT_THAT(listing, testing::HasSubstr("user.small (5)"));
  EXPECT_THAT(listing, testing::Not(testing::HasSubstr("v3000")));
  FileTree expected;
  for (const auto& [name, bytes] : tree) expected["Drive(D)/" + name] = bytes;
  EXPECT_EQ(ExtractTree(volume, VolumeType::kExt3), expected);
}

// NTFS named streams come to ext3 as Linux's own NTFS driver shows them, the stream "note" as the
// attribute "user.note"; one that no block of the target holds is named as the attributes are.
TEST_F(KeptProperties, NamedStreamsBecomeUserAttributesOnExt) {
  const Path source = NewDisk(kDiskSize, {{kNtfs, VolumeType::kNtfs, {{"a.txt", Text("alpha")}}}});
  {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(source, kNtfs, volume);
    WriteFile(folder / "note", Bytes(150, 'n'));
    WriteFile(folder / "big", Bytes(3000, 'b'));
    ASSERT_TRUE(CommandSucceeds({"ntfscp", "-q", "-N", "note", volume, folder / "note", "/a.txt"}));
    ASSERT_TRUE(CommandSucceeds({"ntfscp", "-q", "-N", "big", volume, folder / "big", "/a.txt"}));
    ReplacePartition(source, kNtfs, volume);
  }
  ASSERT_TRUE(Succeeded(BackUpDriveD(source)));
  const Path target = NewDisk(kDiskSize, {{kExt, VolumeType::kExt3, {}, {"-b", "1024"}}});
  const CommandResult result = RestoreIntoDriveD(target);
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_THAT(result.err, testing::HasSubstr("  'D:\\Drive(D)\\a.txt': user.big\n")) << result.err;
  const Path volume = Volume(target, kExt);
  EXPECT_TRUE(VolumeIsClean(volume, VolumeType::kExt3));
  const std::string listing = OutputOf({"debugfs", "-R", "ea_list /Drive(D)/a.txt", volume});
  EXPECT_THAT(listing, testing::HasSubstr("user.note (150)")) << listing;
  EXPECT_THAT(OutputOf({"debugfs", "-R", "ea_get /Drive(D)/a.txt user.note", volume}),
              testing::HasSubstr(std::string(150, 'n')));
  EXPECT_THAT(listing, testing::Not(testing::HasSubstr("user.big")));
  EXPECT_EQ(ExtractTree(volume, VolumeType::kExt3), (FileTree{{"Drive(D)/a.txt", Text("alpha")}}));
}

}  // namespace
}  // namespace support
