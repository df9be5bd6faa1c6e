/*
 * Turns an image's description into the bytes that the image stores and back, and hands over a
 * password as UTF-8. Writing uses a single encoding, while reading tells two apart by the leading
 * mark.
 */
#include "operations/backup/image_texts.h"

#include "framework/text/converter.h"
#include "imaging/image/image_list.h"
#include "runtime/base/bytes.h"

namespace DaProcessor {
namespace {

constexpr char kDescriptionEncoding[] = "BOCU-1";
constexpr std::string_view kUtf16Mark = "\xFF\xFE";

String DecodeUtf16(std::string_view bytes) {
  String text;
  // An odd byte at the end is dropped.
  for (; bytes.size() >= sizeof(char16_t); bytes.remove_prefix(sizeof(char16_t))) {
    // The low byte comes first: 41 00 gives U+0041. Without the casts, a byte from 80 up could be
    // sign-extended and spoil the high half.
    const char16_t unit = static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8;
    if (unit == 0) break;
    text.append(unit);
  }
  return text;
}

}  // namespace

std::optional<std::string> EncodeImageDescription(const String& description) {
  if (description.isEmpty()) return std::string();
  return Processor::Converter::Create(kDescriptionEncoding)->FromUnicode(description);
}

String DecodeImageDescription(std::string_view bytes) {
  if (bytes.starts_with(kUtf16Mark)) return DecodeUtf16(bytes.substr(kUtf16Mark.size()));
  const auto converter = Processor::Converter::Create(kDescriptionEncoding);
  // Bytes that do not decode give an empty text, not an error.
  return converter->ToUnicode(bytes.substr(0, bytes.find('\0'))).value_or(String());
}

bool ImageDescriptionFits(const String& description) {
  const std::optional<std::string> encoded = EncodeImageDescription(description);
  // A description that cannot be encoded does not fit either.
  return encoded && resizer::CommentFits(*encoded);
}

bool ApplyImagePassword(PasswordProtected& image, const String& password) {
  const std::string text = password.ToUtf8();
  return image.SetPassword(Bytes(text.begin(), text.end()));
}

}  // namespace DaProcessor
