// font_compiler OUTPUT DEJAVU_FOLDER TLWG_FOLDER FREEFONT_FOLDER AMIRI_FOLDER: makes the program's
// bitmap fonts out of outline fonts. DejaVu gives all it has; where it lacks a script, another
// face fills in: Loma the Thai of the proportional fonts, FreeMono the Hebrew of the fixed one, and
// Amiri the Arabic ligatures of the presentation forms A.
#include <array>
#include <iostream>
#include <map>
#include <span>
#include <string>

#include "../write_output.h"
#include "gui/graphics/cmf_format.h"
#include "rasterizer.h"
#include "runtime/base/byte_writer.h"

namespace {

constexpr uint8_t kLineHeight = 16;

// The folders of the outline fonts, as the command line gives them.
enum class Folder { kDejaVu, kTlwg, kFreeFont, kAmiri, kCount };

struct CodeRange {
  char32_t first;
  char32_t last;
};

// A face that gives the codes of its range that the font's own face lacks.
struct Supplement {
  Folder folder;
  const char* file;
  CodeRange range;
};

constexpr CodeRange kThai{0x0E01, 0x0E7F};
constexpr CodeRange kHebrew{0x0590, 0x05FF};
// A set holds at most 255 codes, so none may reach from xx00 to xxFF: a full block leaves out its
// last code.
constexpr CodeRange kArabicLigatures[] = {{0xFC00, 0xFCFE}, {0xFD00, 0xFDFE}};

constexpr Supplement kProportionalSupplements[] = {
    {Folder::kTlwg, "Loma.ttf", kThai},
    {Folder::kAmiri, "Amiri-Regular.ttf", kArabicLigatures[0]},
    {Folder::kAmiri, "Amiri-Regular.ttf", kArabicLigatures[1]},
};
// The fixed font has no Thai, as the program's fonts are laid out.
constexpr Supplement kFixedSupplements[] = {
    {Folder::kFreeFont, "FreeMono.ttf", kHebrew},
    {Folder::kAmiri, "Amiri-Regular.ttf", kArabicLigatures[0]},
    {Folder::kAmiri, "Amiri-Regular.ttf", kArabicLigatures[1]},
};

struct FontPlan {
  uint8_t id;
  std::u16string_view face;
  const char* file;
  int pixel_size;
  uint8_t pitch;
  uint16_t weight;
  uint8_t ascent;
  std::span<const Supplement> supplements;
};

// Fonts are searched from the end of the file. The bold one has the regular glyphs, because
// drawing emboldens them. At 11 pixels the hints space Cyrillic evenly, and long Russian labels
// fit.
constexpr FontPlan kFonts[] = {
    {3, u"Fixed", "DejaVuSansMono.ttf", 12, 8, 400, 12, kFixedSupplements},
    {2, u"Sans Bold", "DejaVuSans.ttf", 11, 0, 700, 13, kProportionalSupplements},
    {CmfFontChunk::kStandardId, u"Sans", "DejaVuSans.ttf", 11, 0, 400, 13,
     kProportionalSupplements},
};

// Codes that no face of a font has are left out.
constexpr CodeRange kCoverage[] = {
    {0x0020, 0x007E}, {0x00A0, 0x00FF},  // Latin
    {0x0100, 0x01FE}, {0x0200, 0x02FE},  // Latin Extended, IPA and modifier letters
    {0x0370, 0x03FF},                    // Greek and Coptic
    {0x0400, 0x04FE}, {0x0500, 0x052F},  // Cyrillic
    {0x0590, 0x05FF},                    // Hebrew
    {0x0600, 0x06FE},                    // Arabic
    {0x1E00, 0x1EFE}, {0x1F00, 0x1FFE},  // Latin Extended Additional, Greek Extended
    {0x2000, 0x20CF},                    // Punctuation, scripts and currencies
    {0x2100, 0x21FE}, {0x2200, 0x22FE},  // Letterlike, number forms, arrows; mathematics
    {0x2300, 0x23FE},                    // Technical signs
    {0x2500, 0x25FE}, {0x2600, 0x26FE},  // Boxes, blocks and shapes; symbols
    {0xF600, 0xF6FE},                    // Private use
    {0xFB00, 0xFBFE}, {0xFC00, 0xFCFE},  // Presentation forms: alphabetic, Arabic
    {0xFD00, 0xFDFE}, {0xFE70, 0xFEFE},
};

using Folders = std::array<std::string, static_cast<size_t>(Folder::kCount)>;

std::string PathOf(const Folders& folders, Folder folder, const char* file) {
  return folders[static_cast<size_t>(folder)] + "/" + file;
}

using GlyphSet = std::map<char32_t, Glyph>;

std::map<uint8_t, GlyphSet> RenderSets(const FontPlan& plan, const Folders& folders) {
  std::map<uint8_t, GlyphSet> sets;
  // The first face that has a code gives it.
  const auto render = [&](Rasterizer& rasterizer, CodeRange range) {
    for (char32_t code = range.first; code <= range.last; ++code) {
      if (sets.contains(code >> 8) && sets[code >> 8].contains(code)) continue;
      auto glyph = rasterizer.Render(code);
      if (!glyph || glyph->advance == 0) continue;
      if (plan.pitch != 0) glyph->advance = plan.pitch;
      sets[code >> 8][code] = std::move(*glyph);
    }
  };
  Rasterizer rasterizer(PathOf(folders, Folder::kDejaVu, plan.file), plan.pixel_size);
  for (const CodeRange range : kCoverage) render(rasterizer, range);
  for (const Supplement& supplement : plan.supplements) {
    Rasterizer other(PathOf(folders, supplement.folder, supplement.file), plan.pixel_size);
    render(other, supplement.range);
  }
  return sets;
}

void WriteGlyph(ByteWriter& out, const Glyph& glyph) {
  out.Write(CmfGlyphHead{.left = static_cast<int8_t>(glyph.left),
                         .top = static_cast<int8_t>(glyph.top),
                         .advance = static_cast<uint8_t>(glyph.advance),
                         .height = static_cast<uint8_t>(glyph.height),
                         .width = static_cast<uint8_t>(glyph.width)});
  Bytes bits((glyph.pixels.size() + 7) / 8);
  for (size_t i = 0; i < glyph.pixels.size(); ++i) bits[i / 8] |= glyph.pixels[i] << i % 8;
  out.WriteBytes(bits);
}

void WriteSetChunk(ByteWriter& out, uint8_t font_id, uint8_t index, const GlyphSet& glyphs) {
  const char32_t first = glyphs.begin()->first;
  const char32_t last = glyphs.rbegin()->first;
  ByteWriter offsets;
  ByteWriter data;
  for (char32_t code = first; code <= last; ++code) {
    offsets.Write<le16>(glyphs.contains(code) ? data.size() : CmfSetChunk::kNoGlyph);
    if (glyphs.contains(code)) WriteGlyph(data, glyphs.at(code));
  }
  const uint32_t size = sizeof(CmfSetChunk) + offsets.size() + data.size();
  out.Write(CmfSetChunk{.head = {size, CmfChunk::Type::kSet},
                        .font_id = font_id,
                        .set_index = index,
                        .first_code = first,
                        .glyph_count = static_cast<uint8_t>(last - first + 1)});
  out.WriteBytes(offsets.bytes());
  out.WriteBytes(data.bytes());
}

CmfFontChunk FontChunk(const FontPlan& plan) {
  CmfFontChunk chunk{.head = {sizeof(CmfFontChunk), CmfChunk::Type::kFont},
                     .id = plan.id,
                     .descriptor = {.size = sizeof(CmfFontDescriptor),
                                    .height = kLineHeight,
                                    .pitch = plan.pitch,
                                    .weight = plan.weight,
                                    .default_code = u'?',
                                    .ascent = plan.ascent,
                                    .bits_per_pixel = 1}};
  std::ranges::copy(plan.face, chunk.descriptor.face.begin());
  return chunk;
}

Bytes CompileFonts(const Folders& folders) {
  CmfHeader header{.magic = CmfHeader::kMagic, .version = CmfHeader::kVersion};
  std::ranges::copy(
      std::u16string_view(u"Rendered from the DejaVu, Loma, FreeMono and Amiri fonts"),
      header.notice.begin());
  ByteWriter chunks;
  for (const FontPlan& plan : kFonts) {
    chunks.Write(FontChunk(plan));
    ++header.chunk_count;
    for (const auto& [index, glyphs] : RenderSets(plan, folders)) {
      WriteSetChunk(chunks, plan.id, index, glyphs);
      ++header.chunk_count;
    }
  }
  header.chunks_size = chunks.size();
  header.file_size = sizeof(header) + chunks.size();
  ByteWriter file;
  file.Write(header);
  file.WriteBytes(chunks.bytes());
  return file.Take();
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 2 + static_cast<int>(Folder::kCount)) {
    throw std::runtime_error(
        "usage: font_compiler OUTPUT DEJAVU_FOLDER TLWG_FOLDER FREEFONT_FOLDER AMIRI_FOLDER");
  }
  Folders folders;
  for (size_t folder = 0; folder < folders.size(); ++folder) folders[folder] = argv[2 + folder];
  WriteOutput(argv[1], CompileFonts(folders));
  return 0;
} catch (const std::exception& error) {
  std::cerr << error.what() << '\n';
  return 1;
}
