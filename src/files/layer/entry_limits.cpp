#include "files/layer/entry_limits.h"

#include <algorithm>

#include "files/layer/file_names.h"
#include "framework/text/format_message.h"
#include "runtime/base/shown_name.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace {

using Processor::format_message;
using Processor::String;

// A volume that does not name its file system is "the target's".
String FileSystemOf(const VolumeLimitsRequest& limits) {
  return limits.file_system.empty() ? String(CatalogueText(texts::kTargetFileSystem))
                                    : String(limits.file_system);
}

// As messages show a name that holds it, with its code point beside it: "'^I' (U+0009)".
String ShownCharacter(char16_t unit) {
  std::u16string shown = ShownName(std::u16string(1, unit));
  if (!shown.starts_with(u'"')) shown = u'\'' + shown + u'\'';
  constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string code = u" (U+";
  for (int shift = 12; shift >= 0; shift -= 4) code += kDigits[unit >> shift & 0xF];
  return String(shown + code + u')');
}

// A folder whose paths are those of Windows takes no separator, wildcard or control character;
// a volume's own folder, as ext2/ext3 has, takes everything but its separator and NUL.
bool IsRefused(const rio_dir& folder, char16_t unit) {
  if (folder.GetSeparator() == u'\\') return IsForbiddenInName(unit) && unit != u':';
  return unit == u'\0' || folder.IsSeparator(unit);
}

// A name that Windows paths cannot reach, as they drop the dots and blanks at its end; "." and
// ".." name folders, not entries.
bool IsOfDotsAndBlanks(std::u16string_view name) {
  return !name.empty() && name.find_first_not_of(u". ") == name.npos && name != u"." &&
         name != u"..";
}

// The names that Windows gives its devices, with any extension: a file so named cannot be opened
// there. None where the name is another.
std::optional<std::u16string> DeviceNamed(std::u16string_view name) {
  std::u16string stem(name.substr(0, name.find(u'.')));
  stem.erase(stem.find_last_not_of(u' ') + 1);
  for (char16_t& unit : stem) {
    if (unit >= u'a' && unit <= u'z') unit -= u'a' - u'A';
  }
  constexpr std::u16string_view kDevices[] = {u"CON", u"PRN", u"AUX", u"NUL"};
  if (std::ranges::find(kDevices, stem) != std::end(kDevices)) return stem;
  const bool numbered = stem.size() == 4 &&
                        (stem.starts_with(u"COM") || stem.starts_with(u"LPT")) && stem[3] >= u'1' &&
                        stem[3] <= u'9';
  if (numbered) return stem;
  return std::nullopt;
}

}  // namespace

VolumeLimitsRequest LimitsOf(rio_dir& folder) {
  VolumeLimitsRequest limits;
  folder.QueryExtension(limits);
  folder.ClearError();
  return limits;
}

void CheckFileFits(uint64_t size, const VolumeLimitsRequest& limits) {
  if (size <= limits.largest_file) return;
  throw Common::Error(EntryError::kNotHeld,
                      format_message(CatalogueText(texts::kFileTooLarge), size,
                                     FileSystemOf(limits), limits.largest_file));
}

std::u16string WithStandIns(rio_dir& folder, std::u16string_view name) {
  std::u16string given(name);
  std::ranges::replace_if(
      given, [&](char16_t unit) { return IsRefused(folder, unit); }, kNameStandIn);
  // Windows paths would drop every character of a name of dots and blanks alone, as ext2 holds
  // one where each NUL of a damaged name reads as a dot: each of them stands in too.
  if (folder.GetSeparator() == u'\\' && IsOfDotsAndBlanks(given)) {
    std::ranges::fill(given, kNameStandIn);
  }
  return given;
}

// A colon is left to the caller, which gives such a name another form.
ErrorRef NameRefusal(rio_dir& folder, std::u16string_view name) {
  const auto refused =
      std::ranges::find_if(name, [&](char16_t unit) { return IsRefused(folder, unit); });
  const VolumeLimitsRequest limits = LimitsOf(folder);
  if (refused != name.end()) {
    return make_error_wtext(EntryError::kNotHeld,
                            format_message(CatalogueText(texts::kNameCharacterRefused),
                                           ShownCharacter(*refused), FileSystemOf(limits)));
  }
  if (folder.GetSeparator() == u'\\') {
    // Windows paths drop the dots and blanks at the end of a name, and open a device by its name.
    if (IsOfDotsAndBlanks(name)) {
      return make_error_wtext(
          EntryError::kNotHeld,
          format_message(CatalogueText(texts::kNameOfDotsAndBlanks), FileSystemOf(limits)));
    }
    if (const std::optional<std::u16string> device = DeviceNamed(name)) {
      return make_error_wtext(EntryError::kNotHeld,
                              format_message(CatalogueText(texts::kNameOfDevice), String(*device),
                                             FileSystemOf(limits)));
    }
  }
  size_t length = name.size();
  std::string bytes;
  if (limits.name_in_bytes && TextToLinuxName(name, bytes)) length = bytes.size();
  if (length <= limits.longest_name) return NoError;
  const TextId text =
      limits.name_in_bytes ? texts::kNameTooLongInBytes : texts::kNameTooLongInUnits;
  return make_error_wtext(EntryError::kNotHeld,
                          format_message(CatalogueText(text), uint64_t{length},
                                         FileSystemOf(limits), uint64_t{limits.longest_name}));
}
