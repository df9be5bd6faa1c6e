// A script that holds a name which its root does not take, or one element twice where one is
// read, is refused before anything is done, with one line that names it and what stands there.
#include <regex>

#include "sample_machine.h"

namespace support {
namespace {

using testing::HasSubstr;

// Runs the program on scripts and judges each run by its exit status, its error text and what it
// left on the disks. The table of faulty scripts feeds one parameterized test, which fills in the
// archive element, runs the script over a disk that is already backed up, and compares checksums
// taken before and after. Two further tests use the same fixture directly: one for archive names
// at and beyond the length limit or with characters that are refused, one for the scripts printed
// in the README. Checksums have to be taken after any set-up backup, since that backup changes the
// archive disk itself.
struct StrayName {
  const char* script;  // ARCHIVE stands for the archive element
  const char* line;    // what the refusal says, after "Сценарий: "
};

// GoogleTest prints a parameter through this operator, so a failing case shows its script rather
// than the bytes of two pointers.
std::ostream& operator<<(std::ostream& stream, const StrayName& stray) {
  return stream << stray.script;
}

// The rows cover unknown attributes, unknown elements, text where none is taken, repeated elements
// and pairs that exclude each other. A line may stop early, because it is matched as a substring:
// the row for foo ends after "incremental," since the first row already pins the whole list for
// the <options> of a backup. A new option there changes the first row, and the order of the names
// counts.
constexpr StrayName kStrayNames[] = {
    // A misspelt option would otherwise make a full backup that replaces the archive.
    {"<backup>ARCHIVE<source disk='2'/><options incremantal='true'/></backup>",
     "у элемента <options> нет атрибута incremantal; допустимы: incremental, differential, "
     "fast_incremental, rotation, backup_corvane_svc, incremental_allow, compression, split, "
     "password, description, overwrite_tape_allow, silent_media_allow, dont_close."},
    {"<backup>ARCHIVE<source disk='2'/><option incremental='true'/></backup>",
     "в элементе <backup> не может стоять элемент <option>; допустимы: <archive>, <target>, "
     "<source>, <files>, <options>, <filtering>, <file_backuping>, <speed_limit>, <batch>, "
     "<quiet>."},
    {"<backup>ARCHIVE<source disk='2'/><options foo='bar'/></backup>",
     "у элемента <options> нет атрибута foo; допустимы: incremental,"},
    {"<backup>ARCHIVE<source disk='2'/><frobnicate/></backup>",
     "в элементе <backup> не может стоять элемент <frobnicate>; допустимы: <archive>,"},
    {"<backup>ARCHIVE<source drive='2'/></backup>",
     "у элемента <source> нет атрибута drive; допустимы: letter, disk, strid, place."},
    {"<backup>ARCHIVE<source>2</source></backup>",
     "у элемента <source> нет текста, а задан \"2\"."},
    {"<backup><archive><file>C:\\a.svb</file><file>C:\\b.svb</file></archive>"
     "<source disk='2'/></backup>",
     "элемент <file> задан в элементе <archive> дважды, а читается только один."},
    {"<backup><archive><file>C:\\a.svb</file><place>0</place></archive><source disk='2'/>"
     "</backup>",
     "в элементе <archive> заданы и <file>, и <place>; допустим только один из них."},
    {"<backup>ARCHIVE<target file='C:\\b.svb'/><source disk='2'/></backup>",
     "в элементе <backup> заданы и <archive>, и <target>; допустим только один из них."},
    {"<backup>ARCHIVE<source disk='2'/><options split='1 Гб'/><options incremental='true'/>"
     "</backup>",
     "элемент <options> задан в элементе <backup> дважды, а читается только один."},
    {"<backup>ARCHIVE<options><source disk='2'/></options></backup>",
     "в элементе <options> не может стоять элемент <source>; допустимы: <filtering>, "
     "<file_backuping>, <speed_limit>."},
    {"<backup>ARCHIVE<source disk='2'/><speed_limit><cpu value='5'/></speed_limit></backup>",
     "в элементе <speed_limit> не может стоять элемент <cpu>; допустимы: <net>, <disk>."},
    {"<backup>ARCHIVE<files><include>D:\\</include><inclde>D:\\x</inclde></files></backup>",
     "в элементе <files> не может стоять элемент <inclde>; допустимы: <include>, <exclude>."},
    {"<check><archive><file mode='x'>C:\\a.svb</file></archive></check>",
     "у элемента <file> нет атрибута mode; допустимы: username, password."},
    {"<check>ARCHIVE<check>ARCHIVE</check></check>",
     "в элементе <check> не может стоять элемент <check>; допустимы: <archive>, <quiet>."},
    {"<check mode='fast'>ARCHIVE</check>",
     "у элемента <check> нет атрибута mode: атрибутов у него нет."},
    {"<check><archive><file>C:\\a.svb</file><pit>1</pit><pit>2</pit></archive></check>",
     "элемент <pit> задан в элементе <archive> дважды, а читается только один."},
    {"<restore>ARCHIVE<da_batch><raw_batch>x</raw_batch><raw_batch>y</raw_batch></da_batch>"
     "</restore>",
     "элемент <raw_batch> задан в элементе <da_batch> дважды, а читается только один."},
    {"<restore>ARCHIVE<files><include>D:\\</include></files><destination>D:\\</destination>"
     "<file_restoring overwrite='always'/></restore>",
     "у элемента <file_restoring> нет атрибута overwrite; допустимы: skip_security, renew_time, "
     "overwrite_new."},
    {"<restore>ARCHIVE<files><include username='u'>D:\\</include></files></restore>",
     "у элемента <include> нет атрибута username: атрибутов у него нет."},
    {"<restore>ARCHIVE<files><include>D:\\</include></files><options incremental='true'/>"
     "</restore>",
     "у элемента <options> нет атрибута incremental; допустимы: dont_close."},
    {"<install_drivers><targets><targt strid='x'/></targets></install_drivers>",
     "в элементе <targets> не может стоять элемент <targt>; допустимы: <target>."},
    {"<install_drivers><targets/><drivers><device><folder file_name='a'/>"
     "<folder file_name='b'/></device></drivers></install_drivers>",
     "элемент <folder> задан в элементе <device> дважды, а читается только один."},
    {"<install_drivers><targets/><storage_list><storage_list_entry drv_dir_path='C:\\d' "
     "password='p'/></storage_list></install_drivers>",
     "у элемента <storage_list_entry> нет атрибута password; допустимы: drv_dir_path, username, "
     "passwd."},
    {"<install_drivers><targets/><options search_ms_drivers='true'/><options/></install_drivers>",
     "элемент <options> задан в элементе <install_drivers> дважды, а читается только один."},
};

// Joins the fixture to a row of the table, so that the test body reaches both archives_ and
// GetParam().
class ScriptNames : public SampleMachine, public testing::WithParamInterface<StrayName> {};

TEST_P(ScriptNames, OneThatNoScriptTakesEndsTheRunBeforeAnyDiskIsTouched) {
  const Path source =
      NewDisk(24 * kMiB, {{{2048, 32768, 0x06}, VolumeType::kFat16, {{"f.txt", {1, 2, 3}}}}});
  // The archive is there: a backup that ran would replace it or add to it.
  ASSERT_TRUE(Succeeded(BackUp(source)));
  std::string script = GetParam().script;
  // A loop and not a single replacement, as the row with a <check> inside a <check> holds the
  // marker twice. The search starts again from the front after each replacement, so it ends only
  // while the inserted element does not itself contain the marker in capitals. Rows without the
  // marker, such as those of <install_drivers>, pass through unchanged.
  for (size_t at; (at = script.find("ARCHIVE")) != std::string::npos;) {
    script.replace(at, 7, ArchiveElement());
  }
  // Taken after the set-up backup and right before the run, so that any difference found later
  // comes from the refused script alone.
  const uint64_t archives = FileChecksum(archives_);
  const uint64_t disk = FileChecksum(source);

  const CommandResult result = RunScript(script, {"--disk", source});
  EXPECT_EQ(result.status, 1) << result.err;
  // The std::string around the line is needed for the concatenation: a literal and a const char*
  // cannot be added.
  EXPECT_THAT(result.err, HasSubstr("Сценарий: " + std::string(GetParam().line))) << result.err;
  // A script with a fault gets one refusal: a second line with this prefix would mean that the run
  // went on reading after the first.
  EXPECT_EQ(Occurrences(result.err, "Сценарий: "), 1u) << result.err;
  EXPECT_EQ(FileChecksum(archives_), archives);
  EXPECT_EQ(FileChecksum(source), disk);
}

// No name generator is given, so the cases are numbered by their place in the table, and a row put
// in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(, ScriptNames, testing::ValuesIn(kStrayNames));

// An archive whose name no volume holds is refused, by name and reason, before the backup begins:
// it would otherwise fail to make the file and ask to try again, which a script cannot answer.
TEST_F(SampleMachine, AnArchiveNameThatNoVolumeHoldsIsRefusedUpFront) {
  const Path source =
      NewDisk(24 * kMiB, {{{2048, 32768, 0x06}, VolumeType::kFat16, {{"f.txt", {1, 2, 3}}}}});
  // Leaves room for the four characters of ".svb", so that the full name has exactly 233 + 4 = 237
  // characters. The case below that adds one more letter has 238 and is the shortest name refused
  // for its length.
  const std::string longest(237 - 4, 'a');
  // The fields are std::string because some names are built at run time from a repeated letter.
  const struct {
    // The refusal shows the decoded name: &lt; comes back as <, while the control character
    // written as &#1; comes back as U+0001.
    std::string name;  // in the script, as XML
    std::string line;
  } kCases[] = {
      {"a*?&lt;&gt;|.svb",
       "Архив C:\\a*?<>|.svb невозможно создать: в его имени есть знаки, которых не принимает ни "
       "один том: * ? < > |."},
      {"a&#1;b.svb",
       "Архив C:\\aU+0001b.svb невозможно создать: в его имени есть знаки, которых "
       "не принимает ни один том: U+0001."},
      {std::string(300, 'x') + ".svb", "невозможно создать: его имя длиннее 237 знаков"},
      {longest + "b.svb", "невозможно создать: его имя длиннее 237 знаков"},
      {". .", "Архив C:\\. . невозможно создать: его имя состоит из одних точек и пробелов."},
  };
  const uint64_t archives = FileChecksum(archives_);
  for (const auto& [name, line] : kCases) {
    const CommandResult result = RunScript(
        "<backup><archive><file>C:\\" + name + "</file></archive><source disk='2'/></backup>",
        {"--disk-ro", source});
    EXPECT_TRUE(FailedWith(result, line)) << name;
    // The word is that of the question to try again, so its absence shows that the run did not get
    // as far as making the file.
    EXPECT_THAT(result.err, testing::Not(HasSubstr("Повторить"))) << result.err;
  }
  // Compared once after the loop, so a difference here says that some case wrote to the archive
  // disk but not which one. It has to stand before the backup below, which does write there.
  EXPECT_EQ(FileChecksum(archives_), archives);

  // The longest name that it takes makes an archive that checks.
  const std::string archive = "<archive><file>C:\\" + longest + ".svb</file></archive>";
  ASSERT_TRUE(Succeeded(
      RunScript("<backup>" + archive + "<source disk='2'/></backup>", {"--disk-ro", source})));
  EXPECT_TRUE(Succeeded(RunScript("<check>" + archive + "</check>")));
}

// The README's scripts of files run as they stand: a backup of a folder, and its restore elsewhere.
TEST_F(SampleMachine, TheFileScriptsOfTheReadmeRun) {
  const Bytes bytes = ReadFile(PROJECT_FOLDER "/README.md");
  // A std::string is needed here because std::sregex_iterator walks its iterators, and it has to
  // outlive the loop.
  const std::string readme(BytesAsText(bytes));
  // Group 1 is the text between the opening fence and the closing one. The class excludes
  // backticks, so a script that contained one would not be matched, and neither would a fence line
  // with anything after xml.
  const std::regex block("```xml\n([^`]*)```");
  std::vector<std::string> scripts;
  for (std::sregex_iterator match(readme.begin(), readme.end(), block), end; match != end;
       ++match) {
    scripts.push_back(match->str(1));
  }
  // The scripts are used by position, the backup first and the restore second. Another xml block
  // in the README fails here, before a wrong script is run.
  ASSERT_EQ(scripts.size(), 2u);

  const FileTree documents = {
      {"Documents/a.txt", {1}}, {"Documents/Cache/b.tmp", {2}}, {"Documents/c.tmp", {3}}};
  // The second partition starts where the first ends, at 2048 + 40960 = 43008. It begins empty, so
  // whatever is found in it later was put there by the restore.
  const Path disk = NewDisk(64 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16, documents},
                                        {{43008, 40960, 0x06}, VolumeType::kFat16, {}}});
  ASSERT_TRUE(Succeeded(RunScript(scripts[0], {"--disk", disk}))) << scripts[0];
  // Runs on the same disk after the backup, whose archive it reads.
  ASSERT_TRUE(Succeeded(RunScript(scripts[1], {"--disk", disk}))) << scripts[1];

  const ScratchDir out;
  ExtractPartition(disk, DataPartitions(disk)[1], out / "volume");
  EXPECT_TRUE(VolumeIsClean(out / "volume", VolumeType::kFat16));
  // The trees are compared whole, so the two .tmp files must be absent as well as a.txt present:
  // the README's backup or restore has to leave them out.
  EXPECT_EQ(ExtractTree(out / "volume", VolumeType::kFat16),
            (FileTree{{"old/Drive(D)/Documents/a.txt", {1}}}));
}

}  // namespace
}  // namespace support
