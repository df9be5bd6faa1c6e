// What a partition shows in the columns of the disk views.
#include "framework/text/format_message.h"
#include "framework/text/number_format.h"
#include "operations/model/object_texts.h"
#include "operations/model/partition_impl.h"
#include "texts/disk_model.h"

namespace DaProcessor {
namespace {

using Processor::format_message;

String NumberText(uint32_t number) { return format_message("{0}", number); }

String LetterText(char letter) { return String(static_cast<char16_t>(letter ? letter : '-')); }

String ArrowText(const String& before, const String& after) {
  return format_message("{0} -> {1}", before, after);
}

// As an assembler writes it: "7h", "83h", "0BCh".
String TypeByteText(uint8_t type) {
  // Letters sort after '9' in either case, so one comparison finds the values that need a leading
  // zero.
  const String digits = Processor::FormatNumberText(Processor::fmt_type::kHex, type);
  return format_message(digits[0] > u'9' ? "0{0}h" : "{0}h", digits);
}

String PercentText(double part, double whole) {
  // An empty whole counts as 0 percent and shows "<1". The cast below cuts the fraction off, so
  // 99.9 shows as 99.
  const double percent = whole > 0 ? part * 100 / whole : 0;
  return percent < 1 ? String("<1") : NumberText(static_cast<uint32_t>(percent));
}

}  // namespace

std::optional<String> PartitionImpl::ChangeText(Change<char> letter) {
  // A letter of 0 is drawn as a dash: gaining D reads "- -> D" and losing it "D -> -".
  if (letter.before != letter.after) {
    return ArrowText(LetterText(letter.before), LetterText(letter.after));
  }
  // The two are equal here, so this means no letter before or after, and the column has no text.
  if (letter.after == 0) return std::nullopt;
  return LetterText(letter.after);
}

String PartitionImpl::ChangeText(const Change<String>& name) {
  // A partition that gets its first name shows it alone, without an arrow from nothing.
  if (name.before.isEmpty() || name.before == name.after) return name.after;
  return ArrowText(name.before, name.after);
}

String PartitionImpl::NameText() {
  // Tested first, so a Keepvault shows neither its label nor its letter in this column.
  if (IsKeepvault()) return texts::kKeepvault;
  if (IsKind3()) return WithNote(ChangeText(linux_name_), label_);
  const String name = label_.isEmpty() ? FileSystemTypeName(fs_, fat_bits_) : label_;
  return letter_ ? WithNote(name, LetterText(letter_).append(u':')) : name;
}

String PartitionImpl::AttributesText() {
  String text;
  for (const auto& [shown, mark] :
       {std::pair(IsPrimary(), texts::kPrimaryMark), std::pair(active_, texts::kActiveMark),
        std::pair(hidden_, texts::kHiddenMark)}) {
    if (!shown) continue;
    if (!text.isEmpty()) text += u',';
    text += String(mark);
  }
  return text;
}

std::optional<String> PartitionImpl::SpaceText(int column) {
  // Unknown free space leaves all four columns without a text instead of showing a misleading 0.
  if (!free_known_) return std::nullopt;
  const bool of_free = column == kColumnFree || column == kColumnFreePercent;
  // Used space is the whole size less the free part. With 1000 bytes and 250 of them free, the
  // percent columns show 25 and 75.
  const double bytes = of_free ? GetFreeBytes() : GetSizeBytes() - GetFreeBytes();
  if (column == kColumnFree || column == kColumnUsed) return FormatSize(bytes);
  return PercentText(bytes, GetSizeBytes());
}

// GetText loads the values before it calls this, so the fields can be read directly.
std::optional<String> PartitionImpl::GetColumnText(int column) {
  // Must come before the test for title columns, which includes this column and would answer with
  // the file system.
  if (column == kColumnName) return NameText();
  // An easy volume has no type byte to set beside its file system.
  if (IsTitleColumn(column)) {
    return exists_ && !IsEasyVolume() ? FileSystemText(type_, fs_, fat_bits_)
                                      : FileSystemTypeName(fs_, fat_bits_);
  }
  switch (column) {
    case kColumnNumber:
      if (current_ != 0) return NumberText(current_);
      // Each break hands the column to the base class, as happens to columns without a case.
      break;
    case kColumnSystemName:
      return volume_system_name_;
    case kColumnLabel:
      return label_;
    case kColumnLetter:
      if (letter_ != 0) return LetterText(letter_);
      break;
    case kColumnTypeByte:
      return TypeByteText(type_);
    case kColumnFileSystem:
      return FileSystemTypeName(fs_, fat_bits_);
    case kColumnAttributes:
      return AttributesText();
    case kColumnFree:
    case kColumnFreePercent:
    case kColumnUsed:
    case kColumnUsedPercent:
      return SpaceText(column);
    case kColumnFirstSector:
      return NumberText(place_.begin);
    case kColumnLastSector:
      // The last sector belongs to the partition: one that begins at 63 with 100 sectors ends at
      // 162.
      return NumberText(place_.begin + sector_count_ - 1);
    case kColumnMethod2LetterChange:
      return ChangeText(method2_letter_);
    case kColumnMethod3LetterChange:
      return ChangeText(method3_letter_);
    case kColumnFirmwareNameChange:
      return ChangeText(firmware_name_);
    case kColumnFirmwareName:
      if (!firmware_name_.after.isEmpty()) return firmware_name_.after;
      break;
    case kColumnLinuxNameChange:
      return ChangeText(linux_name_);
    case kColumnLinuxName:
      // Without a Linux name the first sector stands in, so the column is not left empty.
      return linux_name_.after.isEmpty() ? NumberText(place_.begin) : linux_name_.after;
    case kColumnBytesInFiles:
      return FormatSize(static_cast<double>(bytes_in_files_));
    case kColumnPath:
      return path_;
  }
  return DiskSpaceImpl::GetColumnText(column);
}

}  // namespace DaProcessor
