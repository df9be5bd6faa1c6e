// What a path of an archive says of the drive letters: archives lie on the volumes of the attached
// disks and are named by a letter and a path there, such as C:\a.svb.
#pragma once

#include <optional>

#include "operations/model/framework_names.h"

namespace DaProcessor {

// The letters that have a volume now, as "C:, D:"; empty when none has.
String LettersThereAre();

// Whether `path` is "X:", or begins with a drive letter, a colon and a backslash or slash. Every
// other path is one for which LetterMissingText has a text.
bool HasLetterAndRoot(const String& path);

// Why `path` names no place where an archive can be, in words that name the letters there are: it
// has a letter that no volume has, or no letter at all. Nothing when its letter has a volume.
std::optional<String> LetterMissingText(const String& path);

// Why `path` may not be found though it is there: a read of the disk that holds its letter's
// volume failed, or, where no volume has its letter, a read of an attached disk did. The text names
// the disk, the sector and the error; nothing when no such read failed.
std::optional<String> UnreadableDiskText(const String& path);

// Why no partition has `letter`, where a read of an attached disk failed and that disk may be the
// one that would have given it: the disk, the sector, the error and the letters there are.
std::optional<String> LetterOnUnreadableDiskText(char16_t letter);

}  // namespace DaProcessor
