/*
 * Builds the VCN to LCN map of an attribute by appending runs in order, and answers lookups in it.
 * Each way in ends in Add, which joins runs and keeps a running end VCN, so that RunFrom can
 * search by halves; Slice is built on RunFrom. Clusters that cannot be located become holes, so
 * that later VCNs keep their places, and are noted in `lost_` as well.
 */
#include "files/ntfs/cluster_map.h"

#include "files/ntfs/attribute_entry.h"
#include "files/ntfs/damage.h"
#include "runtime/base/arithmetic.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace ntfs {

void ClusterMap::Append(std::span<const ClusterRun> runs) {
  for (const ClusterRun& run : runs) Add(run);
}

void ClusterMap::AppendExtent(const AttributeEntry& extent, uint32_t volume_clusters,
                              PastVolume past) {
  const NonResidentHeader& header = extent.extent();
  // Taken as zeros, a run is checked against the volume here rather than by the reader.
  MappingPairsReader reader(extent.bytes().subspan(header.pairs_offset),
                            past == PastVolume::kAsZeros ? UINT32_MAX : volume_clusters);
  uint64_t clusters = 0;
  while (std::optional<ClusterRun> run = reader.Next()) {
    clusters += run->length;
    if (!run->sparse() && !RangeFits(uint64_t{run->lcn}, run->length, volume_clusters)) {
      // Neighbouring runs past the volume make one entry. With 10 clusters mapped, runs of 4 and 6
      // give first {10, 4}, then {10, 10}, as 10 + 4 is the count when the second comes. This must
      // precede Add, which moves cluster_count().
      if (lost_.empty() || lost_.back().record != 0 ||
          lost_.back().vcn + lost_.back().count != cluster_count()) {
        lost_.push_back({.vcn = cluster_count()});
      }
      lost_.back().count += run->length;
      run->lcn = ClusterRun::kSparse;
    }
    Add(*run);
  }
  // Decoded again without the volume's limit, to tell a list that cannot be read from one that
  // only points too far.
  if (reader.malformed() && DecodeMappingPairs(extent.bytes().subspan(header.pairs_offset))) {
    // The list reads but for where a run lies: that is what to name.
    throw Common::Error(
        make_error_wtext(FileError::kDamaged, CatalogueText(texts::kRunPastVolume)));
  }
  RequireSound(!reader.malformed());
  // The highest VCN of an empty attribute is -1, but some systems write 0.
  const bool empty = clusters == 0 && header.highest_vcn == 0;
  // An extent from VCN 16 with 8 clusters must name 23 as its highest.
  RequireSound(empty || extent.lowest_vcn() + clusters - 1 == header.highest_vcn);
}

void ClusterMap::AppendLost(uint64_t count, uint32_t record) {
  // Taken before the loop, as each Add moves the end of the map.
  const uint64_t vcn = cluster_count();
  for (uint64_t left = count; left != 0;) {
    // A run's length has 32 bits: 5,000,000,000 clusters become holes of 4,294,967,295 and
    // 705,032,705.
    const auto length = static_cast<uint32_t>(std::min<uint64_t>(left, UINT32_MAX));
    Add({.lcn = ClusterRun::kSparse, .length = length});
    left -= length;
  }
  if (count == 0) return;
  if (!lost_.empty() && lost_.back().record == record &&
      lost_.back().vcn + lost_.back().count == vcn) {
    lost_.back().count += count;
  } else {
    lost_.push_back({.vcn = vcn, .count = count, .record = record});
  }
}

void ClusterMap::Add(ClusterRun run) {
  if (run.length == 0) return;
  const uint64_t end = cluster_count() + run.length;
  if (count_ != 0) {
    Stretch& last = count_ <= kHeldRuns ? held_[count_ - 1] : more_.back();
    if (LengthenRun(last.run, run)) {
      last.end = end;
      return;
    }
  }
  if (count_ < kHeldRuns) {
    held_[count_] = {run, end};
  } else {
    // The third run moves the first two over, since stretches() reads `more_` alone from then on.
    if (count_ == kHeldRuns) more_.assign(held_.begin(), held_.end());
    more_.push_back({run, end});
  }
  ++count_;
}

ClusterRun ClusterMap::RunFrom(uint64_t vcn) const {
  RequireSound(vcn < cluster_count());
  const std::span<const Stretch> all = stretches();
  // The first stretch that ends behind `vcn` holds it; the check above ensures that there is one.
  // With runs of 4 clusters at LCN 100 and 8 at LCN 200, VCN 6 falls in the second, with 6 left,
  // from LCN 200 + 8 - 6 = 202.
  const Stretch& stretch = *std::ranges::upper_bound(all, vcn, {}, &Stretch::end);
  ClusterRun run = stretch.run;
  const auto left = static_cast<uint32_t>(stretch.end - vcn);
  if (!run.sparse()) run.lcn += run.length - left;
  run.length = left;
  return run;
}

// Empty where `first` is not below `end`; throws, through RunFrom, where the range reaches past
// the map.
ClusterRuns ClusterMap::Slice(uint64_t first, uint64_t end) const {
  ClusterRuns slice;
  while (first < end) {
    ClusterRun run = RunFrom(first);
    run.length = std::min<uint64_t>(run.length, end - first);
    slice.push_back(run);
    first += run.length;
  }
  return slice;
}

// Maps hold few runs, but for a fragmented file: each pair is compared.
bool ClusterMap::SharesClustersWith(const ClusterMap& other) const {
  for (const Stretch& own : stretches()) {
    if (own.run.sparse()) continue;
    for (const Stretch& theirs : other.stretches()) {
      if (theirs.run.sparse()) continue;
      // Ends are exclusive, so 100 to 104 and 104 to 110 share nothing. The sums are made in 64
      // bits, where they cannot wrap.
      if (uint64_t{own.run.lcn} < uint64_t{theirs.run.lcn} + theirs.run.length &&
          uint64_t{theirs.run.lcn} < uint64_t{own.run.lcn} + own.run.length) {
        return true;
      }
    }
  }
  return false;
}

// Holes count too.
uint64_t ClustersIn(std::span<const ClusterRun> runs) {
  uint64_t count = 0;
  for (const ClusterRun& run : runs) count += run.length;
  return count;
}

}  // namespace ntfs
