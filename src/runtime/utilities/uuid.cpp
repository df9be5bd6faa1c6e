#include "runtime/utilities/uuid.h"

#include <charconv>
#include <cstdio>

#include "runtime/utilities/random_bytes.h"

namespace {

// Takes fields off the front of a text, and remembers whether any was missing.
class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : rest_(text) {}

  bool ok() const { return ok_; }

  template <typename T>
  T Hex() {
    rest_.remove_prefix(std::min(rest_.find_first_not_of(" \t\n\v\f\r"), rest_.size()));
    const std::string_view digits = rest_.substr(0, 2 * sizeof(T));
    T value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    ok_ = ok_ && result.ec == std::errc();
    rest_.remove_prefix(result.ptr - digits.data());
    return value;
  }

  void Hyphen() {
    ok_ = ok_ && rest_.starts_with('-');
    if (ok_) rest_.remove_prefix(1);
  }

 private:
  std::string_view rest_;
  bool ok_ = true;
};

}  // namespace

Uuid make_random_uuid() {
  constexpr uint16_t kVersionMask = 0xF000;
  constexpr uint16_t kRandomVersion = 0x4000;
  constexpr uint8_t kVariantMask = 0xC0;
  constexpr uint8_t kStandardVariant = 0x80;

  Uuid uuid;
  RandomBytes(WritableBytesOf(uuid));
  uuid.Data3 = (uuid.Data3 & ~kVersionMask) | kRandomVersion;
  uuid.Data4[0] = (uuid.Data4[0] & ~kVariantMask) | kStandardVariant;
  return uuid;
}

std::string uuid_text(const Uuid& uuid) {
  const auto& tail = uuid.Data4;
  std::array<char, 37> text;
  std::snprintf(text.data(), text.size(), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                uuid.Data1.value(), uuid.Data2.value(), uuid.Data3.value(), tail[0], tail[1],
                tail[2], tail[3], tail[4], tail[5], tail[6], tail[7]);
  return text.data();
}

std::optional<Uuid> parse_uuid(std::string_view text) {
  FieldReader fields(text);
  Uuid uuid;
  uuid.Data1 = fields.Hex<uint32_t>();
  fields.Hyphen();
  uuid.Data2 = fields.Hex<uint16_t>();
  fields.Hyphen();
  uuid.Data3 = fields.Hex<uint16_t>();
  for (size_t index = 0; index < uuid.Data4.size(); ++index) {
    if (index == 0 || index == 2) fields.Hyphen();
    uuid.Data4[index] = fields.Hex<uint8_t>();
  }
  if (!fields.ok()) return std::nullopt;
  return uuid;
}
