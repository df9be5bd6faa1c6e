#include "operations/backup/archive_letters.h"

#include "disks/mount/volume_mount_manager.h"
#include "framework/text/format_message.h"
#include "texts/backup.h"

namespace DaProcessor {
namespace {

constexpr char16_t kFirstLetter = u'A';
constexpr char16_t kLastLetter = u'Z';

bool HasVolume(char16_t letter) {
  return disks::VolumeMountManager::Instance().GetHandler(letter) != nullptr;
}

// The letter of "X:", "X:\..." or "X:/...", upper-case.
std::optional<char16_t> LetterOf(std::u16string_view path) {
  if (path.size() < 2 || path[1] != u':') return std::nullopt;
  if (path.size() > 2 && path[2] != u'\\' && path[2] != u'/') return std::nullopt;
  char16_t letter = path[0];
  if (letter >= u'a' && letter <= u'z') letter = static_cast<char16_t>(letter - u'a' + u'A');
  if (letter < kFirstLetter || letter > kLastLetter) return std::nullopt;
  return letter;
}

// The first letter that has a volume, for an example of a path.
char16_t ExampleLetter() {
  for (char16_t letter = kFirstLetter; letter <= kLastLetter; ++letter) {
    if (HasVolume(letter)) return letter;
  }
  return u'C';
}

}  // namespace

String LettersThereAre() {
  String letters;
  for (char16_t letter = kFirstLetter; letter <= kLastLetter; ++letter) {
    if (!HasVolume(letter)) continue;
    if (!letters.isEmpty()) letters.append(String(u", "));
    letters.append(String(std::u16string{letter, u':'}));
  }
  return letters;
}

std::optional<String> LetterMissingText(const String& path) {
  const std::optional<char16_t> letter = LetterOf(path.View());
  if (letter && HasVolume(*letter)) return std::nullopt;
  const String there = LettersThereAre();
  const String letters = there.isEmpty() ? String(texts::kNoLettersThere)
                                         : Processor::format_message(texts::kLettersThere, there);
  if (letter) {
    return Processor::format_message(texts::kLetterOfNoVolume, path,
                                     String(std::u16string{*letter, u':'}), letters);
  }
  return Processor::format_message(texts::kPathWithoutLetter, path,
                                   String(std::u16string{ExampleLetter(), u':', u'\\'}), letters);
}

}  // namespace DaProcessor
