/*
 * Turns file names into FAT's 8.3 form and back, and cuts long names into the slots that are
 * stored beside a short entry. For a new name, MakeBasisName gives the nearest short form and
 * notes what was lost, MakeUniqueShortName makes a lossy one distinct, and MakeLongNameSlots ties
 * the long name to the result by its checksum, so the short name must be final first. In the other
 * direction ShortDisplayName gives the text of stored bytes. The functions share no state, and
 * FoldCase is the one rule of case for them.
 */
#include "files/fat/fat_names.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <bit>

#include "files/layer/file_names.h"
#include "platform/random.h"
#include "runtime/base/arithmetic.h"

namespace fat {
namespace {

constexpr size_t kExtensionLength = sizeof(ShortName) - kShortBaseLength;
// With "~" and one digit this fills the eight bytes of the base: 6 + 1 + 1. With a random tail of
// five bytes and a digit it is 2 + 5 + 1, so neither count can grow without running into the
// extension.
constexpr size_t kBaseKeptBeforeDigit = 6;
constexpr size_t kBaseKeptBeforeRandom = 2;
constexpr char16_t kFirstNonAscii = 0x80;
constexpr char16_t kLongNamePadding = 0xFFFF;
// Allowed in long names only.
constexpr std::u16string_view kReplacedInShortNames = u"+,;=[]\x7F";

ShortName JoinShortName(std::string_view base, std::string_view extension) {
  ShortName name;
  name.fill(' ');
  std::ranges::copy(base, name.begin());
  std::ranges::copy(extension, name.begin() + kShortBaseLength);
  // A first byte of 0xE5 would mark the entry as deleted; ShortDisplayName undoes this swap.
  if (name[0] == DirEntry::kDeleted) name[0] = DirEntry::kStandsForE5;
  return name;
}

// A byte below the blank, and 0x7F, is read as the control character of its own value: the code
// page's table turns some of them into others (0x1C into U+007F, 0x7F into U+001A), and a name
// would then be judged, named and put right by a character that it does not hold.
bool IsControlByte(char byte) {
  // Plain char may be signed, and a byte such as 0xE5 would then be negative and pass for one
  // below the blank.
  const auto value = static_cast<uint8_t>(byte);
  return value < 0x20 || value == 0x7F;
}

std::u16string DisplayPart(std::string_view bytes, bool lower_case) {
  // For a part of blanks alone, npos + 1 wraps to 0 and leaves an empty text.
  const std::string_view trimmed = bytes.substr(0, bytes.find_last_not_of(' ') + 1);
  std::u16string text;
  size_t run = 0;
  // Runs between control bytes are converted whole, since a character may take two bytes. The step
  // at the size itself hands over the last run. A run that the code page cannot convert is left
  // out.
  for (size_t at = 0; at <= trimmed.size(); ++at) {
    const bool control = at < trimmed.size() && IsControlByte(trimmed[at]);
    if (at < trimmed.size() && !control) continue;
    if (at > run) text += FromCodePage(trimmed.substr(run, at - run)).value_or(u"");
    if (control) text.push_back(static_cast<char16_t>(static_cast<uint8_t>(trimmed[at])));
    run = at + 1;
  }
  if (lower_case) ToLowerInPlace(text);
  return text;
}

// As much of an upper-case text as fits into `room` bytes of a short name.
std::string ShortenPart(std::u16string_view text, size_t room, bool& lossless) {
  // The flag is only ever cleared here, so that one flag can gather the losses of base and
  // extension.
  std::string bytes;
  for (const char16_t unit : text) {
    if (unit == u' ' || unit == u'.') {
      lossless = false;
      continue;
    }
    std::optional<std::string> letter;
    if (kReplacedInShortNames.find(unit) == kReplacedInShortNames.npos) {
      letter = ToCodePage({&unit, 1});
    }
    if (!letter) {
      letter = "_";
      lossless = false;
    }
    // A character that takes two bytes is left out whole rather than cut in half, and nothing
    // after it is tried.
    if (bytes.size() + letter->size() > room) {
      lossless = false;
      break;
    }
    bytes += *letter;
  }
  return bytes;
}

// The basis with `tail` and the lowest free digit after the first `kept` bytes of its base.
std::optional<ShortName> ChooseTailDigit(const BasisName& basis, size_t kept, std::string_view tail,
                                         const std::function<bool(const ShortName&)>& is_taken) {
  ShortName name = basis.name;
  const auto cut = name.begin() + std::min(kept, basis.base_length);
  std::fill(cut, name.begin() + kShortBaseLength, ' ');
  // Refers to the byte behind the tail within the name itself, so each step of the loop changes
  // the name that is asked about.
  uint8_t& digit = *std::ranges::copy(tail, cut).out;
  for (digit = '1'; digit <= '9'; ++digit) {
    if (!is_taken(name)) return name;
  }
  return std::nullopt;
}

std::string RandomTail() {
  std::array<uint8_t, 4> digits;
  platform::FillRandom(digits);
  std::string tail = "~";
  for (const uint8_t digit : digits) tail += "0123456789ABCDEF"[digit % 16];
  return tail;
}

}  // namespace

// Works on single UTF-16 units, so the length never changes and surrogates stay as they are.
void FoldCaseInPlace(std::u16string& name) {
  for (char16_t& unit : name) {
    if (unit < kFirstNonAscii) {
      if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
      continue;
    }
    // Only letters that come back unchanged: the dotless "ı" is not an "i".
    const UChar32 upper = u_toupper(unit);
    if (u_tolower(upper) == unit) unit = static_cast<char16_t>(upper);
  }
}

std::u16string FoldCase(std::u16string_view name) {
  std::u16string folded(name);
  FoldCaseInPlace(folded);
  return folded;
}

std::optional<ShortName> MakeShortName(std::u16string_view name) {
  const std::optional<std::string> bytes = ToCodePage(FoldCase(name));
  if (!bytes) return std::nullopt;
  const size_t dot = bytes->find('.');
  const std::string base = bytes->substr(0, dot);
  const std::string extension = dot == bytes->npos ? "" : bytes->substr(dot + 1);
  // Sizes are counted in bytes of the code page, not in characters. A blank at the end could not
  // be told from the padding, so such a name has no exact form.
  if (base.empty() || base.size() > kShortBaseLength || base.ends_with(' ')) return std::nullopt;
  if (extension.size() > kExtensionLength || extension.ends_with(' ') ||
      extension.find('.') != extension.npos) {
    return std::nullopt;
  }
  return JoinShortName(base, extension);
}

bool IsWrittenShortName(const ShortName& name) {
  static constexpr std::string_view kNeverWritten = "\"*/:<>?";
  if (name[0] == ' ') return false;
  for (size_t at = 0; at < name.size(); ++at) {
    const uint8_t byte = name[at];
    if (byte < 0x20 && !(at == 0 && byte == DirEntry::kStandsForE5)) return false;
    if (kNeverWritten.find(static_cast<char>(byte)) != std::string_view::npos) return false;
  }
  return true;
}

ShortName WritableShortName(const ShortName& name) {
  constexpr auto kStandIn = static_cast<uint8_t>(kNameStandIn);
  ShortName writable = name;
  for (size_t at = 0; at < writable.size(); ++at) {
    uint8_t& byte = writable[at];
    const bool kept_e5 = at == 0 && byte == DirEntry::kStandsForE5;
    // Each byte is judged by its own value, without the code page, and replaced by one byte, so
    // base and extension keep their places.
    if (!kept_e5 && IsForbiddenInName(char16_t{byte})) byte = kStandIn;
  }
  if (writable[0] == ' ') writable[0] = kStandIn;
  return writable;
}

bool IsWritableName(std::u16string_view name) { return IsDriveSpecOrValidName(name, false); }

std::u16string ShortDisplayName(const ShortName& name, uint8_t letter_case) {
  std::string bytes(BytesAsText(name));
  // Put back before the conversion, as 0xE5 may be the first half of a two-byte character.
  if (name[0] == DirEntry::kStandsForE5) bytes[0] = static_cast<char>(DirEntry::kDeleted);
  const std::u16string base =
      DisplayPart(bytes.substr(0, kShortBaseLength), letter_case & DirEntry::kLowerBase);
  const std::u16string extension =
      DisplayPart(bytes.substr(kShortBaseLength), letter_case & DirEntry::kLowerExtension);
  return extension.empty() ? base : base + u'.' + extension;
}

// One lower-case letter is enough to set a part's flag: "Readme.TXT" gives kLowerBase alone and
// would be shown as "readme.TXT".
uint8_t LetterCaseOf(std::u16string_view long_name) {
  const size_t dot = std::min(long_name.find(u'.'), long_name.size());
  const std::u16string_view base = long_name.substr(0, dot);
  const std::u16string_view extension = long_name.substr(dot);
  return (FoldCase(base) != base ? DirEntry::kLowerBase : 0) |
         (FoldCase(extension) != extension ? DirEntry::kLowerExtension : 0);
}

BasisName MakeBasisName(std::u16string_view long_name) {
  if (std::ranges::any_of(long_name, IsForbiddenInName)) throw Common::Error(FileError::kCreate);
  const std::u16string upper = FoldCase(long_name);
  // The last dot starts the extension, unless only dots and blanks stand before it.
  size_t dot = upper.rfind(u'.');
  // In ".profile" the dot at 0 lies before the first other character at 1, so the whole name is
  // the base and becomes "PROFILE", not lossless.
  if (dot < upper.find_first_not_of(u". ")) dot = upper.npos;

  BasisName basis;
  std::string base = ShortenPart(upper.substr(0, dot), kShortBaseLength, basis.lossless);
  const std::string extension =
      dot == upper.npos ? "" : ShortenPart(upper.substr(dot + 1), kExtensionLength, basis.lossless);
  if (base.empty()) {
    base = "_";
    basis.lossless = false;
  }
  basis.name = JoinShortName(base, extension);
  basis.base_length = base.size();
  // Lossless does not mean that the short name is enough: "readme.txt" fits exactly but loses its
  // case. Characters past ASCII need the long name too, as their bytes depend on the code page.
  basis.needs_long_name =
      !basis.lossless || upper != long_name ||
      std::ranges::any_of(upper, [](char16_t unit) { return unit >= kFirstNonAscii; });
  return basis;
}

ShortName MakeUniqueShortName(const BasisName& basis,
                              const std::function<bool(const ShortName&)>& is_taken) {
  // Returned without asking is_taken, so a clash with an existing entry goes unnoticed here.
  if (basis.lossless) return basis.name;
  std::optional<ShortName> name;
  // A base of one or two bytes goes straight to the random tails.
  if (basis.base_length > kBaseKeptBeforeRandom) {
    name = ChooseTailDigit(basis, kBaseKeptBeforeDigit, "~", is_taken);
  }
  while (!name) name = ChooseTailDigit(basis, kBaseKeptBeforeRandom, RandomTail(), is_taken);
  return *name;
}

uint8_t LongNameChecksum(const ShortName& name) {
  uint8_t sum = 0;
  // The sum wraps at 256 and depends on the order of the bytes: after "A" it is 0x41, which
  // rotates to 0xA0, and "B" makes it 0xE2.
  for (const uint8_t byte : name) sum = std::rotr(sum, 1) + byte;
  return sum;
}

std::vector<LongNameSlot> MakeLongNameSlots(std::u16string_view name, const ShortName& short_name) {
  // The name must not be empty, as the first slot is used below without a check.
  std::vector<LongNameSlot> slots(DivideRoundingUp(name.size(), LongNameSlot::kUnits));
  std::u16string padded = std::u16string(name) + u'\0';
  // Also cuts: a name that fills its slots exactly loses the terminator again, while a shorter one
  // keeps it, followed by padding.
  padded.resize(slots.size() * LongNameSlot::kUnits, kLongNamePadding);

  for (size_t part = 0; part < slots.size(); ++part) {
    // The parts are stored backwards, so that part 1 stands last, next to the short entry that
    // follows the slots.
    LongNameSlot& slot = slots[slots.size() - 1 - part];
    slot.order = static_cast<uint8_t>(part + 1);
    slot.attributes = LongNameSlot::kAttributes;
    slot.checksum = LongNameChecksum(short_name);
    for (size_t i = 0; i < LongNameSlot::kUnits; ++i) {
      slot.unit(i) = padded[part * LongNameSlot::kUnits + i];
    }
  }
  slots.front().order |= LongNameSlot::kLastPart;
  return slots;
}

}  // namespace fat
