/*
 * Writes the descriptions of partitions and disks as records, and rebuilds them from such records.
 * Put and Get functions come in pairs that must agree on the record ids and on what a missing
 * record means, since optional values are left out when writing and get their default when
 * reading. Some values do not come back as they were: cylinders are computed anew, long texts are
 * cut, and a compression level is reduced to stored or zlib.
 */
#include "imaging/image/description_records.h"

#include "imaging/image/compressor.h"
#include "imaging/image/record_ids.h"
#include "imaging/volume/errors.h"

namespace resizer {
namespace {

// A number from 1 on, as one flag out of `ids`; 0 is the absence of them all.
void PutChoice(std::span<const RecordId> ids, uint32_t choice, RecordWriter& writer) {
  // Choice 2 sets the flag ids[1]. A choice beyond the list writes nothing and so reads back as 0.
  if (choice != 0 && choice <= ids.size()) writer.PutFlag(ids[choice - 1]);
}

uint32_t GetChoice(std::span<const RecordId> ids, RecordReader& reader) {
  for (uint32_t index = 0; index < ids.size(); ++index) {
    // The first flag found decides, should several be set.
    if (reader.GetFlag(ids[index])) return index + 1;
  }
  return 0;
}

}  // namespace

void PutFsDescription(const FsDescription& description, RecordWriter& writer) {
  // PutChoice would drop an unknown kind silently, and the partition would read back as not
  // hidden, so it is refused before anything is written.
  if (description.hidden > record::kHiddenKinds.size()) ThrowInternal("unknown hide mode");
  writer.PutFlag(record::kSectorBySector, description.sector_by_sector);
  writer.PutFlag(record::kPrimary, description.primary);
  writer.PutFlag(record::kActive, description.active);
  PutChoice(record::kHiddenKinds, description.hidden, writer);
  writer.PutU8(record::kTypeCode, description.type_code);
  for (size_t i = 0; i < record::kLetters.size(); ++i) {
    const uint8_t letter = description.letters[i];
    // Only the marker for "no letter" is left out; GetFsDescription puts it back for a missing
    // record. The numbers below work the same way.
    if (letter != FsDescription::kNoLetter) writer.PutU8(record::kLetters[i], letter, Keep::kYes);
  }
  for (size_t i = 0; i < record::kNumbers.size(); ++i) {
    const uint32_t number = description.numbers[i];
    if (number != FsDescription::kNoNumber) writer.PutU32(record::kNumbers[i], number, Keep::kYes);
  }
  writer.Put(record::kVolumeIdentifier, description.identifier);
  PutLabel(description.name, writer);
  writer.PutU32(record::kBaseItem, description.base_item);
}

FsDescription GetFsDescription(RecordReader& reader) {
  FsDescription description = {.sector_by_sector = reader.GetFlag(record::kSectorBySector),
                               .primary = reader.GetFlag(record::kPrimary),
                               .active = reader.GetFlag(record::kActive),
                               .hidden = GetChoice(record::kHiddenKinds, reader),
                               .type_code = reader.GetU8(record::kTypeCode),
                               .name = GetLabel(reader),
                               .base_item = reader.GetU32(record::kBaseItem)};
  for (size_t i = 0; i < record::kLetters.size(); ++i) {
    description.letters[i] = reader.GetU8(record::kLetters[i], FsDescription::kNoLetter);
  }
  for (size_t i = 0; i < record::kNumbers.size(); ++i) {
    description.numbers[i] = reader.GetU32(record::kNumbers[i], FsDescription::kNoNumber);
  }
  reader.GetFixed(record::kVolumeIdentifier, description.identifier);
  return description;
}

void PutDiskDescription(const DiskDescription& disk, RecordWriter& writer) {
  writer.PutU32(record::kDiskNumber, disk.number);
  // Stored as a count: a last sector of 99 is written as 100, and the reader subtracts the 1
  // again. The cylinder is not written, as it follows from this count, the sectors per track and
  // the highest head.
  writer.PutU32(record::kSectorCount, disk.last_sector + 1);
  writer.PutU8(record::kSectorsPerTrack, disk.geometry.sector);
  writer.PutU8(record::kHighestHead, disk.geometry.head);
  writer.PutU32(record::kSectorSize, disk.sector_size);
  // A missing record stands for an unknown number, which reads back as an empty optional rather
  // than as 0.
  if (disk.bios_number) writer.PutU8(record::kBiosNumber, *disk.bios_number, Keep::kYes);
  PutChoice(record::kInterfaceTypes, disk.interface_type, writer);
  writer.PutU32(record::kHost, disk.host);
  writer.PutU32(record::kBus, disk.bus);
  writer.PutU32(record::kTarget, disk.target);
  writer.Put(record::kModel, TextBytes(disk.model.substr(0, DiskDescription::kMaxModelLength)));
  PutHideMode(disk.hide_mode, writer);
  PutLabel(disk.name, writer);
  writer.PutU32(record::kSavedSectors, disk.saved_sectors);
  // Without saved sectors the flag is dropped, so tables_only then reads back as false.
  writer.PutFlag(record::kTablesOnly, disk.saved_sectors != 0 && disk.tables_only);
}

DiskDescription GetDiskDescription(RecordReader& reader) {
  const uint32_t sectors = reader.GetU32(record::kSectorCount);
  ChsAddress geometry = {.sector = reader.GetU8(record::kSectorsPerTrack),
                         .head = reader.GetU8(record::kHighestHead)};
  // No sectors would make the last sector wrap around below, and no sectors per track would divide
  // by zero.
  if (sectors == 0 || geometry.sector == 0) Throw(ErrorCode::kUnsupportedImageVersion);
  // The highest cylinder, counted from 0 as the heads are, hence the + 1 for their number. With
  // 16065000 sectors, 63 per track and highest head 254, it is 16064999 / 255 / 63 = 999.
  geometry.cylinder = (sectors - 1) / (geometry.head + 1) / geometry.sector;

  // One char more than the writer ever stores, so that the terminator set below cuts off nothing
  // of a model of full length.
  std::array<char, DiskDescription::kMaxModelLength + 1> model;
  reader.GetFixed(record::kModel, WritableBytesOf(model));
  model.back() = '\0';

  return {.number = reader.GetU32(record::kDiskNumber),
          .last_sector = sectors - 1,
          .geometry = geometry,
          .sector_size = reader.GetU32(record::kSectorSize),
          .bios_number = reader.Get<uint8_t>(record::kBiosNumber),
          .interface_type = GetChoice(record::kInterfaceTypes, reader),
          .host = reader.GetU32(record::kHost),
          .bus = reader.GetU32(record::kBus),
          .target = reader.GetU32(record::kTarget),
          .model = model.data(),
          .hide_mode = GetHideMode(reader),
          .name = GetLabel(reader),
          .saved_sectors = reader.GetU32(record::kSavedSectors),
          .tables_only = reader.GetFlag(record::kTablesOnly)};
}

void PutHideMode(HideMode mode, RecordWriter& writer) {
  // Any mode other than kHideModeFlagged reads back as kHideModeDefault.
  writer.PutFlag(record::kHideModeFlag, mode == kHideModeFlagged);
}

HideMode GetHideMode(RecordReader& reader) {
  return reader.GetFlag(record::kHideModeFlag) ? kHideModeFlagged : kHideModeDefault;
}

HideMode ReadHideModeItem(RecordReader& reader) {
  for (const RecordId ignored :
       {record::kDiskItem, record::kDiskNumber, record::kSectorCount, record::kSectorsPerTrack,
        record::kHighestHead, record::kSectorSize}) {
    // What is found is not used; the calls matter only for their effect on the reader, ahead of
    // the one record wanted here.
    reader.Find(ignored);
  }
  return GetHideMode(reader);
}

void EncodeCompressionAlgorithm(int level, RecordWriter& writer) {
  if (level < kStoredLevel || level > kMaxCompressionLevel) {
    ThrowInternal("unknown compression algorithm in EncodeCompressionAlgorithm");
  }
  writer.PutFlag(record::kUncompressed, level == kStoredLevel);
}

int DecodeCompressionAlgorithm(RecordReader& reader) {
  // The exact level is not recorded. kFirstZlibLevel stands for all the others, which is enough
  // for reading, as CreateDecompressor makes the same decompressor for every level but
  // kStoredLevel.
  return reader.GetFlag(record::kUncompressed) ? kStoredLevel : kFirstZlibLevel;
}

void PutLabel(std::u16string_view text, RecordWriter& writer) {
  // Ends the text at its first NUL or at the longest length; without a NUL, find gives npos and
  // the minimum is the limit. The length goes into a single byte, so kMaxItemNameLength must not
  // exceed 255.
  text = text.substr(0, std::min(text.find(u'\0'), kMaxItemNameLength));
  Bytes value = {static_cast<uint8_t>(text.size())};
  // First the low bytes of all units, then their high bytes: the units 0041 03A9 become 02 | 41 A9
  // | 00 03.
  for (const int shift : {0, 8}) {
    for (const char16_t unit : text) value.push_back(static_cast<uint8_t>(unit >> shift));
  }
  writer.Put(record::kName, value);
}

std::u16string GetLabel(RecordReader& reader) {
  const ConstByteSpan stored = reader.Find(record::kName).value_or(ConstByteSpan());
  if (stored.empty()) return {};
  const size_t length = stored[0];
  // Bytes may be missing at the end, but not more than the high half and one low byte: for a
  // length of 2, sizes 2 to 5 pass.
  if (stored.size() < length || stored.size() > 2 * length + 1) ThrowImageCorrupted();

  Bytes planes(stored.begin() + 1, stored.end());
  // Fills the missing bytes with zeros, so 02 41 42 reads as "AB", and the loop can index both
  // halves in full.
  planes.resize(2 * length);
  std::u16string text;
  for (size_t i = 0; i < length; ++i) text += char16_t(planes[i] | planes[length + i] << 8);
  return text;
}

}  // namespace resizer
