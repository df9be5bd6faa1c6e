// Conversion between UTF-16 and the 8-bit code pages, and the system's defaults for the Unicode
// library. That library is built with UTF-8 as its fixed default, so never ask it for a default
// converter: open DefaultCodePageName() by name.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct UConverter;

// Makes "en_US" the default locale, whatever the host's is, and the PC's active code page the
// default one. Start-up calls it.
void InitUnicode(int active_code_page);

// "windows-437" until one of the other two has changed it.
const std::string& DefaultCodePageName();
void SetDefaultCodePageName(std::string name);

// No call reaches an interrupt point, so the system's threads may share one object.
class CodePage {
 public:
  // What becomes of a character that the code page lacks.
  enum class ErrorMode { kSubstitute, kSkip, kStop };

  // A name that the library does not know gives an object whose conversions all fail.
  explicit CodePage(const std::string& name = DefaultCodePageName());

  bool IsOpen() const { return converter_ != nullptr; }
  size_t MaxBytesPerUnit() const;
  bool SetErrorMode(ErrorMode mode);

  std::optional<std::u16string> ToUnicode(std::string_view bytes);
  std::optional<std::string> FromUnicode(std::u16string_view text);

  // For those who install callbacks of their own.
  UConverter* converter() { return converter_.get(); }

 private:
  struct Closer {
    void operator()(UConverter* converter) const;
  };

  std::unique_ptr<UConverter, Closer> converter_;
};
