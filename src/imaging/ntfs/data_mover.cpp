/*
 * Moves the contents of a volume to the places that a ClusterMap gives them. The constructor reads
 * the assemblies that the copies would overwrite and tries out the packed ones, all before
 * anything is written. Run then makes the plain copies, in one sweep or in batches whose order
 * depends on the direction, and writes the assemblies last. SectorsToWrite and MovesOnlyBootCode
 * answer from the map alone, by the same DirectionOf that steers the copying.
 */
#include "imaging/ntfs/data_mover.h"

#include "imaging/volume/block_writer.h"
#include "imaging/volume/sector_copy.h"

namespace resizer::ntfs {
namespace {

// Bounds the memory for assemblies that must be read ahead; a resize that needs more is given up
// in the constructor.
constexpr uint64_t kMostBytesHeld = kGiB;
constexpr size_t kSweepWriteBytes = 4 * kMiB;

// Collects copies, then reads them all before it writes any.
class CopyBatch {
 public:
  CopyBatch(const FSProcessor& source, FSProcessor& target) : source_(source), target_(target) {}

  // In clusters, and never 0.
  uint32_t room() const { return buffer_.size() / target_.block_bytes() - clusters_; }

  // Takes the clusters [first, first + count) of `move`.
  void Add(const Move& move, uint32_t first, uint32_t count) {
    const uint32_t passed = first * target_.block_size();
    copies_.push_back({.source_sector = move.source_sector + passed,
                       .sectors = std::min(move.sectors - passed, count * target_.block_size()),
                       .clusters = count,
                       .lcn = move.lcn + first});
    clusters_ += count;
    // Flushing as soon as the buffer is full is what keeps room() above 0, so that the loop in
    // CopyAll always gets on.
    if (room() == 0) Flush();
  }

  void Flush() {
    // Copies that move up arrive highest first. Sorting brings neighbours together for reading,
    // and is harmless because the whole batch is read before any of it is written.
    std::ranges::sort(copies_, {}, &Move::source_sector);
    Read();
    std::vector<uint32_t> places;
    for (const Move& copy : copies_) {
      for (uint32_t index = 0; index < copy.clusters; ++index) places.push_back(copy.lcn + index);
    }
    target_.WriteBlockList(places, buffer_);
    copies_.clear();
    clusters_ = 0;
  }

 private:
  void Read() {
    ByteSpan rest = buffer_;
    for (auto copy = copies_.begin(); copy != copies_.end();) {
      // Neighbours are read together unless padding comes between them.
      const uint32_t first = copy->source_sector;
      size_t sectors = 0;
      size_t padded = 0;
      do {
        sectors += copy->sectors;
        padded += copy->clusters * target_.block_size();
        // Sectors fall behind the padded count once a copy ends inside a cluster. The next copy
        // then starts a new read, since its data belongs after the zeros and not right behind the
        // last sector read.
        ++copy;
      } while (copy != copies_.end() && sectors == padded &&
               copy->source_sector == first + sectors);
      source_.ReadSectors(first, rest.first(sectors * kSectorSize));
      std::ranges::fill(rest.subspan(sectors * kSectorSize, (padded - sectors) * kSectorSize), 0);
      rest = rest.subspan(padded * kSectorSize);
    }
  }

  const FSProcessor& source_;
  FSProcessor& target_;
  AlignedBuffer buffer_{kMoveBatchBytes};
  std::vector<Move> copies_;
  uint32_t clusters_ = 0;
};

}  // namespace

DataMover::DataMover(const FSProcessor& source, const ClusterMap& map, const Geometry& target,
                     std::optional<int64_t> offset)
    : source_(source), map_(map), target_(target), offset_(offset) {
  uint64_t bytes_held = 0;
  for (const Move& move : map_.moves()) {
    if (!move.assembly) continue;
    // Assemblies are written after the copies, so one whose pieces a copy or another assembly
    // lands on must be in memory by then.
    if (IsEndangered(*move.assembly)) {
      bytes_held += uint64_t{move.clusters} * target_.cluster_bytes();
      if (bytes_held > kMostBytesHeld) throw FullCopyingRequired();
      held_[move.lcn] = Assemble(*move.assembly);
    } else if (!move.assembly->packed_units.empty()) {
      Assemble(*move.assembly);  // a damaged unit must show before the first write
    }
  }
}

DataMover::Direction DataMover::DirectionOf(const Move& copy) const {
  if (!offset_) return Direction::kDown;
  // Both places are compared in sectors of the target. With 8 sectors to a cluster, cluster 100 is
  // sector 800; source sector 500 at offset 200 is sector 700, so the copy goes up by 100.
  const int64_t distance =
      int64_t{copy.lcn} * target_.cluster_sectors - copy.source_sector - *offset_;
  // A copy that ends inside a cluster is not left alone even at distance 0, as the zeros behind it
  // have yet to be written. It counts as going down.
  if (distance == 0 && copy.sectors % target_.cluster_sectors == 0) return Direction::kStays;
  return distance > 0 ? Direction::kUp : Direction::kDown;
}

bool DataMover::IsEndangered(const Stretch& assembly) const {
  // Without an offset the source does not overlap the target, and nothing can be lost.
  return offset_ && std::ranges::any_of(assembly.pieces, [&](const Piece& piece) {
           const auto [first, end] = ClustersUnder(piece, target_, *offset_);
           return map_.taken().Count(first, end) != 0;
         });
}

Bytes DataMover::Assemble(const Stretch& assembly) const {
  AlignedBuffer contents(size_t{assembly.clusters} * target_.cluster_bytes());
  for (const Piece& piece : assembly.pieces) {
    // The pieces go where their offsets say; whatever they leave out is not read. Unpack then
    // works on the buffer in place.
    source_.ReadSectors(piece.source_sector,
                        contents.span().subspan(size_t{piece.offset} * kSectorSize,
                                                size_t{piece.sectors} * kSectorSize));
  }
  assembly.Unpack(contents);
  return {contents.begin(), contents.end()};
}

uint32_t DataMover::SectorsToWrite() const {
  uint32_t clusters = 0;
  for (const Move& move : map_.moves()) {
    // Assemblies count in full, even where they land on their old clusters, because they are
    // always written.
    if (move.assembly || DirectionOf(move) != Direction::kStays) clusters += move.clusters;
  }
  return clusters * target_.cluster_sectors;
}

bool DataMover::MovesOnlyBootCode() const {
  return std::ranges::all_of(map_.moves(), [&](const Move& move) {
    return move.source_sector == 0 || (!move.assembly && DirectionOf(move) == Direction::kStays);
  });
}

void DataMover::Run(FSProcessor& target) {
  // Without an offset but on one device, the batches are used too. DirectionOf then calls each
  // copy kDown, so the first pass finds nothing to do.
  if (!offset_ && !source_.IsOnSameDevice(target)) {
    CopyInOneSweep(target);
  } else {
    CopyAll(Direction::kUp, target);
    CopyAll(Direction::kDown, target);
  }
  WriteAssemblies(target);
}

// On another device than the source, no copy waits for another: the source is read in one sweep,
// in the order its sectors lie, and each piece is written from where its device holds it.
void DataMover::CopyInOneSweep(FSProcessor& target) const {
  std::vector<SectorCopy> copies;
  for (const Move& move : map_.moves()) {
    if (move.assembly) continue;
    const uint64_t sectors = uint64_t{move.clusters} * target.block_size();
    copies.push_back({.source = move.source_sector,
                      .count = std::min<uint64_t>(move.sectors, sectors),
                      .target = uint64_t{move.lcn} * target.block_size(),
                      .zeros_after = sectors - std::min<uint64_t>(move.sectors, sectors)});
  }
  SectorWriter writer(target, kSweepWriteBytes);
  resizer::CopyInOneSweep(source_, std::move(copies), writer);
}

void DataMover::CopyAll(Direction direction, FSProcessor& target) const {
  const bool from_the_end = direction == Direction::kUp;
  const std::vector<Move>& moves = map_.moves();
  CopyBatch batch(source_, target);
  for (size_t index = 0; index < moves.size(); ++index) {
    const Move& move = moves[from_the_end ? moves.size() - 1 - index : index];
    if (move.assembly || DirectionOf(move) != direction) continue;
    for (uint32_t left = move.clusters; left != 0;) {
      // A move larger than the room left is cut up. Upward, the cuts come from its end, so that a
      // move overlapping its own old place does not overwrite clusters it has yet to read: of 10
      // clusters with room for 4, clusters 6 to 9 go first.
      const uint32_t count = std::min(left, batch.room());
      batch.Add(move, from_the_end ? left - count : move.clusters - left, count);
      left -= count;
    }
  }
  batch.Flush();
}

void DataMover::WriteAssemblies(FSProcessor& target) {
  const size_t size = target_.cluster_bytes();
  BlockWriter writer(target, kMoveBatchBytes / size);
  for (const Move& move : map_.moves()) {
    if (!move.assembly) continue;
    // Taking the contents out of the map frees each held assembly once it is written. Those not
    // held still have their pieces intact on the source.
    const auto held = held_.extract(move.lcn);
    const Bytes contents = held ? std::move(held.mapped()) : Assemble(*move.assembly);
    for (uint32_t index = 0; index < move.clusters; ++index) {
      std::copy_n(&contents[index * size], size, writer.Add(move.lcn + index).begin());
    }
  }
  writer.Write();
}

}  // namespace resizer::ntfs
