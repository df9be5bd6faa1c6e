// What one file system holds and another holds in its own way, through file archives between ext3,
// FAT32 and NTFS, as debugfs, mattrib and ntfsinfo read the targets.
#include <ctime>
#include <regex>
#include <sstream>

#include "sample_machine.h"
#include "support/text_content.h"

namespace support {
namespace {

constexpr PartitionEntry kExt = {2048, 40960, 0x83};
constexpr PartitionEntry kFat = {2048, 90112, 0x0C};
constexpr PartitionEntry kNtfs = {2048, 40960, 0x07};
constexpr uint64_t kDiskSize = 48 * kMiB;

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
  CommandResult BackUpDriveD(const Path& source) { return BackUpAnew(source, true); }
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
  EditExtPartition(ext_source, kExt, "sif /ro.txt mode 0100444\nsif /d mode 040555\n");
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

// The flags of an inode as debugfs shows them, as "0x10".
std::string ExtFlags(const Path& volume, const std::string& path) {
  const std::string stat = OutputOf({"debugfs", "-R", "stat \"" + path + "\"", volume});
  std::smatch match;
  if (!std::regex_search(stat, match, std::regex("Flags: (0x[0-9a-f]+)"))) return stat;
  return match[1];
}

// What chattr sets comes back ext3 to ext3, each file and folder whole before its flag forbids
// changes: immutable (+i), append-only (+a), no-dump (+d), no-atime (+A), synchronous (+S). A file
// without flags made in a folder that is immutable and append-only gets neither. A second restore
// leaves the immutable and the append-only file in its way as they are, names each, and restores
// the rest. FAT and NTFS, which hold no such flags, take the files without them.
TEST_F(KeptProperties, InodeFlagsComeBackOntoExtAndGuardTheFilesInTheWay) {
  const FileTree tree = {{"immutable.txt", Text("fixed")},
                         {"append.log", Text("grows")},
                         {"plain.txt", Text("plain")},
                         {"d/inner.txt", Text("inner")}};
  const struct {
    const char* path;
    const char* flags;
  } flagged[] = {{"/immutable.txt", "0x10"},
                 {"/append.log", "0x20"},
                 {"/d", "0x50"},
                 {"/d/inner.txt", "0xc8"}};
  const Path source = NewDisk(kDiskSize, {{kExt, VolumeType::kExt3, tree}});
  std::string script;
  for (const auto& [path, flags] : flagged) {
    script += std::string("sif ") + path + " flags " + flags + "\n";
  }
  EditExtPartition(source, kExt, script);
  ASSERT_EQ(ExtFlags(Volume(source, kExt), "/d"), "0x50");
  ASSERT_TRUE(Succeeded(BackUpDriveD(source)));

  const Path target =
      NewDisk(kDiskSize, {{kExt, VolumeType::kExt3, {{"Drive(D)/old.txt", Text("old")}}}});
  EditExtPartition(target, kExt, "sif /Drive(D) flags 0x30\n");
  ASSERT_TRUE(Succeeded(RestoreIntoDriveD(target)));
  FileTree expected = {{"Drive(D)/old.txt", Text("old")}};
  for (const auto& [name, bytes] : tree) expected["Drive(D)/" + name] = bytes;
  {
    const Path volume = Volume(target, kExt);
    EXPECT_TRUE(VolumeIsClean(volume, VolumeType::kExt3));
    for (const auto& [path, flags] : flagged) {
      EXPECT_EQ(ExtFlags(volume, std::string("/Drive(D)") + path), flags) << path;
    }
    EXPECT_EQ(ExtFlags(volume, "/Drive(D)/plain.txt"), "0x0");
    EXPECT_EQ(ExtractTree(volume, VolumeType::kExt3), expected);
  }

  const CommandResult again = RestoreIntoDriveD(target);
  EXPECT_EQ(again.status, 1) << again.err;
  for (const char* name : {"immutable.txt", "append.log"}) {
    EXPECT_THAT(again.err, testing::HasSubstr("'D:\\Drive(D)\\" + std::string(name) +
                                              "'.\nФайл на целевом томе защищен от изменений"))
        << again.err;
  }
  EXPECT_EQ(Occurrences(again.err, "защищен от изменений"), 2u) << again.err;
  const Path volume = Volume(target, kExt);
  EXPECT_TRUE(VolumeIsClean(volume, VolumeType::kExt3));
  EXPECT_EQ(ExtFlags(volume, "/Drive(D)/immutable.txt"), "0x10");
  EXPECT_EQ(ExtractTree(volume, VolumeType::kExt3), expected);

  expected.erase("Drive(D)/old.txt");
  for (const Target& other : {kTargets[1], kTargets[2]}) {
    SCOPED_TRACE(other.label);
    const Path disk = NewDisk(kDiskSize, {{other.entry, other.type, {}}});
    ASSERT_TRUE(Succeeded(RestoreIntoDriveD(disk)));
    const Path restored = Volume(disk, other.entry);
    EXPECT_TRUE(VolumeIsClean(restored, other.type));
    EXPECT_EQ(ExtractTree(restored, other.type), expected);
  }
}

// chattr leaves a file's time of the last write as it was: the flags count among what makes a file
// changed, so that the increment after it keeps the new one.
TEST_F(KeptProperties, AFlagSetSinceTheLastBackupMakesTheFileChanged) {
  const Path source = NewDisk(kDiskSize, {{kExt, VolumeType::kExt3, {{"a.txt", Text("alpha")}}}});
  ASSERT_TRUE(Succeeded(BackUpDriveD(source)));
  EditExtPartition(source, kExt, "sif /a.txt flags 0x10\n");
  ASSERT_TRUE(Succeeded(RunScript("<backup>" + ArchiveElement() +
                                      "<files><include>D:\\</include></files>"
                                      "<options incremental='true'/></backup>",
                                  {"--disk-ro", source})));
  const Path target = NewDisk(kDiskSize, {{kExt, VolumeType::kExt3, {}}});
  ASSERT_TRUE(Succeeded(RestoreIntoDriveD(target)));
  EXPECT_EQ(ExtFlags(Volume(target, kExt), "/Drive(D)/a.txt"), "0x10");
}

// A folder's named streams go as a file's do: onto FAT32, which keeps none, the folder is named
// with them; onto ext3 each becomes an attribute of the folder.
TEST_F(KeptProperties, AFoldersNamedStreamsGoAsAFilesDo) {
  const FileTree tree = {{"dir/f.txt", Text("file")}};
  const Path source = NewDisk(kDiskSize, {{kNtfs, VolumeType::kNtfs, tree}});
  {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(source, kNtfs, volume);
    // "     64 dir": the folder is reached by its record's number.
    std::istringstream listed(OutputOf({"ntfsls", "-i", "-p", "/", volume}));
    std::string record;
    std::string name;
    while (listed >> record >> name && name != "dir") continue;
    ASSERT_EQ(name, "dir");
    WriteFile(folder / "tag", Bytes(20, 't'));
    ASSERT_TRUE(
        CommandSucceeds({"ntfscp", "-q", "-i", "-N", "tag", volume, folder / "tag", record}));
    ReplacePartition(source, kNtfs, volume);
  }
  ASSERT_TRUE(Succeeded(BackUpDriveD(source)));
  for (const VolumeType type : {VolumeType::kFat32, VolumeType::kExt3}) {
    SCOPED_TRACE(testing::PrintToString(type));
    const PartitionEntry entry = type == VolumeType::kFat32 ? kFat : kExt;
    const Path target = NewDisk(kDiskSize, {{entry, type, {}}});
    const CommandResult result = RestoreIntoDriveD(target);
    const Path volume = Volume(target, entry);
    EXPECT_TRUE(VolumeIsClean(volume, type));
    FileTree expected;
    for (const auto& [path, bytes] : tree) expected["Drive(D)/" + path] = bytes;
    EXPECT_EQ(ExtractTree(volume, type), expected);
    if (type == VolumeType::kFat32) {
      EXPECT_EQ(result.status, 1) << result.err;
      EXPECT_THAT(result.err,
                  testing::HasSubstr("Целевой том не может хранить именованные потоки "
                                     "данных: эти файлы и папки восстановлены без них:\n"
                                     "  'D:\\Drive(D)\\dir': tag\n"));
    } else {
      EXPECT_TRUE(Succeeded(result)) << result.err;
      EXPECT_THAT(OutputOf({"debugfs", "-R", "ea_list /Drive(D)/dir", volume}),
                  testing::HasSubstr("user.tag (20)"));
    }
  }
}

// FAT keeps no named streams: each file restored without them is named once with them, out of an
// archive of files as out of the volume's image, and the run ends with status 1, its data whole.
TEST_F(KeptProperties, NamedStreamsOntoFatAreNamed) {
  const FileTree tree = {{"a.txt", Text("alpha")}, {"b.txt", Text("beta")}};
  const Path source = NewDisk(kDiskSize, {{kNtfs, VolumeType::kNtfs, tree}});
  {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(source, kNtfs, volume);
    WriteFile(folder / "note", Bytes(150, 'n'));
    WriteFile(folder / "big", Bytes(100000, 'b'));  // Beyond what any attribute holds.
    ASSERT_TRUE(CommandSucceeds({"ntfscp", "-q", "-N", "note", volume, folder / "note", "/a.txt"}));
    ASSERT_TRUE(CommandSucceeds({"ntfscp", "-q", "-N", "big", volume, folder / "big", "/a.txt"}));
    ReplacePartition(source, kNtfs, volume);
  }
  for (const bool of_image : {false, true}) {
    SCOPED_TRACE(of_image ? "image" : "files");
    ASSERT_TRUE(Succeeded(BackUpAnew(source, !of_image)));
    const Path target = NewDisk(kDiskSize, {{kFat, VolumeType::kFat32, {}}});
    const CommandResult result = RestoreIntoDriveD(target);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_THAT(result.err, testing::HasSubstr("Целевой том не может хранить именованные потоки "
                                               "данных: эти файлы и папки восстановлены без них:\n"
                                               "  'D:\\Drive(D)\\a.txt': big, note\n"));
    EXPECT_EQ(Occurrences(result.err, "Drive(D)\\a.txt"), 1u) << result.err;
    EXPECT_EQ(Occurrences(result.err, "Drive(D)\\b.txt"), 0u) << result.err;
    EXPECT_THAT(result.err, testing::HasSubstr("Выполнено, но часть того, что хранит архив, не "
                                               "восстановлена (см. выше)."));
    const Path volume = Volume(target, kFat);
    EXPECT_TRUE(VolumeIsClean(volume, VolumeType::kFat32));
    FileTree expected;
    for (const auto& [name, bytes] : tree) expected["Drive(D)/" + name] = bytes;
    EXPECT_EQ(ExtractTree(volume, VolumeType::kFat32), expected);
  }
}

}  // namespace
}  // namespace support
