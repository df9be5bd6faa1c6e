/*
 * Parses a font file into glyph tables and looks codes up in them. Loading walks the chunks in
 * file order: a font chunk adds a font, and a set chunk finds its font by id and fills one table
 * of it. A lookup picks the table by bits 8 to 15 of the code, then the glyph by its distance from
 * the table's first code. Bitmaps stay in the container's file, so glyphs are unusable once it is
 * gone or loads again.
 */
#include "gui/graphics/cmf_container.h"

#include <algorithm>

#include "runtime/base/byte_reader.h"

void CMF_Font::addSet(const CmfSetChunk& head, ByteReader chunk) {
  ByteReader offsets = chunk.ReadNested(head.glyph_count * sizeof(le16));
  const ByteReader data = chunk.ReadNested(chunk.remaining());
  CMF_Set set{.first_code = head.first_code};
  while (!offsets.AtEnd()) {
    const uint16_t offset = offsets.Read<le16>();
    set.glyphs.push_back(offset == CmfSetChunk::kNoGlyph ? GrGlyphInfo{} : readGlyph(data, offset));
  }
  // Stored only after every glyph has been read, so a set that throws leaves an earlier one of
  // this index in place.
  sets_[head.set_index] = std::move(set);
}

GrGlyphInfo CMF_Font::readGlyph(const ByteReader& data, size_t offset) const {
  const auto head = data.ReadAt<CmfGlyphHead>(offset);
  if (head.advance == 0) return {};
  const size_t pixels = head.width * head.height;
  // Rounded up once for the whole bitmap, as rows are not padded: 5 by 7 pixels make 35 bits, or 5
  // bytes.
  const size_t size = descriptor_.bits_per_pixel == 1 ? (pixels + 7) / 8 : pixels;
  return {.top = head.top,
          .left = head.left,
          .advance = head.advance,
          .width = head.width,
          .height = head.height,
          .bits_per_pixel = descriptor_.bits_per_pixel,
          .bits = data.BytesAt(offset + sizeof(head), size)};
}

const GrGlyphInfo* CMF_Font::ownGlyph(uint32_t code) const {
  const auto entry = sets_.find(code >> 8 & 0xFF);
  if (entry == sets_.end()) return nullptr;
  const CMF_Set& set = entry->second;
  // A code below the first one wraps to a huge index and fails the size test too: 0x410 - 0x420
  // gives 0xFFFFFFF0.
  const uint32_t index = code - set.first_code;
  return index < set.glyphs.size() && set.glyphs[index].advance != 0 ? &set.glyphs[index] : nullptr;
}

const GrGlyphInfo* CMF_Font::getGlyph(uint32_t code) const {
  const GrGlyphInfo* glyph = ownGlyph(code);
  return glyph ? glyph : ownGlyph(descriptor_.default_code);
}

bool CMF_Container::load(Bytes file) {
  fonts_.clear();
  file_ = std::move(file);
  try {
    return processChunks();
  } catch (const Common::Error&) {
    return false;
  }
}

bool CMF_Container::processChunks() {
  ByteReader reader(file_);
  const auto header = reader.Read<CmfHeader>();
  if (header.magic != CmfHeader::kMagic) return false;
  // A size beyond the end of the file is cut to what is there, so the chunks before the end still
  // load; the comparison after the loop then reports the damage.
  ByteReader chunks = reader.ReadNested(std::min<size_t>(header.chunks_size, reader.remaining()));
  for (uint32_t i = 0; i < header.chunk_count; ++i) {
    const uint32_t size = chunks.ReadAt<CmfChunk>(chunks.position()).size;
    if (!processChunk(chunks.ReadNested(size))) return false;
  }
  return chunks.position() == header.chunks_size;
}

bool CMF_Container::processChunk(ByteReader chunk) {
  switch (chunk.ReadAt<CmfChunk>(0).type) {
    case CmfChunk::Type::kFont:
      // Goes to the front, so that among fonts of the same id the latest is found, by the set
      // chunks that follow as well.
      return fonts_.emplace_front(chunk.Read<CmfFontChunk>()).id() != 0;
    case CmfChunk::Type::kSet: {
      const auto head = chunk.Read<CmfSetChunk>();
      const auto font = std::ranges::find(fonts_, head.font_id, &CMF_Font::id);
      if (font == fonts_.end()) return false;
      font->addSet(head, chunk);
      return true;
    }
  }
  return true;
}

const CMF_Font* CMF_Container::findFont(uint8_t id) const {
  const auto font = std::ranges::find(fonts_, id, &CMF_Font::id);
  return font == fonts_.end() ? nullptr : &*font;
}

const CMF_Font* CMF_Container::matchFont(bool fixed_pitch, int weight) const {
  const CMF_Font* standard = findFont(CmfFontChunk::kStandardId);
  if (!standard) return nullptr;
  const auto match = std::ranges::find_if(fonts_, [&](const CMF_Font& font) {
    return fixed_pitch ? font.descriptor().pitch != 0 : font.descriptor().weight == weight;
  });
  return match == fonts_.end() ? standard : &*match;
}
