// What follows the chunks of a disk or a partition and tells where they are:
//
//   stream metadata   u8 length | header records | chunk map
//   chunk hashes      the MD5 of each stored chunk, in the order of the map
//   change table      a bitmap that ends with its last set bit | 16 bytes for each set bit
//
// The chunk map has an entry for each chunk slot up to the last one in use:
//
//   le64 distance from the end of the previous stored chunk | le32 stored size, 0 if there is none
//   | for a disk, le32 number of the chunk's first sector
//
// A distance d is coded as 2d, or as -2d + 1 when it is negative. The entries are rewritten as byte
// planes and compressed as one buffer. A random-access stream has an index tree instead of a map.

#pragma once

#include <optional>
#include <vector>

#include "imaging/image/chunk.h"
#include "imaging/image/chunk_map.h"
#include "imaging/image/image_file.h"
#include "imaging/image/records.h"
#include "imaging/volume/fs_processor.h"

namespace resizer {

// "None" in the 32-bit fields of an image.
inline constexpr uint32_t kNoValue = 0x7FFFFFFF;

// Twice what the largest partition needs at the usual chunk size.
inline constexpr uint32_t kMaxChunkSlots = 1 << 24;

struct RandomAccessLayout {
  uint32_t chunk_count = 0;
  uint32_t slots_per_chunk = 0;
  uint32_t sectors_per_storage_block = 0;
  uint32_t root = kNoValue;
};

struct StreamMetadata {
  ChunkFormat format;
  // Sector positions before the partition's first, which put its block 0 at the start of a chunk.
  uint32_t start_offset = 0;
  ChunkMap chunks;
  std::vector<uint32_t> first_sectors;  // Of a disk's chunks.
  std::optional<RandomAccessLayout> random_access;
};

// What a file system has digested of its metadata, to tell unchanged files at the next backup.
struct ChangeTable {
  Bitmap items;
  DigestArray digests;
};

// Whatever these return has been checked against the size of the file.
StreamMetadata ReadPartitionMetadata(ImageFile& file, const Extent& extent);
StreamMetadata ReadDiskMetadata(ImageFile& file, const Extent& extent);
// One for each stored chunk of `stream`.
std::vector<MD5::Digest> ReadChunkHashes(ImageFile& file, const Extent& extent,
                                         const StreamMetadata& stream);
ChangeTable ReadChangeTable(ImageFile& file, const Extent& extent);

// An empty table takes no bytes and has an empty extent.
Extent WriteStreamMetadata(StreamWrapper& output, const StreamMetadata& stream);
Extent WriteChunkHashes(StreamWrapper& output, std::span<const MD5::Digest> hashes);
Extent WriteChangeTable(StreamWrapper& output, const ChangeTable& table);

// The header records that sequential and random-access streams share, and their framing.
RecordWriter MakeHeaderRecords(const StreamMetadata& stream, uint32_t chunk_count);
Bytes FrameHeader(const RecordWriter& records);

constexpr uint64_t EncodeZigZag(int64_t value) {
  return value >= 0 ? 2 * static_cast<uint64_t>(value) : 2 * -static_cast<uint64_t>(value) + 1;
}
constexpr int64_t DecodeZigZag(uint64_t code) {
  return (code % 2 == 0 ? 1 : -1) * static_cast<int64_t>(code / 2);
}

}  // namespace resizer
