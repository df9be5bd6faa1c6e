/*
 * Writes a source tree to a target volume whose layout is already known. The constructor lays the
 * tree out as a stream of cluster-sized blocks, plans where each block goes and fills the
 * allocation table from that plan, before any data moves. File data is then copied either in one
 * sweep per source volume or, when source and target share a device, in planned batches through a
 * buffer. Directories are rebuilt from the tree's entries on both paths, because their cluster
 * numbers change.
 */
#include "imaging/fat/tree_copier.h"

#include <map>

#include "imaging/volume/runs.h"
#include "imaging/volume/sector_copy.h"
#include "runtime/base/byte_reader.h"

namespace resizer::fat {
namespace {

constexpr size_t kSweepWriteBytes = 4 * kMiB;

}  // namespace

// The order of the members matters: the plan needs the stream, and the buffer's size needs the
// plan, the cluster size and, through ReadsApart, the stream and the target. A copy in one sweep
// does not use the buffer, so it gets no room then.
TreeCopier::TreeCopier(const Tree& tree, FSProcessor& target, const Layout& layout,
                       const ShortName& label, bool copy_on_write)
    : target_(target),
      layout_(layout),
      cluster_bytes_(layout.cluster_sectors * kSectorSize),
      label_entry_(MakeEntry(label, DosAttribute::kVolumeLabel)),
      stream_(tree, layout),
      plan_(PlanCopy(stream_, target, layout, copy_on_write)),
      table_(layout),
      buffer_(ReadsApart() ? 0 : plan_.buffer_blocks * cluster_bytes_) {
  BuildFatFromRemap();
}

// The blocks of a node follow one another in the stream, so its chain is their new clusters in
// that order. Blocks 4 to 6 placed on clusters 9, 12 and 13 give 9 to 12, 12 to 13, and an end
// mark on 13. A node without blocks gets no chain.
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

// Takes and returns sectors counted from the start of the device. 0 stands for no sector, both as
// input and where no piece of that volume holds the sector.
uint32_t TreeCopier::RemapSector(const FSProcessor& volume, uint32_t sector) const {
  if (sector == 0) return 0;
  if (sector == volume.start_sector()) return target_.start_sector();
  for (const BlockStream::Piece& piece : stream_.pieces()) {
    // The subtraction is unsigned: a sector before the piece wraps to a huge value and fails the
    // same test as one behind it.
    if (piece.volume != &volume || sector - piece.DeviceSector() >= piece.count) continue;
    // With 8 sectors to a cluster, position 21 is sector 5 of block 2.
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
  // The field takes the low 16 bits. Cluster 70000 is stored as 70002, which is 4466 here and 1 in
  // the high word.
  converted.cluster_low = cluster;
  // Otherwise the high word is not part of a cluster number and keeps what the source had. An
  // entry from FAT32 has its old high word overwritten even on a smaller FAT type.
  if (layout_.is_fat32 || entry.from_fat32) converted.cluster_high = cluster >> 16;
  // A file holds the bytes that its chain held where the volume was read, which may be fewer than
  // its entry says (a chain cut short, a start marked free): the entry says as many, as a checker
  // sets it, so that the volume written is sound.
  if (!IsSubdirectory(converted) && !IsLabel(converted)) {
    // An entry of 10000 bytes with only 8 sectors behind it is cut to 4096. With 20 sectors it
    // keeps its size, as the slack is no data.
    const uint64_t held = entry.node == Tree::kNoNode
                              ? 0
                              : SectorsOf(stream_.tree().nodes[entry.node].extents) * kSectorSize;
    if (held < converted.size.value()) converted.size = static_cast<uint32_t>(held);
  }
  return converted;
}

// `first` is the index of the entry that `room` begins with. Slots after the last entry are not
// touched, so a reused buffer must be zeroed beforehand; a zero entry ends a directory.
void TreeCopier::ConvertDirectory(uint32_t node, size_t first, ByteSpan room) const {
  const std::vector<Tree::Entry>& entries = stream_.tree().nodes[node].entries;
  for (size_t i = 0; i < room.size() / sizeof(DirEntry); ++i) {
    auto& slot = RecordAt<DirEntry>(room, i * sizeof(DirEntry));
    // The label comes right after the root's last entry, even across a block border: with 16
    // entries and clusters of 512 bytes it opens the second block.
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
  // Extents may not fill a block, as at the end of a file, and the buffer still holds earlier
  // data.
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
    // The third block of a directory with clusters of 4096 bytes begins with entry 256.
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
  // Neighbouring clusters go out in one write: 5, 6 and 9 take two.
  ForEachRun(clusters, [&](size_t index, size_t count) {
    target_.WriteSectors(layout_.ClusterSector(clusters[index]),
                         buffer.subspan(index * cluster_bytes_, count * cluster_bytes_));
  });
}

bool TreeCopier::ReadsApart() const {
  return std::ranges::none_of(stream_.pieces(), [&](const BlockStream::Piece& piece) {
    return piece.volume->IsOnSameDevice(target_);
  });
}

// No block waits for its place here, so each volume is read in one sweep, its sectors in the order
// they lie, and written from where its device holds them: the folders, which are rebuilt, first.
void TreeCopier::CopyInOneSweep() {
  SectorWriter writer(target_, kSweepWriteBytes);
  std::vector<uint32_t> files;
  AlignedBuffer cluster(cluster_bytes_);
  for (uint32_t i = 0; i < plan_.moving_blocks.size(); ++i) {
    const uint32_t block = plan_.moving_blocks.Get(i);
    const uint32_t node = stream_.NodeOf(block);
    if (!stream_.tree().nodes[node].is_directory) {
      files.push_back(i);
      continue;
    }
    std::ranges::fill(cluster.span(), 0);
    const size_t offset = (block - stream_.BlocksOf(node).first) * cluster_bytes_;
    ConvertDirectory(node, offset / sizeof(DirEntry), cluster);
    writer.Write(layout_.ClusterSector(plan_.remap.Get(block)), cluster);
  }
  writer.Flush();

  // Runs of blocks that follow one another both in the stream and on the target.
  std::map<const FSProcessor*, std::vector<SectorCopy>> copies;
  const uint32_t block_sectors = layout_.cluster_sectors;
  for (size_t index = 0; index < files.size();) {
    const uint32_t first = plan_.moving_blocks.Get(files[index]);
    const uint32_t cluster = plan_.remap.Get(first);
    size_t count = 1;
    // A run goes on only while both sides stay consecutive: blocks 10, 11 and 12 bound for
    // clusters 40, 41 and 50 make a run of two and a run of one. It may span several files.
    while (index + count < files.size() &&
           plan_.moving_blocks.Get(files[index + count]) == first + count &&
           plan_.remap.Get(first + count) == cluster + count) {
      ++count;
    }
    const uint64_t target = layout_.ClusterSector(cluster);
    // Sectors of the run that no data fills are zeros: the end of a file's last cluster.
    std::vector<SectorCopy>* last = nullptr;  // the list whose last copy is the run's last
    uint64_t filled = 0;
    stream_.ForEachExtent({first, static_cast<uint32_t>(first + count)}, [&](const Extent& extent,
                                                                             uint64_t offset) {
      // A gap is the unused end of a file's last cluster. With 8 sectors to a cluster and 5 of
      // data, the next extent starts at 8, and 3 zero sectors are added to the copy before it.
      if (offset != filled) {
        if (last) {
          last->back().zeros_after += offset - filled;
        } else {
          writer.WriteZeros(target, offset);
        }
      }
      std::vector<SectorCopy>& list = copies[extent.volume];
      list.push_back({.source = extent.sector, .count = extent.count, .target = target + offset});
      // The pointer stays good while other volumes are added, since a std::map does not move its
      // values.
      last = &list;
      filled = offset + extent.count;
    });
    const uint64_t end = uint64_t{count} * block_sectors;
    if (last) {
      last->back().zeros_after += end - filled;
    } else {
      writer.WriteZeros(target, end);
    }
    index += count;
  }
  writer.Flush();
  for (auto& [volume, list] : copies) resizer::CopyInOneSweep(*volume, std::move(list), writer);
}

void TreeCopier::CopyClusters() {
  if (ReadsApart()) return CopyInOneSweep();
  uint32_t read = 0;
  uint32_t written = 0;  // the buffer begins with this block
  // The buffer holds the blocks from `written` up to `read`. Batches (4, 2) and (6, 6) read blocks
  // 0 to 3, write 0 and 1, move 2 and 3 to the front, read 4 and 5 behind them and write all four.
  // A batch must not write past what it has read.
  for (const auto [read_end, write_end] : plan_.batches) {
    target_.ReportProgress();
    ReadBlocks(read, read_end, buffer_.span().subspan((read - written) * cluster_bytes_));
    WriteBlocks(written, write_end, buffer_);
    // The ranges can overlap when more blocks stay than were written, hence memmove.
    std::memmove(buffer_.data(), buffer_.data() + (write_end - written) * cluster_bytes_,
                 (read_end - write_end) * cluster_bytes_);
    read = read_end;
    written = write_end;
  }
  buffer_ = {};
}

void TreeCopier::WriteTables() {
  table_.WriteAllCopies(target_);
  // On FAT32 the root lies in clusters and is copied with the other directories; only FAT12 and
  // FAT16 have the fixed area written below.
  if (layout_.is_fat32) return;
  AlignedBuffer root(layout_.root_sectors * kSectorSize);
  ConvertDirectory(Tree::kRoot, 0, root);
  target_.WriteSectors(layout_.RootSector(), root);
}

}  // namespace resizer::fat
