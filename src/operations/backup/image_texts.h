// The byte forms in which an image takes its description and its password.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "imaging/image/password.h"
#include "operations/model/framework_names.h"

namespace DaProcessor {

// BOCU-1.
std::optional<std::string> EncodeImageDescription(const String& description);
// BOCU-1, or little-endian UTF-16 behind the bytes FF FE. Either ends at a zero.
String DecodeImageDescription(std::string_view bytes);
// Whether an image can keep the description: its encoding has room in the comment's record.
bool ImageDescriptionFits(const String& description);

// Whether the image takes the password; see PasswordProtected.
bool ApplyImagePassword(PasswordProtected& image, const String& password);

}  // namespace DaProcessor
