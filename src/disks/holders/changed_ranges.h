// The parts of a computer's disks that were written behind the model's back. Disks and volumes are
// named by their GetBriskApiNumber.
#pragma once

#include <cstdint>
#include <vector>

namespace disks {

class holder;
class stddisk;

struct ChangedRange {
  uint32_t disk_number = 0;  // One of these two is set.
  uint32_t volume_number = 0;
  uint32_t bound_disk = 0;  // The ordinal of the disk on which a refresh found it, else 0.
  uint32_t start = 0;
  uint32_t count = 0;
};

// No member reaches an interrupt point, so any thread may call them without a lock.
class ChangedRanges {
 public:
  // Adds nothing for a range that is covered. Sector 0 alone stands for "something on this disk".
  void AddRange(uint32_t disk_number, uint32_t start, uint32_t count);
  void AddVolume(uint32_t volume_number);
  // Adds the holder's volume, already bound to the holder's place.
  void AddHolder(const holder& item);
  // Binds the records that name the disk or one of its volumes; true when there were any.
  bool BindTo(const stddisk& disk);

  const std::vector<ChangedRange>& Records() const { return records_; }
  void Clear() { records_.clear(); }

 private:
  std::vector<ChangedRange> records_;
};

}  // namespace disks
