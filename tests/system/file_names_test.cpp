// The names of an archive of files, from ext3 onto each kind of volume and back, judged by the
// volumes' own tools.
#include "runtime/base/simple_disk.h"
#include "sample_machine.h"
#include "support/text_content.h"

namespace support {
namespace {

using testing::HasSubstr;

constexpr PartitionEntry kExt = {2048, 40960, 0x83};
const std::string kLongest = std::string(251, 'N') + ".txt";  // 255 bytes, the most ext3 takes.
// 254 bytes: a copy under a temporary name beside it must still fit.
const std::string kLongCyrillic = [] {
  std::string name;
  for (int count = 0; count < 125; ++count) name += "Я";
  return name + ".txt";
}();

// Names as Linux writes them, with what FAT and NTFS cannot hold as they are.
FileTree LinuxNames() {
  FileTree tree;
  for (const std::string name :
       {"Отчёт.txt", "Ωμέγα 東京 🙂.txt", kLongest.c_str(), kLongCyrillic.c_str(),
        "system-systemd\\x2dcryptsetup.slice", "a\\b.txt", "wh?at <x> | \"q\" *.txt",
        "tab\there\nline.txt", "g", "g.", "12:30", "Photos/a.jpg", "PHOTOS/b.jpg", "apache/pom.xml",
        "apache./pom.xml", "zlast/z.txt"}) {
    tree[name] = Text(name);
  }
  return tree;
}

// The names that hold characters that FAT and NTFS refuse, as the run's messages show them, and
// the names that they come back under, with an underscore for each.
const struct {
  std::string stored;
  std::string shown;
  std::string given;
} kStoodIn[] = {
    {"system-systemd\\x2dcryptsetup.slice", "\"system-systemd\\x2dcryptsetup.slice\"",
     "system-systemd_x2dcryptsetup.slice"},
    {"a\\b.txt", "\"a\\b.txt\"", "a_b.txt"},
    {"wh?at <x> | \"q\" *.txt", "\"wh?at <x> | \"\"q\"\" *.txt\"", "wh_at _x_ _ _q_ _.txt"},
    {"tab\there\nline.txt", "\"tab^Ihere^Jline.txt\"", "tab_here_line.txt"}};

constexpr std::string_view kStoodInHeading =
    "Целевой том не допускает в именах некоторые знаки, которые есть в именах архива: эти файлы и "
    "папки восстановлены под именами, в которых каждый такой знак заменен на '_', а где такое имя "
    "в папке уже есть, добавлен номер:";

// What FAT and NTFS keep of them: a colon and each refused character become underscores; of the
// names that FAT takes for one, as "g." for "g", the first in the archive's order stays. NTFS
// keeps the dots at the end.
FileTree KeptByWindowsVolumes(VolumeType type) {
  FileTree tree = LinuxNames();
  tree.erase("Photos/a.jpg");
  for (const auto& [stored, shown, given] : kStoodIn) tree[given] = tree.extract(stored).mapped();
  if (type != VolumeType::kNtfs) {
    tree.erase("g.");
    tree.erase("apache./pom.xml");
  }
  tree["12_30"] = tree.extract("12:30").mapped();
  return tree;
}

// The entries left out, as the list at the end of the run names them.
std::vector<std::string> LeftOut(VolumeType type) {
  std::vector<std::string> names = {"Photos"};
  if (type != VolumeType::kNtfs) names.insert(names.end(), {"g.", "apache."});
  return names;
}

class FileNames : public SampleMachine {
 protected:
  // Backs up the files of the one volume of `source` and restores them onto an empty volume of the
  // kind given, which then is the only other disk, into its folder "Drive(D)".
  std::pair<CommandResult, Path> CopyFiles(const Path& source, VolumeType type) {
    BackUpFiles(source);
    const Path target = NewDisk(48 * kMiB, {{Entry(type), type, {}}});
    return {RestoreOnto(target), target};
  }

  // `files` is the content of the element <files>.
  void BackUpFiles(const Path& source, const std::string& files = "<include>D:\\</include>") {
    UseArchiveDisk(VolumeType::kFat32, 64 * kMiB);
    const CommandResult result =
        RunScript("<backup>" + ArchiveElement() + "<files>" + files + "</files></backup>",
                  {"--disk-ro", source});
    EXPECT_TRUE(Succeeded(result)) << result.err;
  }

  // `files` is the content of the element <files>.
  CommandResult RestoreOnto(const Path& target, const std::string& files = "<include/>") {
    return RunScript("<restore>" + ArchiveElement() + "<files>" + files +
                         "</files><destination>D:\\</destination></restore>",
                     {"--disk", target});
  }

  // Large enough for FAT32.
  static PartitionEntry Entry(VolumeType type) { return {2048, 90112, PartitionTypeOf(type)}; }

  static FileTree Files(const Path& disk, VolumeType type) {
    const ScratchDir folder;
    ExtractPartition(disk, Entry(type), folder / "volume");
    EXPECT_TRUE(VolumeIsClean(folder / "volume", type));
    return ExtractTree(folder / "volume", type);
  }

  void ExpectKeptAndListed(const CommandResult& there, const Path& on_middle, VolumeType middle);

  static std::string ExtListing(const Path& disk, const std::string& folder) {
    const ScratchDir scratch;
    ExtractPartition(disk, Entry(VolumeType::kExt3), scratch / "volume");
    return OutputOf({"debugfs", "-R", "ls -l /" + folder, scratch / "volume"});
  }

  Path source_ = [this] {
    const Path disk = NewDisk(24 * kMiB, {{kExt, VolumeType::kExt3, {}}});
    const ScratchDir folder;
    MakeExtVolumeFrom(folder / "volume", VolumeType::kExt3, kExt.size * kDefaultSectorSize,
                      LinuxNames());
    ReplacePartition(disk, kExt, folder / "volume");
    return disk;
  }();
};

// ext3 holds every byte of a name but the slash: every name comes back as it was, and the run is
// no failure, also over the files that it restored before, each new copy of which goes beside the
// old one under a temporary name first.
TEST_F(FileNames, Ext3OntoExt3KeepsEveryName) {
  const auto [result, target] = CopyFiles(source_, VolumeType::kExt3);
  EXPECT_TRUE(Succeeded(result));
  EXPECT_TRUE(SameTree(Files(target, VolumeType::kExt3), Under("Drive(D)", LinuxNames())));
  EXPECT_TRUE(Succeeded(RestoreOnto(target)));
  EXPECT_TRUE(SameTree(Files(target, VolumeType::kExt3), Under("Drive(D)", LinuxNames())));
  EXPECT_THAT(
      ExtListing(target, "Drive(D)"),
      testing::AllOf(HasSubstr(" g.\n"), HasSubstr(" a\\x5cb.txt\n"), HasSubstr(" apache.\n")));
}

// A round trip through FAT32 or NTFS keeps every name that the middle volume can hold, in UTF-8
// on ext3 and in UTF-16 on the middle, and names each of the rest, which are left out.
TEST_F(FileNames, ARoundTripKeepsWhatTheMiddleHoldsAndListsTheRest) {
  for (const VolumeType middle : {VolumeType::kFat32, VolumeType::kNtfs}) {
    SCOPED_TRACE(testing::PrintToString(middle));
    const auto [first, on_middle] = CopyFiles(source_, middle);
    ExpectKeptAndListed(first, on_middle, middle);
    // Again over what the first run left, where each folder is there before its entry comes.
    ExpectKeptAndListed(RestoreOnto(on_middle), on_middle, middle);
    const FileTree kept = Under("Drive(D)", KeptByWindowsVolumes(middle));
    const auto [back, on_ext] = CopyFiles(on_middle, VolumeType::kExt3);
    EXPECT_TRUE(Succeeded(back));
    EXPECT_TRUE(SameTree(Files(on_ext, VolumeType::kExt3), Under("Drive(D)", kept)));
  }
}

void FileNames::ExpectKeptAndListed(const CommandResult& there, const Path& on_middle,
                                    VolumeType middle) {
  EXPECT_EQ(there.status, 1) << there.err;
  const FileTree kept = Under("Drive(D)", KeptByWindowsVolumes(middle));
  FileTree shown = kept;
  if (middle == VolumeType::kFat32) {
    // mtools writes each half of a character beyond 0xFFFF as an underscore.
    shown["Drive(D)/Ωμέγα 東京 __.txt"] =
        shown.extract("Drive(D)/Ωμέγα 東京 🙂.txt").mapped();
  }
  EXPECT_TRUE(SameTree(Files(on_middle, middle), shown));
  ExpectRestoreLeftOut(there.err, LeftOut(middle));
  EXPECT_THAT(there.err, HasSubstr(kStoodInHeading));
  for (const auto& [stored, shown_name, given] : kStoodIn) {
    EXPECT_THAT(there.err,
                HasSubstr("\n  'D:\\Drive(D)\\" + shown_name + "' — как '" + given + "'"));
  }
}

// Names that Linux holds and Windows paths cannot reach, onto FAT32 and NTFS: those that Windows
// gives its devices, with any extension and in any case, are each left out with a line that says
// why, and the rest comes back; those of dots and blanks alone, which Windows paths would drop
// whole, come back with an underscore for each character, named with both names.
TEST_F(FileNames, NamesThatWindowsCannotReachAreLeftOutWithTheReason) {
  const std::string kDots = "...";
  const std::string kDotBlank = ". .";
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"CON", "Имя CON Windows отводит устройству"},
      {"nul.txt", "Имя NUL Windows отводит устройству"},
      {"com1.log", "Имя COM1 Windows отводит устройству"},
      {"LPT9", "Имя LPT9 Windows отводит устройству"},
      {"PRN.txt", "Имя PRN Windows отводит устройству"}};
  FileTree tree = {{"console.txt", Text("kept")},
                   {"com10.txt", Text("kept")},
                   {kDots, Text(kDots)},
                   {kDotBlank, Text(kDotBlank)}};
  for (const auto& [name, why] : refused) tree[name] = Text(name);
  const Path source = NewDisk(24 * kMiB, {{kExt, VolumeType::kExt3, {}}});
  {
    const ScratchDir folder;
    MakeExtVolumeFrom(folder / "volume", VolumeType::kExt3, kExt.size * kDefaultSectorSize, tree);
    ReplacePartition(source, kExt, folder / "volume");
  }
  for (const VolumeType type : {VolumeType::kFat32, VolumeType::kNtfs}) {
    SCOPED_TRACE(testing::PrintToString(type));
    const auto [result, target] = CopyFiles(source, type);
    EXPECT_EQ(result.status, 1) << result.err;
    const std::string system = type == VolumeType::kNtfs ? "NTFS" : "FAT32";
    for (const auto& [name, why] : refused) {
      EXPECT_THAT(result.err, HasSubstr("Не удалось восстановить файл или папку: 'D:\\Drive(D)\\" +
                                        name + "'.\n" + why))
          << name;
      EXPECT_THAT(result.err, HasSubstr(system)) << name;
    }
    EXPECT_THAT(result.err,
                HasSubstr("пропущено файлов и папок: " + std::to_string(refused.size()) + "."));
    EXPECT_THAT(result.err, testing::Not(HasSubstr("(0x4000A)")));
    EXPECT_THAT(result.err, HasSubstr(kStoodInHeading));
    EXPECT_THAT(result.err, HasSubstr("  'D:\\Drive(D)\\. .' — как '___'"));
    EXPECT_THAT(result.err, HasSubstr("  'D:\\Drive(D)\\...' — как '___~1'"));
    EXPECT_TRUE(SameTree(Files(target, type), Under("Drive(D)", {{"console.txt", Text("kept")},
                                                                 {"com10.txt", Text("kept")},
                                                                 {"___", Text(kDotBlank)},
                                                                 {"___~1", Text(kDots)}})));
  }
}

// In the paths of <include> and <exclude> a name with a backslash or a double quote stands between
// quotes, as the run's messages show it; one whose quote is not its first character is also found
// as it stands.
TEST_F(FileNames, IncludeAndExcludeNameEntriesAsTheMessagesShowThem) {
  BackUpFiles(source_);
  const std::string kBackslash = "D:\\\"a\\b.txt\"";
  const std::string kSlice = "D:\\\"system-systemd\\x2dcryptsetup.slice\"";
  const std::string kQuoted = "D:\\\"wh?at &lt;x&gt; | \"\"q\"\" *.txt\"";
  const std::string kAsItStands = "D:\\wh?at &lt;x&gt; | \"q\" *.txt";
  const std::string kPicked[] = {"a\\b.txt", "system-systemd\\x2dcryptsetup.slice",
                                 "wh?at <x> | \"q\" *.txt"};
  FileTree picked;
  FileTree rest = LinuxNames();
  for (const std::string& name : kPicked) picked[name] = rest.extract(name).mapped();

  const struct {
    std::string files;
    const FileTree& restored;
  } kCases[] = {
      {"<include>" + kBackslash + "</include><include>" + kSlice + "</include><include>" + kQuoted +
           "</include>",
       picked},
      {"<include>" + kBackslash + "</include><include>" + kSlice + "</include><include>" +
           kAsItStands + "</include>",
       picked},
      {"<include>D:\\</include><exclude>" + kBackslash + "</exclude><exclude>" + kSlice +
           "</exclude><exclude>" + kQuoted + "</exclude>",
       rest},
  };
  for (const auto& [files, restored] : kCases) {
    SCOPED_TRACE(files);
    const Path target = NewDisk(48 * kMiB, {{Entry(VolumeType::kExt3), VolumeType::kExt3, {}}});
    EXPECT_TRUE(Succeeded(RestoreOnto(target, files)));
    EXPECT_TRUE(SameTree(Files(target, VolumeType::kExt3), Under("Drive(D)", restored)));
  }
}

// A backup's <include> and <exclude> take such names as the restore's do, and as the messages show
// them: a control character as a caret and a letter, as terminals show it.
TEST_F(FileNames, ABackupIncludesAndExcludesNamesAsTheMessagesShowThem) {
  const std::string kPicked[] = {"a\\b.txt", "tab\there\nline.txt", "wh?at <x> | \"q\" *.txt"};
  const std::string kPaths[] = {"D:\\\"a\\b.txt\"", "D:\\\"tab^Ihere^Jline.txt\"",
                                "D:\\\"wh?at &lt;x&gt; | \"\"q\"\" *.txt\""};
  FileTree picked;
  FileTree rest = LinuxNames();
  std::string included;
  std::string excluded = "<include>D:\\</include>";
  for (size_t index = 0; index < std::size(kPicked); ++index) {
    picked[kPicked[index]] = rest.extract(kPicked[index]).mapped();
    included += "<include>" + kPaths[index] + "</include>";
    excluded += "<exclude>" + kPaths[index] + "</exclude>";
  }
  for (const auto& [files, restored] : {std::pair(included, picked), std::pair(excluded, rest)}) {
    SCOPED_TRACE(files);
    BackUpFiles(source_, files);
    const Path target = NewDisk(48 * kMiB, {{Entry(VolumeType::kExt3), VolumeType::kExt3, {}}});
    EXPECT_TRUE(Succeeded(RestoreOnto(target)));
    EXPECT_TRUE(SameTree(Files(target, VolumeType::kExt3), Under("Drive(D)", restored)));
  }
}

// A drive's folder cannot enter a folder whose name holds a backslash: a backup that names one is
// refused as naming nothing, and never takes the whole folder above it.
TEST_F(FileNames, ABackupOfAFolderThatTheDriveCannotEnterIsRefused) {
  const Path source = NewDisk(24 * kMiB, {{kExt, VolumeType::kExt3, {}}});
  {
    const ScratchDir folder;
    MakeExtVolumeFrom(folder / "volume", VolumeType::kExt3, kExt.size * kDefaultSectorSize,
                      {{"x\\y/z.txt", Text("z")}, {"o.txt", Text("o")}});
    ReplacePartition(source, kExt, folder / "volume");
  }
  const CommandResult result = RunScript(
      "<backup>" + ArchiveElement() + "<files><include>D:\\\"x\\y\"</include></files></backup>",
      {"--disk-ro", source});
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, HasSubstr("Файл или папка 'D:\\\"x\\y\"' не обнаружены."));
}

// A name that the target holds only in another form, as "a:b" becomes "a_b", or whose dots and
// blanks at the end FAT drops, never takes a name of the archive's folder, whichever of the two
// comes first there (the archive holds a folder's names in their order, so "a:b" comes before
// "a_b" and after "A_B", "trail" before "trail."): it is left out and named. Alone it is restored
// in that form, and named with it. Of two names that differ only in case the first stays. NTFS
// holds the dots and blanks, as ntfs-3g's tools show: there such names stay as they are.
TEST_F(FileNames, ANameThatTheTargetChangesNeverTakesAnothersPlace) {
  FileTree tree;
  for (const char* name : {"colon/a:b", "colon/a_b", "upper/A_B", "upper/a:b", "dots/trail",
                           "dots/trail.", "dots/space", "dots/space ", "case/CASE", "case/Case",
                           "alone/x:y", "alone/trail.", "alone/space ", "alone/dir./in.txt"}) {
    tree[name] = Text(name);
  }
  const Path source = NewDisk(24 * kMiB, {{kExt, VolumeType::kExt3, tree}});
  const struct {
    VolumeType type;
    std::map<std::string, std::string> kept;  // The name on the target, and the one in the archive.
    std::vector<std::string> left_out;
    std::string changed;  // The list of names that the target changed.
  } kCases[] = {
      {VolumeType::kFat32,
       {{"colon/a_b", "colon/a_b"},
        {"upper/A_B", "upper/A_B"},
        {"dots/trail", "dots/trail"},
        {"dots/space", "dots/space"},
        {"case/CASE", "case/CASE"},
        {"alone/x_y", "alone/x:y"},
        {"alone/trail", "alone/trail."},
        {"alone/space", "alone/space "},
        {"alone/dir/in.txt", "alone/dir./in.txt"}},
       {"colon\\a:b", "upper\\a:b", "dots\\trail.", "dots\\space ", "case\\Case"},
       "  'D:\\Drive(D)\\alone\\dir.' — как 'dir'\n"
       "  'D:\\Drive(D)\\alone\\space ' — как 'space'\n"
       "  'D:\\Drive(D)\\alone\\trail.' — как 'trail'\n"
       "  'D:\\Drive(D)\\alone\\x:y' — как 'x_y'\n"},
      {VolumeType::kNtfs,
       {{"colon/a_b", "colon/a_b"},
        {"upper/A_B", "upper/A_B"},
        {"dots/trail", "dots/trail"},
        {"dots/trail.", "dots/trail."},
        {"dots/space", "dots/space"},
        {"dots/space ", "dots/space "},
        {"case/CASE", "case/CASE"},
        {"alone/x_y", "alone/x:y"},
        {"alone/trail.", "alone/trail."},
        {"alone/space ", "alone/space "},
        {"alone/dir./in.txt", "alone/dir./in.txt"}},
       {"colon\\a:b", "upper\\a:b", "case\\Case"},
       "  'D:\\Drive(D)\\alone\\x:y' — как 'x_y'\n"},
  };
  for (const auto& [type, kept, left_out, changed] : kCases) {
    SCOPED_TRACE(testing::PrintToString(type));
    const auto [result, target] = CopyFiles(source, type);
    FileTree expected;
    for (const auto& [name, stored] : kept) expected["Drive(D)/" + name] = Text(stored);
    EXPECT_TRUE(SameTree(Files(target, type), expected));
    EXPECT_EQ(result.status, 1) << result.err;
    ASSERT_NO_FATAL_FAILURE(ExpectRestoreLeftOut(result.err, left_out));
    EXPECT_THAT(result.err, HasSubstr("восстановлены под другими именами:\n" + changed));
    EXPECT_THAT(result.err,
                testing::Not(HasSubstr("восстановлены под другими именами:\n" + changed + "  ")));
    EXPECT_THAT(result.err, HasSubstr("'D:\\Drive(D)\\upper\\a:b'.\nЦелевой том не может хранить "
                                      "это имя как есть и дал бы ему форму 'a_b', но так в той же "
                                      "папке архива называется другой файл или папка."));
  }
}

// A control character, which ext2 holds in a name and a folder block with random bytes writes
// there, or a character that Windows refuses, stands in the name as an underscore on FAT32 and
// NTFS, for a folder as for a file. Where that form is another entry's of the folder, in the
// archive or as this run wrote it, a number follows the stem, so that no file takes another's
// place. Each is named with the name that it came back under, and the run ends with 1; a run again
// over what the first wrote gives each the same name.
TEST_F(FileNames, ANameWithCharactersThatTheTargetRefusesComesBackWithUnderscores) {
  const FileTree tree = {{std::string("a\x0c") + "b.txt", Text("form feed")},
                         {"a_b.txt", Text("plain")},
                         {"c\x01.txt", Text("first")},
                         {"c\x12.txt", Text("second")},
                         {"wh?.txt", Text("question")},
                         {"dir\x1b/in.txt", Text("in")},
                         {"\x01\x02", Text("controls alone")},
                         {"sound.txt", Text("sound")}};
  const Path source = NewDisk(24 * kMiB, {{kExt, VolumeType::kExt3, {}}});
  {
    const ScratchDir folder;
    MakeExtVolumeFrom(folder / "volume", VolumeType::kExt3, kExt.size * kDefaultSectorSize, tree);
    ReplacePartition(source, kExt, folder / "volume");
  }
  const FileTree kept = Under("Drive(D)", {{"a_b~1.txt", Text("form feed")},
                                           {"a_b.txt", Text("plain")},
                                           {"c_.txt", Text("first")},
                                           {"c_~1.txt", Text("second")},
                                           {"wh_.txt", Text("question")},
                                           {"dir_/in.txt", Text("in")},
                                           {"__", Text("controls alone")},
                                           {"sound.txt", Text("sound")}});
  const std::string lines[] = {"  'D:\\Drive(D)\\\"a^Lb.txt\"' — как 'a_b~1.txt'",
                               "  'D:\\Drive(D)\\\"c^A.txt\"' — как 'c_.txt'",
                               "  'D:\\Drive(D)\\\"c^R.txt\"' — как 'c_~1.txt'",
                               "  'D:\\Drive(D)\\wh?.txt' — как 'wh_.txt'",
                               "  'D:\\Drive(D)\\\"dir^[\"' — как 'dir_'",
                               "  'D:\\Drive(D)\\\"^A^B\"' — как '__'"};
  for (const VolumeType type : {VolumeType::kFat32, VolumeType::kNtfs}) {
    SCOPED_TRACE(testing::PrintToString(type));
    BackUpFiles(source);
    const Path target = NewDisk(48 * kMiB, {{Entry(type), type, {}}});
    for (const char* run : {"new", "again"}) {
      SCOPED_TRACE(run);
      const CommandResult result = RestoreOnto(target);
      EXPECT_EQ(result.status, 1) << result.err;
      EXPECT_TRUE(SameTree(Files(target, type), kept));
      EXPECT_THAT(result.err, HasSubstr(kStoodInHeading));
      for (const std::string& line : lines) EXPECT_THAT(result.err, HasSubstr(line));
      EXPECT_THAT(result.err, testing::Not(HasSubstr("не допускает в именах.")));
      EXPECT_THAT(result.err, testing::Not(HasSubstr("пропущено файлов")));
      EXPECT_THAT(result.err, HasSubstr("Выполнено, но некоторые файлы и папки восстановлены под "
                                        "другими именами"));
    }
  }
}

// NTFS holds "dir." beside "dir" and "g." beside "g", which its own backup and a restore of files
// out of its image keep apart, onto ext3 as onto NTFS.
TEST_F(FileNames, NtfsNamesWithDotsAtTheirEndsComeBackAsTheyAre) {
  const FileTree tree = {{"dir./in.txt", Text("dotted")}, {"dir/in.txt", Text("plain")},
                         {"g.", Text("g dotted")},        {"g", Text("g plain")},
                         {"space ", Text("blank")},       {"space", Text("no blank")}};
  const Path source = NewDisk(48 * kMiB, {{Entry(VolumeType::kNtfs), VolumeType::kNtfs, tree}});
  for (const bool of_image : {false, true}) {
    SCOPED_TRACE(of_image ? "image" : "files");
    ASSERT_TRUE(Succeeded(BackUpAnew(source, !of_image)));
    for (const VolumeType type : {VolumeType::kExt3, VolumeType::kNtfs}) {
      SCOPED_TRACE(testing::PrintToString(type));
      const Path target = NewDisk(48 * kMiB, {{Entry(type), type, {}}});
      const CommandResult result = RestoreOnto(target);
      EXPECT_TRUE(Succeeded(result)) << result.err;
      EXPECT_TRUE(SameTree(Files(target, type), Under("Drive(D)", tree)));
    }
  }
}

// FAT holds 255 characters, which may take more than the 255 bytes that ext3 holds: such a name is
// left out and named, never cut, and a name of 255 bytes comes whole.
TEST_F(FileNames, ANameTooLongForExt3IsLeftOutAndNamed) {
  const FileTree files = {{kLongest, Text("longest")}, {"zafter.txt", Text("after")}};
  const Path source = NewDisk(48 * kMiB, {{Entry(VolumeType::kFat32), VolumeType::kFat32, files}});
  std::string too_long;  // 256 bytes.
  for (int count = 0; count < 128; ++count) too_long += "Я";
  {
    const ScratchDir folder;
    ExtractPartition(source, Entry(VolumeType::kFat32), folder / "volume");
    WriteFile(folder / "content", Text("long"));
    WriteFile(folder / "rc", Text("default_codepage=866\n"));
    OutputOf({"env", "LC_ALL=C.UTF-8", "MTOOLSRC=" + (folder / "rc").string(), "mcopy", "-i",
              folder / "volume", folder / "content", "::/" + too_long});
    ReplacePartition(source, Entry(VolumeType::kFat32), folder / "volume");
  }
  const auto [result, target] = CopyFiles(source, VolumeType::kExt3);
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_THAT(result.err, HasSubstr("\n  Не удалось восстановить файл или папку: 'D:\\Drive(D)\\" +
                                    too_long + "'."));
  EXPECT_THAT(result.err, HasSubstr("пропущено файлов и папок: 1."));
  EXPECT_TRUE(SameTree(Files(target, VolumeType::kExt3), Under("Drive(D)", files)));
}

// An old system wrote names in the code page, which are no UTF-8: they are read in it.
TEST_F(FileNames, ANameThatIsNoUtf8IsReadInTheCodePage) {
  const Path source = NewDisk(24 * kMiB, {{kExt, VolumeType::kExt3, {}}});
  {
    const ScratchDir folder;
    MakeExtVolumeFrom(folder / "volume", VolumeType::kExt3, kExt.size * kDefaultSectorSize,
                      {{"\x8e\xe2\xe7\xa5\xe2.txt", Text("old")}});
    ReplacePartition(source, kExt, folder / "volume");
  }
  const auto [result, target] = CopyFiles(source, VolumeType::kFat32);
  EXPECT_TRUE(Succeeded(result));
  EXPECT_TRUE(SameTree(Files(target, VolumeType::kFat32), {{"Drive(D)/Отчет.txt", Text("old")}}));
}

}  // namespace
}  // namespace support
