#include "imaging/fat/directory_entry.h"

#include <bit>

#include "platform/clock.h"

namespace resizer::fat {
namespace {

constexpr size_t kBaseLength = 8;
constexpr uint8_t kLastPiece = 0x40;
constexpr size_t kMaxPieces = 20;

std::u16string Unpadded(ConstByteSpan field) {
  std::u16string text(field.begin(), field.end());
  text.erase(text.find_last_not_of(u' ') + 1);
  return text;
}

}  // namespace

std::u16string DirectoryEntry::DottedName() const {
  const std::u16string base = Unpadded(std::span(name).first(kBaseLength));
  const std::u16string extension = Unpadded(std::span(name).subspan(kBaseLength));
  return extension.empty() ? base : base + u'.' + extension;
}

uint8_t ShortNameChecksum(const ShortName& name) {
  uint8_t sum = 0;
  for (const uint8_t byte : name) sum = std::rotr(sum, 1) + byte;
  return sum;
}

size_t LongNameLength(std::span<const DirectoryEntry> entries) {
  const size_t pieces = entries[0].name[0] ^ kLastPiece;
  if (pieces == 0 || pieces > kMaxPieces || pieces >= entries.size()) return 0;
  const DirectoryEntry& owner = entries[pieces];
  if (owner.name[0] == DirectoryEntry::kDeleted || owner.IsLongName()) return 0;

  const uint8_t checksum = ShortNameChecksum(owner.name);
  for (size_t i = 0; i < pieces; ++i) {
    const DirectoryEntry& piece = entries[i];
    if (!piece.IsLongName() || piece.cluster_low != 0 || piece.creation_fraction != checksum ||
        (i != 0 && piece.name[0] != pieces - i)) {
      return 0;
    }
  }
  return pieces;
}

DirectoryEntry MakeEntry(const ShortName& name, uint8_t attributes) {
  constexpr int kFirstYear = 1980 - 1900;
  const std::tm now = platform::ToLocalTime(platform::UnixTime());
  DirectoryEntry entry{.name = name, .attributes = attributes};
  entry.creation_date = entry.access_date = entry.write_date =
      std::max(now.tm_year - kFirstYear, 0) << 9 | (now.tm_mon + 1) << 5 | now.tm_mday;
  entry.creation_time = entry.write_time = now.tm_hour << 11 | now.tm_min << 5 | now.tm_sec / 2;
  return entry;
}

ShortName ToStoredLabel(const LabelBytes& label) {
  ShortName name;
  std::ranges::replace_copy(std::span(label).first(name.size()), name.begin(), 0, ' ');
  if (name[0] == DirectoryEntry::kDeleted) name[0] = 'x';
  return name;
}

bool IsBlank(const ShortName& label) {
  return std::ranges::all_of(label, [](uint8_t byte) { return byte == ' '; });
}

}  // namespace resizer::fat
