#include "runtime/utilities/base64.h"

namespace {

constexpr std::u16string_view kAlphabet =
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::u16string_view kWhiteSpace = u" \t\r\n";
constexpr char16_t kPadding = u'=';
constexpr size_t kGroupLength = 4;
constexpr size_t kMaxPadding = 2;
constexpr int kDigitBits = 6;
constexpr uint32_t kDigitMask = (1 << kDigitBits) - 1;

}  // namespace

std::u16string base64_encode(ConstByteSpan bytes) {
  std::u16string text;
  uint32_t bits = 0;
  int bit_count = 0;
  for (const uint8_t byte : bytes) {
    bits = bits << 8 | byte;
    bit_count += 8;
    while (bit_count >= kDigitBits) {
      bit_count -= kDigitBits;
      text += kAlphabet[(bits >> bit_count) & kDigitMask];
    }
  }
  if (bit_count > 0) text += kAlphabet[(bits << (kDigitBits - bit_count)) & kDigitMask];
  while (text.size() % kGroupLength != 0) text += kPadding;
  return text;
}

std::optional<Bytes> base64_decode(std::u16string_view text) {
  Bytes bytes;
  bytes.reserve(base64_decoded_size(text.size()));
  size_t digits = 0;
  size_t padding = 0;
  uint32_t bits = 0;
  int bit_count = 0;
  for (const char16_t unit : text) {
    if (kWhiteSpace.find(unit) != kWhiteSpace.npos) continue;
    if (unit == kPadding) {
      ++padding;
      continue;
    }
    const size_t digit = kAlphabet.find(unit);
    if (digit == kAlphabet.npos || padding > 0) return std::nullopt;
    ++digits;
    bits = bits << kDigitBits | digit;
    bit_count += kDigitBits;
    if (bit_count >= 8) {
      bit_count -= 8;
      bytes.push_back(static_cast<uint8_t>(bits >> bit_count));
    }
  }
  if (padding > kMaxPadding || (digits + padding) % kGroupLength != 0) return std::nullopt;
  return bytes;
}
