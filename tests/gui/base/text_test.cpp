/*
 * Checks the text helpers that the rest of the interface builds on: strings, number formats, font
 * descriptions, hot keys, colour names and paths. Most tests compare an input with a fixed result.
 * The colour table is also held against the system's database, and the last path tests need real
 * files and mounts, for which they turn host paths into backslash form.
 */
#include <sys/stat.h>
#include <unicode/locid.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gui/base/c_bridge.h"
#include "gui/base/color_names.h"
#include "gui/base/font_desc.h"
#include "gui/base/keys.h"
#include "gui/base/paths.h"
#include "runtime/base/scope_exit.h"
#include "support/scratch.h"

namespace {

// The row number in the message identifies the failing pair, since the check itself sits in one
// shared line.
void ExpectTexts(std::initializer_list<std::pair<UiString, UiString>> cases) {
  for (int row = 0; const auto& [actual, expected] : cases)
    EXPECT_EQ(actual, expected) << "row " << row++;
}

TEST(String, CopiesAreIndependentAndTerminated) {
  const UiString original = UiString::fromRepeated(u'ж', 100);
  const char16_t* text = original.text();
  UiString copy = original;
  copy.truncate(60);
  // Appending a string to itself may move its buffer, so the source must be read correctly while
  // it grows: 60 units become 120.
  copy += copy;
  // The view measures up to the terminator, so a missing or misplaced zero shows as a wrong
  // length.
  EXPECT_EQ(std::u16string_view(copy.text()).size(), 120u);
  // This pointer was taken before the copy existed, and it must still show the original 100 units.
  EXPECT_EQ(std::u16string_view(text).size(), 100u);
  // Index 100 is one past the last unit and gives a marker value.
  EXPECT_EQ(original.at(100), UiString::kNoUnit);
}

TEST(String, SectionsAndFormats) {
  const UiString path = u"a/b/c";
  // A positive count runs from the start and a negative one from the end. When there are too few
  // separators, afterChar gives nothing for 5 and the whole text for -5, and beforeChar does the
  // reverse. In the stripped label a doubled ampersand becomes one and a single one vanishes.
  ExpectTexts({{path.section(1, u'/'), u"b"},
               {path.section(3, u'/'), u""},
               {path.afterChar(u'/', 1), u"b/c"},
               {path.afterChar(u'/', -1), u"c"},
               {path.afterChar(u'/', 5), u""},
               {path.afterChar(u'/', -5), path},
               {path.beforeChar(u'/', -1), u"a/b"},
               {path.beforeChar(u'/', 5), path},
               {path.beforeChar(u'/', -5), u""},
               {UiString(u"R&&D &Lab\tCtrl+L").sectionStripped(0, u'\t', u'&'), u"R&D Lab"},
               {UiString().format(u"Диск %d: «%s»", 2, "том"), u"Диск 2: «том»"},
               {UiString::fromCodepage("\x84\xA8\xE1\xAA", "cp866"), u"Диск"},
               {UiString::fromUInt(3'000'000'000), u"3,000,000,000"},
               {UiString::fromInt(-1, 16), u"FFFFFFFF"},
               {UiString::fromDouble(1.5, 2, UiString::RealFormat::kFixed), u"1.50"}});
  EXPECT_EQ(UiString(u" 0x1F ").toLong(16), 31);
  EXPECT_EQ(UiString(u"12abc").toLong(), std::nullopt);
}

TEST(String, ReadsItsOwnNumbersInEveryLocale) {
  UErrorCode status = U_ZERO_ERROR;
  // The default locale belongs to the whole process, so it must be put back even when a check
  // fails. The guard uses status by reference and is declared after it, so status outlives the
  // guard.
  const ScopeExit restore(
      [&, before = icu::Locale::getDefault()] { icu::Locale::setDefault(before, status); });
  for (const char* locale : {"en_US", "ru_RU"}) {
    SCOPED_TRACE(locale);
    icu::Locale::setDefault(locale, status);
    // Digit groups are separated differently in the two locales, and the reader must accept what
    // the formatter wrote.
    EXPECT_EQ(UiString::fromInt(-1234567).toInt(), -1234567);
    EXPECT_EQ(UiString::fromDouble(127.5).toDouble(), 127.5);
    EXPECT_EQ(UiString(u" +5").toInt(), 5);
    EXPECT_EQ(UiString(u"none").toInt(), 0);
    // The face name holds brackets itself, so the parser cannot end it at the first closing one.
    // The numbers carry no group separators in either locale: 0x2042 is written as 8258.
    const UiFontDesc font{u"A[B] C", 1400, 700, 2, 0, 50, 0x2042};
    EXPECT_EQ(uiUnparseFontDesc(font), u"[A[B] C] 1400 700 2 0 50 8258");
    EXPECT_EQ(uiParseFontDesc(uiUnparseFontDesc(font)), font);
  }
  // The loop ends with ru_RU still in force, where the comma is the decimal sign. Changing the
  // order of the locales would break this line.
  EXPECT_EQ(UiString(u"1,5").toDouble(), 1.5);
}

TEST(Keys, HotKeyTexts) {
  // The letter's case follows Shift and not the text: s with Shift is stored as S, while F without
  // it below becomes f.
  EXPECT_EQ(uiparsehotkeytext(u"Ctrl+Shift+s"), uiHotKey('S', STATE_CONTROL | STATE_SHIFT));
  // A dash joins as well as a plus, and text behind the tab is ignored.
  EXPECT_EQ(uiparsehotkeytext(u"Alt-F4\tExit"), uiHotKey(KC_F4, STATE_ALT));
  EXPECT_EQ(uiparsehotkeytext(u"f12"), KC_F12);
  EXPECT_EQ(uiparsehotkeytext(u"Ctl F"), uiHotKey('f', STATE_CONTROL));
  EXPECT_EQ(uiparsehotkeytext(u"BkSp"), KC_BACKSPACE);
  EXPECT_EQ(uiparsehotkeytext(u"Ctrl+Unknown"), 0u);
  // The position counts in the text as written, where the marker is at 5. The offset below counts
  // in the text as shown, R&D Lab, where L is at 4.
  EXPECT_EQ(uihotkeyposition(u"R&&D &Lab"), 5);
  EXPECT_EQ(uihotkeyoffset(u"R&&D &Lab"), 4);
  // A marker directly before the tab names no letter, and the part behind the tab is not searched.
  EXPECT_EQ(uihotkeyposition(u"Open&\t&O"), -1);
  EXPECT_EQ(uikeytochar('c', STATE_CONTROL), 3);
  EXPECT_EQ(uikeytochar(KC_KP_0 + 7, 0), u'7');
  EXPECT_EQ(uikeytochar(KC_LEFT, 0), 0);
}

TEST(Colors, NamesAndDigits) {
  for (const auto& [name, color] : colorNameTable()) {
    EXPECT_EQ(colorFromText(UiString(name).upper()), color) << UiString(name);
  }
  EXPECT_EQ(colorFromText(u"alice blue"), uiRgb(240, 248, 255));
  // Short forms double each digit, so 8 becomes 0x88, or 136. With four digits to a channel the
  // upper two count.
  EXPECT_EQ(colorFromText(u"#f80"), uiRgb(255, 136, 0));
  EXPECT_EQ(colorFromText(u"#ffff80800000"), uiRgb(255, 128, 0));
  EXPECT_EQ(colorFromText(u"#80808080"), 0x80808080);
  // Zero is the answer to unreadable text, and it is also what the transparent entry holds.
  for (const UiString bad : {u"#12345", u"#xyz", u"blurple", u""})
    EXPECT_EQ(colorFromText(bad), 0u);
  // An exact name is preferred over digits, and the alpha digits appear last when the colour is
  // not opaque.
  ExpectTexts({{textFromColor(uiRgb(255, 0, 0)), u"red"},
               {textFromColor(uiRgb(0x56, 0x34, 0x12)), u"#563412"},
               {textFromColor(uiRgb(0, 0, 255, 128)), u"#0000ff80"}});
}

// The table against the colour database that the system ships: every one-word name with its
// colour, and the transparent entry besides.
TEST(Colors, TableIsTheSystemsColourDatabase) {
  std::ifstream database("/etc/X11/rgb.txt");
  ASSERT_TRUE(database) << "x11-common is not installed";
  std::map<std::string, UiColor> expected;
  for (std::string line; std::getline(database, line);) {
    std::istringstream words(line);
    int red = 0, green = 0, blue = 0;
    std::string name, more;
    // Reading a further word succeeds for names of several words, which are skipped along with
    // comment lines.
    if (line.starts_with('!') || !(words >> red >> green >> blue >> name) || (words >> more)) {
      continue;
    }
    // The name excluded here is not in the table. When a name occurs twice, emplace keeps its
    // first colour.
    if (name != "DebianRed") expected.emplace(name, uiRgb(red, green, blue));
  }
  ASSERT_GT(expected.size(), 600u);
  std::map<std::string, UiColor> table;
  UiString previous;
  for (const auto& [name, color] : colorNameTable()) {
    const UiString text(name);
    // Names must be sorted without regard to case. Equal neighbours are allowed, for names that
    // differ in case alone.
    EXPECT_LE(UiString::compareCase(previous, text), 0) << text.toUtf8();
    previous = text;
    // Opaque black is not zero because of its alpha, so this drops nothing but the transparent
    // entry.
    if (color != 0) table.emplace(text.toUtf8(), color);
  }
  EXPECT_EQ(table, expected);
  // The map hides repeated names, so the count is compared too, with one more for the transparent
  // entry.
  EXPECT_EQ(colorNameTable().size(), expected.size() + 1);
}

TEST(Colors, HueSurvivesTheRoundTripInEverySector) {
  // Steps of 60 from 10 to 310 put one hue into each of the six sectors, away from their borders.
  for (float hue = 10; hue < 360; hue += 60) {
    const UiHsv back = uirgbtohsv(uihsvtorgb({hue, 0.5, 0.8}));
    EXPECT_NEAR(back.hue, hue, 0.01);
    EXPECT_NEAR(back.saturation, 0.5, 0.001);
  }
  EXPECT_EQ(uihilitecolor(uiRgb(0, 100, 200)), uiRgb(41, 133, 255));
}

TEST(Paths, AreTakenApartAndJoined) {
  // A drive letter ends the folder part even without a backslash, and a dot inside a folder name
  // starts no extension. A root is its own parent. Surplus steps upward stop at the root but are
  // kept in a relative path. The low bits 0x1ED are octal 755.
  ExpectTexts({{uifilename(u"C:file.txt"), u"file.txt"},
               {uifiletitle(u"C:\\dir.d\\file"), u"file"},
               {uifiletitle(u"\\a.b.c"), u"a.b"},
               {uifileextension(u"file"), u""},
               {uiparentdirectory(u"C:\\a\\b\\"), u"C:\\a"},
               {uiparentdirectory(u"C:\\a"), u"C:\\"},
               {uiparentdirectory(u"C:\\"), u"C:\\"},
               {uiparentdirectory(u"\\a"), u"\\"},
               {uisimplifypath(u"C:\\a\\.\\b\\..\\..\\..\\c\\"), u"C:\\c"},
               {uisimplifypath(u"..\\..\\a"), u"..\\..\\a"},
               {uiabsolutepath(u"D:\\x", u"..\\y"), u"D:\\y"},
               {uipermissiontext(0x800031ED), u"drwsr-xr-x"}});
}

TEST(Paths, NameTheHostsFiles) {
  const support::ScratchDir scratch;
  const UiString folder = UiString::fromUtf8(scratch.path().string()).substitute(u"/", u"\\");
  const UiString file = uijoinpath(folder, u"файл");
  support::WriteFile(scratch / "файл", {});
  // The first backup name is taken, so uibackupname has to offer number 2.
  support::WriteFile(scratch / "файл.~1~", {});

  EXPECT_TRUE(uiisfile(file) && uiisdirectory(folder));
  EXPECT_FALSE(uiisfile(folder) || uiisdirectory(file));
  // The same file spelled in another way must be recognised, so comparing the texts would not do.
  EXPECT_TRUE(uiidentical(file, folder + u"\\.\\файл"));
  EXPECT_FALSE(uiidentical(file, file + u".~1~"));
  // The mode is set here because the permission text below reads it back from disk.
  ASSERT_TRUE(uisetmode(file, 0640));
  ExpectTexts({{uibackupname(file), file + u".~2~"},
               {uisearchpath(u"\\nowhere;" + folder, u"файл"), file},
               {uipermissiontext(uistat(file)->mode), u"-rw-r-----"}});
}

TEST(Paths, FilesOfTwoVolumesAreNotIdenticalForTheirInodeNumber) {
  // The kernel gives the roots of proc, sysfs, devpts and most tmpfs mounts inode 1, so two of them
  // always stand on different volumes with the same inode number.
  const char* const roots[] = {"/proc", "/sys", "/dev", "/dev/pts", "/dev/shm", "/sys/fs/cgroup"};
  std::vector<std::pair<std::string, struct stat>> found;
  for (const char* root : roots) {
    struct stat status {};
    // Roots that this host lacks are skipped, so the pair is picked from what is really mounted.
    if (stat(root, &status) == 0) found.emplace_back(root, status);
  }
  std::optional<std::pair<std::string, std::string>> pair;
  for (size_t i = 0; i < found.size() && !pair; ++i) {
    for (size_t j = i + 1; j < found.size() && !pair; ++j) {
      // An equal inode number on different devices is the case wanted: a comparison by inode alone
      // would call the two the same.
      if (found[i].second.st_ino == found[j].second.st_ino &&
          found[i].second.st_dev != found[j].second.st_dev) {
        pair.emplace(found[i].first, found[j].first);
      }
    }
  }
  ASSERT_TRUE(pair) << "no two of the kernel's volumes share an inode number";
  const auto dos = [](const std::string& path) {
    UiString text = UiString::fromUtf8(path);
    text.substitute(u"/", u"\\");
    return text;
  };
  // Shows first that these folders can be recognised at all, so that the false below does not come
  // from a failed lookup.
  EXPECT_TRUE(uiidentical(dos(pair->first), dos(pair->first) + u"\\."));
  EXPECT_FALSE(uiidentical(dos(pair->first), dos(pair->second)));
}

}  // namespace
