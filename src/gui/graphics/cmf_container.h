// The fonts of a CMF file in memory.
#pragma once

#include <list>
#include <map>
#include <optional>
#include <vector>

#include "gui/graphics/cmf_format.h"
#include "gui/graphics/font.h"

class ByteReader;

class CMF_Font {
 public:
  explicit CMF_Font(const CmfFontChunk& chunk) : id_(chunk.id), descriptor_(chunk.descriptor) {}

  uint8_t id() const { return id_; }
  const CmfFontDescriptor& descriptor() const { return descriptor_; }

  // `chunk` stands behind `head`; the glyphs go on pointing into it. Replaces an earlier set of the
  // same index. Throws when a glyph does not lie in the chunk.
  void addSet(const CmfSetChunk& head, ByteReader chunk);
  // The default glyph for a code without its own; null when that is missing too.
  const GrGlyphInfo* getGlyph(uint32_t code) const;

 private:
  struct CMF_Set {
    uint32_t first_code = 0;
    std::vector<GrGlyphInfo> glyphs;  // absent ones do not advance
  };

  const GrGlyphInfo* ownGlyph(uint32_t code) const;
  GrGlyphInfo readGlyph(const ByteReader& data, size_t offset) const;

  uint8_t id_;
  CmfFontDescriptor descriptor_;
  std::map<uint8_t, CMF_Set> sets_;
};

class CMF_Container {
 public:
  CMF_Container() = default;
  CMF_Container(const CMF_Container&) = delete;
  CMF_Container& operator=(const CMF_Container&) = delete;

  // False for a damaged file; what was read before the damage stays usable.
  bool load(Bytes file);

  // Both search from the end of the file.
  const CMF_Font* findFont(uint8_t id) const;
  // A fixed-pitch font of any weight, or else any font of this weight; failing that, the standard
  // font. Null when the file lacks the standard font.
  const CMF_Font* matchFont(bool fixed_pitch, int weight) const;

 private:
  bool processChunks();
  bool processChunk(ByteReader chunk);

  Bytes file_;
  std::list<CMF_Font> fonts_;  // the last of the file first
};
