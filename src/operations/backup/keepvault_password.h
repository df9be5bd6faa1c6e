// The password file in the root of the Keepvault. It is little-endian UTF-16 without a mark or a
// terminator, and each of its lines is in the protected form:
//
//   password LF question LF answer
#pragma once

#include <optional>
#include <string_view>

#include "operations/backup/backup_place.h"

namespace DaProcessor {

inline constexpr std::u16string_view KeepvaultPasswordFileName =
    u"6B1F0C52_9A47_4E3D_B8D1_5C27E90A74F3";

enum class KeepvaultLine { kPassword = 1, kQuestion = 2, kAnswer = 3 };

// The plain text; empty when there is no such line or no file. Nothing when the file cannot be read
// or the line is damaged.
std::optional<String> GetKeepvaultLine(BackupPlace& place, KeepvaultLine line);

String GetKeepvaultQuestion(BackupPlace& place);
// False for any text when no answer is stored.
bool CheckKeepvaultAnswer(BackupPlace& place, const String& text);
// True for any text when no password is set.
bool CheckKeepvaultPassword(BackupPlace& place, const String& text);

}  // namespace DaProcessor
