/*
 * Turns a text list into numbered, named UTF-16 entries. ReadTextList trims each line, skips blank
 * lines and those starting with '#', and gives the rest to ParseEntry, which cuts the number and
 * the name off the front and decodes what is left as the text. The helpers throw messages without
 * a location; the loop in ReadTextList catches them and puts the path and line number in front.
 */
#include "text_list.h"

#include <unicode/ustring.h>

#include <charconv>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string_view>

#include "runtime/catalogue/catalogue_format.h"

namespace {

// The '\r' lets a file with CRLF line ends read the same as one with LF, since getline leaves it
// on the line.
constexpr std::string_view kBlanks = " \t\r";
constexpr uint32_t kHighestNumber = 21999;

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == text.npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Expects a line without leading blanks and leaves it that way for the next call: "12 NAME  a b"
// gives "12" and leaves "NAME  a b". With no blank left, the whole line is the word and the rest
// is empty.
std::string_view TakeWord(std::string_view& line) {
  const auto word = line.substr(0, line.find_first_of(kBlanks));
  line = Trimmed(line.substr(word.size()));
  return word;
}

bool IsIdentifier(std::string_view word) {
  const auto is_word_char = [](unsigned char c) { return std::isalnum(c) || c == '_'; };
  return !word.empty() && !std::isdigit(static_cast<unsigned char>(word[0])) &&
         std::ranges::all_of(word, is_word_char);
}

uint32_t ParseNumber(std::string_view digits, int base) {
  uint32_t value = 0;
  const char* last = digits.data() + digits.size();
  const auto [end, error] = std::from_chars(digits.data(), last, value, base);
  // Comparing `end` with `last` refuses a partly read word such as "12x"; an empty word or a value
  // beyond 32 bits comes back as an error.
  if (error != std::errc() || end != last) {
    throw std::runtime_error("'" + std::string(digits) + "' is not a number");
  }
  return value;
}

std::u16string FromUtf8(std::string_view bytes) {
  // UTF-16 never needs more units than UTF-8 needs bytes (2 bytes make 1 unit, 4 bytes make 2), so
  // this size suffices and is cut down afterwards.
  std::u16string text(bytes.size(), 0);
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(text.data(), text.size(), &length, bytes.data(), bytes.size(), &status);
  if (U_FAILURE(status)) throw std::runtime_error("the text is not UTF-8");
  text.resize(length);
  return text;
}

// Takes what follows a backslash from `rest`.
char16_t TakeEscape(std::string_view& rest) {
  constexpr size_t kUnitDigits = 4;
  const char letter = rest.empty() ? '\0' : rest[0];
  // A backslash at the end of the text leaves nothing to remove and ends in the "unknown escape"
  // error.
  rest.remove_prefix(letter ? 1 : 0);
  if (letter == 'n') return u'\n';
  if (letter == 't') return u'\t';
  if (letter == '\\') return u'\\';
  if (letter != 'u' || rest.size() < kUnitDigits) throw std::runtime_error("unknown escape");
  const uint32_t unit = ParseNumber(rest.substr(0, kUnitDigits), 16);
  if (unit == 0) throw std::runtime_error("a text cannot hold a NUL");
  rest.remove_prefix(kUnitDigits);
  return static_cast<char16_t>(unit);
}

std::u16string Unescaped(std::string_view rest) {
  std::u16string text;
  // A backslash byte never occurs inside a multibyte UTF-8 character, so cutting here splits none.
  // TakeEscape consumes the whole escape, so the second backslash of a pair is not found again.
  for (size_t backslash; (backslash = rest.find('\\')) != rest.npos;) {
    text += FromUtf8(rest.substr(0, backslash));
    rest.remove_prefix(backslash + 1);
    text += TakeEscape(rest);
  }
  return text + FromUtf8(rest);
}

TextEntry ParseEntry(std::string_view line) {
  TextEntry entry;
  entry.number = ParseNumber(TakeWord(line), 10);
  entry.name = TakeWord(line);
  entry.text = Unescaped(line);
  if (entry.number > kHighestNumber) throw std::runtime_error("the number is too large");
  if (!IsIdentifier(entry.name)) throw std::runtime_error("the name is not a C++ identifier");
  if (catalogue_format::IsAsciiEntry(entry.number) &&
      std::ranges::any_of(entry.text, [](char16_t unit) { return unit > 0x7F; })) {
    throw std::runtime_error("this entry must be ASCII");
  }
  return entry;
}

}  // namespace

TextList ReadTextList(const std::filesystem::path& path) {
  TextList list{.area = path.stem()};
  std::ifstream file(path);
  if (!file) throw std::runtime_error(path.string() + ": cannot be read");
  if (!IsIdentifier(list.area)) throw std::runtime_error(path.string() + ": bad name for a list");

  std::set<std::string> names;
  std::string line;
  for (int line_number = 1; std::getline(file, line); ++line_number) {
    const auto content = Trimmed(line);
    if (content.empty() || content.starts_with('#')) continue;
    const std::string place = path.string() + ":" + std::to_string(line_number);
    try {
      TextEntry& entry = list.entries.emplace_back(ParseEntry(content));
      entry.place = place;
      if (!names.insert(entry.name).second) throw std::runtime_error("the name is used twice");
    } catch (const std::runtime_error& error) {
      throw std::runtime_error(place + ": " + error.what());
    }
  }
  return list;
}
