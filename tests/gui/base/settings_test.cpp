/*
 * Checks how settings files are parsed, reported on and written back, with real files in a scratch
 * folder. Parse writes a text, loads it into the shared settings object and returns what was
 * printed to stderr. Entries loaded this way are unmarked, which decides later whether unparseFile
 * writes them to another file.
 */
#include "gui/base/settings.h"

#include <fstream>

#include "support/scratch.h"

namespace {

class Settings : public testing::Test {
 protected:
  UiString Path(const char* name = "settings.ini") {
    return UiString::fromUtf8((folder / name).string());
  }
  // Returns the warnings.
  std::string Parse(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is parsed.
    std::ofstream(folder / "settings.ini") << text;
    testing::internal::CaptureStderr();
    // Bad lines produce warnings and do not make the parse fail.
    EXPECT_TRUE(settings.parseFile(Path(), /*mark=*/false));
    return testing::internal::GetCapturedStderr();
  }

  support::ScratchDir folder;
  UiSettings settings;
};

TEST_F(Settings, ReadsTypedValues) {
  // Text behind the bracket is ignored, names match in any case, and the last line needs no line
  // end.
  EXPECT_EQ(Parse("; note\r\n [Colors] ignored\r\nBaseColor=#c0c0c0\r\nwords  =   one two\r\n"
                  "quoted=\"a\\x41 \\\"b\"\nhex=0x10\nbad=12abc\nreal=2.5"),
            "");
  // Six digits carry no alpha, so the colour comes out opaque.
  EXPECT_EQ(settings.readColorEntry(u"colors", u"basecolor"), 0xFFC0C0C0);
  EXPECT_EQ(settings.readStringEntry(u"colors", u"words"), u"one");
  EXPECT_EQ(settings.readStringEntry(u"colors", u"quoted"), u"aA \"b");
  EXPECT_EQ(settings.readIntEntry(u"colors", u"hex"), 16);
  // A number followed by letters is refused as a whole, and the default is returned in place of
  // 12.
  EXPECT_EQ(settings.readIntEntry(u"colors", u"bad", -1), -1);
  EXPECT_EQ(settings.readRealEntry(u"colors", u"real"), 2.5);
}

TEST_F(Settings, BadLinesAreReportedAndSkipped) {
  const std::pair<std::string, std::string> cases[] = {
      {"key=1\n", ":1: settings entry should follow a section."},
      {"[a*b]\n", ":1: illegal section name."},
      {"[]\n", ":1: illegal section name."},
      {"[" + std::string(201, 's') + "]\n", ":1: section name to long."},
      {"[s]\n=1\n", ":2: illegal key name."},
      {"[s]\n" + std::string(200, 'k') + "=1\n", ":2: key name to long."},
      {"[s]\nkey=\"open\\\n", ":2: error parsing value."},
      {"[s]\nkey=\"\\x4\n", ":2: error parsing value."},
  };
  for (const auto& [text, warning] : cases) {
    // Parsing adds to what is already there, so an earlier case could otherwise supply the entries
    // looked for.
    settings.clear();
    // The warning begins with the file's path, hence the comparison of its end. The added section
    // proves that parsing goes on after the bad line.
    EXPECT_THAT(Parse(text + "[last]\nok=1\n"), testing::EndsWith(warning + "\n"));
    EXPECT_TRUE(settings.existingEntry(u"last", u"ok"));
    EXPECT_FALSE(settings.existingEntry(u"s", u"key"));
  }
  EXPECT_THAT(Parse("[s]\nkey"), testing::EndsWith(":2: expected '=' to follow key.\n"));
}

TEST_F(Settings, RewritingAFileKeepsWhatWasOnlyReadFromIt) {
  const UiString awkward = u"C:\\Архивы\\é \"x\"\t\n";
  Parse("[Tips]\nDontShow=1\nGone=1\n");
  settings.writeStringEntry(u"Recent", u"Path", awkward);
  settings.deleteEntry(u"Tips", u"Gone");
  // Writing back to the file that was read keeps its unmarked entries, while the other file
  // receives what was changed in memory.
  ASSERT_TRUE(settings.unparseFile(Path()));
  ASSERT_TRUE(settings.unparseFile(Path("other.ini")));

  UiSettings same, other;
  same.parseFile(Path(), false);
  other.parseFile(Path("other.ini"), false);
  // Backslashes, quotes, a tab, a newline and letters beyond ASCII must survive escaping and
  // parsing.
  EXPECT_EQ(same.readStringEntry(u"Recent", u"Path"), awkward);
  EXPECT_TRUE(same.existingEntry(u"Tips", u"DontShow"));
  EXPECT_FALSE(same.existingEntry(u"Tips", u"Gone"));
  EXPECT_FALSE(other.existingSection(u"Tips"));
}

TEST_F(Settings, FailedWriteIsReported) {
  settings.writeIntEntry(u"s", u"k", 1);
  // The folder does not exist, and writing does not create it.
  EXPECT_FALSE(settings.unparseFile(Path("missing/settings.ini")));
}

}  // namespace
