#include "imaging/image/stream_metadata.h"

#include "imaging/image/description_records.h"
#include "imaging/image/record_ids.h"
#include "runtime/base/byte_reader.h"

namespace resizer {
namespace {

struct MapEntry {
  le64 distance;
  le32 stored_size;
  le32 first_sector;  // Left out of a partition's map.
};
static_assert(sizeof(MapEntry) == 16);

size_t EntrySize(const ChunkFormat& format) {
  return format.of_disk() ? sizeof(MapEntry) : offsetof(MapEntry, first_sector);
}

ConstByteSpan DigestBytes(std::span<const MD5::Digest> digests) {
  return {reinterpret_cast<const uint8_t*>(digests.data()), digests.size_bytes()};
}

std::vector<MD5::Digest> ToDigests(ConstByteSpan bytes) {
  std::vector<MD5::Digest> digests(bytes.size() / sizeof(MD5::Digest));
  ByteReader reader(bytes);
  for (MD5::Digest& digest : digests) digest = reader.Read<MD5::Digest>();
  return digests;
}

Bytes EncodeMap(const StreamMetadata& stream) {
  const size_t count = stream.chunks.size();
  const size_t entry_size = EntrySize(stream.format);
  Bytes planes(count * entry_size);
  uint64_t previous_end = 0;
  for (size_t slot = 0; slot < count; ++slot) {
    const Extent chunk = stream.chunks[slot];
    if (chunk.empty()) continue;
    const MapEntry entry = {EncodeZigZag(static_cast<int64_t>(chunk.offset - previous_end)),
                            chunk.size, stream.format.of_disk() ? stream.first_sectors[slot] : 0};
    for (size_t plane = 0; plane < entry_size; ++plane) {
      planes[plane * count + slot] = BytesOf(entry)[plane];
    }
    previous_end = chunk.end();
  }
  return planes;
}

Bytes UnpackMap(ConstByteSpan packed, const ChunkFormat& format, size_t count) {
  constexpr size_t kBestDeflateRatio = 1032;
  const size_t size = count * EntrySize(format);
  if (size / kBestDeflateRatio > packed.size()) ThrowImageCorrupted();
  Bytes planes(size);
  if (CreateDecompressor(format.level)->Compress(packed, planes) != size) ThrowImageCorrupted();
  return planes;
}

void DecodeMap(ImageFile& file, ConstByteSpan packed, size_t count, StreamMetadata& stream) {
  const ChunkFormat& format = stream.format;
  const Bytes planes = UnpackMap(packed, format, count);
  const size_t entry_size = EntrySize(format);
  stream.chunks.reserve(count);
  uint64_t previous_end = 0;
  for (size_t slot = 0; slot < count; ++slot) {
    MapEntry entry{};
    for (size_t plane = 0; plane < entry_size; ++plane) {
      WritableBytesOf(entry)[plane] = planes[plane * count + slot];
    }
    const Extent chunk = {previous_end + DecodeZigZag(entry.distance), entry.stored_size};
    if (!chunk.empty()) file.CheckInside(chunk);
    previous_end = chunk.end();
    stream.chunks.push_back(chunk);
    if (format.of_disk()) stream.first_sectors.push_back(entry.first_sector);
  }
}

void ReadPartitionRecords(RecordReader& records, StreamMetadata& stream) {
  stream.format.sectors_per_block = records.GetU32(record::kSectorsPerBlock);
  stream.start_offset = records.GetU32(record::kStartOffset);
  records.GetU32(record::kObsoleteStreamValue);
  if (stream.start_offset >= stream.format.sectors_per_chunk()) ThrowImageCorrupted();
  if (!records.GetFlag(record::kRandomAccess)) return;
  stream.random_access = {
      .chunk_count = records.GetU32(record::kChunkCount),
      .slots_per_chunk = records.GetU32(record::kSlotsPerChunk),
      .sectors_per_storage_block = records.GetU32(record::kSectorsPerStorageBlock),
      .root = records.GetU32(record::kIndexRoot, kNoValue)};
}

StreamMetadata ReadMetadata(ImageFile& file, const Extent& extent, ItemKind kind) {
  const Bytes bytes = file.Read(extent);
  ByteReader reader(bytes, ThrowImageCorrupted);
  RecordReader records(reader.ReadBytes(reader.Read<uint8_t>()));

  StreamMetadata stream = {.format = {.sector_size = records.GetU32(record::kSectorSize),
                                      .blocks_per_chunk = records.GetU32(record::kBlocksPerChunk),
                                      .level = DecodeCompressionAlgorithm(records)}};
  const uint32_t count = records.GetU32(record::kChunkCount);
  if (kind == ItemKind::kPartition) ReadPartitionRecords(records, stream);
  records.CheckAllRead();
  if (!stream.format.IsSane() || count > kMaxChunkSlots) ThrowImageCorrupted();

  if (!stream.random_access) DecodeMap(file, reader.ReadBytes(reader.remaining()), count, stream);
  return stream;
}

}  // namespace

StreamMetadata ReadPartitionMetadata(ImageFile& file, const Extent& extent) {
  return ReadMetadata(file, extent, ItemKind::kPartition);
}

StreamMetadata ReadDiskMetadata(ImageFile& file, const Extent& extent) {
  return ReadMetadata(file, extent, ItemKind::kDisk);
}

std::vector<MD5::Digest> ReadChunkHashes(ImageFile& file, const Extent& extent,
                                         const StreamMetadata& stream) {
  const size_t stored = stream.chunks.size() - std::ranges::count_if(stream.chunks, &Extent::empty);
  if (extent.size != stored * sizeof(MD5::Digest)) ThrowImageCorrupted();
  return ToDigests(file.Read(extent));
}

ChangeTable ReadChangeTable(ImageFile& file, const Extent& extent) {
  const Bytes bytes = file.Read(extent);
  // The bitmap is as long as it must be for itself and its values to fill the extent.
  size_t bitmap_size = 0;
  size_t explained = 0;
  while (explained < bytes.size()) {
    explained += 1 + sizeof(MetadataDigest) * std::popcount(bytes[bitmap_size++]);
  }
  if (explained != bytes.size()) ThrowImageCorrupted();

  ChangeTable table = {Bitmap(bitmap_size * 8), ToDigests(std::span(bytes).subspan(bitmap_size))};
  table.items.LoadBytes(0, std::span(bytes).first(bitmap_size));
  return table;
}

RecordWriter MakeHeaderRecords(const StreamMetadata& stream, uint32_t chunk_count) {
  RecordWriter records;
  records.PutU32(record::kSectorSize, stream.format.sector_size);
  records.PutU32(record::kSectorsPerBlock, stream.format.sectors_per_block);
  records.PutU32(record::kBlocksPerChunk, stream.format.blocks_per_chunk);
  records.PutU32(record::kStartOffset, stream.start_offset);
  records.PutU32(record::kChunkCount, chunk_count);
  EncodeCompressionAlgorithm(stream.format.level, records);
  return records;
}

Bytes FrameHeader(const RecordWriter& records) {
  Bytes header = records.Serialize();
  header.insert(header.begin(), static_cast<uint8_t>(header.size()));
  return header;
}

Extent WriteStreamMetadata(StreamWrapper& output, const StreamMetadata& stream) {
  Bytes bytes = FrameHeader(MakeHeaderRecords(stream, stream.chunks.size()));
  const size_t header_size = bytes.size();
  const Bytes planes = EncodeMap(stream);
  const std::unique_ptr<Compressor> compressor = CreateCompressor(stream.format.level);
  bytes.resize(header_size + compressor->MaxOutput(planes.size()));
  bytes.resize(header_size + compressor->Compress(planes, std::span(bytes).subspan(header_size)));
  return output.Write(bytes);
}

Extent WriteChunkHashes(StreamWrapper& output, std::span<const MD5::Digest> hashes) {
  return hashes.empty() ? Extent() : output.Write(DigestBytes(hashes));
}

Extent WriteChangeTable(StreamWrapper& output, const ChangeTable& table) {
  const uint64_t count = table.items.Count();
  if (count != table.digests.size()) ThrowInternal("inconsistent change table");
  if (count == 0) return {};
  const uint64_t last_item = table.items.FindNthSet(0, count - 1);
  Extent extent = output.Write(table.items.bytes().first(last_item / 8 + 1));
  extent.size += output.Write(DigestBytes(table.digests)).size;
  return extent;
}

}  // namespace resizer
