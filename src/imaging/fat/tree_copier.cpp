#include "imaging/fat/tree_copier.h"

#include "imaging/volume/runs.h"
#include "runtime/base/byte_reader.h"

namespace resizer::fat {

TreeCopier::TreeCopier(const Tree& tree, FSProcessor& target, const Layout& layout,
                       const ShortName& label, bool copy_on_write)
    : target_(target),
      layout_(layout),
      cluster_bytes_(layout.cluster_sectors * kSectorSize),
      label_entry_(MakeEntry(label, DosAttribute::kVolumeLabel)),
      stream_(tree, layout),
      plan_(PlanCopy(stream_, target, layout, copy_on_write)),
      table_(layout),
      buffer_(plan_.buffer_blocks * cluster_bytes_) {
  BuildFatFromRemap();
}

void TreeCopier::BuildFatFromRemap() {
  for (uint32_t node = 0; node < stream_.tree().nodes.size(); ++node) {
    const auto [first, end] = stream_.BlocksOf(node);
    for (uint32_t block = first; block < end; ++block) {
      table_.SetNext(plan_.remap.Get(block),
                     block + 1 < end ? plan_.remap.Get(block + 1) : AllocationTable::kEndOfChain);
    }
  }
  ForEachSetBit(plan_.bad_clusters,
                [&](uint32_t cluster) { table_.SetNext(cluster, AllocationTable::kBad); });
}

uint32_t TreeCopier::RemapSector(const FSProcessor& volume, uint32_t sector) const {
  if (sector == 0) return 0;
  if (sector == volume.start_sector()) return target_.start_sector();
  for (const BlockStream::Piece& piece : stream_.pieces()) {
    if (piece.volume != &volume || sector - piece.DeviceSector() >= piece.count) continue;
    const uint64_t position = piece.position + (sector - piece.DeviceSector());
    const uint32_t cluster = plan_.remap.Get(position / layout_.cluster_sectors);
    return target_.start_sector() + layout_.ClusterSector(cluster) +
           position % layout_.cluster_sectors;
  }
  return 0;
}

DirEntry TreeCopier::ConvertEntry(const Tree::Entry& entry) const {
  DirEntry converted = entry.stored;
  if (IsLongName(converted)) return converted;
  uint32_t cluster = 0;  // also how ".." names the root, on FAT32 too
  if (entry.node != Tree::kNoNode && entry.node != Tree::kRoot) {
    cluster = plan_.remap.Get(stream_.BlocksOf(entry.node).first) + kFirstStoredCluster;
  }
  converted.cluster_low = cluster;
  if (layout_.is_fat32 || entry.from_fat32) converted.cluster_high = cluster >> 16;
  return converted;
}

void TreeCopier::ConvertDirectory(uint32_t node, size_t first, ByteSpan room) const {
  const std::vector<Tree::Entry>& entries = stream_.tree().nodes[node].entries;
  for (size_t i = 0; i < room.size() / sizeof(DirEntry); ++i) {
    auto& slot = RecordAt<DirEntry>(room, i * sizeof(DirEntry));
    if (first + i < entries.size()) {
      slot = ConvertEntry(entries[first + i]);
    } else if (first + i == entries.size() && node == Tree::kRoot && !IsBlank(label_entry_.name)) {
      slot = label_entry_;
    }
  }
}

void TreeCopier::ReadBlocks(uint32_t first, uint32_t end, ByteSpan buffer) const {
  std::vector<uint32_t> blocks;
  for (uint32_t i = first; i < end; ++i) blocks.push_back(plan_.moving_blocks.Get(i));
  std::ranges::fill(buffer.first(blocks.size() * cluster_bytes_), 0);

  ForEachRun(blocks, [&](size_t index, uint32_t count) {
    const ByteSpan room = buffer.subspan(index * cluster_bytes_);
    stream_.ForEachExtent(
        {blocks[index], blocks[index] + count}, [&](const Extent& extent, uint64_t offset) {
          extent.volume->ReadSectors(
              extent.sector, room.subspan(offset * kSectorSize, extent.count * kSectorSize));
        });
  });
  for (size_t index = 0; index < blocks.size(); ++index) {
    const uint32_t node = stream_.NodeOf(blocks[index]);
    if (!stream_.tree().nodes[node].is_directory) continue;
    const size_t offset = (blocks[index] - stream_.BlocksOf(node).first) * cluster_bytes_;
    ConvertDirectory(node, offset / sizeof(DirEntry),
                     buffer.subspan(index * cluster_bytes_, cluster_bytes_));
  }
}

void TreeCopier::WriteBlocks(uint32_t first, uint32_t end, ConstByteSpan buffer) {
  std::vector<uint32_t> clusters;
  for (uint32_t i = first; i < end; ++i) {
    clusters.push_back(plan_.remap.Get(plan_.moving_blocks.Get(i)));
  }
  ForEachRun(clusters, [&](size_t index, size_t count) {
    target_.WriteSectors(layout_.ClusterSector(clusters[index]),
                         buffer.subspan(index * cluster_bytes_, count * cluster_bytes_));
  });
}

void TreeCopier::CopyClusters() {
  uint32_t read = 0;
  uint32_t written = 0;  // the buffer begins with this block
  for (const auto [read_end, write_end] : plan_.batches) {
    target_.ReportProgress();
    ReadBlocks(read, read_end, buffer_.span().subspan((read - written) * cluster_bytes_));
    WriteBlocks(written, write_end, buffer_);
    std::memmove(buffer_.data(), buffer_.data() + (write_end - written) * cluster_bytes_,
                 (read_end - write_end) * cluster_bytes_);
    read = read_end;
    written = write_end;
  }
  buffer_ = {};
}

void TreeCopier::WriteTables() {
  table_.WriteAllCopies(target_);
  if (layout_.is_fat32) return;
  AlignedBuffer root(layout_.root_sectors * kSectorSize);
  ConvertDirectory(Tree::kRoot, 0, root);
  target_.WriteSectors(layout_.RootSector(), root);
}

}  // namespace resizer::fat
