#include "imaging/ntfs/stretches.h"

#include "files/ntfs_format/lznt1.h"

namespace resizer::ntfs {
namespace {

constexpr int kUsualUnitShift = 4;

// In clusters of the source; 1 when the stream is moved as it is.
uint32_t UnitToDecompress(const Stream& stream, const Geometry& source, const Geometry& target) {
  if (target.cluster_sectors == source.cluster_sectors) return 1;
  const uint32_t unit = GetCompressionUnit(stream.header, source);
  if (unit == 0 && target.cluster_sectors > source.cluster_sectors) throw FullCopyingRequired();
  return std::max(unit, 1u);
}

// Positions are VCNs of the source unless they are said to be the target's.
class Cutter {
 public:
  Cutter(const Stream& stream, const Geometry& source, const Geometry& target)
      : stream_(stream),
        runlist_(stream.runlist),
        source_(source),
        target_(target),
        group_(std::max(target.cluster_sectors / source.cluster_sectors, 1u)),
        unit_(UnitToDecompress(stream, source, target)) {}

  CutStream Run() {
    uint64_t done = 0;
    const uint32_t region_size = std::max(unit_, group_);
    for (const uint64_t unit : UnitsToDecompress()) {
      const uint64_t region = RoundDown(unit, region_size);
      if (region >= done) {
        CutPlain(done, region);
        done = region + region_size;
        AddStretch(region, done);
      }
      Stretch& stretch = stretches_.back();
      stretch.packed_units.push_back(Sectors(unit - region));
      stretch.unit_sectors = Sectors(unit_);
    }
    CutPlain(done, runlist_.end_vcn());

    const uint64_t end_vcn = TargetClusters(std::max(done, runlist_.end_vcn()));
    return {ConvertHeader(end_vcn), std::move(stretches_), end_vcn};
  }

 private:
  uint64_t Sectors(uint64_t clusters) const { return clusters * source_.cluster_sectors; }
  uint64_t TargetClusters(uint64_t clusters) const {
    return DivideRoundingUp(Sectors(clusters), target_.cluster_sectors);
  }

  // A unit is compressed when a hole begins inside it.
  std::vector<uint64_t> UnitsToDecompress() const {
    std::vector<uint64_t> units;
    uint64_t vcn = 0;
    for (const ClusterRun& run : runlist_.runs()) {
      const uint64_t stored = vcn % unit_;
      if (run.sparse() && stored != 0 && !runlist_.Lookup(vcn - stored).sparse() &&
          (units.empty() || units.back() != vcn - stored)) {
        units.push_back(vcn - stored);
      }
      vcn += run.length;
    }
    return units;
  }

  // `vcn` begins a cluster of the target.
  void CutPlain(uint64_t vcn, uint64_t end) {
    while (vcn < end) {
      const uint64_t run_end = vcn + runlist_.Lookup(vcn).length;
      const uint64_t next =
          run_end >= end ? end : std::max(RoundDown(run_end, group_), std::min(vcn + group_, end));
      AddStretch(vcn, next);
      vcn = next;
    }
  }

  void AddStretch(uint64_t first, uint64_t end) {
    Stretch stretch{.vcn = TargetClusters(first)};
    uint64_t passed = 0;
    for (const ClusterRun& run : runlist_.Slice(first, end)) {
      if (!run.sparse()) {
        stretch.pieces.push_back({run.lcn * source_.cluster_sectors,
                                  run.length * source_.cluster_sectors,
                                  static_cast<uint32_t>(Sectors(passed))});
      }
      passed += run.length;
    }
    if (stretch.pieces.empty()) return;
    stretch.clusters = TargetClusters(end - first);
    stretches_.push_back(std::move(stretch));
  }

  NonResidentHeader ConvertHeader(uint64_t end_vcn) const {
    NonResidentHeader header = stream_.header;
    const int growth =
        std::countr_zero(target_.cluster_sectors) - std::countr_zero(source_.cluster_sectors);
    if (growth == 0) return header;
    header.allocated_size = end_vcn * target_.cluster_bytes();

    const int shift = header.compression_shift - growth;
    if (unit_ > 1) {
      uint64_t stored = 0;
      for (const Stretch& stretch : stretches_) stored += stretch.clusters;
      header.compression_shift = 0;
      header.common.flags &= ~AttributeHeader::kCompressionMask;
      if (stored != end_vcn) header.common.flags |= AttributeHeader::kSparse;
    } else if (stream_.compressed()) {
      header.compression_shift = shift;  // a method that we do not know keeps its unit
    } else if (header.compression_shift != 0) {
      header.compression_shift = std::clamp(shift, 0, kUsualUnitShift);
    }
    return header;
  }

  const Stream& stream_;
  const StoredRunlist& runlist_;
  const Geometry& source_;
  const Geometry& target_;
  uint32_t group_;  // clusters of the source in one of the target, at least 1
  uint32_t unit_;   // see UnitToDecompress
  std::vector<Stretch> stretches_;
};

}  // namespace

void Stretch::Unpack(ByteSpan contents) const {
  for (const uint32_t offset : packed_units) {
    const ByteSpan unit = contents.subspan(offset * kSectorSize, unit_sectors * kSectorSize);
    const Bytes stored(unit.begin(), unit.end());
    if (!DecompressLznt1(stored, unit)) throw FullCopyingRequired();
  }
}

CutStream CutIntoStretches(const Stream& stream, const Geometry& source, const Geometry& target) {
  return Cutter(stream, source, target).Run();
}

}  // namespace resizer::ntfs
