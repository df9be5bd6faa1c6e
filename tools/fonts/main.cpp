// font_compiler OUTPUT FONT_FOLDER THAI_FOLDER: makes the program's bitmap fonts out of outline
// fonts: DejaVu for all but Thai, which DejaVu lacks and the TLWG font Loma gives.
#include <iostream>
#include <map>

#include "../write_output.h"
#include "gui/graphics/cmf_format.h"
#include "rasterizer.h"
#include "runtime/base/byte_writer.h"

namespace {

constexpr uint8_t kLineHeight = 16;

struct FontPlan {
  uint8_t id;
  std::u16string_view face;
  const char* file;
  int pixel_size;
  uint8_t pitch;
  uint16_t weight;
  uint8_t ascent;
  const char* thai_file;  // null: no Thai
};

// Fonts are searched from the end of the file. The bold one has the regular glyphs, because
// drawing emboldens them. At 11 pixels the hints space Cyrillic evenly, and long Russian labels
// fit.
constexpr FontPlan kFonts[] = {
    {3, u"Fixed", "DejaVuSansMono.ttf", 12, 8, 400, 12, nullptr},
    {2, u"Sans Bold", "DejaVuSans.ttf", 11, 0, 700, 13, "Loma.ttf"},
    {CmfFontChunk::kStandardId, u"Sans", "DejaVuSans.ttf", 11, 0, 400, 13, "Loma.ttf"},
};

struct CodeRange {
  char32_t first;
  char32_t last;
};

// A set holds at most 255 codes, so none may reach from xx00 to xxFF: a full block leaves out its
// last code. Codes that a font lacks are left out.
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
constexpr CodeRange kThai{0x0E01, 0x0E7F};

using GlyphSet = std::map<char32_t, Glyph>;

std::map<uint8_t, GlyphSet> RenderSets(const FontPlan& plan, const std::string& folder,
                                       const std::string& thai_folder) {
  std::map<uint8_t, GlyphSet> sets;
  const auto render = [&](Rasterizer& rasterizer, CodeRange range) {
    for (char32_t code = range.first; code <= range.last; ++code) {
      auto glyph = rasterizer.Render(code);
      if (!glyph || glyph->advance == 0) continue;
      if (plan.pitch != 0) glyph->advance = plan.pitch;
      sets[code >> 8][code] = std::move(*glyph);
    }
  };
  Rasterizer rasterizer(folder + "/" + plan.file, plan.pixel_size);
  for (const CodeRange range : kCoverage) render(rasterizer, range);
  if (plan.thai_file) {
    Rasterizer thai(thai_folder + "/" + plan.thai_file, plan.pixel_size);
    render(thai, kThai);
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

Bytes CompileFonts(const std::string& folder, const std::string& thai_folder) {
  CmfHeader header{.magic = CmfHeader::kMagic, .version = CmfHeader::kVersion};
  std::ranges::copy(std::u16string_view(u"Rendered from the DejaVu and Loma fonts"),
                    header.notice.begin());
  ByteWriter chunks;
  for (const FontPlan& plan : kFonts) {
    chunks.Write(FontChunk(plan));
    ++header.chunk_count;
    for (const auto& [index, glyphs] : RenderSets(plan, folder, thai_folder)) {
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
  if (argc != 4) throw std::runtime_error("usage: font_compiler OUTPUT FONT_FOLDER THAI_FOLDER");
  WriteOutput(argv[1], CompileFonts(argv[2], argv[3]));
  return 0;
} catch (const std::exception& error) {
  std::cerr << error.what() << '\n';
  return 1;
}
