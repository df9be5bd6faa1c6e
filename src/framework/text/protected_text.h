// The protected form keeps a stored password from being read at a glance. It is not encryption:
// whoever has the key, and the default one is in the program, can undo it.
//
// The form is a row of 18-bit groups, each written as three characters of a 64-character alphabet:
//
//   check | one group for each UTF-16 unit
//
// The check is taken from the MD5 of the table and the text. A unit is XORed with three bytes of
// the table, from a place that depends on the check and on the unit's index. The table is the MD5
// of the key with each byte value in turn. Equal texts give equal forms.
#pragma once

#include <array>

#include "framework/text/converter.h"

namespace Processor {

// The setting "text_protection_key" of the interface description, or the default.
String TextProtectionKey();

class ConverterEncode final : public Converter {
 public:
  explicit ConverterEncode(const String& key);

  size_t MaxBytes(size_t units) const override;
  // Nothing for a text that was never protected, or was under another key.
  std::optional<String> ToUnicode(std::string_view bytes) override;
  std::optional<std::string> FromUnicode(const String& text) override;

 private:
  uint32_t CheckOf(const String& text) const;
  uint32_t MaskOf(uint32_t check, size_t index) const;

  std::array<uint8_t, 4096> table_;
};

}  // namespace Processor
