#include "files/ntfs_format/fixups.h"

#include "files/ntfs_format/records.h"
#include "runtime/base/byte_reader.h"

namespace ntfs {
namespace {

// The sequence number and the saved words of an array at `offset` of `count` words; empty where
// they do not fit the first stride, or the structure is shorter than one.
std::span<le16> ArrayAt(ByteSpan block, size_t offset, size_t count) {
  if (block.size() < kFixupStride || count != UpdateSequenceCount(block.size()) ||
      !RangeFits(offset, count * sizeof(le16), kFixupStride - sizeof(le16))) {
    return {};
  }
  return {&RecordAt<le16>(block, offset), count};
}

// The array that the header describes; empty when the header is wrong.
std::span<le16> UpdateSequence(ByteSpan block, size_t header_size) {
  if (block.size() < kFixupStride) return {};
  const auto header = LoadRecord<MultiSectorHeader>(block);
  if (header.update_offset < header_size) return {};
  return ArrayAt(block, header.update_offset, header.update_count);
}

// Strides count from 1, like their words in the array.
le16& LastWord(ByteSpan block, size_t stride) {
  return RecordAt<le16>(block, stride * kFixupStride - sizeof(le16));
}

bool PutWordsBack(ByteSpan block, std::span<le16> words) {
  if (words.empty() || words[0] == 0) return false;
  for (size_t stride = 1; stride < words.size(); ++stride) {
    if (LastWord(block, stride) != words[0]) return false;
  }
  for (size_t stride = 1; stride < words.size(); ++stride) LastWord(block, stride) = words[stride];
  return true;
}

}  // namespace

bool ProtectSectors(ByteSpan block) {
  const std::span<le16> words = UpdateSequence(block, sizeof(MultiSectorHeader));
  if (words.empty()) return false;
  words[0] = words[0] == UINT16_MAX ? 1 : words[0] + 1;
  for (size_t stride = 1; stride < words.size(); ++stride) {
    words[stride] = std::exchange(LastWord(block, stride), words[0]);
  }
  return true;
}

bool UnprotectSectors(ByteSpan block, size_t header_size) {
  return PutWordsBack(block, UpdateSequence(block, header_size));
}

bool UnprotectSectorsAt(ByteSpan block, size_t place) {
  return PutWordsBack(block, ArrayAt(block, place, UpdateSequenceCount(block.size())));
}

std::optional<MisplacedSequence> UnprotectFileRecordByUsualPlace(uint32_t number, ByteSpan record) {
  if (record.size() < sizeof(FileRecordHeader) || number < kFirstUserRecord) return std::nullopt;
  const auto header = LoadRecord<FileRecordHeader>(record);
  if (header.protection.magic != FileRecordHeader::kMagic || !header.base.IsNull() ||
      (header.flags & FileRecordHeader::kDirectory) != 0) {
    return std::nullopt;
  }
  // Behind the record's own number from version 3.1 on, and where that number lies before it: a
  // record that holds its number there has the newer header.
  constexpr size_t kNewerPlace = FileRecordHeader::kRecordNumberOffset + sizeof(le32);
  const bool newer = LoadRecord<le32>(record, FileRecordHeader::kRecordNumberOffset) == number;
  for (const size_t place : {kNewerPlace, sizeof(FileRecordHeader)}) {
    if ((newer && place != kNewerPlace) ||
        place + UpdateSequenceCount(record.size()) * sizeof(le16) > header.first_attribute ||
        !UnprotectSectorsAt(record, place)) {
      continue;
    }
    return MisplacedSequence{
        .place = place,
        .offset_wrong = header.protection.update_offset != place,
        .count_wrong = header.protection.update_count != UpdateSequenceCount(record.size())};
  }
  return std::nullopt;
}

}  // namespace ntfs
