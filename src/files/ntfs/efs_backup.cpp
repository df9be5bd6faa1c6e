/*
 * Lays out an encrypted file as a chain of backup parts, copying its data as stored. The caller
 * adds the header part with the keys once, then two parts for each stream: a fixed stream header
 * and the blocks, which are made one at a time as they are asked for. EfsBlocks keeps the next
 * block ready: record_size tells its size, ReadRecord fills a buffer of that size and moves on to
 * the block after it, and a size of 0 ends the stream.
 */
#include "files/ntfs/efs_backup.h"

#include "files/ntfs/damage.h"
#include "runtime/base/byte_writer.h"

namespace ntfs {
namespace {

constexpr uint64_t kSectorsPerBlock = 128;
constexpr std::u16string_view kKeyStreamName = u"\x1910";

using Signature = std::array<le16, 4>;

struct FileHeader {
  le32 version = 0x100;
  Signature signature = {'R', 'O', 'B', 'S'};
  uint8_t reserved[8] = {};
};
static_assert(sizeof(FileHeader) == 20);

// The name follows, and counts in the length.
struct StreamHeader {
  // Header and name in bytes: a name of 5 units gives 28 + 10 = 38.
  le32 length;
  Signature signature = {'N', 'T', 'F', 'S'};
  uint8_t reserved[12] = {};
  le32 name_size;
};
static_assert(sizeof(StreamHeader) == 28);

struct BlockHeader {
  le32 length;  // Of the whole block.
  Signature signature = {'G', 'U', 'R', 'E'};
  le32 reserved = 0;
};
static_assert(sizeof(BlockHeader) == 16);

// Follows the header of a data block. Behind it, a le32 for each unit tells its stored size.
struct DataDescription {
  le64 position;
  // Counted from this description, not from the block's start: 512 - 16 = 496 with sectors of 512
  // bytes.
  le32 length;  // Up to the stored sectors.
  le32 data_bytes;
  le32 valid_bytes;
  le16 reserved = 0;
  uint8_t unit_shift;
  uint8_t chunk_shift;
  uint8_t cluster_shift;
  uint8_t one = 1;
  le16 unit_count;
};
static_assert(sizeof(DataDescription) == 28);

void WriteStreamHeader(ByteWriter& writer, std::u16string_view name) {
  const size_t name_size = name.size() * sizeof(char16_t);
  writer.Write(StreamHeader{.length = sizeof(StreamHeader) + name_size, .name_size = name_size});
  writer.WriteUtf16(name);
}

// Right for powers of two alone: 4096 gives 12.
uint8_t Log2(uint64_t power) { return std::countr_zero(power); }

class EfsBlocks final : public BackupPart {
 public:
  // The geometry is kept by reference and must outlive the part. The members are set in the order
  // of their declaration, which ranges_ relies on: it needs stream_ and size_.
  EfsBlocks(Attribute stream, const VolumeGeometry& geometry)
      : BackupPart(BackupStreamKind::kEncryptedData),
        stream_(std::move(stream)),
        geometry_(geometry),
        size_(stream_.GetDataSize()),
        ranges_(stream_.GetDataRanges(0, size_)) {
    // Anything but one range over the whole stream means holes, and then the blocks are described
    // unit by unit. Clusters of 4096 bytes with a shift of 4 give units of 65536.
    if (size_ != 0 && ranges_ != std::vector<FileExtent>{{0, size_}}) {
      const uint8_t shift = stream_.entry().extent().compression_shift;
      RequireSound(shift < std::numeric_limits<uint16_t>::digits);
      unit_ = uint64_t{geometry.cluster_size} << shift;
    }
    FindBlock();
  }

  size_t record_size() const override {
    return position_ >= size_ ? 0 : geometry_.sector_size + (stored_ ? length_ : 0);
  }

  // The header describes the block at position_, so it is made before the position moves. The last
  // block is rounded up to whole sectors, so position_ may end beyond size_.
  void ReadRecord(ByteSpan record) override {
    std::ranges::copy(MakeHeader(), record.begin());
    if (stored_) stream_.ReadWhole(position_, record.subspan(geometry_.sector_size));
    position_ += length_;
    FindBlock();
  }

 private:
  void FindBlock() {
    if (position_ >= size_) return;
    // The first range that ends after position_; the search needs the ranges in ascending order.
    // If it starts later, position_ is in a hole that lasts until that start, or until size_ when
    // no range is left. So a block is either all stored or all hole.
    const auto range = std::ranges::partition_point(
        ranges_, [this](const FileExtent& one) { return one.start + one.length <= position_; });
    stored_ = range != ranges_.end() && range->start <= position_;
    uint64_t end = size_;
    if (range != ranges_.end()) end = range->start + (stored_ ? range->length : 0);

    uint64_t limit = kSectorsPerBlock * geometry_.sector_size;
    const size_t room = geometry_.sector_size - sizeof(BlockHeader) - sizeof(DataDescription);
    // The sizes of all units must fit in the header's sector. With sectors of 512 bytes, 468 are
    // left, enough for 117 units; units of 512 bytes then limit the block to 59904 bytes instead
    // of 65536.
    if (unit_ != 0) limit = std::min(limit, room / sizeof(le32) * unit_);
    length_ = RoundUp(std::min(limit, end - position_), geometry_.sector_size);
  }

  // A stream without holes lists its block as a single size. Otherwise a stored block of 10240
  // bytes in units of 4096 lists 4096, 4096 and 2048.
  std::vector<uint32_t> UnitSizes() const {
    if (unit_ == 0) return {static_cast<uint32_t>(length_)};
    std::vector<uint32_t> sizes(length_ / unit_, stored_ ? unit_ : 0);
    if (length_ % unit_ != 0) sizes.push_back(length_ % unit_);
    return sizes;
  }

  Bytes MakeHeader() const {
    const std::vector<uint32_t> units = UnitSizes();
    // Without the rounding: a stream of 1000 bytes has a length_ of 1024 but 1000 data bytes.
    const uint32_t data_bytes = std::min(length_, size_ - position_);
    const uint8_t unit_shift = Log2(unit_ != 0 ? unit_ : geometry_.cluster_size);
    ByteWriter writer;
    writer.Write(BlockHeader{.length = record_size()});
    writer.Write(DataDescription{.position = position_,
                                 .length = geometry_.sector_size - sizeof(BlockHeader),
                                 .data_bytes = data_bytes,
                                 .valid_bytes = data_bytes,
                                 .unit_shift = unit_shift,
                                 .chunk_shift = unit_shift,
                                 .cluster_shift = Log2(geometry_.cluster_size),
                                 .unit_count = units.size()});
    for (const uint32_t size : units) writer.Write<le32>(size);
    writer.PadToMultipleOf(geometry_.sector_size);
    return writer.Take();
  }

  const Attribute stream_;
  const VolumeGeometry& geometry_;
  const uint64_t size_;
  const std::vector<FileExtent> ranges_;
  uint64_t unit_ = 0;  // 0 for a stream without holes.

  // The next block.
  uint64_t position_ = 0;
  // In whole sectors, also for a hole, where no data follows the header.
  uint64_t length_ = 0;
  bool stored_ = false;
};

}  // namespace

void AddEfsHeader(BackupParts& parts, ConstByteSpan efs_value) {
  ByteWriter writer;
  writer.Write(FileHeader{});
  WriteStreamHeader(writer, kKeyStreamName);
  // The keys follow the block header directly, without a data description or padding: a value of
  // 600 bytes makes a block of 616.
  writer.Write(BlockHeader{.length = sizeof(BlockHeader) + efs_value.size()});
  writer.WriteBytes(efs_value);
  parts.push_back(std::make_unique<FixedRecord>(BackupStreamKind::kEncryptedData, writer.bytes()));
}

// An empty stream still gets its header; its EfsBlocks then has a record size of 0 from the start.
void AddEfsStream(BackupParts& parts, const Attribute& stream, const VolumeGeometry& geometry) {
  ByteWriter writer;
  WriteStreamHeader(writer, StreamNameOf(stream.key().name));
  parts.push_back(std::make_unique<FixedRecord>(BackupStreamKind::kEncryptedData, writer.bytes()));
  parts.push_back(std::make_unique<EfsBlocks>(stream, geometry));
}

}  // namespace ntfs
