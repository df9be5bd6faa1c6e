// A keyboard layout: what each key types under each set of modifiers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gui/graphics/key_layout_format.h"

class ByteReader;

struct GrKeyTranslation {
  uint32_t key_code = 0;
  char16_t character = 0;
  uint32_t modifiers = 0;  // without those that were used up to choose the character
};

class GrKeyLayout {
 public:
  // Throws when the block's dead-key tables do not lie in `file`.
  GrKeyLayout(const GrKeyLayoutBlock& block, ByteReader file);

  std::u16string_view getName() const { return name_; }
  GrKeyTranslation translate(size_t key_number, uint32_t modifiers) const;
  // The code of the first key that can type `character`; 0 when none can.
  uint32_t keyForChar(char32_t character) const;

  bool isDeadKey(char16_t character) const { return dead_keys_.contains(character); }
  std::optional<char16_t> composeDeadKey(char16_t dead, char16_t base) const;

 private:
  std::u16string name_;
  std::array<GrKeyLayoutEntry, kGrKeyCount> keys_;
  std::map<char16_t, std::map<char16_t, char16_t>> dead_keys_;  // dead character, base, result
};

// The layouts of a keyboard.kbd; nothing when it is too short or points outside itself.
std::optional<std::vector<GrKeyLayout>> grParseKeyLayouts(ConstByteSpan file);
