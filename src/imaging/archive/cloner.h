// The activity that copies chosen points into a new archive, where they are numbered from 0. Data
// that they share with points that stay behind comes along. What has the new archive's compression
// is copied byte for byte; the rest is inflated and compressed again, item by item.
#pragma once

#include <deque>
#include <set>

#include "imaging/archive/archive.h"
#include "imaging/archive/base_tree.h"
#include "imaging/archive/slider.h"

namespace Archive {

class Cloner final : public Activity {
 public:
  Cloner(Depository& source, o_file& destination, PointSettings settings,
         const std::vector<uint32_t>& selection, BackupCallback* callback);

 private:
  static constexpr uint64_t kNotCopied = UINT64_MAX;

  // Bytes of the source that the clone needs. Points that are compressed again have one for each
  // item, so they are kept small, in blocks that never move.
  struct Piece {
    uint64_t offset = 0;               // In the source.
    uint64_t new_offset = kNotCopied;  // Until it is copied, and if it was skipped.
    uint64_t size : 63 = 0;            // Only an estimate for a piece that is recoded.
    // One item's data region; otherwise a range that is copied as it is.
    uint64_t recode : 1 = false;
  };
  // The data of items, by their offsets in the source, with their sizes; in order, each once.
  using Positions = std::deque<std::pair<uint64_t, uint64_t>>;

  void Execute() override;

  // The trees are taken a folder at a time, so that only the pieces and the positions of the
  // items' data grow with the points' entries.
  void Plan();
  // Takes the positions that lie in the point's data area out of `wanted`.
  void PlanPoint(Pit& point, bool selected, Positions& wanted);

  void ClonePoints(Writer& writer);
  void CopyRange(Piece& piece, Reader& reader, Writer& writer, Slider& slider);
  void Recode(Piece& piece, Reader& reader, Writer& writer, Slider& slider);
  // Hands the bytes of the copy of the tree's folder to `sink`, in the order of the format.
  void CopyFolder(BaseTree::FolderReader& tree, BaseTree::FolderId folder,
                  const std::function<void(ConstByteSpan bytes)>& sink, ByteWriter& bytes) const;
  void CopyTree(const Slot& source, Slot& copy) const;
  // False where the item is left out.
  bool CopyItem(const Item& item, Slot& copy) const;
  std::optional<uint64_t> Translate(uint64_t offset) const;
  // False when the step was skipped.
  bool Attempt(Writer& writer, const std::function<void()>& step);

  Depository& source_;
  o_file& destination_;
  const PointSettings settings_;
  const std::set<uint32_t> selection_;
  BackupCallback* const callback_;
  std::deque<Piece> pieces_;  // By their offsets in the source.
  Bytes buffer_;
};

}  // namespace Archive
