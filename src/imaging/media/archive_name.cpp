/*
 * Forms volume names by setting a number between a stem and an extension, and reads such a number
 * back out of a name. ProbeVolumeHeader opens the named file and takes the number from its header.
 * Where the name ends in that number it gives way to the plain name, unless KeepsNumber finds that
 * the plain name would not serve.
 */
#include "imaging/media/archive_name.h"

#include <unicode/stringoptions.h>

#include "imaging/media/volume_format.h"

namespace backupmedia {
namespace {

std::u16string Digits(uint32_t number) {
  const std::string digits = std::to_string(number);
  return {digits.begin(), digits.end()};
}

// Whether a volume whose name ends in its number must be shown with that number.
bool KeepsNumber(i_dir& directory, const ArchiveNameGenerator& names, VolumeFile& volume) {
  VolumeFile other;
  if (volume.header.magic == VolumeHeader::kFormatB) {
    if (volume.FindTrailer()) return true;
  } else if (volume.header.number == 1) {
    if (!other.Open(directory, names.GetName(2)) && other.Is(volume.header, 2)) return true;
  }
  // The plain name would lead to another archive.
  const ErrorRef error = other.Open(directory, names.GetName(ArchiveNameGenerator::kPlain));
  // With no file under the plain name, that name is free to stand for the set. Any other failure
  // to open it keeps the number, as does a file there of another set.
  return error ? !error.Is(FileError::kNotFound) : !other.header.InSetOf(volume.header);
}

}  // namespace

ArchiveNameGenerator::ArchiveNameGenerator(std::u16string_view name) {
  size_t stem_length = name.find_last_of(u"./\\");
  // A dot counts only in the last component: in "a.b/c" the search stops at the slash, so the
  // whole name becomes the stem and the extension stays empty.
  if (stem_length == name.npos || name[stem_length] != u'.') stem_length = name.size();
  stem_ = name.substr(0, stem_length);
  extension_ = name.substr(stem_length);
}

std::u16string ArchiveNameGenerator::GetName(uint32_t index) const {
  return stem_ + (index == kPlain ? u"" : Digits(index)) + extension_;
}

std::optional<uint32_t> ArchiveNameGenerator::IndexOf(std::u16string_view name) const {
  // Keeps the subtraction below from wrapping.
  if (name.size() < stem_.size() + extension_.size()) return std::nullopt;
  uint32_t index = kPlain;
  const size_t digit_count = name.size() - stem_.size() - extension_.size();
  // With the stem "backup", "backup12.vaz" gives 1, then 12. "backup01.vaz" gives 1, whose name is
  // "backup1.vaz", so the comparison turns it down.
  for (const char16_t digit : name.substr(stem_.size(), digit_count)) {
    index = index * 10 + (digit - u'0');
  }
  // What was no number does not come out the same again.
  const Processor::String expected = GetName(index);
  if (expected.caseCompare(Processor::String(name), U_FOLD_CASE_DEFAULT) != 0) return std::nullopt;
  return index;
}

ArchiveNameGenerator StagedNamesOf(const ArchiveNameGenerator& names) {
  return ArchiveNameGenerator(names.GetName(ArchiveNameGenerator::kPlain).append(u".partial"));
}

bool ArchiveNameGenerator::MatchSuffix(uint32_t number) {
  const std::u16string digits = Digits(number);
  // The stem must keep at least one character, so "1.vaz" does not match 1. On false the stem is
  // unchanged.
  if (digits.size() >= stem_.size() || !stem_.ends_with(digits)) return false;
  stem_.resize(stem_.size() - digits.size());
  return true;
}

ErrorRef ProbeVolumeHeader(i_dir& root, std::u16string& name, uint32_t& volume_number) {
  std::u16string_view leaf = name;
  const std::unique_ptr<i_dir> directory = root.OpenParentDir(leaf);
  if (!directory) return ReasonOf(root);

  VolumeFile volume;
  if (ErrorRef error = volume.Open(*directory, leaf)) return error;
  volume_number = volume.header.number;

  ArchiveNameGenerator names(leaf);
  if (names.MatchSuffix(volume_number) && !KeepsNumber(*directory, names, volume)) {
    // Only the last component is replaced; the folders before it stay.
    name.replace(name.size() - leaf.size(), leaf.size(),
                 names.GetName(ArchiveNameGenerator::kPlain));
  }
  return {};
}

}  // namespace backupmedia
