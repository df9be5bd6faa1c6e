// A set of the 8-bit character codes 0 to 255. Where it meets a text, a UTF-16 unit stands for the
// code of its low byte, and the text ends at its first zero unit.
#pragma once

#include <array>
#include <cstdint>

#include "gui/base/stream.h"
#include "gui/base/string.h"

class UiCharBitSet {
 public:
  UiCharBitSet() = default;
  explicit UiCharBitSet(const UiString& characters) { *this += characters; }

  UiCharBitSet& operator=(const UiString& characters) {
    words_.fill(0);
    return *this += characters;
  }
  UiCharBitSet& operator+=(const UiString& characters) {
    for (int i = 0; i < characters.length() && characters[i] != 0; ++i) change(characters[i], true);
    return *this;
  }
  UiCharBitSet& operator-=(const UiString& characters) {
    for (int i = 0; i < characters.length() && characters[i] != 0; ++i) {
      change(characters[i], false);
    }
    return *this;
  }

  bool contains(char16_t unit) const {
    const uint8_t code = unit & 0xFF;
    return (words_[code / 32] >> (code % 32)) & 1;
  }
  // The members in ascending order, without code 0.
  UiString toString() const {
    std::u16string members;
    for (char16_t code = 1; code < 256; ++code) {
      if (contains(code)) members += code;
    }
    return members;
  }

  friend bool operator==(const UiCharBitSet&, const UiCharBitSet&) = default;
  friend UiStream& operator<<(UiStream& stream, const UiCharBitSet& set) {
    for (const uint32_t word : set.words_) stream.save(word);
    return stream;
  }
  friend UiStream& operator>>(UiStream& stream, UiCharBitSet& set) {
    for (uint32_t& word : set.words_) stream.load(word);
    return stream;
  }

 private:
  void change(char16_t unit, bool member) {
    const uint8_t code = unit & 0xFF;
    const uint32_t bit = uint32_t{1} << (code % 32);
    words_[code / 32] = member ? words_[code / 32] | bit : words_[code / 32] & ~bit;
  }

  std::array<uint32_t, 8> words_{};
};
