#include "imaging/archive/replacement.h"

#include <unicode/utf16.h>

#include "runtime/utilities/random_bytes.h"

namespace Archive {

namespace {

using Name = std::u16string_view;

// Leaves room for the suffix within the 255 characters that file systems allow.
constexpr size_t kLongestStem = 200;

// The attributes are cleared only when they are in the way: other links to the file share them.
ErrorRef ForceDelete(rio_dir& folder, Name name) {
  folder.DeleteFile(name);
  if (!stream_take_error(folder)) return NoError;
  const auto entry = folder.Find(name);
  if (!entry) return stream_take_error(folder);
  const uint32_t attributes = entry->GetAttributes();
  folder.SetAttributes(name, 0);
  folder.DeleteFile(name);
  const ErrorRef error = stream_take_error(folder);
  if (error && attributes != kNoEntryValue) folder.SetAttributes(name, attributes);
  folder.ClearError();
  return error;
}

}  // namespace

std::u16string TemporaryName(Name name) {
  constexpr Name kAlphabet = u"0123456789ABCDEFGHIJKLMNOPQRSTUV";
  std::u16string temporary(name.substr(0, kLongestStem));
  if (!temporary.empty() && U16_IS_LEAD(temporary.back())) temporary.pop_back();
  std::ranges::replace(temporary, u':', u'_');
  temporary += u'~';
  uint8_t random[8];
  RandomBytes(random);
  for (const uint8_t byte : random) temporary += kAlphabet[byte % kAlphabet.size()];
  return temporary;
}

ErrorRef Rename(rio_dir& folder, Name from, Name to) {
  folder.MoveDirectory(from, to);
  return stream_take_error(folder);
}

ErrorRef RenameReplacing(rio_dir& folder, Name from, Name to) {
  const ErrorRef name_taken = Rename(folder, from, to);
  if (!name_taken.Is(FileError::kAlreadyExists)) return name_taken;

  const std::u16string aside = TemporaryName(to);
  if (const ErrorRef error = Rename(folder, to, aside)) return error;
  ErrorRef error = Rename(folder, from, to);
  if (!error) {
    const ErrorRef not_deleted = ForceDelete(folder, aside);
    if (!not_deleted) return NoError;
    error = name_taken.CausedBy(not_deleted);
    if (const ErrorRef stuck = Rename(folder, to, from)) return stuck.CausedBy(error);
  }
  const ErrorRef stuck = Rename(folder, aside, to);
  return stuck ? stuck.CausedBy(error) : error;
}

void Discard(rio_dir& folder, Name name) {
  if (ForceDelete(folder, name)) folder.RemoveDirectory(name);
  folder.ClearError();
}

}  // namespace Archive
