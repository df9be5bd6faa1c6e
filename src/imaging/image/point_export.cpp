/*
 * Exports points in two passes. The first reads the stream metadata of the chosen points and
 * gathers their chunks into sorted stretches of the source that do not overlap. The second goes
 * through the items in order, copies the stretches that an item needs and are not yet in the
 * target, and writes the item's metadata with the chunks' new places. A chunk that several points
 * share lies in one stretch and is copied once; later points just refer to it.
 */
#include "imaging/image/point_export.h"

#include <algorithm>
#include <map>
#include <set>

namespace resizer {
namespace {

// Chunks that lie side by side in the source.
struct Stretch {
  // Byte offsets in the source file; `end` is the first byte behind the stretch.
  uint64_t begin;
  uint64_t end;
  uint64_t target_begin = 0;  // Once it has been copied.
};

// The indexes of the items that belong to a point.
std::vector<uint32_t> ItemsOf(const ImageList& list, uint32_t point) {
  if (!list.Find<PointItem>(point)) Throw(ErrorCode::kAttributeListCorrupted);
  std::vector<uint32_t> items;
  // A point's items stand right behind it, up to the next point or the end of the list. With
  // points at 0 and 3 in a list of five, point 0 has items 1 and 2, and point 3 has item 4.
  for (uint32_t index = point + 1; index < list.items.size(); ++index) {
    if (list.Find<PointItem>(index)) break;
    items.push_back(index);
  }
  return items;
}

std::optional<StreamMetadata> ReadStreamOf(ImageFile& file, const ImageItem& item) {
  if (const auto* partition = std::get_if<PartitionItem>(&item)) {
    StreamMetadata stream = ReadPartitionMetadata(file, partition->extents.stream);
    // Such a stream finds its chunks through an index tree and not through the chunk map that the
    // export walks and rewrites.
    if (stream.random_access) Throw(ErrorCode::kUnsupportedImageVersion);
    return stream;
  }
  const auto* disk = std::get_if<DiskItem>(&item);
  if (disk == nullptr || disk->stream.empty()) return std::nullopt;
  return ReadDiskMetadata(file, disk->stream);
}

// Sorts the stretches and joins those that overlap or touch: 0-10, 10-20 and 30-40 become 0-20 and
// 30-40. The larger end is taken because a stretch may lie wholly inside the one before it.
void Merge(std::vector<Stretch>& stretches) {
  std::ranges::sort(stretches, {}, &Stretch::begin);
  std::vector<Stretch> merged;
  for (const Stretch& stretch : stretches) {
    if (merged.empty() || stretch.begin > merged.back().end) merged.push_back(stretch);
    merged.back().end = std::max(merged.back().end, stretch.end);
  }
  stretches = std::move(merged);
}

std::vector<Stretch> CollectChunks(ImageFile& file, const ImageList& list,
                                   const std::set<uint32_t>& points) {
  std::vector<Stretch> stretches;
  for (const uint32_t point : points) {
    for (const uint32_t index : ItemsOf(list, point)) {
      const std::optional<StreamMetadata> stream = ReadStreamOf(file, list.items[index]);
      if (!stream) continue;
      for (const Extent chunk : stream->chunks) {
        if (!chunk.empty()) stretches.push_back({chunk.offset, chunk.end()});
      }
      // Merging after each stream keeps the list short where points share chunks. It also leaves
      // the result sorted, which both the search in ExportStream and the copying in order depend
      // on.
      Merge(stretches);
    }
  }
  return stretches;
}

class PointExporter {
 public:
  // TotalSize reads stretches_, so that member must stay declared before progress_.
  PointExporter(ImageFile& file, const ImageList& list, BackupImageBuilderImp& target,
                std::vector<Stretch> stretches, const CancelFlag* cancel,
                const ProgressCallback& progress)
      : file_(file),
        list_(list),
        target_(target),
        stretches_(std::move(stretches)),
        cancel_(cancel),
        progress_(progress, TotalSize()) {}

  void ExportPoint(uint32_t index) {
    const PointItem& point = *list_.Find<PointItem>(index);
    // The point goes in before its items, since an item belongs to the last point in front of it.
    target_.list().items.push_back(point);
    if (const std::span<const ZeroedSectors> zeros = list_.ZerosOf(point.identity);
        !zeros.empty()) {
      target_.list().zeroed.push_back({point.identity, {zeros.begin(), zeros.end()}});
    }
    // The point's items keep their order, and so the partitions that the damage names.
    for (auto held : {&ImageList::kept_damage, &ImageList::read_errors}) {
      const std::vector<PointDamage>& from = list_.*held;
      const auto kept = std::ranges::find(from, point.identity, &PointDamage::point);
      if (kept != from.end()) (target_.list().*held).push_back(*kept);
    }
    for (const uint32_t item : ItemsOf(list_, index)) ExportItem(item);
    ThrowIfError<Error>(target_.SetComment(point.comment));
    ThrowIfError<Error>(target_.Close());
  }

 private:
  static constexpr size_t kBufferSize = 4 * kMiB;

  uint64_t TotalSize() const {
    uint64_t total = 0;
    for (const Stretch& stretch : stretches_) total += stretch.end - stretch.begin;
    return total;
  }

  void ExportItem(uint32_t index) {
    ImageItem item = list_.items[index];
    std::optional<StreamMetadata> stream = ReadStreamOf(file_, item);
    if (auto* partition = std::get_if<PartitionItem>(&item)) {
      PartitionExtents& extents = partition->extents;
      // The initializers run from left to right and before the assignment, so each still sees the
      // old extents, and the tables land behind the stream they belong to.
      extents = {.stream = ExportStream(*stream, extents.stream),
                 .hashes = CopyTable(extents.hashes),
                 .change_table = CopyTable(extents.change_table)};
      uint32_t& base = partition->description.base_item;
      // The base is known here only if it was exported earlier, which is why points go in
      // ascending order. If its point was not chosen, the index becomes 0.
      base = new_indexes_.contains(base) ? new_indexes_[base] : 0;
    } else if (stream) {
      Extent& extent = std::get<DiskItem>(item).stream;
      extent = ExportStream(*stream, extent);
    }
    new_indexes_[index] = target_.list().items.size();
    target_.list().items.push_back(std::move(item));
  }

  Extent ExportStream(StreamMetadata& stream, const Extent& header) {
    CopyStretchesBefore(header.offset);
    for (size_t slot = 0; slot < stream.chunks.size(); ++slot) {
      Extent chunk = stream.chunks[slot];
      if (chunk.empty()) continue;
      // A chunk's stretch begins before the chunk's end, so after this call it has been copied and
      // its target_begin is set. This also covers chunks that lie behind the stream's header.
      CopyStretchesBefore(chunk.end());
      const Stretch& stretch =
          *std::prev(std::ranges::upper_bound(stretches_, chunk.offset, {}, &Stretch::begin));
      // The chunk keeps its distance from the start of its stretch: for a stretch moved from 1000
      // to 200, a chunk at 1500 goes to 700. The stretch exists because CollectChunks has seen the
      // same metadata.
      chunk.offset = chunk.offset - stretch.begin + stretch.target_begin;
      stream.chunks.Set(slot, chunk);
    }
    // The header tells only that the stream is compressed, not how well.
    if (stream.format.level != kStoredLevel) stream.format.level = kFastLevel;
    return WriteStreamMetadata(target_.output(), stream);
  }

  // Copies in source order and never goes back, so an offset that has been passed already costs
  // nothing.
  void CopyStretchesBefore(uint64_t offset) {
    for (; copied_ < stretches_.size() && stretches_[copied_].begin < offset; ++copied_) {
      Stretch& stretch = stretches_[copied_];
      stretch.target_begin = target_.output().position();
      for (uint64_t next = stretch.begin; next < stretch.end; next += kBufferSize) {
        const ByteSpan piece = buffer_.span().first(std::min(stretch.end - next, kBufferSize));
        file_.ReadAt(next, piece);
        target_.output().Write(piece);
        progress_.Add(piece.size());
        // Checked after each piece, so a cancellation waits for at most 4 MiB.
        ThrowIfCanceled(cancel_);
      }
    }
  }

  Extent CopyTable(const Extent& table) {
    return table.empty() ? Extent() : target_.output().Write(file_.Read(table));
  }

  ImageFile& file_;
  const ImageList& list_;
  BackupImageBuilderImp& target_;
  std::vector<Stretch> stretches_;
  size_t copied_ = 0;
  const CancelFlag* cancel_;
  Progress progress_;
  AlignedBuffer buffer_{kBufferSize};
  std::map<uint32_t, uint32_t> new_indexes_;
};

}  // namespace

void ExportPoints(ImageFile& file, const ImageList& list, BackupImageBuilderImp& target,
                  std::span<const uint32_t> points, const CancelFlag* cancel,
                  const ProgressCallback& progress) {
  // The set sorts the indexes and drops repeated ones: 5, 2, 5 becomes 2, 5.
  const std::set<uint32_t> chosen(points.begin(), points.end());
  if (chosen.empty()) Throw(ErrorCode::kAttributeListCorrupted);
  // A copy of a protected image is protected too, by the target's own password if it has one.
  if (!target.list().verifier) target.list().verifier = list.verifier;
  PointExporter exporter(file, list, target, CollectChunks(file, list, chosen), cancel, progress);
  for (const uint32_t point : chosen) exporter.ExportPoint(point);
}

}  // namespace resizer
