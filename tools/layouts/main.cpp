// layout_compiler OUTPUT: makes the program's English and Russian keyboard layouts.
#include <iostream>

#include "../write_output.h"
#include "gui/graphics/key_codes.h"
#include "gui/graphics/key_layout_format.h"
#include "runtime/base/byte_writer.h"

namespace {

using namespace GrKey;

// The four rows of keys that type different things in different layouts.
struct Row {
  std::u16string_view plain;
  std::u16string_view shifted;
};
using Rows = std::array<Row, 4>;

constexpr std::array<uint8_t, 4> kFirstKeyOfRow = {0x02, 0x10, 0x1E, 0x2B};
constexpr Rows kEnglish = {{{u"1234567890-=", u"!@#$%^&*()_+"},
                            {u"qwertyuiop[]", u"QWERTYUIOP{}"},
                            {u"asdfghjkl;'`", u"ASDFGHJKL:\"~"},
                            {u"\\zxcvbnm,./", u"|ZXCVBNM<>?"}}};
constexpr Rows kRussian = {{{u"1234567890-=", u"!\"№;%:?*()_+"},
                            {u"йцукенгшщзхъ", u"ЙЦУКЕНГШЩЗХЪ"},
                            {u"фывапролджэё", u"ФЫВАПРОЛДЖЭЁ"},
                            {u"\\ячсмитьбю.", u"/ЯЧСМИТЬБЮ,"}}};

struct FixedKey {
  uint8_t number;
  uint16_t key_code;
  char16_t character = 0;
};

// clang-format off
constexpr FixedKey kFixedKeys[] = {
    {0x01, kEscape, 0x1B}, {0x0E, kBackSpace, u'\b'}, {0x0F, kTab, u'\t'}, {0x1C, kReturn, u'\r'},
    {0x39, u' ', u' '},
    {0x1D, kControlLeft}, {0x61, kControlRight}, {0x2A, kShiftLeft}, {0x36, kShiftRight},
    {0x38, kAltLeft}, {0x64, kAltRight}, {0x3A, kCapsLock}, {0x45, kNumLock}, {0x46, kScrollLock},
    {0x57, kF11}, {0x58, kF12}, {0x63, kSysReq}, {0x77, kPause},
    {0x37, kPadMultiply, u'*'}, {0x4A, kPadSubtract, u'-'}, {0x4E, kPadAdd, u'+'},
    {0x60, kPadEnter, u'\r'}, {0x62, kPadDivide, u'/'},
    {0x66, kHome}, {0x67, kUp}, {0x68, kPageUp}, {0x69, kLeft}, {0x6A, kRight},
    {0x6B, kEnd}, {0x6C, kDown}, {0x6D, kPageDown}, {0x6E, kInsert}, {0x6F, kDelete},
    {0x7D, kSelect}, {0x7E, kPrint}, {0x7F, kMenu}};

// These type their character only with Num Lock.
constexpr FixedKey kNumLockKeys[] = {
    {0x47, kPadHome, u'7'},   {0x48, kPadUp, u'8'},    {0x49, kPadPageUp, u'9'},
    {0x4B, kPadLeft, u'4'},   {0x4C, kPadSpace, u'5'}, {0x4D, kPadRight, u'6'},
    {0x4F, kPadEnd, u'1'},    {0x50, kPadDown, u'2'},  {0x51, kPadPageDown, u'3'},
    {0x52, kPadInsert, u'0'}, {0x53, kPadDelete, u'.'}};
// clang-format on

constexpr uint8_t kF1Number = 0x3B;
constexpr int kFunctionKeysInARow = 10;

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'а' && c <= u'ё'); }

// A key's code is its English character, with three exceptions.
uint16_t KeyCodeOf(char16_t english) {
  if (english == u'[') return u'{';
  if (english == u']') return u'}';
  return english == u'.' ? u'*' : english;
}

GrKeyLayoutEntry TypingKey(const Row& row, const Row& english, size_t column) {
  GrKeyLayoutEntry key{.key_code = KeyCodeOf(english.plain[column]),
                       .character = row.plain[column],
                       .shifted_character = row.shifted[column]};
  if (IsLetter(row.plain[column])) key.flags = GrKeyLayoutEntry::kCapsLockShifts;
  // Another layout keeps the English punctuation within reach, on AltGr.
  if (&row != &english && !IsLetter(english.plain[column])) {
    key.alternate_character = english.plain[column];
    key.alternate_shifted_character = english.shifted[column];
  }
  return key;
}

GrKeyLayoutBlock MakeLayout(std::u16string_view name, const Rows& rows) {
  GrKeyLayoutBlock layout{};
  std::ranges::copy(name, layout.name.begin());
  for (size_t row = 0; row < rows.size(); ++row) {
    for (size_t column = 0; column < rows[row].plain.size(); ++column) {
      layout.keys[kFirstKeyOfRow[row] + column] = TypingKey(rows[row], kEnglish[row], column);
    }
  }
  for (int i = 0; i < kFunctionKeysInARow; ++i) layout.keys[kF1Number + i].key_code = kF1 + i;
  for (const auto& [number, key_code, character] : kFixedKeys) {
    layout.keys[number] = {key_code, character, character};
  }
  for (const auto& [number, key_code, character] : kNumLockKeys) {
    const uint16_t num_lock_code = character == u'.' ? kPadDecimal : kPad0 + (character - u'0');
    layout.keys[number] = {.key_code = key_code,
                           .flags = GrKeyLayoutEntry::kKeypad,
                           .alternate_character = character,
                           .alternate_shifted_character = num_lock_code};
  }
  return layout;
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 2) throw std::runtime_error("usage: layout_compiler OUTPUT");
  const std::array layouts = {MakeLayout(u"EN", kEnglish), MakeLayout(u"RU", kRussian)};
  ByteWriter file;
  file.Write(GrKeyFileHeader{.layout_count = layouts.size()});
  file.Write(layouts);
  WriteOutput(argv[1], file.bytes());
  return 0;
} catch (const std::exception& error) {
  std::cerr << error.what() << '\n';
  return 1;
}
