#include "operations/backup/keepvault_name.h"

#include <algorithm>

#include "runtime/utilities/number_text.h"

namespace DaProcessor {
namespace {

constexpr std::u16string_view kExtension = u".SVB";
constexpr char16_t kFilesMark = u'F';
constexpr size_t kIndexLetters = 3;
constexpr uint32_t kAlphabet = 26;

bool IsLetter(char16_t unit) { return unit >= u'A' && unit <= u'Z'; }
bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

std::u16string UpperAscii(std::u16string_view text) {
  std::u16string upper(text);
  for (char16_t& unit : upper) {
    if (unit >= u'a' && unit <= u'z') unit -= u'a' - u'A';
  }
  return upper;
}

std::optional<uint32_t> ParseVolumeNumber(std::u16string_view digits) {
  if (digits.empty()) return 0;
  if (digits.front() == u'0' || !std::ranges::all_of(digits, IsDigit)) return std::nullopt;
  const std::optional<uint64_t> number = ParseUInt64(digits);
  if (!number || *number > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(*number);
}

}  // namespace

std::optional<KeepvaultName> KeepvaultName::Parse(std::u16string_view name) {
  const std::u16string upper = UpperAscii(name);
  std::u16string_view rest = upper;
  if (!rest.ends_with(kExtension)) return std::nullopt;
  rest.remove_suffix(kExtension.size());

  KeepvaultName parsed;
  if (rest.size() > kIndexLetters && rest.front() == kFilesMark && IsLetter(rest[kIndexLetters])) {
    parsed.kind = StoreKind::kFiles;
    rest.remove_prefix(1);
  }
  if (rest.size() < kIndexLetters) return std::nullopt;
  for (const char16_t letter : rest.substr(0, kIndexLetters)) {
    if (!IsLetter(letter)) return std::nullopt;
    parsed.index = parsed.index * kAlphabet + (letter - u'A');
  }

  const std::optional<uint32_t> number = ParseVolumeNumber(rest.substr(kIndexLetters));
  if (!number) return std::nullopt;
  parsed.number = *number;
  return parsed;
}

std::u16string KeepvaultName::Text() const {
  std::u16string name;
  if (kind == StoreKind::kFiles) name += kFilesMark;
  for (uint32_t weight = kIndexCount / kAlphabet; weight != 0; weight /= kAlphabet) {
    name += static_cast<char16_t>(u'A' + index / weight % kAlphabet);
  }
  if (number != 0) name += FormatDecimal32<char16_t>(number);
  return name.append(kExtension);
}

uint32_t NewestKeepvaultIndex(std::span<const uint32_t> indices) {
  if (indices.empty()) return 0;
  uint32_t widest_gap = 0;
  uint32_t before_gap = 0;
  for (size_t i = 1; i < indices.size(); ++i) {
    if (const uint32_t gap = indices[i] - indices[i - 1]; gap >= widest_gap) {
      widest_gap = gap;
      before_gap = indices[i - 1];
    }
  }
  const uint32_t gap_over_end = KeepvaultName::kIndexCount - indices.back() + indices.front();
  return gap_over_end < widest_gap ? before_gap : indices.back();
}

}  // namespace DaProcessor
