#include "files/ntfs/compressed_attribute.h"

#include "files/ntfs/damage.h"
#include "files/ntfs_format/lznt1.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/file_error.h"
#include "runtime/base/simple_disk.h"

namespace ntfs {
namespace {

// Every system writes 4.
constexpr uint8_t kLargestUnitShift = 8;

uint64_t UnitClusters(const NonResidentHeader& header) {
  RequireSound(header.compression_shift <= kLargestUnitShift);
  return uint64_t{1} << header.compression_shift;
}

}  // namespace

CompressedAttribute::CompressedAttribute(const NonresAttribute& clusters, bool keeps_rest)
    : clusters_(clusters),
      keeps_rest_(keeps_rest),
      judged_(keeps_rest ? &clusters.record().units_judged() : nullptr),
      unit_clusters_(UnitClusters(clusters.header())),
      unit_size_(clusters.geometry().BytesIn(unit_clusters_)) {}

void CompressedAttribute::Read(uint64_t offset, ByteSpan buffer) {
  buffer = ZeroFrom(clusters_.header().initialized_size, offset, buffer);
  while (!buffer.empty()) {
    const size_t size = std::min<uint64_t>(buffer.size(), unit_size_ - offset % unit_size_);
    ReadFromUnit(offset, buffer.first(size));
    offset += size;
    buffer = buffer.subspan(size);
  }
}

std::vector<FileExtent> CompressedAttribute::DamagedUnits() {
  const uint64_t size = clusters_.header().initialized_size;
  // Bounded by the runs: a unit past them is a hole.
  const uint64_t end = std::min(size, clusters_.RunBytes());
  // Those that a read failed at are left out of what is kept of the judgement, and so are all
  // after them: only the units from the first on are kept.
  std::vector<FileExtent> out_of_order;
  bool in_order = true;
  for (uint64_t start = judged_ ? judged_->end : 0; start < end; start += unit_size_) {
    const uint64_t stored = StoredClusters(start / unit_size_);
    bool sound = true;
    if (stored != 0 && stored != unit_clusters_) {
      try {
        // A place that fails is asked about by the read of the file, in its turn.
        const Fdisk::UnaskedReads unasked;
        sound = Expand(start, stored, std::min(unit_size_, size - start));
      } catch (const Common::Error& error) {
        if (!error.Is(FileError::kRead) && !error.Is(FileError::kSeek)) throw;
        in_order = false;
        continue;
      }
    }
    if (in_order && judged_) {
      Judge(start, sound);
    } else if (!sound) {
      AddUnit(out_of_order, start);
    }
  }
  std::vector<FileExtent> damaged = judged_ ? judged_->malformed : std::vector<FileExtent>{};
  for (const FileExtent& units : out_of_order) Add(damaged, units);
  return damaged;
}

void CompressedAttribute::Judge(uint64_t start, bool sound) {
  if (!judged_ || start != judged_->end) return;
  judged_->end = start + unit_size_;
  if (!sound) AddUnit(judged_->malformed, start);
}

void CompressedAttribute::AddUnit(std::vector<FileExtent>& units, uint64_t start) const {
  Add(units, {.start = start,
              .length = std::min(unit_size_, clusters_.header().initialized_size - start)});
}

void CompressedAttribute::Add(std::vector<FileExtent>& units, const FileExtent& more) {
  if (!units.empty() && units.back().start + units.back().length == more.start) {
    units.back().length += more.length;
  } else {
    units.push_back(more);
  }
}

std::vector<SectorRequest::Run> CompressedAttribute::SectorsOf(uint64_t offset) const {
  const uint64_t stored = StoredClusters(offset / unit_size_);
  if (stored == unit_clusters_) return {{.first = clusters_.SectorOf(offset), .count = 1}};
  RequireSound(stored != 0);
  const uint64_t first = offset / unit_size_ * unit_clusters_;
  const VolumeGeometry& geometry = clusters_.geometry();
  std::vector<SectorRequest::Run> sectors;
  for (const ClusterRun& run : clusters_.map().Slice(first, first + stored)) {
    sectors.push_back({.first = geometry.BytesIn(run.lcn) / geometry.sector_size,
                       .count = geometry.BytesIn(run.length) / geometry.sector_size});
  }
  return sectors;
}

uint64_t CompressedAttribute::StoredClusters(uint64_t unit) const {
  const uint64_t first = unit * unit_clusters_;
  uint64_t stored = 0;
  for (const ClusterRun& run : clusters_.map().Slice(first, first + unit_clusters_)) {
    if (run.sparse()) break;
    stored += run.length;
  }
  return stored;
}

bool CompressedAttribute::Expand(uint64_t offset, uint64_t stored, uint64_t wanted) {
  const uint64_t start = RoundDown(offset, unit_size_);
  stored_.resize(clusters_.geometry().BytesIn(stored));
  clusters_.io().Read(clusters_.map(), start, stored_);
  // No more than is wanted: what follows the last chunk of a file need not be a chunk.
  expanded_.resize(std::min(unit_size_, RoundUp(wanted, kLznt1ChunkSize)));
  const bool sound = DecompressLznt1(stored_, expanded_);
  // Zeros that the user's Skip put in place of stored bytes would expand to anything.
  if (keeps_rest_ && clusters_.io().PassedOverAt(clusters_.map(), start, stored_.size())) {
    std::ranges::fill(expanded_, 0);
    return true;
  }
  return sound;
}

void CompressedAttribute::ReadFromUnit(uint64_t offset, ByteSpan buffer) {
  const uint64_t start = RoundDown(offset, unit_size_);
  const uint64_t stored = StoredClusters(offset / unit_size_);
  if (stored == unit_clusters_) {
    clusters_.Read(offset, buffer);
    return Judge(start, true);
  }

  // The same bytes as DamagedUnits expands, so that a unit named there reads as zeros whole.
  const uint64_t wanted = std::min(unit_size_, clusters_.header().initialized_size - start);
  const bool sound = Expand(offset, stored, wanted);
  Judge(start, sound || stored == 0);
  if (sound) {
    std::copy_n(expanded_.begin() + (offset - start), buffer.size(), buffer.begin());
    return;
  }
  // Named ahead, by DamagedUnits.
  RequireSound(keeps_rest_);
  std::ranges::fill(buffer, 0);
}

}  // namespace ntfs
