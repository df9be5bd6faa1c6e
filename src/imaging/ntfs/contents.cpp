/*
 * Holds the rules for reading an NTFS volume: which streams describe the layout, which names
 * count, and which clusters the files claim. ClaimExtent marks the clusters of one extent after
 * another in `referenced`. CompareBitmaps then sets that against the volume's own bitmap, so it
 * makes sense only after the last extent has been claimed.
 */
#include "imaging/ntfs/contents.h"

namespace resizer::ntfs {
namespace {

[[noreturn]] void ThrowRecordCorrupted() { Throw(ErrorCode::kFileRecordCorrupted); }

}  // namespace

SystemStream ClassifyStream(uint32_t base_record, AttributeType type, std::u16string_view name) {
  using enum SystemStream;
  if (base_record == kMftRecord && type == AttributeType::kBitmap && name.empty())
    return kMftBitmap;
  if (type != AttributeType::kData) return kNone;
  if (base_record == kLogFileRecord && name.empty()) return kLogFile;
  if (base_record == kBitmapRecord && name.empty()) return kClusterBitmap;
  if (base_record == kBadClusRecord && NamesEqual(name, kBadClustersName)) return kBadClusters;
  return kNone;
}

bool CountsAsName(const Attribute& name, uint32_t records) {
  if (!name.resident()) ThrowRecordCorrupted();
  ByteReader reader(name.value(), ThrowRecordCorrupted);
  const auto header = reader.Read<FileName>();
  reader.Skip(header.name_length * sizeof(le16));
  const uint32_t parent = header.parent.record;
  // The parent must be a record that the MFT has: with 1000 records, 999 passes and 1000 throws.
  if (header.parent.record_high != 0 || parent >= records) Throw(ErrorCode::kInvalidFileReference);
  return (parent == kRootRecord || parent >= kFirstUserRecord) &&
         header.name_space != NameSpace::kDos;
}

RequiredClusters ClaimExtent(const Attribute& extent, const Geometry& geometry, Bitmap& referenced,
                             Counters& counters, std::set<uint32_t>* shared) {
  if (extent.lowest_vcn() == 0 && GetCompressionUnit(extent.extent(), geometry) == 0) {
    counters.state_flags |= fs_state::kOddCompressionUnit;
  }
  const Runs runs = extent.ReadRuns(geometry);
  if (!shared) {
    StoredRunlist(runs).MarkRuns(referenced);
    return CountRequiredClusters(runs, extent.lowest_vcn());
  }
  for (const ClusterRun& run : runs) {
    if (run.sparse()) continue;
    const uint64_t end = uint64_t{run.lcn} + run.length;
    if (referenced.Count(run.lcn, end) == 0) {
      referenced.SetRange(run.lcn, end);
      continue;
    }
    // The clusters shared must be gathered before the run is marked, or the whole run would look
    // shared. With 104 and 105 already set, a run of 10 from 100 adds these two and then marks 100
    // to 109.
    for (uint64_t cluster = referenced.NextSet(run.lcn);
         cluster < end && shared->size() < kMostSharedClusters;
         cluster = referenced.NextSet(cluster + 1)) {
      shared->insert(static_cast<uint32_t>(cluster));
    }
    referenced.SetRange(run.lcn, end);
  }
  return CountRequiredClusters(runs, extent.lowest_vcn());
}

void CompareBitmaps(const Bitmap& referenced, const Bitmap& allocated, Counters& counters) {
  Bitmap either = allocated;
  either |= referenced;
  // A cluster that is referenced but not allocated is an error; the reverse only sets a flag
  // below.
  if (either != allocated) Throw(ErrorCode::kBlockBitmapCorrupted);
  const uint64_t middle = allocated.size() / 2;
  // The spare boot sector belongs to no runlist, so its cluster is allowed for: 900 allocated
  // against 899 referenced is no mismatch if the odd one is the middle.
  counters.middle_boot_copy = allocated.Test(middle) && !referenced.Test(middle);
  if (allocated.Count() != referenced.Count() + counters.middle_boot_copy) {
    counters.state_flags |= fs_state::kUnreferencedBlocks;
  }
}

}  // namespace resizer::ntfs
