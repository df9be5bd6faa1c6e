// What reading an NTFS volume finds out, and the counting rules that both ways of reading share.
#pragma once

#include <set>

#include "imaging/ntfs/file_record.h"

namespace resizer::ntfs {

struct Counters {
  uint32_t state_flags = 0;
  uint32_t free_clusters = 0;
  uint32_t bad_clusters = 0;
  uint32_t log_clusters = 0;
  uint32_t free_records = 0;
  uint32_t files = 0;
  uint32_t directories = 1;
  uint32_t names = 0;  // of files, beyond the first of each
  uint64_t file_bytes = 0;
  RequiredClusters required{};  // without the regenerated streams
  decltype(PartitionParameters::index_sectors) index_sectors{};
  bool middle_boot_copy = false;  // the oldest systems keep the spare boot sector there
};

struct Contents {
  Counters counters;
  Bitmap used_clusters;
  // These two come from a full reading only.
  Bitmap mft_bitmap;
  Bitmap records_to_rewrite;  // may hold more than those that depend on the layout
  // Entries of folders whose names were taken from their files' records, each named with its
  // folder: the volume is kept as it was read.
  std::vector<std::u16string> kept_entries;
};

// The streams that describe the layout. A resize makes them anew instead of copying them.
enum class SystemStream { kNone, kMftBitmap, kLogFile, kClusterBitmap, kBadClusters };
SystemStream ClassifyStream(uint32_t base_record, AttributeType type, std::u16string_view name);

inline bool CountsAsDirectory(const FileRecord& base) {
  return base.is_directory() && (base.number() == kRootRecord || base.number() >= kFirstUserRecord);
}
inline bool MayCountAsFile(const FileRecord& base) {
  return !base.is_directory() && base.number() >= kFirstUserRecord;
}
// Checks a name attribute. Short aliases and the names of system files do not count.
bool CountsAsName(const Attribute& name, uint32_t records);
// What an extent of a data attribute adds to the size of its file.
inline uint64_t BytesOfExtent(const Attribute& data) {
  return data.lowest_vcn() == 0 ? data.data_size() : 0;
}

// Marks the clusters of a non-resident extent, which nothing else may have referenced, notes an
// odd compression in `counters`, and returns the clusters that the extent requires. Where `shared`
// is given, the clusters that were referenced already go into it, up to kMostSharedClusters, and
// the extent is marked all the same: their owners are named once every extent has been claimed.
inline constexpr size_t kMostSharedClusters = size_t{1} << 16;
RequiredClusters ClaimExtent(const Attribute& extent, const Geometry& geometry, Bitmap& referenced,
                             Counters& counters, std::set<uint32_t>* shared = nullptr);
// Compares what the runlists reference with what $Bitmap calls used.
void CompareBitmaps(const Bitmap& referenced, const Bitmap& allocated, Counters& counters);

}  // namespace resizer::ntfs
