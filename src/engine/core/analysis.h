// Reading and checking file systems, and the cache that keeps what was found.
#pragma once

#include <map>
#include <span>
#include <tuple>

#include "engine/core/selection.h"
#include "engine/core/virt_fs.h"

namespace engine {

class AnalysisCache {
 public:
  // The analysis of a partition that is on the disk as the holder shows it.
  std::shared_ptr<FsAnalysis> Of(const holder& partition);
  // Of a file system that may fill a disk without a partition table.
  FsAnalysis& OfWhole(stddisk& disk);
  // These sectors have been written.
  void Forget(uint32_t disk, uint64_t begin, uint64_t size);
  void Forget(uint32_t disk) { Forget(disk, 0, UINT64_MAX); }
  void Clear() { entries_.clear(); }
  size_t size() const { return entries_.size(); }

 private:
  struct Key {
    uint32_t disk;
    uint32_t begin;
    uint32_t size;
    uint32_t easy_volume_id;  // They all begin at 0.

    auto operator<=>(const Key&) const = default;
  };

  std::map<Key, std::shared_ptr<FsAnalysis>> entries_;
};

// Makes the partition's data say what is on the disk, and nothing of any plan.
virt_fs& AttachAnalysis(holder& partition);
// Does that for every partition without data, and looks again at volumes that were written.
void RefreshFileSystems();

// Reads on until `depth` is reached. Damage is left in `information.read_error`; only a cancel is
// returned.
ErrorRef Analyse(FsAnalysis& analysis, FsAnalysis::Depth depth);
// Starts afresh if the volume has been written since it was read.
void ForgetIfChanged(FsAnalysis& analysis);
void ForgetCheck(FsAnalysis& analysis);

// Whether a check has something to read, or damage to report.
bool NeedsCheck(const holder& item);

enum class CheckReport { kSilent, kFailure, kGoesOn };
// The damage that the check found, now or earlier, or the cancel.
ErrorRef CheckFileSystem(FsAnalysis& analysis, uint32_t holder_id, CheckReport report);
// Checks those that need it, as one series for the progress. False after a cancel.
bool CheckPartitions(std::span<holder* const> items, CheckReport report);

// Announces `total` checks to come; 0 ends the series.
void CountChecks(uint32_t total);

}  // namespace engine
