#include "imaging/archive/replacement.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "imaging/archive/errors.h"
#include "runtime/utilities/random_bytes.h"
#include "texts/file_errors.h"

namespace Archive {

namespace {

using Name = std::u16string_view;

// Leaves room for the suffix within the 255 characters that file systems allow, and within the
// 255 bytes of UTF-8 that ext2/ext3 allow.
constexpr size_t kLongestStem = 200;
constexpr size_t kSuffixLength = 9;
constexpr size_t kLongestStemBytes = 255 - kSuffixLength;

// A temporary name is the stem, four random characters and four that the stem and they fix: a
// name of a user's that merely has the form passes that check once in a million.
constexpr char16_t kMark = u'~';
constexpr size_t kRandomLength = 4;
constexpr size_t kCheckLength = 4;
static_assert(1 + kRandomLength + kCheckLength == kSuffixLength);
constexpr Name kAlphabet = u"0123456789ABCDEFGHIJKLMNOPQRSTUV";

// The check characters of a temporary name's first part, by FNV-1a over its units and a tag.
std::u16string Check(Name head) {
  uint64_t hash = 0xCBF29CE484222325;
  const auto add = [&hash](char16_t unit) { hash = (hash ^ unit) * 0x100000001B3; };
  for (const char16_t unit : std::u16string_view(u"stelvarin copy")) add(unit);
  for (const char16_t unit : head) add(unit);
  std::u16string check;
  for (size_t at = 0; at < kCheckLength; ++at, hash >>= 5) check += kAlphabet[hash % 32];
  return check;
}

// The length of the longest start of the name that fits both limits, in whole characters.
size_t StemLength(Name name) {
  size_t bytes = 0;
  size_t end = 0;
  while (end < name.size() && end < kLongestStem) {
    size_t next = end;
    UChar32 c;
    U16_NEXT(name.data(), next, name.size(), c);
    bytes += U8_LENGTH(c) > 0 ? U8_LENGTH(c) : 3;
    if (next > kLongestStem || bytes > kLongestStemBytes) break;
    end = next;
  }
  return end;
}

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

// The names of one replacement.
struct Names {
  Name from;
  Name to;
  Name aside;  // Where the old copy waits.
};

bool Exists(rio_dir& folder, Name name) {
  const bool found = folder.Find(name) != nullptr;
  folder.ClearError();
  return found;
}

// Gives the old copy its name back after the new one has failed to take it. Where the old copy
// cannot have it, the new one takes it after all; where neither can, both stay where they are.
ErrorRef PutBack(rio_dir& folder, const Names& names, const ErrorRef& error) {
  const ErrorRef stuck = Rename(folder, names.aside, names.to);
  if (!stuck) return error;
  if (!Rename(folder, names.from, names.to)) return NoError;
  const std::u16string path = folder.GetPath();
  const Processor::String text =
      Processor::String(texts::kCopyKeptAside)
          .findAndReplace(u"{0}", Processor::String(path + std::u16string(names.to)))
          .findAndReplace(u"{1}", Processor::String(path + std::u16string(names.aside)))
          .findAndReplace(u"{2}", Processor::String(path + std::u16string(names.from)));
  return make_error_wtext(ErrorCode::kCopyKeptAside, text).CausedBy(stuck.CausedBy(error));
}

}  // namespace

std::u16string TemporaryStem(Name name) {
  std::u16string stem(name.substr(0, StemLength(name)));
  std::ranges::replace(stem, u':', u'_');
  return stem += kMark;
}

std::u16string TemporaryName(Name name) {
  std::u16string temporary = TemporaryStem(name);
  uint8_t random[kRandomLength];
  RandomBytes(random);
  for (const uint8_t byte : random) temporary += kAlphabet[byte % kAlphabet.size()];
  return temporary += Check(temporary);
}

std::optional<std::u16string_view> StemOfTemporary(Name candidate) {
  constexpr size_t kSuffix = kRandomLength + kCheckLength;
  if (candidate.size() <= kSuffix + 1 || candidate[candidate.size() - kSuffix - 1] != kMark) {
    return std::nullopt;
  }
  const Name checked = candidate.substr(0, candidate.size() - kCheckLength);
  const Name random = checked.substr(checked.size() - kRandomLength);
  if (!std::ranges::all_of(random,
                           [](char16_t unit) { return kAlphabet.find(unit) != Name::npos; })) {
    return std::nullopt;
  }
  if (candidate.substr(checked.size()) != Check(checked)) return std::nullopt;
  return candidate.substr(0, candidate.size() - kSuffix);
}

ErrorRef Rename(rio_dir& folder, Name from, Name to) {
  folder.MoveDirectory(from, to);
  return stream_take_error(folder);
}

// The old copy is set aside and the new one takes its name; the old one goes last. Whatever step
// fails, one whole copy keeps the name, or both keep names that the error tells: a copy that the
// caller then discards must never be the only one.
ErrorRef RenameReplacing(rio_dir& folder, Name from, Name to) {
  const ErrorRef name_taken = Rename(folder, from, to);
  if (!name_taken.Is(FileError::kAlreadyExists)) return name_taken;

  const std::u16string aside = TemporaryName(to);
  if (const ErrorRef error = Rename(folder, to, aside)) return error;
  if (const ErrorRef error = Rename(folder, from, to)) {
    return PutBack(folder, {.from = from, .to = to, .aside = aside}, error);
  }
  const ErrorRef not_deleted = ForceDelete(folder, aside);
  // A delete that fails after the entry has gone leaves the new copy the only one: it stays.
  if (!not_deleted || !Exists(folder, aside)) return NoError;
  // Nor is the new copy taken from its place where the old one could not have it back.
  if (Rename(folder, to, from)) return NoError;
  return PutBack(folder, {.from = from, .to = to, .aside = aside},
                 name_taken.CausedBy(not_deleted));
}

void Discard(rio_dir& folder, Name name) {
  if (ForceDelete(folder, name)) folder.RemoveDirectory(name);
  folder.ClearError();
}

}  // namespace Archive
