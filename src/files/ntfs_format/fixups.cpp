#include "files/ntfs_format/fixups.h"

#include "files/ntfs_format/records.h"
#include "runtime/base/byte_reader.h"

namespace ntfs {
namespace {

// The sequence number and the saved words; empty when the header is wrong.
std::span<le16> UpdateSequence(ByteSpan block, size_t header_size) {
  if (block.size() < kFixupStride) return {};
  const auto header = LoadRecord<MultiSectorHeader>(block);
  const size_t count = header.update_count;
  if (count != UpdateSequenceCount(block.size()) || header.update_offset < header_size ||
      !RangeFits(header.update_offset, count * sizeof(le16), kFixupStride - sizeof(le16))) {
    return {};
  }
  return {&RecordAt<le16>(block, header.update_offset), count};
}

// Strides count from 1, like their words in the array.
le16& LastWord(ByteSpan block, size_t stride) {
  return RecordAt<le16>(block, stride * kFixupStride - sizeof(le16));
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
  const std::span<le16> words = UpdateSequence(block, header_size);
  if (words.empty() || words[0] == 0) return false;
  for (size_t stride = 1; stride < words.size(); ++stride) {
    if (LastWord(block, stride) != words[0]) return false;
  }
  for (size_t stride = 1; stride < words.size(); ++stride) LastWord(block, stride) = words[stride];
  return true;
}

}  // namespace ntfs
