// Restores of files onto targets whose file systems cannot hold all of them: every file that fits
// comes back byte for byte, as the volume's own tools read it, and each other one is named with its
// reason while the run goes on. The large files are sparse, so that the archive holds only their
// data; FAT has no holes, and gets real zeros, which the host keeps as holes of the target's image
// so that a test of 4 GiB takes only megabytes of its disk.
#include <sys/stat.h>

#include "sample_machine.h"
#include "support/text_content.h"

namespace support {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr uint64_t kTiB = 1024 * kGiB;

// A file of `size` bytes that holds `data` at `at` and nothing anywhere else.
struct SparseFile {
  std::string name;
  uint64_t size;
  uint64_t at;
  std::string data;
};

// FAT32 holds 4 GiB less one byte. The data of the file that fits lies across the 4 GiB less one
// sector that FAT32 files once ended at, and it ends in a hole; that of the one that does not lies
// at its end, so that the first range that the archive gives passes the limit.
const SparseFile kFitsFat = {"big/4g_m1.bin", 4 * kGiB - 1, 4 * kGiB - 600, "across"};
const SparseFile kFourGiB = {"big/4g.bin", 4 * kGiB, 4 * kGiB - 4, "last"};
// ext3 of 1 KiB blocks holds 16 GiB and a little; ext3 of 4 KiB blocks, the source, 2 TiB.
const SparseFile kHuge = {"huge.bin", kTiB, 4096, "start"};
const SparseFile kSparseFiles[] = {kFitsFat, kFourGiB, kHuge};
// A name that FAT and NTFS cannot take, as Windows gives it to a device.
const std::string kDevice = "aux.txt";
// 128 letters of two bytes each: FAT and NTFS hold them, ext3 holds 255 bytes.
const std::string kLongName = [] {
  std::string name;
  for (int count = 0; count < 128; ++count) name += "Я";
  return name;
}();
const std::string kLongNameHost = "long";

FileTree SmallFiles() {
  FileTree files;
  for (int index = 10; index < 30; ++index) {
    files["s" + std::to_string(index) + ".txt"] = Text("small " + std::to_string(index));
  }
  return files;
}

std::string FileTooLarge(const SparseFile& file, const std::string& system, uint64_t largest) {
  return "Файл размером " + std::to_string(file.size) + " байт не помещается в файловую систему " +
         system + ": она хранит файлы не больше " + std::to_string(largest) + " байт. (0x40031)";
}
std::string DeviceRefused(const std::string& system) {
  return "Имя AUX Windows отводит устройству, и файл или папку с таким именем в файловой системе " +
         system + " Windows не откроет. (0x40031)";
}
const std::string kLongNameRefused =
    "Имя длиной 256 байт слишком длинное для файловой системы ext3: она допускает имена не "
    "длиннее 255 байт. (0x40031)";

// One source tree onto one kind of target.
struct Case {
  std::string label;
  bool from_fat;  // The FAT32 source with the long name; otherwise the ext3 one with sparse files.
  VolumeType target;
  Command options;  // Of the target's formatting.
  std::vector<std::string> restored;
  // Each refused entry, as the run names it, with its reason.
  std::vector<std::pair<std::string, std::string>> refused;
};

std::ostream& operator<<(std::ostream& stream, const Case& each) { return stream << each.label; }

constexpr uint64_t kSectorBytes = 512;
const uint64_t kExt3Largest = (12 + 256 + 256 * 256 + 256 * 256 * 256) * kKiB;

const Case kCases[] = {
    {"ext3 onto FAT32",
     false,
     VolumeType::kFat32,
     {"-s", "128"},
     {kFitsFat.name},
     {{"big\\4g.bin", FileTooLarge(kFourGiB, "FAT32", 4 * kGiB - 1)},
      {"huge.bin", FileTooLarge(kHuge, "FAT32", 4 * kGiB - 1)},
      {kDevice, DeviceRefused("FAT32")}}},
    {"ext3 onto ext3 of 1 KiB blocks",
     false,
     VolumeType::kExt3,
     {"-b", "1024"},
     {kFitsFat.name, kFourGiB.name, kDevice},
     {{"huge.bin", FileTooLarge(kHuge, "ext3", kExt3Largest)}}},
    {"ext3 onto NTFS",
     false,
     VolumeType::kNtfs,
     {},
     {kFitsFat.name, kFourGiB.name, kHuge.name},
     {{kDevice, DeviceRefused("NTFS")}}},
    {"FAT32 onto ext3", true, VolumeType::kExt3, {}, {}, {{kLongName, kLongNameRefused}}},
    {"FAT32 onto NTFS", true, VolumeType::kNtfs, {}, {kLongName}, {}},
};

// What fsck.fat finds, one finding a line, beyond its own count of the chain of a file of 4 GiB
// less one byte, which it makes in 32 bits and so finds empty.
std::string FatFaultsBeyondItsCount(const Path& image) {
  const CommandResult fsck = RunCommand({"fsck.fat", "-n", "-c", "866", image.string()});
  const std::string miscount = "/Drive(D)/" + kFitsFat.name +
                               "\n  File size is 4294967295 bytes, cluster chain length is 0 "
                               "bytes.\n  Truncating file to 0 bytes.\n";
  std::string report = fsck.out + fsck.err;
  if (const size_t at = report.find(miscount); at != report.npos) report.erase(at, miscount.size());
  std::istringstream lines(report);
  std::string faults;
  for (std::string line; std::getline(lines, line);) {
    const bool summary = line.empty() || line.starts_with("fsck.fat ") ||
                         line == "Leaving filesystem unchanged." ||
                         line.starts_with(image.string() + ": ");
    if (!summary) faults += line + "\n";
  }
  return faults;
}

class LimitedTarget : public SampleMachine {
 protected:
  static constexpr PartitionEntry kSource = {2048, 262144, 0x83};
  static constexpr uint64_t kFatTargetSize = 5 * kGiB;

  // Backs up the files of the source and restores all of them into "Drive(D)" of an empty target,
  // the one other disk. The zeros that the restore writes to the target are kept as holes of its
  // image; `written` is what the restore wrote there, zeros and all.
  CommandResult BackUpAndRestore(const Path& source, const Path& target, uint64_t& written) {
    UseArchiveDisk(VolumeType::kFat32, 64 * kMiB);
    const CommandResult backup =
        RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                  {"--disk-ro", source});
    EXPECT_TRUE(Succeeded(backup));
    const Path bytes = tools_ / "bytes";
    const WatchedRun restore = LaunchWatched(
        {"--disk", target, "run",
         NewFile("<restore>" + ArchiveElement() +
                 "<files><include/></files><destination>D:\\</destination></restore>")},
        target, {{"STELVARIN_ZEROS_AS_HOLES", "1"}, {"STELVARIN_BYTE_COUNT", bytes}});
    const std::string count(BytesAsText(ReadFile(bytes)));
    written = count.empty() ? 0 : std::stoull(count);
    return restore.result;
  }

  // Every file of the source, the sparse ones among them, lies in `files_` as well.
  Path ExtSource(std::span<const SparseFile> sparse_files = kSparseFiles) {
    WriteTree(files_, SmallFiles());
    WriteTree(files_, {{kDevice, Text("device")}});
    for (const SparseFile& file : sparse_files) {
      std::filesystem::create_directories((files_ / file.name).parent_path());
      MakeSparseFile(files_ / file.name, file.size);
      WriteFileRange(files_ / file.name, file.at, Text(file.data));
    }
    const ScratchDir folder;
    MakeSparseFile(folder / "volume", kSource.size * kSectorBytes);
    OutputOf({"mke2fs", "-qF", "-t", "ext3", "-b", "4096", "-I", "128", "-d", files_.string(),
              folder / "volume"});
    const Path disk = NewDisk((kSource.start + kSource.size) * kSectorBytes, {{kSource}});
    ReplacePartition(disk, kSource, folder / "volume");
    return disk;
  }

  // mtools writes the long name in the code page that it is told.
  Path FatSource() {
    const FileTree files = SmallFiles();
    WriteTree(files_, files);
    WriteTree(files_, {{kLongNameHost, Text("long")}});
    const PartitionEntry entry = {2048, 90112, 0x0C};
    const Path disk = NewDisk(48 * kMiB, {{entry, VolumeType::kFat32, files}});
    const ScratchDir folder;
    ExtractPartition(disk, entry, folder / "volume");
    WriteFile(folder / "rc", Text("default_codepage=866\n"));
    OutputOf({"env", "LC_ALL=C.UTF-8", "MTOOLSRC=" + (folder / "rc").string(), "mcopy", "-i",
              folder / "volume", HostFile(kLongName), "::/" + kLongName});
    ReplacePartition(disk, entry, folder / "volume");
    return disk;
  }

  // The target's partition, as a volume of its own for the tools.
  Path TargetVolume(const Path& disk, const PartitionEntry& entry) {
    const Path volume = tools_ / "volume";
    ExtractPartition(disk, entry, volume);
    return volume;
  }

  // The names in the target's folder, as its own tool lists them.
  static std::set<std::string> Listed(const Path& volume, VolumeType type,
                                      const std::string& folder) {
    const bool fat = IsFatType(type);
    const Command list =
        fat ? Command{"env", "LC_ALL=C.UTF-8", "mdir", "-b", "-i", volume, "::/" + folder}
        : type == VolumeType::kNtfs ? Command{"ntfsls", volume, "-p", "/" + folder}
                                    : Command{"debugfs", "-R", "ls -p /" + folder, volume};
    std::set<std::string> names;
    std::istringstream lines(OutputOf(list));
    for (std::string line; std::getline(lines, line);) {
      if (type == VolumeType::kExt3) {
        // /inode/mode/uid/gid/name/size/
        std::vector<std::string> fields;
        for (size_t from = 0, to; (to = line.find('/', from + 1)) != line.npos; from = to) {
          fields.push_back(line.substr(from + 1, to - from - 1));
        }
        if (fields.size() >= 5 && fields[4] != "." && fields[4] != "..") names.insert(fields[4]);
      } else if (fat) {
        if (line.ends_with('/')) line.pop_back();  // A folder.
        if (!line.empty()) names.insert(line.substr(line.rfind('/') + 1));
      } else if (!line.empty() && line != "." && line != "..") {
        names.insert(line);
      }
    }
    return names;
  }

  // Whether the target's tool reads the file, all of it, as the source has it. A hole of the source
  // reads as zeros and costs no disk.
  testing::AssertionResult SameBytes(const Path& volume, VolumeType type, const std::string& name) {
    const std::string path = "/Drive(D)/" + name;
    const std::string reader = IsFatType(type)             ? "mtype -i \"$1\" \"::$2\""
                               : type == VolumeType::kNtfs ? "ntfscat \"$1\" \"$2\""
                                                           : "debugfs -R \"cat \\\"$2\\\"\" \"$1\"";
    const CommandResult result =
        RunCommand({"bash", "-c", "set -o pipefail; " + reader + " 2>/dev/null | cmp - \"$3\"",
                    "bash", volume.string(), path, HostFile(name).string()});
    return testing::AssertionResult(result.status == 0) << name << ": " << result.out << result.err;
  }

  // The host cannot hold the long name, which no other file has.
  Path HostFile(const std::string& name) const {
    return files_ / (name == kLongName ? kLongNameHost : name);
  }

  // For a large file on ext3, whose tool reads 4 GiB in several seconds: the size that debugfs
  // gives, the blocks that it counts, and the data in the block where it says that it lies.
  testing::AssertionResult SameSparseFileOnExt(const Path& volume, const SparseFile& file) {
    const std::string path = "/Drive(D)/" + file.name;
    const std::string stat = OutputOf({"debugfs", "-R", "stat \"" + path + "\"", volume});
    if (stat.find("Size: " + std::to_string(file.size) + "\n") == stat.npos) {
      return testing::AssertionFailure() << stat;
    }
    const uint64_t block = std::stoull(OutputOf(
        {"debugfs", "-R", "bmap \"" + path + "\" " + std::to_string(file.at / kKiB), volume}));
    const Bytes data = ReadFileRange(volume, block * kKiB + file.at % kKiB, file.data.size());
    return testing::AssertionResult(data == Text(file.data)) << file.name;
  }

  // The head of a file too large for a pipe to carry in seconds.
  testing::AssertionResult SameHeadOnNtfs(const Path& volume, const SparseFile& file) {
    const CommandResult result = RunCommand(
        {"bash", "-c",
         "cmp <(ntfscat \"$1\" \"$2\" 2>/dev/null | head -c 8192) <(head -c 8192 \"$3\")", "bash",
         volume.string(), "/Drive(D)/" + file.name, HostFile(file.name).string()});
    return testing::AssertionResult(result.status == 0) << result.out << result.err;
  }

  static bool IsFatType(VolumeType type) {
    return type == VolumeType::kFat12 || type == VolumeType::kFat16 || type == VolumeType::kFat32;
  }

  ScratchDir scratch_files_;
  const Path files_ = scratch_files_ / "tree";
  ScratchDir tools_;
};

class TargetLimits : public LimitedTarget, public testing::WithParamInterface<Case> {};

TEST_P(TargetLimits, EveryFileThatFitsComesBackAndEveryOtherIsNamed) {
  const Case& each = GetParam();
  const PartitionEntry entry = {
      2048, (each.target == VolumeType::kFat32 ? kFatTargetSize : 48 * kMiB) / kSectorBytes,
      PartitionTypeOf(each.target)};
  const Path target =
      NewDisk(entry.size * kSectorBytes + 2 * kMiB, {{entry, each.target, {}, each.options}});
  const Path source = each.from_fat ? FatSource() : ExtSource();

  uint64_t written = 0;
  const CommandResult result = BackUpAndRestore(source, target, written);
  EXPECT_EQ(result.status, each.refused.empty() ? 0 : 1) << result.err;
  for (const auto& [name, reason] : each.refused) {
    const std::string shown = "'D:\\Drive(D)\\" + name + "'.";
    EXPECT_THAT(result.err,
                HasSubstr("Не удалось восстановить файл или папку: " + shown + "\n" + reason +
                          "\nФайл или папка пропущены, восстановление продолжается."));
    EXPECT_THAT(result.err, HasSubstr("\n  Не удалось восстановить файл или папку: " + shown));
  }
  if (!each.refused.empty()) {
    EXPECT_THAT(
        result.err,
        HasSubstr("пропущено файлов и папок: " + std::to_string(each.refused.size()) + "."));
  }
  EXPECT_THAT(result.err, Not(HasSubstr("Выполнение остановлено")));

  const Path volume = TargetVolume(target, entry);
  if (each.target == VolumeType::kFat32) {
    EXPECT_EQ(FatFaultsBeyondItsCount(volume), "");
  } else {
    EXPECT_TRUE(VolumeIsClean(volume, each.target));
  }
  std::set<std::string> expected = {"big", "lost+found"};
  if (each.from_fat) expected.clear();
  for (const auto& [name, content] : SmallFiles()) expected.insert(name);
  for (const std::string& name : each.restored) {
    if (!name.starts_with("big/")) expected.insert(name);
  }
  EXPECT_EQ(Listed(volume, each.target, "Drive(D)"), expected);
  for (const std::string& name : each.restored) {
    const auto sparse = std::ranges::find(kSparseFiles, name, &SparseFile::name);
    if (sparse == std::end(kSparseFiles) || each.target == VolumeType::kFat32) {
      EXPECT_TRUE(SameBytes(volume, each.target, name));
    } else if (each.target == VolumeType::kExt3) {
      EXPECT_TRUE(SameSparseFileOnExt(volume, *sparse));
    } else if (name == kHuge.name) {
      EXPECT_TRUE(SameHeadOnNtfs(volume, *sparse));
    } else {
      EXPECT_TRUE(SameBytes(volume, each.target, name));
    }
  }
  // Each file that FAT cannot hold is refused before it costs the target more than a cluster:
  // the restore wrote the 4 GiB of the one that fits, and little more.
  // The zeros took no room of the host's disk.
  if (each.target == VolumeType::kFat32) {
    EXPECT_GT(written, kFitsFat.size);
    EXPECT_LT(written, 4 * kGiB + 64 * kMiB);
    struct stat image {};
    ASSERT_EQ(stat(target.c_str(), &image), 0);
    EXPECT_LT(uint64_t(image.st_blocks) * 512, 64 * kMiB);
  }
  for (const auto& [name, content] : SmallFiles()) {
    EXPECT_TRUE(SameBytes(volume, each.target, name));
  }
}

// The data of a file that FAT32 cannot hold lies far in, past the room of the volume: the refusal
// names the file's own length, before the zeros in front of its data take any room, and the files
// after it come back. So does a file whose data passes the limit before its last range.
TEST_F(LimitedTarget, AFileTooLargeForFatIsRefusedBeforeItFillsTheVolume) {
  const SparseFile kDeep = {"big/deep.bin", 4 * kGiB + 1, 512 * kMiB, "deep"};
  const SparseFile kTenGb = {"big/ten.bin", 10'000'000'000, 5'000'000'000, "past"};
  const SparseFile sparse_files[] = {kDeep, kTenGb};
  const PartitionEntry entry = {2048, 300 * kMiB / kSectorBytes, 0x0C};
  const Path target = NewDisk(entry.size * kSectorBytes + 2 * kMiB, {{entry, VolumeType::kFat32}});
  uint64_t written = 0;
  const CommandResult result = BackUpAndRestore(ExtSource(sparse_files), target, written);

  EXPECT_EQ(result.status, 1) << result.err;
  for (const SparseFile& file : sparse_files) {
    std::string shown = file.name;
    std::ranges::replace(shown, '/', '\\');
    EXPECT_THAT(result.err, HasSubstr("Не удалось восстановить файл или папку: 'D:\\Drive(D)\\" +
                                      shown + "'.\n" + FileTooLarge(file, "FAT32", 4 * kGiB - 1) +
                                      "\nФайл или папка пропущены, восстановление продолжается."));
  }
  EXPECT_THAT(result.err, Not(HasSubstr("Диск полон")));
  EXPECT_LT(written, 4 * kMiB);
  const Path volume = TargetVolume(target, entry);
  EXPECT_EQ(FatFaultsBeyondItsCount(volume), "");
  std::set<std::string> expected = {"big", "lost+found"};
  for (const auto& [name, content] : SmallFiles()) expected.insert(name);
  EXPECT_EQ(Listed(volume, VolumeType::kFat32, "Drive(D)"), expected);
  for (const auto& [name, content] : SmallFiles()) {
    EXPECT_TRUE(SameBytes(volume, VolumeType::kFat32, name));
  }
}

INSTANTIATE_TEST_SUITE_P(, TargetLimits, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char letter : info.param.label) {
                             if (std::isalnum(static_cast<unsigned char>(letter))) name += letter;
                           }
                           return name;
                         });

}  // namespace
}  // namespace support

namespace support {
namespace {

// A full target still ends the run, which then says which question it could not answer and how
// many of the archive's files and folders it has not restored: the file that met the full disk and
// every entry after it, those that it skipped before among them. So does a restore of files out of
// the image of the volume.
TEST_F(SampleMachine, AFullTargetOfAFileRestoreSaysHowManyEntriesItLeft) {
  const FileTree tree = {{"a.txt", Text("first")},
                         {"aux.txt", Text("refused")},
                         {"big.bin", RandomContent(3 * kMiB, 7)},
                         {"z1.txt", Text("after")},
                         {"z2.txt", Text("after")}};
  const Path source = NewDisk(24 * kMiB, {{{2048, 40960, 0x83}, VolumeType::kExt3, tree}});
  for (const bool of_image : {false, true}) {
    SCOPED_TRACE(of_image ? "image" : "files");
    ASSERT_TRUE(Succeeded(BackUpAnew(source, !of_image)));
    const PartitionEntry small = {2048, 2048, 0x01};
    const Path target = NewDisk(4 * kMiB, {{small, VolumeType::kFat12, {}}});
    const CommandResult result =
        RunScript("<restore>" + ArchiveElement() +
                      "<files><include/></files><destination>D:\\</destination></restore>",
                  {"--disk", target});
    EXPECT_TRUE(FailedWith(result, "Операция не выполнена."));

    const ScratchDir folder;
    ExtractPartition(target, small, folder / "volume");
    EXPECT_TRUE(VolumeIsClean(folder / "volume", VolumeType::kFat12));
    const FileTree restored = ExtractTree(folder / "volume", VolumeType::kFat12);
    EXPECT_FALSE(restored.contains("Drive(D)/big.bin"));
    // The archive holds the drive's folder, lost+found and the five files; the target, what came
    // whole before the full disk, as mtools lists every entry of it.
    const std::string listed = OutputOf({"mdir", "-/", "-b", "-i", folder / "volume", "::/"});
    const size_t left = 2 + tree.size() - Occurrences(listed, "\n");
    EXPECT_THAT(result.err,
                HasSubstr("\nВыполнение остановлено: Не удалось "
                          "восстановить файл или папку: 'D:\\Drive(D)\\big.bin'. Диск полон. "
                          "(0x40004) Освободите место на диске или укажите в сценарии другое "
                          "место и запустите его снова.\nНе восстановлено файлов и папок: " +
                          std::to_string(left) + ".\n"));
    EXPECT_THAT(result.err,
                HasSubstr("\n  Не удалось восстановить файл или папку: 'D:\\Drive(D)\\aux.txt'."));
    for (const auto& [name, content] : restored) {
      EXPECT_EQ(content, tree.at(name.substr(std::string("Drive(D)/").size()))) << name;
    }
  }
}

}  // namespace
}  // namespace support
