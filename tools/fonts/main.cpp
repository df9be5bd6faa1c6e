// font_compiler OUTPUT FONT_FOLDER: makes the program's bitmap fonts out of outline fonts.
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
};

// Fonts are searched from the end of the file. The bold one has the regular glyphs, because
// drawing emboldens them. At 11 pixels the hints space Cyrillic evenly, and long Russian labels
// fit.
constexpr FontPlan kFonts[] = {
    {3, u"Fixed", "DejaVuSansMono.ttf", 12, 8, 400, 12},
    {2, u"Sans Bold", "DejaVuSans.ttf", 11, 0, 700, 13},
    {CmfFontChunk::kStandardId, u"Sans", "DejaVuSans.ttf", 11, 0, 400, 13},
};

struct CodeRange {
  char32_t first;
  char32_t last;
};

// A set holds at most 255 codes, so none may reach from xx00 to xxFF.
constexpr CodeRange kCoverage[] = {
    {0x0020, 0x007E}, {0x00A0, 0x017F},  // Latin
    {0x0384, 0x03CE},                    // Greek
    {0x0400, 0x04F9},                    // Cyrillic
    {0x2000, 0x203A}, {0x20AC, 0x20BD},  // Punctuation and currencies
    {0x2116, 0x2122}, {0x2190, 0x2195},  // Signs and arrows
    {0x2212, 0x2265}, {0x2500, 0x25CF},  // Mathematics, boxes and shapes
};

using GlyphSet = std::map<char32_t, Glyph>;

std::map<uint8_t, GlyphSet> RenderSets(const FontPlan& plan, const std::string& folder) {
  Rasterizer rasterizer(folder + "/" + plan.file, plan.pixel_size);
  std::map<uint8_t, GlyphSet> sets;
  for (const auto [first, last] : kCoverage) {
    for (char32_t code = first; code <= last; ++code) {
      auto glyph = rasterizer.Render(code);
      if (!glyph || glyph->advance == 0) continue;
      if (plan.pitch != 0) glyph->advance = plan.pitch;
      sets[code >> 8][code] = std::move(*glyph);
    }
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

Bytes CompileFonts(const std::string& folder) {
  CmfHeader header{.magic = CmfHeader::kMagic, .version = CmfHeader::kVersion};
  std::ranges::copy(std::u16string_view(u"Rendered from the DejaVu fonts"), header.notice.begin());
  ByteWriter chunks;
  for (const FontPlan& plan : kFonts) {
    chunks.Write(FontChunk(plan));
    ++header.chunk_count;
    for (const auto& [index, glyphs] : RenderSets(plan, folder)) {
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
  if (argc != 3) throw std::runtime_error("usage: font_compiler OUTPUT FONT_FOLDER");
  WriteOutput(argv[1], CompileFonts(argv[2]));
  return 0;
} catch (const std::exception& error) {
  std::cerr << error.what() << '\n';
  return 1;
}
