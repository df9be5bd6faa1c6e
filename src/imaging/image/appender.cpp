// Adds a point to an existing image. For each partition it looks for an earlier backup, the base,
// whose unchanged chunks the new point refers to instead of storing them again.

#include <map>
#include <set>

#include "imaging/image/builder_imp.h"
#include "imaging/image/random_access_stream.h"
#include "imaging/image/volume_backup.h"
#include "runtime/base/scope_exit.h"

namespace resizer {
namespace {

// What stays the same in a file system until it is moved, resized or made anew.
auto LayoutOf(const PartitionParameters& partition) {
  // A partition without a file system gets a new random identifier each time that it is read.
  const FsIdentifier identifier =
      partition.type == FsType::kNone ? FsIdentifier() : partition.identifier;
  // An NTFS volume's sectors are its clusters, which the blocks tell, and the copy of its boot
  // sector, counted just behind them or, where the volume was read through that copy, at the
  // partition's end. Where the copy is counted moves no block, so a volume whose boot sector was
  // lost or mended since its earlier point still builds on that point.
  const uint32_t fs_sectors = partition.type == FsType::kNtfs ? 0 : partition.fs_sectors;
  return std::tuple(partition.sector_size, partition.start_sector, partition.partition_sectors,
                    partition.type, fs_sectors, partition.block_size, partition.blocks,
                    partition.reserved_sectors, partition.fat_sectors, partition.fat_count,
                    partition.root_sectors, partition.inode_size, identifier);
}

bool CanBeBase(const PartitionItem& item, const PartitionParameters& partition,
               const FsDescription& description) {
  return !item.extents.hashes.empty() && LayoutOf(item.partition) == LayoutOf(partition) &&
         item.description.identifier == description.identifier;
}

class BackupImageAppender final : public BackupImageBuilderImp {
 public:
  BackupImageAppender(std::unique_ptr<rio_file> file, rio_file& image, uint64_t size)
      : BackupImageBuilderImp(std::move(file), size), image_(image), opener_(input_, list()) {
    SeekToEnd();
  }

  bool SetPassword(ConstByteSpan password) override {
    const ScopeExit seek([this] { SeekToEnd(); });
    return opener_.SetPassword(password);
  }

  void SelectBase(const PartitionParameters& partition, const FsDescription& description) override {
    const PointKind kind = GetParameters().point_kind;
    if (kind == PointKind::kFull) return;
    std::optional<uint32_t> base;
    for (uint32_t index = 1; index < list().items.size(); ++index) {
      if (kind == PointKind::kDifferential && list().Find<PointItem>(index)) break;
      const auto* item = list().Find<PartitionItem>(index);
      if (item == nullptr || !CanBeBase(*item, partition, description)) continue;
      if (!base || item->description.sector_by_sector == description.sector_by_sector) base = index;
    }
    if (base) selected_.insert(*base);
  }

  ErrorRef PrepareBases() override {
    return CatchErrors([&] {
      output().ThrowIfFailed();
      const ScopeExit seek([this] { SeekToEnd(); });
      // In the order of the file, so that each volume is needed once.
      std::vector<uint32_t> indexes(selected_.begin(), selected_.end());
      std::ranges::sort(indexes, {}, [&](uint32_t index) { return Item(index).extents.stream; });
      for (const uint32_t index : indexes) prepared_[index] = LoadBase(index);
    });
  }

 private:
  const PartitionItem& Item(uint32_t index) { return *list().Find<PartitionItem>(index); }

  // In a plain file, reading moves the position at which the next byte is written.
  void SeekToEnd() { image_.SeekSet(output().position()); }

  std::vector<ZeroedSectors> ZerosOfBases() const override {
    std::vector<ZeroedSectors> zeros;
    std::set<uint32_t> points;
    for (const uint32_t base : selected_) {
      uint32_t point = base;
      while (point > 0 && !list().Find<PointItem>(point)) --point;
      if (const auto* item = list().Find<PointItem>(point); item && points.insert(point).second) {
        std::ranges::copy(list().ZerosOf(item->identity), std::back_inserter(zeros));
      }
    }
    return zeros;
  }

  void BeginPoint() override {
    ThrowIfError<Error>(opener_.list_error());
    BackupImageBuilderImp::BeginPoint();
  }

  PreviousBackup LoadBase(uint32_t index) {
    const PartitionItem& item = Item(index);
    PreviousBackup base = {.stream = ReadPartitionMetadata(input_, item.extents.stream),
                           .item = index};
    if (base.stream.random_access) Throw(ErrorCode::kUnsupportedImageVersion);
    const ChunkMap& chunks = base.stream.chunks;
    base.slot_count = std::max<size_t>(
        chunks.size(), ChunkSlotCount(item.partition.partition_sectors, base.stream.format));

    const std::vector<MD5::Digest> dense =
        ReadChunkHashes(input_, item.extents.hashes, base.stream);
    auto next_hash = dense.begin();
    base.hashes.reserve(base.slot_count);
    for (const Extent chunk : chunks) {
      base.hashes.push_back(chunk.empty() ? MD5::Digest() : *next_hash++);
    }
    base.changes = ReadChangeTable(input_, item.extents.change_table);
    // Opened only where a read of the new point fails, which is seldom.
    auto stored = std::make_shared<std::unique_ptr<ImageStream>>();
    base.read_base = [this, stored, item](uint64_t first_sector, ByteSpan room) {
      const ScopeExit seek([this] { SeekToEnd(); });
      if (!*stored) *stored = OpenImageStream(input_, list(), item);
      if (const ErrorRef error = (*stored)->Read(first_sector, room)) {
        ThrowCausedBy(ErrorCode::kRead, error);
      }
    };
    return base;
  }

  // Whether new chunks can stand beside those of `base` in one stream.
  bool Suits(const StreamMetadata& base, const PartitionParameters& partition,
             const FsDescription& description) const {
    const ChunkFormat& format = base.format;
    if (format.sector_size != partition.sector_size ||
        (format.level == kStoredLevel) != (GetParameters().compression_level == kStoredLevel)) {
      return false;
    }
    if (description.sector_by_sector) return base.start_offset == 0;
    const uint64_t first_block = uint64_t{FirstDataSector(partition)} + base.start_offset;
    return partition.block_size % format.sectors_per_block == 0 &&
           first_block % format.sectors_per_chunk() == 0;
  }

  PreviousBackup CreatePreviousBackup(const PartitionParameters& partition,
                                      const FsDescription& description) override {
    for (const auto& [index, candidate] : prepared_) {
      if (CanBeBase(Item(index), partition, description) &&
          Suits(candidate.stream, partition, description)) {
        PreviousBackup base = std::move(prepared_.extract(index).mapped());
        base.stream.format.level = GetParameters().compression_level;
        return base;
      }
    }
    return BackupImageBuilderImp::CreatePreviousBackup(partition, description);
  }

  rio_file& image_;
  ImageFile input_{image_};
  BackupImageOpener opener_;
  std::set<uint32_t> selected_;  // Item indexes, as are the keys below.
  std::map<uint32_t, PreviousBackup> prepared_;
};

}  // namespace
}  // namespace resizer

ErrorRef CreateAppender(std::unique_ptr<rio_file> image,
                        std::unique_ptr<BackupImageBuilder>& appender) {
  using namespace resizer;
  appender.reset();
  return CatchErrors([&] {
    if (!image) Throw(ErrorCode::kRead);
    rio_file& file = *image;
    const uint64_t size = file.GetSize();
    if (file.failed()) ThrowCausedBy(ErrorCode::kRead, file.last_error());
    appender = std::make_unique<BackupImageAppender>(std::move(image), file, size);
  });
}
