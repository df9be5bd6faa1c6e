/*
 * Turns the fixed-width, space-padded fields of FAT directory entries into names, and builds
 * entries and labels in that stored form. LongNameLength has to run first, as LongNameOf trusts
 * its count and checks nothing again.
 */
#include "imaging/fat/directory_entry.h"

#include <bit>

#include "files/fat/fat_names.h"
#include "platform/clock.h"

namespace resizer::fat {
namespace {

std::u16string Unpadded(ConstByteSpan field) {
  std::u16string text(field.begin(), field.end());
  // For a field of spaces alone the search gives npos, and npos + 1 wraps to 0, so all of it is
  // erased.
  text.erase(text.find_last_not_of(u' ') + 1);
  return text;
}

}  // namespace

std::u16string DottedName(const ShortName& name) {
  const std::u16string base = Unpadded(std::span(name).first(::fat::kShortBaseLength));
  const std::u16string extension = Unpadded(std::span(name).subspan(::fat::kShortBaseLength));
  return extension.empty() ? base : base + u'.' + extension;
}

size_t LongNameLength(std::span<const DirEntry> entries) {
  using ::fat::LongNameSlot;
  // The first slot bears the flag with the count: 0x43 gives 3. Without the flag the XOR sets it,
  // so 0x03 gives 0x43, which is over the limit.
  const size_t pieces = entries[0].name[0] ^ LongNameSlot::kLastPart;
  if (pieces == 0 || pieces > LongNameSlot::kMaxSlots || pieces >= entries.size()) return 0;
  const DirEntry& owner = entries[pieces];
  if (owner.IsDeleted() || IsLongName(owner)) return 0;

  const uint8_t checksum = ::fat::LongNameChecksum(owner.name);
  for (size_t i = 0; i < pieces; ++i) {
    const auto slot = std::bit_cast<LongNameSlot>(entries[i]);
    if (!IsLongName(entries[i]) || slot.cluster != 0 || slot.checksum != checksum ||
        (i != 0 && slot.order != pieces - i)) {
      return 0;
    }
  }
  return pieces;
}

std::u16string LongNameOf(std::span<const DirEntry> entries, size_t pieces) {
  std::u16string name;
  // The last piece is stored first.
  for (size_t i = pieces; i-- > 0;) {
    auto slot = std::bit_cast<::fat::LongNameSlot>(entries[i]);
    for (size_t unit = 0; unit < ::fat::LongNameSlot::kUnits; ++unit) {
      const char16_t value = slot.unit(unit).value();
      // A name that fills its last slot has no terminator and ends with the loop.
      if (value == u'\0' || value == 0xFFFF) return name;
      name.push_back(value);
    }
  }
  return name;
}

DirEntry MakeEntry(const ShortName& name, uint8_t attributes) {
  constexpr int kFirstYear = 1980 - 1900;
  const std::tm now = platform::ToLocalTime(platform::UnixTime());
  DirEntry entry{.name = name, .attributes = attributes};
  // 15 March 2024 packs as 44 << 9 | 3 << 5 | 15 = 0x586F; years before 1980 count as 1980.
  entry.creation_date = entry.access_date = entry.write_date =
      std::max(now.tm_year - kFirstYear, 0) << 9 | (now.tm_mon + 1) << 5 | now.tm_mday;
  entry.creation_time = entry.write_time = now.tm_hour << 11 | now.tm_min << 5 | now.tm_sec / 2;
  return entry;
}

ShortName ToStoredLabel(const LabelBytes& label) {
  ShortName name;
  std::ranges::replace_copy(std::span(label).first(name.size()), name.begin(), 0, ' ');
  // A label that began with this byte would read as a deleted entry.
  if (name[0] == DirEntry::kDeleted) name[0] = 'x';
  return name;
}

bool IsBlank(const ShortName& label) {
  return std::ranges::all_of(label, [](uint8_t byte) { return byte == ' '; });
}

}  // namespace resizer::fat
