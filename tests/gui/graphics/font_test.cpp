/*
 * Checks fonts from three directions: which face a request is given, which glyphs it holds, and
 * whether drawn text matches FreeType's own rendering pixel for pixel. The fixture starts a screen
 * first, and the tests then ask for fonts through the registry, whose font makers some of them
 * replace and put back. Warnings are read from stderr, so the tests compare their exact text. The
 * last tests feed in broken resources and expect a usable state afterwards.
 */
#include <ft2build.h>
#include <gmock/gmock.h>
#include FT_FREETYPE_H

#include "gui/graphics/cmf_container.h"
#include "gui/graphics/font_registry.h"
#include "gui/graphics/window.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/memory_file.h"
#include "runtime/base/scope_exit.h"
#include "support/screen/test_screen.h"

namespace {

constexpr std::u16string_view kRussian =
    u"Съешь же ещё этих мягких французских булок, да выпей чаю. ЙЁЩДЦЖЮЫ № 1 234,5 ГБ – «а» •●…−";
constexpr std::u16string_view kEnglish =
    u"The quick brown fox jumps over the lazy dog: C:\\Backup_01 (NTFS) [WIM] {7%} @&#";

class Fonts : public testing::Test {
 protected:
  Fonts() { screen_.Start(); }

  static std::unique_ptr<GrFont> Helvetica(int weight, bool fixed_pitch = false) {
    return grCreateFont("helvetica", 140, fixed_pitch, weight, true);
  }

  // Captures stderr while the action runs. GoogleTest allows one such capture at a time, so calls
  // must not be nested.
  static std::string WarningsOf(const std::function<void()>& action) {
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
  }

  support::TestScreen screen_;
};

TEST_F(Fonts, AreChosenByPitchAndWeight) {
  const auto regular = Helvetica(500);
  const auto bold = Helvetica(700);
  const auto fixed = Helvetica(700, true);
  // A request for weight 500 is served by the 400 face.
  EXPECT_EQ((std::array{regular->getWeight(), regular->getHeight(), regular->getAscent()}),
            (std::array{400, 16, 13}));
  // The bold text is one pixel wider for each of its four letters.
  EXPECT_EQ(bold->getTextWidth16(u"Диск"), regular->getTextWidth16(u"Диск") + 4);
  EXPECT_EQ(bold->getTextWidth8("Disk"), regular->getTextWidth8("Disk"));
  // Four characters at 8 pixels each, the two kinds of no-break space included.
  EXPECT_EQ(fixed->getTextWidth16(u"iЩ\u00A0\u202F"), 32);
  // Looping over the literal also visits its terminating zero, which is why 0 counts among the
  // missing codes below.
  for (const char16_t code : u"\u00A0\u202F\u2013\u2022\u2026\u2116\u2212\u25CF\u4E00") {
    const bool missing = code == 0 || code == u'\u4E00';
    // A missing glyph shares the very bits of the question mark, so comparing the pointers is
    // enough to recognise one.
    EXPECT_EQ(
        regular->getGlyphMetrics(code)->bits.data() == regular->getGlyphMetrics('?')->bits.data(),
        missing)
        << int{code};
  }

  const auto context = grGetWindowContext(*grGetRootNode());
  int y = 0;
  for (const GrFont* font : {regular.get(), bold.get(), fixed.get()}) {
    for (const auto text : {kRussian, kEnglish})
      context->drawText16(0, y += 16, text, *font, false);
  }
  screen_.Screenshot("fonts");
}

// Each script of the fonts has glyphs of its own, not the question mark that stands for a missing
// one: Hebrew, Arabic and its presentation forms in all three fonts, Thai in the proportional ones.
TEST_F(Fonts, EveryScriptOfTheFontsHasItsGlyphs) {
  struct Script {
    const char* name;
    std::u32string_view codes;
    bool in_fixed;
  };
  const Script scripts[] = {
      {"Hebrew", U"\u05D0\u05E9\u05EA", true},
      {"Arabic", U"\u0627\u0628\u0645", true},
      {"Arabic presentation forms A, FB", U"\uFB56\uFBFC", true},
      {"Arabic presentation forms A, FC", U"\uFC00\uFC5E\uFCF2", true},
      {"Arabic presentation forms A, FD", U"\uFD3E\uFDF2\uFDFC", true},
      {"Arabic presentation forms B", U"\uFE8D\uFEFB", true},
      {"Thai", U"\u0E01\u0E2D\u0E44", false},
  };
  const auto regular = Helvetica(400);
  const auto bold = Helvetica(700);
  const auto fixed = Helvetica(400, true);
  const auto context = grGetWindowContext(*grGetRootNode());
  int y = 0;
  for (const Script& script : scripts) {
    // Narrowing to 16 bits loses nothing, because every code in the table lies below 0x10000.
    const std::u16string line(script.codes.begin(), script.codes.end());
    y += 18;
    int x = 4;
    for (const GrFont* font : {regular.get(), bold.get(), fixed.get()}) {
      context->drawText16(x, y, line, *font, false);
      x += 120;
    }
  }
  screen_.Screenshot("font_scripts");
  for (const Script& script : scripts) {
    for (const auto& [font, name] :
         {std::pair{regular.get(), "regular"}, std::pair{bold.get(), "bold"},
          std::pair{fixed.get(), "fixed"}}) {
      // The proportional fonts must have every script, while the fixed one must fall back to the
      // question mark for Thai. A glyph that appeared there would fail the test too.
      const bool wanted = font != fixed.get() || script.in_fixed;
      const auto* question = font->getGlyphMetrics('?')->bits.data();
      for (const char32_t code : script.codes) {
        const auto glyph = font->getGlyphMetrics(code);
        ASSERT_TRUE(glyph);
        EXPECT_EQ(glyph->bits.data() != question, wanted)
            << script.name << " " << name << " " << std::hex << uint32_t(code);
      }
    }
  }
}

TEST_F(Fonts, DrawnTextIsWhatFreeTypeRenders) {
  const auto context = grGetWindowContext(*grGetRootNode());
  context->setForeground(kGrWhite);
  context->drawText16(4, 20, kRussian, *Helvetica(400), true);

  FT_Library library;
  FT_Face face;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  // Also releases the face, which belongs to the library, and runs even when an ASSERT leaves the
  // test early.
  const ScopeExit done([&] { FT_Done_FreeType(library); });
  ASSERT_EQ(FT_New_Face(library, FONT_FOLDER "/DejaVuSans.ttf", 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, 11);
  platform::Picture expected{800, 600, std::vector<uint32_t>(800 * 600)};
  int pen = 4;
  for (const char16_t code : kRussian) {
    // Renders in one bit per pixel, without grey edges, so that the comparison can be exact.
    ASSERT_EQ(FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
    const FT_GlyphSlotRec& glyph = *face->glyph;
    for (unsigned y = 0; y < glyph.bitmap.rows; ++y) {
      for (unsigned x = 0; x < glyph.bitmap.width; ++x) {
        // Each row is packed from the highest bit down: for x = 10 this takes byte 1 and shifts it
        // by 2 to bring the wanted bit to the top.
        if (!(glyph.bitmap.buffer[y * glyph.bitmap.pitch + x / 8] << x % 8 & 0x80)) continue;
        // The baseline is row 20 and bitmap_top counts upwards from it, hence the subtraction. A
        // glyph outside the picture makes at() throw.
        expected.pixels.at((20 - glyph.bitmap_top + y) * 800 + pen + glyph.bitmap_left + x) =
            0xFFFFFF;
      }
    }
    // Advances come in 64ths of a pixel.
    pen += glyph.advance.x / 64;
  }
  EXPECT_TRUE(screen_.Capture() == expected);
}

TEST_F(Fonts, TheRegistrySubstitutesAndWarns) {
  EXPECT_EQ(WarningsOf([] { Helvetica(700); }), "");
  // The outline face of other sizes is served by the bitmap fonts, without a word.
  EXPECT_EQ(
      WarningsOf([] { EXPECT_TRUE(grCreateFont("helvetica", 90, false, 700, true)->isBold()); }),
      "");
  // With no maker for this type, the request still ends in a bold font, but now with a warning.
  grRegisterFontType(GrFontType::kScalable, nullptr);
  EXPECT_EQ(
      WarningsOf([] { EXPECT_TRUE(grCreateFont("helvetica", 90, false, 700, true)->isBold()); }),
      "GRAPHAPI: Warning! Unknown font type 1\r\n");
  grRegisterFontType(GrFontType::kScalable, grCreateCmfFont);
  EXPECT_EQ(WarningsOf([] { grCreateFont("times", 140, false, 400, true); }),
            "GRAPHAPI: Warning! Face \"times\" is not found\r\n");

  // Static, so that the maker below can use it without a capture. It is cleared because it would
  // otherwise keep its contents if the test ran again in the same process.
  static std::string files;
  files.clear();
  grRegisterFontType(GrFontType::kScalable, [](const GrFontRequest& request) {
    files += request.file + " ";
    return grCreateCmfFont(request);
  });
  // These weights straddle the boundary: 600 still takes the regular file and 601 the bold one.
  for (const int weight : {600, 601}) grCreateFont("helvetica", 90, false, weight, true);
  // Puts the ordinary maker back, so that later requests do not go on adding to the list.
  grRegisterFontType(GrFontType::kScalable, grCreateCmfFont);
  EXPECT_EQ(files, "Nimbus_Sans.afm Nimbus_Sans_Bold.afm ");
}

TEST_F(Fonts, UnusableFilesGiveAFontThatDrawsNothing) {
  // Serves the same broken XML for every resource name. The stray bracket stands on the second
  // line, which the warning has to report.
  resource_opener_hook = [](std::string_view) -> std::unique_ptr<i_file> {
    return NewMemoryFile(TextBytes("<fonts>\n<"));
  };
  EXPECT_THAT(WarningsOf(grLoadFonts),
              testing::StartsWith("GRAPHAPI: filed to parse substitutes line:2 column:"));
  const auto font = Helvetica(700);
  EXPECT_FALSE(font->isValid());
  // The unusable font still counts one pixel per character.
  EXPECT_EQ(font->getTextWidth16(u"abc"), 3);
}

TEST_F(Fonts, DamageInTheFontFileIsFoundAndWhatCameBeforeItStays) {
  const Bytes intact = load_resource("corvcode.cmf").value();
  // The first set chunk follows the file header and one font chunk, and the damages below write at
  // this offset.
  constexpr size_t kFirstSet = sizeof(CmfHeader) + sizeof(CmfFontChunk);
  const auto set = [](Bytes & file) -> auto& { return RecordAt<CmfSetChunk>(file, kFirstSet); };
  // Each entry breaks a different promise of the format: the file's length, the total size, the
  // number of chunks, a chunk's own size, the font that a set refers to, and the first value of
  // the set's data. A size of 0 matters because a reader that steps by it would never move on.
  const std::function<void(Bytes&)> damages[] = {
      [](Bytes& file) { file.resize(file.size() / 2); },
      [](Bytes& file) { ++RecordAt<CmfHeader>(file).chunks_size; },
      [](Bytes& file) { RecordAt<CmfHeader>(file).chunk_count = UINT32_MAX; },
      [&](Bytes& file) { set(file).head.size = 0; },
      [&](Bytes& file) { set(file).font_id = 9; },
      [](Bytes& file) { RecordAt<le16>(file, kFirstSet + sizeof(CmfSetChunk)) = 0xFFF0; },
  };
  CMF_Container container;
  EXPECT_TRUE(container.load(intact));
  for (const auto& damage : damages) {
    // Starts from a fresh copy each time, so the damages do not add up.
    Bytes file = intact;
    damage(file);
    EXPECT_FALSE(container.load(file));
    // The container is reused after loading the intact file, and a failed load must not cost it
    // font 3.
    EXPECT_NE(container.findFont(3), nullptr);
  }
}

}  // namespace
