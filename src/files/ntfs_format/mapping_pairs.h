// The stored form of a runlist. Each run is
//
//   widths (low nibble: length, high nibble: distance) | length | distance
//
// with both numbers signed and little-endian. The distance is from the previous stored run of the
// same extent, at first from cluster 0, and a sparse run has none. A zero byte ends the list.
#pragma once

#include <optional>

#include "runtime/base/bytes.h"

namespace ntfs {

// We handle volumes of fewer than 2^32 clusters.
struct ClusterRun {
  static constexpr uint32_t kSparse = UINT32_MAX;

  uint32_t lcn = kSparse;
  uint32_t length = 0;

  bool sparse() const { return lcn == kSparse; }
  bool operator==(const ClusterRun&) const = default;
};

// Reads the runs as they are stored, one at a time, unmerged.
class MappingPairsReader {
 public:
  // `clusters` as for DecodeMappingPairs.
  MappingPairsReader(ConstByteSpan pairs, uint32_t clusters) : pairs_(pairs), clusters_(clusters) {}

  // Nothing at the end of the list, and from where it is malformed on, which malformed() tells.
  std::optional<ClusterRun> Next();
  bool malformed() const { return malformed_; }

 private:
  std::optional<ClusterRun> Fail();

  ConstByteSpan pairs_;
  const uint32_t clusters_;
  int64_t lcn_ = 0;
  bool ended_ = false;
  bool malformed_ = false;
};

// The runs as they are stored, unmerged. Nothing when the list is malformed, lacks its end, or has
// an empty run or one that does not lie within `clusters`. A distance that leads to cluster -1 is
// how early systems wrote a sparse run.
std::optional<std::vector<ClusterRun>> DecodeMappingPairs(ConstByteSpan pairs,
                                                          uint32_t clusters = UINT32_MAX);

// Lengthens `last` by `run` where `run` continues it and the sum fits a run.
bool LengthenRun(ClusterRun& last, ClusterRun run);
// Lengthens the last run when the new one continues it.
void AppendRun(std::vector<ClusterRun>& runs, ClusterRun run);

// Both include the terminating zero.
Bytes EncodeMappingPairs(std::span<const ClusterRun> runs);
size_t MappingPairsSize(std::span<const ClusterRun> runs);

// How many of the first runs can be encoded, with the terminating zero, in `room` bytes.
size_t RunsThatFit(std::span<const ClusterRun> runs, size_t room);

}  // namespace ntfs
