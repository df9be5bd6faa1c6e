// Finds the points of an archive, from its end backwards and only as far as they are asked for.
#pragma once

#include <deque>

#include "imaging/archive/pit.h"

namespace Archive {

// Throws what is wrong with the archive. Points that were found before stay usable.
class Depository {
 public:
  // A file that does not end with a trailer gives kNoPoints.
  explicit Depository(ri_file& archive);

  ri_file& archive() { return archive_; }
  // When it was opened.
  uint64_t size() const { return size_; }

  uint32_t Count() const { return points_.back().Index() + 1; }
  bool CheckPassword(std::u16string_view password) const;
  Pit& GetPoint(uint32_t index);
  // Of the points found so far, oldest first.
  std::vector<PitRecord> LoadedRecords() const;

 private:
  // Adds the points that the header block in front of `end` tells of.
  void LoadPointAt(uint64_t end);
  void AddOldest(PitRecord record, uint64_t end);

  ri_file& archive_;
  const uint64_t size_;
  std::deque<Pit> points_;  // Oldest first.
};

}  // namespace Archive
