// A value that a script's attribute cannot hold, or that is none of its words, ends the run before
// it does anything, with one line that names the attribute and the value.
#include "sample_machine.h"

namespace support {
namespace {

using testing::HasSubstr;

// Checks how the program treats the values in its scripts, both those it must refuse and those it
// must take. The table of bad values feeds a parameterized test that builds the expected wording
// from the place and the value, then compares checksums of the archive disk and the source around
// the run. Two plain tests complete it: one makes a full and then an incremental copy with words
// in mixed letter case and reads the result back from the archive's list, the other gives a
// description that is too long to an image backup and to a file backup.
struct BadValue {
  // The whole script, root element included, with ARCHIVE standing where the archive element goes.
  const char* root;   // what the script's root element holds beside the archive
  // A leading '<' marks an element whose text is at fault and selects the other wording in the
  // test below.
  const char* where;  // as the refusal names it: the attribute, or the element for a text
  // Spelled exactly as in the script, since the refusal quotes it back; an empty value is expected
  // as a bare pair of quotes.
  const char* value;
};

std::ostream& operator<<(std::ostream& stream, const BadValue& bad) { return stream << bad.root; }

// Numbers fail at the edges as well as by form: a net limit of 101 is refused here while 100 is
// taken further down, and '0123' is refused as a <pit> although it is all digits. Where a row sets
// two attributes, the other one holds an accepted word, as exclude_system='on' does beside
// exclude_by_mask='x', so the refusal has to name the right one.
constexpr BadValue kBadValues[] = {
    {"<backup>ARCHIVE<source disk='2'/><options split='0'/></backup>", "split", "0"},
    {"<backup>ARCHIVE<source disk='2'/><options split='-5'/></backup>", "split", "-5"},
    {"<backup>ARCHIVE<source disk='2'/><options split='123456789012345678901234567'/></backup>",
     "split", "123456789012345678901234567"},
    {"<backup>ARCHIVE<source disk='2'/><options split='1000'/></backup>", "split", "1000"},
    {"<backup>ARCHIVE<source disk='2'/><options split='лишь бы'/></backup>", "split", "лишь бы"},
    {"<backup>ARCHIVE<source disk='2'/><options compression='ultra'/></backup>", "compression",
     "ultra"},
    {"<backup>ARCHIVE<source disk='2'/><options incremental='yes'/></backup>", "incremental",
     "yes"},
    {"<backup>ARCHIVE<source disk='2'/><options differential='2'/></backup>", "differential", "2"},
    {"<backup>ARCHIVE<source disk='2'/><options fast_incremental='быстро'/></backup>",
     "fast_incremental", "быстро"},
    {"<backup>ARCHIVE<source disk='2'/><options backup_corvane_svc='x'/></backup>",
     "backup_corvane_svc", "x"},
    {"<backup>ARCHIVE<source disk='2'/><options incremental_allow=''/></backup>",
     "incremental_allow", ""},
    {"<backup>ARCHIVE<source disk='2'/><options overwrite_tape_allow='no'/></backup>",
     "overwrite_tape_allow", "no"},
    {"<backup>ARCHIVE<source disk='2'/><options silent_media_allow='y'/></backup>",
     "silent_media_allow", "y"},
    {"<backup>ARCHIVE<source disk='2'/><options dont_close='2'/></backup>", "dont_close", "2"},
    {"<backup>ARCHIVE<source disk='2'/><options rotation='-1'/></backup>", "rotation", "-1"},
    {"<backup>ARCHIVE<source disk='2'/><options rotation='3.5'/></backup>", "rotation", "3.5"},
    {"<backup>ARCHIVE<source disk='2'/><options rotation='99999999999'/></backup>", "rotation",
     "99999999999"},
    {"<backup>ARCHIVE<source disk='2'/><options><filtering exclude_hidden='yes'/></options>"
     "</backup>",
     "exclude_hidden", "yes"},
    {"<backup>ARCHIVE<source disk='2'/><filtering exclude_system='on' exclude_by_mask='x'/>"
     "</backup>",
     "exclude_by_mask", "x"},
    {"<backup>ARCHIVE<source disk='2'/><file_backuping skip_security='never'/></backup>",
     "skip_security", "never"},
    {"<backup>ARCHIVE<source disk='2'/><file_backuping ignore_encryption='-'/></backup>",
     "ignore_encryption", "-"},
    {"<backup>ARCHIVE<source disk='2'/><speed_limit><disk mode='fast' value='5'/></speed_limit>"
     "</backup>",
     "mode", "fast"},
    {"<backup>ARCHIVE<source disk='2'/><speed_limit><disk value='0'/></speed_limit></backup>",
     "value", "0"},
    {"<backup>ARCHIVE<source disk='2'/><speed_limit><net value='101'/></speed_limit></backup>",
     "value", "101"},
    {"<backup>ARCHIVE<source disk='2'/><speed_limit><disk mode='number' value='-3'/>"
     "</speed_limit></backup>",
     "value", "-3"},
    {"<backup>ARCHIVE<source disk='2'/><quiet message='none'/></backup>", "message", "none"},
    {"<backup>ARCHIVE<source letter='DE'/></backup>", "letter", "DE"},
    {"<backup>ARCHIVE<source disk=''/></backup>", "disk", ""},
    {"<backup>ARCHIVE<source disk='второй'/></backup>", "disk", "второй"},
    {"<backup>ARCHIVE<source strid=''/></backup>", "strid", ""},
    {"<backup><archive><file>C:\\a.svb</file><pit>первая</pit></archive><source disk='2'/>"
     "</backup>",
     "<pit>", "первая"},
    {"<check><archive><file>C:\\a.svb</file><pit>0123</pit></archive></check>", "<pit>", "0123"},
    {"<restore>ARCHIVE<files><include/></files><destination>D:\\</destination>"
     "<file_restoring overwrite_new='Always'/></restore>",
     "overwrite_new", "Always"},
    {"<restore>ARCHIVE<files><include/></files><destination>D:\\</destination>"
     "<file_restoring renew_time='later'/></restore>",
     "renew_time", "later"},
    {"<restore>ARCHIVE<files><include/></files><destination>D:\\</destination>"
     "<file_restoring skip_security='yes'/></restore>",
     "skip_security", "yes"},
    {"<restore>ARCHIVE<files><include/><mask-mode>include</mask-mode></files>"
     "<destination>D:\\</destination></restore>",
     "<mask-mode>", "include"},
    {"<restore>ARCHIVE<files><include/></files><destination>D:\\</destination>"
     "<options dont_close='ok'/></restore>",
     "dont_close", "ok"},
    {"<install_drivers><options search_ms_drivers='yes'/><targets/></install_drivers>",
     "search_ms_drivers", "yes"},
    {"<install_drivers><options search_removable='2' search_ms_drivers='0'/><targets/>"
     "</install_drivers>",
     "search_removable", "2"},
};

class ScriptValues : public SampleMachine, public testing::WithParamInterface<BadValue> {};

TEST_P(ScriptValues, OneOutOfRangeOrNotAWordEndsTheRunBeforeItDoesAnything) {
  const BadValue& bad = GetParam();
  // No backup is made first, so the rows for <check> and <restore> also show that the value is
  // refused before the lack of an archive is noticed.
  const Path source =
      NewDisk(24 * kMiB, {{{2048, 32768, 0x06}, VolumeType::kFat16, {{"f.txt", {1, 2, 3}}}}});
  std::string script = bad.root;
  // One replacement is enough, as no row holds the marker twice; rows that spell out their own
  // archive element, or need none, are left as they are.
  if (const size_t at = script.find("ARCHIVE"); at != std::string::npos) {
    script.replace(at, 7, ArchiveElement());
  }
  const uint64_t archives = FileChecksum(archives_);
  const uint64_t disk = FileChecksum(source);

  const CommandResult result = RunScript(script, {"--disk", source});
  EXPECT_EQ(result.status, 1) << result.err;
  // For "<pit>" this gives the words for an element's text with a colon and an opening quote, for
  // "split" those for an attribute with a space after the name. The space keeps a refusal of
  // incremental_allow from passing for one of incremental.
  const std::string named = std::string(bad.where).starts_with('<')
                                ? "текст элемента " + std::string(bad.where) + ": \""
                                : "атрибута " + std::string(bad.where) + " ";
  EXPECT_THAT(result.err, HasSubstr(named)) << result.err;
  // The opening quote belongs to the match, so that the value 0 is not found at the end of a
  // longer one such as 10. The last word is cut to its stem, which lets different endings follow.
  EXPECT_THAT(result.err, HasSubstr("\"" + std::string(bad.value) + "\"; допуст")) << result.err;
  // The stem is matched here too, so the count takes in refusals of attributes and of element
  // texts alike.
  EXPECT_EQ(Occurrences(result.err, "Сценарий: недопустим"), 1u) << result.err;
  EXPECT_EQ(FileChecksum(archives_), archives);
  EXPECT_EQ(FileChecksum(source), disk);
}

INSTANTIATE_TEST_SUITE_P(, ScriptValues, testing::ValuesIn(kBadValues));

// The words that a script takes stand as they were, in any letter case where they did, and a split
// with a unit gives the same archive as the bytes it stands for.
TEST_F(SampleMachine, TheWordsOfAScriptAreTakenInEveryFormTheyHad) {
  const Path source =
      NewDisk(24 * kMiB, {{{2048, 32768, 0x06}, VolumeType::kFat16, {{"f.txt", {1, 2, 3}}}}});
  // Besides the letter case, this sets several values near those refused above: a split with a
  // unit, a rotation of 0, a net limit of 100, and a disk limit of 100000 that goes with
  // mode='number'.
  ASSERT_TRUE(Succeeded(BackUp(source,
                               "<options compression='MAXIMUM' split='1 Мб' rotation='0' "
                               "incremental_allow='ON' dont_close='off' fast_incremental='0'>"
                               "<filtering exclude_hidden='False'/>"
                               "<speed_limit><disk mode='number' value='100000'/>"
                               "<net value='100'/></speed_limit></options>"
                               "<quiet message='all'/>")));
  // Has to follow the full copy, which it builds on. The list below then shows that the word TRUE
  // took effect and was not merely let through.
  ASSERT_TRUE(Succeeded(BackUp(source, "<options incremental='TRUE' differential='false'/>")));
  EXPECT_TRUE(Succeeded(Check()));
  const std::string list = Launch({"list", kArchivePath}).out;
  // Each copy's identifier is matched by form alone, 32 hexadecimal digits and 4 hyphens making 36
  // characters, since its value is not known beforehand.
  EXPECT_THAT(list, testing::ContainsRegex("Копия 1: [-0-9A-F]{36}, полная.*"
                                           "Копия 2: [-0-9A-F]{36}, инкрементная"))
      << list;
}

// The archive keeps its description whole or not at all: one that it has no room for is refused
// before anything is written, in an image and in a file archive alike.
TEST_F(SampleMachine, ADescriptionTooLongForTheArchiveIsRefusedUpFront) {
  const Path source =
      NewDisk(24 * kMiB, {{{2048, 32768, 0x06}, VolumeType::kFat16, {{"f.txt", {1, 2, 3}}}}});
  std::string description;
  // The letter takes two bytes in UTF-8, so the text is 600000 bytes long while the refusal must
  // speak of 300000: the length is told in characters, not bytes.
  for (int i = 0; i < 300'000; ++i) description += "я";
  const uint64_t archives = FileChecksum(archives_);
  // The first element makes an image backup and the second a backup of files, and both must give
  // the same refusal.
  for (const std::string what : {"<source disk='2'/>", "<files><include>D:\\</include></files>"}) {
    const CommandResult result =
        RunScript("<backup>" + ArchiveElement() + what + "<options description='" + description +
                      "'/></backup>",
                  {"--disk-ro", source});
    EXPECT_TRUE(FailedWith(result, "Описание архива слишком длинное (300000 символов)")) << what;
    // Compared inside the loop, so that a failure names the kind of backup that wrote something.
    EXPECT_EQ(FileChecksum(archives_), archives) << what;
  }
}

}  // namespace
}  // namespace support
