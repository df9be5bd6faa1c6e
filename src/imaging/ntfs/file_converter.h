// Turns the attributes of a file into what they are on the target of a resize.
#pragma once

#include "imaging/ntfs/cluster_map.h"
#include "imaging/ntfs/file_image.h"

namespace resizer::ntfs {

// Where the regenerated streams lie.
struct SystemRuns {
  StoredRunlist mft_bitmap;
  StoredRunlist log;
  StoredRunlist cluster_bitmap;
  bool mirrored_kept = false;  // the MFT's bitmap and the log stay as they are
};

// It does not read the volume, and gives the same result every time.
struct FileConverter {
  // Whether anything has changed.
  bool Convert(uint32_t base_record, FileImage& image) const;

  const Geometry& source;
  const Geometry& target;
  uint32_t records;
  const ClusterMap& map;
  const SystemRuns& system_runs;

 private:
  Stream ConvertStream(uint32_t base_record, const Stream& stream) const;
  Stream MoveStream(const Stream& stream) const;
  bool ConvertIndexRoots(FileImage& image) const;
};

}  // namespace resizer::ntfs
