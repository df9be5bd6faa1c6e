/*
 * Converts names between UTF-16 text and three byte forms: host paths, the OEM code page and Linux
 * names. Host paths carry bytes that do not decode as escape units, so PathToDos restores what
 * PathFromDos read. The code page functions share one converter, opened on first use, and
 * ToCodePage checks its result by reading it back with FromCodePage. LinuxNameToText reads UTF-8
 * and turns to FromCodePage for the whole name when that fails. The remaining functions map case
 * and test names against the Windows rules.
 */
#include "files/layer/file_names.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/host_files.h"
#include "runtime/base/string.h"
#include "runtime/catalogue/text.h"
#include "texts/locale.h"

namespace {

constexpr char16_t kEscapeBase = 0xF800;

// Byte 0xE9 travels as U+F8E9. Units below U+F880 are no escapes, so U+F82F stays a character of
// its own and does not become a slash.
constexpr bool IsEscapedByte(UChar32 c) {
  return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF;
}

icu::LocalUConverterPointer OpenCodePage() {
  UErrorCode status = U_ZERO_ERROR;
  icu::LocalUConverterPointer converter(ucnv_open(CatalogueText(texts::kOemCodePage), &status));
  // Without the stop callback ICU would put U+FFFD for bytes it cannot read and report success,
  // while FromCodePage relies on the failure. After a failed open this call does nothing, and
  // callers of DefaultCodePage get null.
  ucnv_setToUCallBack(converter.getAlias(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                      &status);
  return converter;
}

// Needs no lock: a conversion has no interrupt point.
UConverter* DefaultCodePage() {
  static const icu::LocalUConverterPointer converter = OpenCodePage();
  return converter.getAlias();
}

// The bytes below 0x80 that the code page reads alone as the character of that number, found once
// by the converter itself. A code page of one byte a character reads each byte by itself, so a
// name made of those bytes alone, as most are, is read without the converter.
const std::array<bool, 0x80>& BytesReadAsAscii() {
  static const std::array<bool, 0x80> same = [] {
    std::array<bool, 0x80> result{};
    UConverter* converter = DefaultCodePage();
    // The table then stays all false, which sends every name with at least one byte through the
    // converter. In a multi-byte page a low byte can be the second half of a character, so testing
    // it alone would prove nothing.
    if (!converter || ucnv_getType(converter) != UCNV_SBCS) return result;
    for (int byte = 0; byte < 0x80; ++byte) {
      const char stored = static_cast<char>(byte);
      UChar text[2] = {};
      UErrorCode status = U_ZERO_ERROR;
      const int32_t length = ucnv_toUChars(converter, text, 2, &stored, 1, &status);
      result[byte] = U_SUCCESS(status) && length == 1 && text[0] == byte;
    }
    return result;
  }();
  return same;
}

// The text of `bytes` where each is such a byte.
std::optional<std::u16string> ReadAsAscii(std::string_view bytes) {
  const std::array<bool, 0x80>& same = BytesReadAsAscii();
  for (const char stored : bytes) {
    const auto byte = static_cast<uint8_t>(stored);
    if (byte >= 0x80 || !same[byte]) return std::nullopt;
  }
  return std::u16string(bytes.begin(), bytes.end());
}

}  // namespace

std::optional<std::string> PathToDos(std::u16string_view path) {
  std::string bytes;
  for (size_t i = 0; i < path.size();) {
    UChar32 c;
    U16_NEXT(path, i, path.size(), c);
    // U16_NEXT joins a proper pair into one code point, so a surrogate seen here has no partner.
    if (U_IS_SURROGATE(c)) return std::nullopt;
    if (IsEscapedByte(c)) {
      bytes += static_cast<char>(c - kEscapeBase);
    } else {
      icu::UnicodeString(c).toUTF8String(bytes);
    }
  }
  return bytes;
}

std::u16string PathFromDos(std::string_view path) {
  Processor::String text;
  const auto length = static_cast<int32_t>(path.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(path, i, length, c);
    // A valid UTF-8 spelling of an escape unit is escaped as well: EF A3 A9, which is U+F8E9,
    // becomes F8EF F8A3 F8A9. Kept as one character, it would come back from PathToDos as the
    // single byte E9.
    if (c >= 0 && !IsEscapedByte(c)) {
      text.append(c);
      continue;
    }
    // U8_NEXT may step over several bytes of a broken sequence. Each is 0x80 or above, so each
    // gets a unit that IsEscapedByte recognises.
    for (const uint8_t byte : path.substr(start, i - start)) {
      text.append(static_cast<char16_t>(kEscapeBase | byte));
    }
  }
  return std::u16string(text.View());
}

std::u16string ProgramPathUtf16() { return PathFromDos(platform::ProgramPath()); }

std::optional<std::string> ToCodePage(std::u16string_view text) {
  // Empty text converts even where no converter could be opened.
  if (text.empty()) return std::string();
  UConverter* converter = DefaultCodePage();
  if (!converter) return std::nullopt;
  // Filling the buffer exactly leaves no room for a terminator, which ICU reports as a warning
  // that U_FAILURE does not count.
  std::string bytes(text.size() * ucnv_getMaxCharSize(converter), '\0');
  UErrorCode status = U_ZERO_ERROR;
  bytes.resize(ucnv_fromUChars(converter, bytes.data(), static_cast<int32_t>(bytes.size()),
                               text.data(), static_cast<int32_t>(text.size()), &status));
  // The converter substitutes some characters and drops others without a word.
  if (U_FAILURE(status) || FromCodePage(bytes) != text) return std::nullopt;
  return bytes;
}

std::optional<std::u16string> FromCodePage(std::string_view bytes) {
  if (bytes.empty()) return std::u16string();
  if (std::optional<std::u16string> text = ReadAsAscii(bytes)) return text;
  UConverter* converter = DefaultCodePage();
  if (!converter) return std::nullopt;
  // A code point takes at most two units; the surplus is cut off by the length that ICU returns.
  std::u16string text(bytes.size() * U16_MAX_LENGTH, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  text.resize(ucnv_toUChars(converter, text.data(), static_cast<int32_t>(text.size()), bytes.data(),
                            static_cast<int32_t>(bytes.size()), &status));
  if (U_FAILURE(status)) return std::nullopt;
  return text;
}

bool LinuxNameToText(std::string_view bytes, std::u16string& text) {
  text.clear();
  const auto length = static_cast<int32_t>(bytes.size());
  for (int32_t i = 0; i < length;) {
    const auto unit = static_cast<uint8_t>(bytes[i]);
    if (unit < 0x80) {  // Most names are ASCII.
      text.push_back(unit);
      ++i;
      continue;
    }
    UChar32 c;
    U8_NEXT(bytes.data(), i, length, c);
    if (c < 0) {
      // One bad sequence condemns the whole name: for "caf" followed by a lone E9, the three
      // letters already in `text` are replaced by a code page reading of all four bytes. If that
      // fails too, `text` is left with the part decoded so far.
      std::optional<std::u16string> old = FromCodePage(bytes);
      if (!old) return false;
      text = std::move(*old);
      return true;
    }
    if (U_IS_BMP(c)) {
      text.push_back(static_cast<char16_t>(c));
    } else {
      text.push_back(U16_LEAD(c));
      text.push_back(U16_TRAIL(c));
    }
  }
  return true;
}

// False exactly where LinuxNameToText would turn to the code page. The empty name counts as UTF-8.
bool IsUtf8(std::string_view bytes) {
  const auto length = static_cast<int32_t>(bytes.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes.data(), i, length, c);
    if (c < 0) return false;
  }
  return true;
}

bool TextToLinuxName(std::u16string_view text, std::string& bytes) {
  bytes.clear();
  for (size_t i = 0; i < text.size();) {
    if (text[i] < 0x80) {
      bytes.push_back(static_cast<char>(text[i++]));
      continue;
    }
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    // U8_APPEND_UNSAFE checks nothing, so surrogates have to be refused first. `bytes` then keeps
    // what was written before the bad unit.
    if (U_IS_SURROGATE(c)) return false;
    char encoded[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(encoded, length, c);
    bytes.append(encoded, length);
  }
  return true;
}

void ToUpperInPlace(std::u16string& text) {
  Processor::String mapped(text);
  mapped.toUpper();
  text = mapped.View();
}

void ToLowerInPlace(std::u16string& text) {
  Processor::String mapped(text);
  mapped.toLower();
  text = mapped.View();
}

std::u16string ForbiddenCharactersOf(std::u16string_view name) {
  std::u16string shown;
  std::u16string met;
  for (const char16_t unit : name) {
    // `met` holds the units already listed, so "a/b/c?" gives "U+002F, U+003F".
    if (!IsForbiddenInName(unit) || met.find(unit) != met.npos) continue;
    met.push_back(unit);
    char digits[8];
    const int length = std::snprintf(digits, sizeof(digits), "U+%04X", unsigned{unit});
    if (!shown.empty()) shown += u", ";
    shown.append(digits, digits + length);
  }
  return shown;
}

// Without `drive`, "..." and the empty name fail for want of another character, while ".a" passes.
// "C:" passes only with `drive`, as a colon is forbidden in a component.
bool IsDriveSpecOrValidName(std::u16string_view name, bool drive) {
  if (drive) return name.size() == 2 && IsDriveLetter(name[0]) && name[1] == u':';
  return std::ranges::none_of(name, IsForbiddenInName) &&
         name.find_first_not_of(u". ") != name.npos;
}
