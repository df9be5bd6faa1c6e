/*
 * Checks how the registry names, reads and writes its settings file. The name rule is tested alone
 * through fileNameFor, while the other tests use a subclass that points the registry at a chosen
 * path. They compare parsed values after read() and exact bytes after write(), and also cover a
 * path where neither can succeed.
 */
#include "gui/application/registry.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scratch.h"

namespace {

struct NameCase {
  const char16_t* program;
  const char16_t* settings;
};

TEST(CvRegistry, NamesItsFileAfterTheProgram) {
  // Only an extension in the last part of the path is replaced, whatever its case. The dot in the
  // folder v1.2 does not count, and neither does the one that begins .hidden, so both just gain
  // .ini.
  const NameCase cases[] = {
      {u"/opt/bin/stelvarin", u"/opt/bin/stelvarin.ini"},
      {u"/opt/bin/stelvarin.exe", u"/opt/bin/stelvarin.ini"},
      {u"/opt/v1.2/stelvarin", u"/opt/v1.2/stelvarin.ini"},
      {u"/opt/.hidden", u"/opt/.hidden.ini"},
      {u"A:\\PROGRAM.EXE", u"A:\\PROGRAM.ini"},
      {u"stelvarin", u"stelvarin.ini"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(CvRegistry::fileNameFor(c.program), UiString(c.settings))
        << UiString(c.program).toUtf8();
  }
}

class ScratchRegistry : public CvRegistry {
 public:
  explicit ScratchRegistry(support::Path file) : file_(std::move(file)) {}
  // Both read() and write() ask for the name here, so this override is enough to keep a test
  // inside its own folder.
  UiString fileName() const override { return UiString::fromUtf8(file_.string()); }

 private:
  support::Path file_;
};

// Hands over the bytes as they are, so the line ends in the text are exactly those the registry
// reads.
void Write(const support::Path& file, std::string_view text) {
  support::WriteFile(file, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

TEST(CvRegistry, ReadsLineEndsOfEitherKindAndALastLineWithoutOne) {
  const support::ScratchDir scratch;
  for (const char* text : {"[MAIN]\nA=1\n\n[GroupState]\nB=\"two words\"\nC=3",
                           "[MAIN]\r\nA=1\r\n\r\n[GroupState]\r\nB=\"two words\"\r\nC=3"}) {
    Write(scratch / "s.ini", text);
    ScratchRegistry registry(scratch / "s.ini");
    ASSERT_TRUE(registry.read());
    EXPECT_EQ(registry.readIntEntry(u"MAIN", u"A"), 1);
    // The quotes belong to the file's syntax and are not part of the value.
    EXPECT_EQ(registry.readStringEntry(u"GroupState", u"B"), UiString(u"two words"));
    EXPECT_EQ(registry.readIntEntry(u"GroupState", u"C"), 3);
  }
}

TEST(CvRegistry, WritesWithCrLfAndKeepsWhatItRead) {
  const support::ScratchDir scratch;
  Write(scratch / "s.ini", "[MAIN]\nKEPT=1\n");
  ScratchRegistry registry(scratch / "s.ini");
  ASSERT_TRUE(registry.read());
  registry.writeIntEntry(u"ViewMode", u"Toolbar", 17);
  ASSERT_TRUE(registry.write());
  const Bytes bytes = support::ReadFile(scratch / "s.ini");
  const std::string text(bytes.begin(), bytes.end());
  // The section added after reading comes before the one that was read, and an empty line closes
  // each. KEPT was read with a bare LF and is written with CR LF.
  EXPECT_EQ(text, "[ViewMode]\r\nToolbar=17\r\n\r\n[MAIN]\r\nKEPT=1\r\n\r\n");
}

TEST(CvRegistry, AFolderThatCannotBeWrittenLosesTheSettingsQuietly) {
  // On Linux no folder can be made under /proc, so this fails even for a user who may write
  // anywhere else.
  ScratchRegistry registry("/proc/no such folder/s.ini");
  EXPECT_FALSE(registry.read());
  registry.writeIntEntry(u"MAIN", u"A", 1);
  EXPECT_FALSE(registry.write());
  // The value stays readable in memory although it could not be saved.
  EXPECT_EQ(registry.readIntEntry(u"MAIN", u"A"), 1);
}

}  // namespace
