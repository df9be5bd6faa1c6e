// The activity that copies chosen points into a new archive, where they are numbered from 0. Data
// that they share with points that stay behind comes along. What has the new archive's compression
// is copied byte for byte; the rest is inflated and compressed again, item by item.
#pragma once

#include <map>
#include <set>

#include "imaging/archive/archive.h"
#include "imaging/archive/slider.h"

namespace Archive {

class Cloner final : public Activity {
 public:
  Cloner(Depository& source, o_file& destination, PointSettings settings,
         const std::vector<uint32_t>& selection, BackupCallback* callback);

 private:
  // Bytes of the source that the clone needs.
  struct Piece {
    bool recode = false;  // One item's data region; otherwise a range that is copied as it is.
    uint64_t size = 0;    // Only an estimate for a piece that is recoded.
    std::optional<uint64_t> new_offset = {};  // None until it is copied, and if it was skipped.
  };

  void Execute() override;

  void Plan();
  // Takes the positions that lie in the point's data area out of `wanted`.
  void PlanPoint(Pit& point, bool selected, std::map<uint64_t, uint64_t>& wanted);

  void ClonePoints(Writer& writer);
  void CopyRange(uint64_t offset, Piece& piece, Reader& reader, Writer& writer, Slider& slider);
  void Recode(uint64_t offset, Piece& piece, Reader& reader, Writer& writer, Slider& slider);
  void CopyTree(const Slot& source, Slot& copy) const;
  std::optional<uint64_t> Translate(uint64_t offset) const;
  // False when the step was skipped.
  bool Attempt(Writer& writer, const std::function<void()>& step);

  Depository& source_;
  o_file& destination_;
  const PointSettings settings_;
  const std::set<uint32_t> selection_;
  BackupCallback* const callback_;
  std::map<uint64_t, Piece> pieces_;  // By their offsets in the source.
  Bytes buffer_;
};

}  // namespace Archive
