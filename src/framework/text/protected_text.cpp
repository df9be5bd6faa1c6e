#include "framework/text/protected_text.h"

#include "runtime/base/byte_writer.h"
#include "runtime/resource/ui_document.h"
#include "runtime/utilities/md5.h"

namespace Processor {
namespace {

// Stored passwords depend on both of these.
constexpr char16_t kDefaultKey[] = u"Stelvarin protected text";
constexpr std::string_view kAlphabet =
    "q7Kd-WzB3mTf9XaRh1NcYv5GkE_oPu0LsZi8CwJe2UnA6ySgHb4QtVlDrMxFjOpI";

constexpr size_t kGroupLength = 3;
constexpr int kCharacterBits = 6;
constexpr uint32_t kGroupMask = (1 << kGroupLength * kCharacterBits) - 1;
static_assert(kAlphabet.size() == 1 << kCharacterBits);

void AppendGroup(std::string& form, uint32_t group) {
  for (size_t i = 0; i < kGroupLength; ++i, group >>= kCharacterBits) {
    form += kAlphabet[group % kAlphabet.size()];
  }
}

// The characters must be of the alphabet.
uint32_t GroupAt(std::string_view form, size_t index) {
  uint32_t group = 0;
  for (size_t i = 0; i < kGroupLength; ++i) {
    group |= kAlphabet.find(form[index * kGroupLength + i]) << i * kCharacterBits;
  }
  return group;
}

uint32_t GroupOfBytes(ConstByteSpan bytes, size_t start) {
  uint32_t group = 0;
  for (size_t i = 0; i < kGroupLength; ++i) group = group << 8 | bytes[(start + i) % bytes.size()];
  return group & kGroupMask;
}

MD5::Digest DigestOf(ConstByteSpan prefix, const String& text) {
  ByteWriter input;
  input.WriteBytes(prefix);
  input.WriteUtf16(text.View());
  return MD5::Of(input.bytes());
}

}  // namespace

String TextProtectionKey() {
  const String* setting = find_ui_string("text_protection_key");
  return setting ? *setting : String(kDefaultKey);
}

ConverterEncode::ConverterEncode(const String& key) {
  uint8_t block = 0;
  for (auto out = table_.begin(); out != table_.end(); ++block) {
    out = std::ranges::copy(DigestOf(BytesOf(block), key), out).out;
  }
}

size_t ConverterEncode::MaxBytes(size_t units) const { return kGroupLength * (units + 1); }

std::optional<String> ConverterEncode::ToUnicode(std::string_view bytes) {
  if (bytes.empty() || bytes.size() % kGroupLength != 0 ||
      bytes.find_first_not_of(kAlphabet) != bytes.npos) {
    return std::nullopt;
  }
  const uint32_t check = GroupAt(bytes, 0);
  String text;
  for (size_t i = 0; i + 1 < bytes.size() / kGroupLength; ++i) {
    text.append(static_cast<char16_t>(GroupAt(bytes, i + 1) ^ MaskOf(check, i)));
  }
  // This tests the check and the two spare bits of every group at once.
  if (FromUnicode(text) != bytes) return std::nullopt;
  return text;
}

std::optional<std::string> ConverterEncode::FromUnicode(const String& text) {
  const uint32_t check = CheckOf(text);
  std::string form;
  AppendGroup(form, check);
  for (int32_t i = 0; i < text.length(); ++i) AppendGroup(form, text[i] ^ MaskOf(check, i));
  return form;
}

uint32_t ConverterEncode::CheckOf(const String& text) const {
  return GroupOfBytes(DigestOf(table_, text), 0);
}

uint32_t ConverterEncode::MaskOf(uint32_t check, size_t index) const {
  return GroupOfBytes(table_, check + index * kGroupLength);
}

}  // namespace Processor
