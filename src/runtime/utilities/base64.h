// Base64 (RFC 4648) in UTF-16 text, for binary values in XML and variants.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/base/bytes.h"

// The most bytes that a text of this length can hold.
constexpr size_t base64_decoded_size(size_t text_length) { return text_length / 4 * 3; }

// Padded, without line breaks.
std::u16string base64_encode(ConstByteSpan bytes);

// Skips white space anywhere, and insists on the padding. Empty when the text is not base64.
std::optional<Bytes> base64_decode(std::u16string_view text);
