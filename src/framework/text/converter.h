// Carries text between UTF-16 and one 8-bit encoding.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/base/code_page.h"
#include "runtime/base/string.h"

namespace Processor {

enum class ConverterKind {
  kDefault,    // The default code page.
  kUtf8,       // Writes each unit by itself, so it is not for host file names.
  kOem,        // The language's DOS code page. It is shared, and so is its error mode.
  kUnix,       // Its Unix code page, likewise.
  kProtected,  // The form in which scripts store passwords.
  kLatin1,     // Keeps the low byte of each unit.
};

class Converter {
 public:
  // A code page that cannot be opened gives a converter whose conversions fail.
  static std::unique_ptr<Converter> Create(ConverterKind kind);
  static std::unique_ptr<Converter> Create(const std::string& code_page_name);
  virtual ~Converter() = default;

  // The most that FromUnicode makes of so many units.
  virtual size_t MaxBytes(size_t units) const = 0;
  virtual std::optional<String> ToUnicode(std::string_view bytes) = 0;
  virtual std::optional<std::string> FromUnicode(const String& text) = 0;
  // Only code pages have error modes.
  virtual bool SetErrorMode(CodePage::ErrorMode /*mode*/) { return false; }
};

}  // namespace Processor
