/*
 * Keeps an attribute's runs in VCN order beside the first VCN of each, so that binary searches
 * translate clusters both ways. Add keeps the two lists in step, and Slice is built on Lookup. The
 * reverse direction searches a separate index that Add does not refresh. The free functions count
 * what runs take at larger cluster sizes.
 */
#include "imaging/ntfs/runlist.h"

namespace resizer::ntfs {

void StoredRunlist::Add(ClusterRun run) {
  AppendRun(runs_, run);
  // A run merged into the last one leaves the size alone; a new one gets the old end as its first
  // VCN, so end_vcn_ must grow afterwards.
  first_vcns_.resize(runs_.size(), end_vcn_);
  end_vcn_ += run.length;
}

void StoredRunlist::Add(const Runs& runs) {
  for (const ClusterRun& run : runs) Add(run);
}

void StoredRunlist::AddHole(uint64_t length) {
  // A run's length has 32 bits, so a longer hole is added in parts.
  while (length != 0) {
    const uint32_t part = std::min<uint64_t>(length, UINT32_MAX);
    Add(ClusterRun{.length = part});
    length -= part;
  }
}

uint64_t StoredRunlist::StoredClusters() const {
  uint64_t count = 0;
  for (const ClusterRun& run : runs_) count += run.sparse() ? 0 : run.length;
  return count;
}

ClusterRun StoredRunlist::Lookup(uint64_t vcn) const {
  if (vcn >= end_vcn_) return {};
  // The first run starts at VCN 0 and `vcn` lies below the end, so a run is always found.
  const size_t index = std::ranges::upper_bound(first_vcns_, vcn) - first_vcns_.begin() - 1;
  const uint32_t passed = vcn - first_vcns_[index];
  ClusterRun rest = runs_[index];
  if (!rest.sparse()) rest.lcn += passed;
  rest.length -= passed;
  return rest;
}

Runs StoredRunlist::Slice(uint64_t first_vcn, uint64_t end_vcn) const {
  Runs slice;
  for (uint64_t vcn = first_vcn; vcn < std::min(end_vcn, end_vcn_); vcn += slice.back().length) {
    ClusterRun run = Lookup(vcn);
    run.length = std::min<uint64_t>(run.length, end_vcn - vcn);
    slice.push_back(run);
  }
  return slice;
}

void StoredRunlist::BuildIndex() {
  by_lcn_.clear();
  for (uint32_t index = 0; index < runs_.size(); ++index) {
    if (!runs_[index].sparse()) by_lcn_.push_back(index);
  }
  std::ranges::sort(by_lcn_, {}, [&](uint32_t index) { return runs_[index].lcn; });
}

std::optional<uint64_t> StoredRunlist::ReverseLookup(uint32_t lcn) const {
  const auto after =
      std::ranges::upper_bound(by_lcn_, lcn, {}, [&](uint32_t index) { return runs_[index].lcn; });
  if (after == by_lcn_.begin()) return std::nullopt;
  const uint32_t index = *std::prev(after);
  const uint32_t passed = lcn - runs_[index].lcn;
  // The nearest run starting at or before `lcn` may end short of it: with LCN 100 and length 8,
  // 107 is found and 108 is not.
  if (passed >= runs_[index].length) return std::nullopt;
  return first_vcns_[index] + passed;
}

void StoredRunlist::MarkRuns(Bitmap& bits, uint32_t factor) const {
  for (const ClusterRun& run : runs_) {
    if (run.sparse()) continue;
    const uint64_t first = uint64_t{run.lcn} * factor;
    const uint64_t end = first + uint64_t{run.length} * factor;
    if (bits.Count(first, end) != 0) Throw(ErrorCode::kRunlistCorrupted);
    bits.SetRange(first, end);
  }
}

RequiredClusters CountRequiredClusters(const Runs& runs, uint64_t first_vcn) {
  RequiredClusters counts{};
  uint64_t vcn = first_vcn;
  uint64_t counted_end = 0;
  for (const ClusterRun& run : runs) {
    const uint64_t start = std::exchange(vcn, vcn + run.length);
    if (run.sparse()) continue;
    for (size_t shift = 0; shift < counts.size(); ++shift) {
      const uint64_t size = uint64_t{1} << shift;
      // A large cluster shared with the previous stored run is not counted again. Stored runs over
      // VCNs 0-2 and 3-5 give, at size 2, 2 and then 3 - max(1, 2) = 1.
      const uint64_t first_new = std::max(start / size, DivideRoundingUp(counted_end, size));
      counts[shift] += DivideRoundingUp(vcn, size) - first_new;
    }
    counted_end = vcn;
  }
  return counts;
}

void AddTo(RequiredClusters& total, const RequiredClusters& part) {
  std::ranges::transform(total, part, total.begin(), std::plus{});
}

}  // namespace resizer::ntfs
