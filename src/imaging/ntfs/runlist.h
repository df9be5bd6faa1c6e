// The runs of a whole attribute, and what they would take at larger cluster sizes.
#pragma once

#include "files/ntfs_format/mapping_pairs.h"
#include "imaging/ntfs/geometry.h"
#include "imaging/volume/partition_parameters.h"
#include "runtime/base/bitmap.h"

namespace resizer::ntfs {

using Runs = std::vector<ClusterRun>;

// Maps the clusters of an attribute (VCN) to those of the volume (LCN).
class StoredRunlist {
 public:
  StoredRunlist() = default;
  explicit StoredRunlist(const Runs& runs) { Add(runs); }

  // Runs that continue each other become one.
  void Add(ClusterRun run);
  void Add(const Runs& runs);
  void AddHole(uint64_t length);

  const Runs& runs() const { return runs_; }
  uint64_t end_vcn() const { return end_vcn_; }
  uint64_t StoredClusters() const;
  bool HasHoles() const { return StoredClusters() != end_vcn_; }
  bool operator==(const StoredRunlist& other) const { return runs_ == other.runs_; }

  // What is left of the run that holds `vcn`; empty beyond the end.
  ClusterRun Lookup(uint64_t vcn) const;
  // The runs of [first_vcn, end_vcn), as far as they exist.
  Runs Slice(uint64_t first_vcn, uint64_t end_vcn) const;

  // ReverseLookup needs the index, which must be built after the last Add.
  void BuildIndex();
  std::optional<uint64_t> ReverseLookup(uint32_t lcn) const;

  // Sets `factor` bits for each stored cluster. One that is set already is a corrupted runlist.
  void MarkRuns(Bitmap& bits, uint32_t factor = 1) const;

 private:
  Runs runs_;
  std::vector<uint64_t> first_vcns_;
  uint64_t end_vcn_ = 0;
  std::vector<uint32_t> by_lcn_;  // indexes of the stored runs
};

// Entry k: the clusters of 2^k times the present size that the stored runs touch.
RequiredClusters CountRequiredClusters(const Runs& runs, uint64_t first_vcn = 0);
void AddTo(RequiredClusters& total, const RequiredClusters& part);

}  // namespace resizer::ntfs
