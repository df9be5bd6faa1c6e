/*
 * Translates between lists of cluster runs and their packed bytes. Distances are relative, so both
 * directions carry a running cluster number that starts at 0, and runs must be handled in order:
 * MappingPairsReader adds each distance to lcn_, while Pair subtracts the previous cluster and
 * moves it on. Encoding and both size calculations go through Pair, which keeps them in agreement.
 */
#include "files/ntfs_format/mapping_pairs.h"

#include "runtime/base/arithmetic.h"

namespace ntfs {
namespace {

constexpr size_t kWidestField = 5;  // 32 bits and a sign

int64_t ReadSigned(ConstByteSpan field) {
  // The top byte carries the sign and the lower ones are added unsigned: C8 00 is 200, 00 FF is
  // -256. The field must not be empty.
  int64_t value = static_cast<int8_t>(field.back());
  for (size_t index = field.size() - 1; index-- > 0;) value = value * 256 + field[index];
  return value;
}

size_t WidthOf(int64_t value) {
  // The sign needs a bit of its own: 127 and -128 fit one byte, 128 takes two.
  const uint64_t magnitude = value < 0 ? ~value : value;
  return std::bit_width(magnitude) / 8 + 1;
}

// One run in its stored terms.
class Pair {
 public:
  // Moves `previous_lcn` on.
  Pair(const ClusterRun& run, uint32_t& previous_lcn)
      : length_(run.length), length_width_(WidthOf(length_)) {
    // A sparse run keeps a distance width of 0 and leaves previous_lcn for the next stored run.
    if (run.sparse()) return;
    distance_ = int64_t{run.lcn} - std::exchange(previous_lcn, run.lcn);
    distance_width_ = WidthOf(distance_);
  }

  size_t size() const { return 1 + length_width_ + distance_width_; }

  void AppendTo(Bytes& pairs) const {
    // Length 300 at distance 100 is stored as 12 2C 01 64.
    pairs.push_back(length_width_ | distance_width_ << 4);
    for (size_t byte = 0; byte < length_width_; ++byte) pairs.push_back(length_ >> 8 * byte);
    for (size_t byte = 0; byte < distance_width_; ++byte) pairs.push_back(distance_ >> 8 * byte);
  }

 private:
  int64_t length_;
  size_t length_width_;
  int64_t distance_ = 0;
  size_t distance_width_ = 0;
};

}  // namespace

std::optional<ClusterRun> MappingPairsReader::Next() {
  if (ended_ || malformed_) return std::nullopt;
  if (pairs_.empty()) return Fail();
  if (pairs_[0] == 0) {
    ended_ = true;
    return std::nullopt;
  }
  const size_t length_width = pairs_[0] & 0xF;
  const size_t distance_width = pairs_[0] >> 4;
  const size_t size = 1 + length_width + distance_width;
  // Tested before any field is cut out, as the widths come from the disk and may claim more bytes
  // than are left.
  if (length_width == 0 || std::max(length_width, distance_width) > kWidestField ||
      size > pairs_.size()) {
    return Fail();
  }
  const int64_t length = ReadSigned(pairs_.subspan(1, length_width));
  if (length <= 0 || length > UINT32_MAX) return Fail();

  ClusterRun run{.length = static_cast<uint32_t>(length)};
  if (distance_width != 0) {
    lcn_ += ReadSigned(pairs_.subspan(1 + length_width, distance_width));
    if (lcn_ != -1 && !RangeFits(lcn_, length, clusters_)) return Fail();
    // Cluster -1 turns into kSparse by this cast. lcn_ itself stays at -1, and the next distance
    // counts from there.
    run.lcn = static_cast<uint32_t>(lcn_);
  }
  pairs_ = pairs_.subspan(size);
  return run;
}

std::optional<ClusterRun> MappingPairsReader::Fail() {
  malformed_ = true;
  return std::nullopt;
}

std::optional<std::vector<ClusterRun>> DecodeMappingPairs(ConstByteSpan pairs, uint32_t clusters) {
  std::vector<ClusterRun> runs;
  MappingPairsReader reader(pairs, clusters);
  while (const std::optional<ClusterRun> run = reader.Next()) runs.push_back(*run);
  if (reader.malformed()) return std::nullopt;
  return runs;
}

bool LengthenRun(ClusterRun& last, ClusterRun run) {
  // A run at cluster 10 of length 5 is continued by one at 15. Sparse runs have no place, so any
  // two of them join.
  const bool continues =
      last.sparse() ? run.sparse() : !run.sparse() && last.lcn + last.length == run.lcn;
  // Subtracting avoids the overflow that adding the two lengths could cause.
  if (!continues || run.length > UINT32_MAX - last.length) return false;
  last.length += run.length;
  return true;
}

void AppendRun(std::vector<ClusterRun>& runs, ClusterRun run) {
  // An empty run must not be stored, because Next takes a length of 0 as malformed.
  if (run.length == 0) return;
  if (runs.empty() || !LengthenRun(runs.back(), run)) runs.push_back(run);
}

Bytes EncodeMappingPairs(std::span<const ClusterRun> runs) {
  Bytes pairs;
  uint32_t previous_lcn = 0;
  for (const ClusterRun& run : runs) Pair(run, previous_lcn).AppendTo(pairs);
  pairs.push_back(0);
  return pairs;
}

size_t MappingPairsSize(std::span<const ClusterRun> runs) {
  size_t size = 1;
  uint32_t previous_lcn = 0;
  for (const ClusterRun& run : runs) size += Pair(run, previous_lcn).size();
  return size;
}

size_t RunsThatFit(std::span<const ClusterRun> runs, size_t room) {
  // Starts with the terminating zero, so a list cut at the returned index still has room for its
  // end.
  size_t size = 1;
  uint32_t previous_lcn = 0;
  for (size_t index = 0; index < runs.size(); ++index) {
    size += Pair(runs[index], previous_lcn).size();
    if (size > room) return index;
  }
  return runs.size();
}

}  // namespace ntfs
