#include "operations/backup/keepvault_password.h"

#include "operations/backup/helpers.h"
#include "runtime/base/bytes.h"

namespace DaProcessor {
namespace {

constexpr uint64_t kLargestFile = 1 * kMiB;

std::optional<std::u16string> ReadPasswordFile(BackupPlace& place) {
  rio_dir* root = place.GetDir();
  if (!root) return std::nullopt;
  const auto file = root->OpenFile(KeepvaultPasswordFileName, true);
  if (!file) {
    if (!stream_take_error(*root).Is(FileError::kNotFound)) return std::nullopt;
    return std::u16string();
  }

  const uint64_t size = file->GetSize();
  if (size > kLargestFile || size % sizeof(le16) != 0) return std::nullopt;
  std::vector<le16> units(size / sizeof(le16));
  if (!stream_read_exact(*file, {reinterpret_cast<uint8_t*>(units.data()), size})) {
    return std::nullopt;
  }
  return std::u16string(units.begin(), units.end());
}

std::u16string_view LineOf(std::u16string_view text, KeepvaultLine line) {
  for (int number = 1; number < static_cast<int>(line); ++number) {
    const size_t end = text.find(u'\n');
    if (end == text.npos) return {};
    text.remove_prefix(end + 1);
  }
  return text.substr(0, text.find(u'\n'));
}

}  // namespace

std::optional<String> GetKeepvaultLine(BackupPlace& place, KeepvaultLine line) {
  const std::optional<std::u16string> text = ReadPasswordFile(place);
  if (!text) return std::nullopt;
  const std::u16string_view stored = LineOf(*text, line);
  String plain;
  if (!stored.empty() && !AssignProtected(plain, stored)) return std::nullopt;
  return plain;
}

String GetKeepvaultQuestion(BackupPlace& place) {
  return GetKeepvaultLine(place, KeepvaultLine::kQuestion).value_or(String());
}

bool CheckKeepvaultAnswer(BackupPlace& place, const String& text) {
  return !text.isEmpty() && GetKeepvaultLine(place, KeepvaultLine::kAnswer) == text;
}

bool CheckKeepvaultPassword(BackupPlace& place, const String& text) {
  const std::optional<String> password = GetKeepvaultLine(place, KeepvaultLine::kPassword);
  return password && (password->isEmpty() || *password == text);
}

}  // namespace DaProcessor
