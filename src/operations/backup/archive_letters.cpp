/*
 * Explains to the user why a path cannot be used: it has no drive letter, its letter has no
 * volume, or a disk has failed to be read. Each text function returns nothing where its
 * explanation does not apply, so a caller can try them in turn. They share the parsing of
 * LetterOf, the mount manager's view of which letters have volumes, and the first read fault
 * recorded for a disk.
 */
#include "operations/backup/archive_letters.h"

#include "disks/holders/read_faults.h"
#include "disks/mount/mounted_volume.h"
#include "disks/mount/volume_mount_manager.h"
#include "engine/plan/survey.h"
#include "framework/text/error_format.h"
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
  // A letter and colon followed directly by a name give no root, so they are refused: "c:/x"
  // yields C, "c:x" nothing.
  if (path.size() > 2 && path[2] != u'\\' && path[2] != u'/') return std::nullopt;
  char16_t letter = path[0];
  if (letter >= u'a' && letter <= u'z') letter = static_cast<char16_t>(letter - u'a' + u'A');
  // Checked after the change to upper case, so one range covers both cases, and what is returned
  // lies between A and Z.
  if (letter < kFirstLetter || letter > kLastLetter) return std::nullopt;
  return letter;
}

// The first letter that has a volume, for an example of a path.
char16_t ExampleLetter() {
  for (char16_t letter = kFirstLetter; letter <= kLastLetter; ++letter) {
    if (HasVolume(letter)) return letter;
  }
  // With no volume at all the example still needs a letter.
  return u'C';
}

// The first failed read of the disk with `handle`, with the number by which the user counts it.
struct NumberedFault {
  uint32_t number;
  disks::ReadFault fault;
};

std::optional<NumberedFault> FaultOfDisk(uint32_t handle) {
  for (uint32_t number = 0; const uint32_t disk : plan::LocalDisks()) {
    // Counted before the handle is compared, so that numbers start at 1 and disks passed over
    // count too: a match on the third disk gives 3.
    ++number;
    if (disk != handle) continue;
    if (std::optional<disks::ReadFault> fault = disks::FirstReadFault(disk)) {
      return NumberedFault{number, std::move(*fault)};
    }
    // The disk was found and has no fault, so the rest need not be looked at.
    return std::nullopt;
  }
  return std::nullopt;
}

// Takes the first disk with a fault in the order of LocalDisks, numbered as in FaultOfDisk, so
// both name a disk by the same number.
std::optional<NumberedFault> FaultOfAnyDisk() {
  for (uint32_t number = 0; const uint32_t disk : plan::LocalDisks()) {
    ++number;
    if (std::optional<disks::ReadFault> fault = disks::FirstReadFault(disk)) {
      return NumberedFault{number, std::move(*fault)};
    }
  }
  return std::nullopt;
}

String LettersText() {
  const String there = LettersThereAre();
  return there.isEmpty() ? String(texts::kNoLettersThere)
                         : Processor::format_message(texts::kLettersThere, there);
}

}  // namespace

bool HasLetterAndRoot(const String& path) { return LetterOf(path.View()).has_value(); }

String LettersThereAre() {
  String letters;
  for (char16_t letter = kFirstLetter; letter <= kLastLetter; ++letter) {
    if (!HasVolume(letter)) continue;
    // The separator goes before each letter but the first, as in "C:, E:"; with no volumes the
    // text stays empty, which LettersText replaces with a sentence of its own.
    if (!letters.isEmpty()) letters.append(String(u", "));
    letters.append(String(std::u16string{letter, u':'}));
  }
  return letters;
}

// Nothing means that the letter has a volume, not that the path exists. Otherwise the text either
// names the letter without a volume or, for a path with no usable letter, shows an example root
// such as "C:\".
std::optional<String> LetterMissingText(const String& path) {
  const std::optional<char16_t> letter = LetterOf(path.View());
  if (letter && HasVolume(*letter)) return std::nullopt;
  const String letters = LettersText();
  if (letter) {
    return Processor::format_message(texts::kLetterOfNoVolume, path,
                                     String(std::u16string{*letter, u':'}), letters);
  }
  return Processor::format_message(texts::kPathWithoutLetter, path,
                                   String(std::u16string{ExampleLetter(), u':', u'\\'}), letters);
}

std::optional<String> UnreadableDiskText(const String& path) {
  const std::optional<char16_t> letter = LetterOf(path.View());
  if (!letter) return std::nullopt;
  if (HasVolume(*letter)) {
    // The cast to char loses nothing, as LetterOf returns only A to Z. The volume found may still
    // be null, which then counts as no fault.
    const auto volume = disks::VolumeMountManager::VolHandler::MountedUnder(
        disks::VolumeMountManager::Instance(), static_cast<char>(*letter));
    const std::optional<NumberedFault> found =
        volume ? FaultOfDisk(volume->GetOrdinal()) : std::nullopt;
    // The letter's own disk reads well, so a fault on another disk does not explain trouble with
    // this path and is not mentioned.
    if (!found) return std::nullopt;
    return Processor::format_message(texts::kPathOnUnreadableDisk, path, found->number,
                                     found->fault.sector,
                                     Processor::ErrorDisplayText(found->fault.error));
  }
  // The disk that could not be read may be the one that would have given the letter.
  const std::optional<NumberedFault> found = FaultOfAnyDisk();
  if (!found) return std::nullopt;
  return Processor::format_message(
      texts::kLetterOnUnreadableDisk, path, String(std::u16string{*letter, u':'}), found->number,
      found->fault.sector, Processor::ErrorDisplayText(found->fault.error), LettersText());
}

// For a bare letter instead of a path: it is used as given, without the change to upper case that
// LetterOf makes. As no volume ties the letter to a disk, a fault on any disk is offered as the
// possible cause.
std::optional<String> LetterOnUnreadableDiskText(char16_t letter) {
  if (HasVolume(letter)) return std::nullopt;
  const std::optional<NumberedFault> found = FaultOfAnyDisk();
  if (!found) return std::nullopt;
  return Processor::format_message(texts::kPartitionOfLetterOnUnreadableDisk, String(letter),
                                   found->number, found->fault.sector,
                                   Processor::ErrorDisplayText(found->fault.error), LettersText());
}

}  // namespace DaProcessor
