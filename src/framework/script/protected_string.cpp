/*
 * Runs a text through the kProtected converter in either direction and writes `out` only after a
 * non-empty result, so a failed conversion too leaves the caller's value as it was.
 */
#include "framework/script/protected_string.h"

#include "framework/text/converter.h"

namespace Processor {

bool decode_protected_string(String& out, const String& text) {
  if (text.isEmpty()) return false;
  const auto plain = Converter::Create(ConverterKind::kProtected)->ToUnicode(text.ToAscii());
  if (!plain || plain->isEmpty()) return false;
  out = *plain;
  return true;
}

bool encode_protected_string(String& out, const String& text) {
  if (text.isEmpty()) return false;
  const auto bytes = Converter::Create(ConverterKind::kProtected)->FromUnicode(text);
  if (!bytes || bytes->empty()) return false;
  out = String(*bytes);
  return true;
}

}  // namespace Processor
