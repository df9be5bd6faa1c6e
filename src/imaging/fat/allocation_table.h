// The file allocation table in memory: for each cluster, the next one of its file.
#pragma once

#include "imaging/fat/layout.h"
#include "imaging/volume/fs_processor.h"

namespace resizer::fat {

class AllocationTable {
 public:
  static constexpr int32_t kEndOfChain = CompactArray::kEndOfChain;
  static constexpr int32_t kBad = CompactArray::kBad;
  // Of an allocated cluster: its entry names no cluster of the volume.
  static constexpr int32_t kNoLink = CompactArray::kFree;

  // All clusters are free.
  explicit AllocationTable(const Layout& layout);

  // Loads the active copy. Where a read of it fails and the copies are meant to be equal, each
  // other copy is read in its place without a question about the failure, and the first that
  // reads is loaded; only where every one fails is the active copy read as usual, which asks about
  // its sectors. False when the two leading entries of what it loaded hold unusual values.
  bool Read(const FSProcessor& volume);
  // The copy that Read loaded.
  uint32_t loaded_copy() const { return loaded_copy_; }
  // Whether Read met a failure to read that copy.
  bool IsUnreadable(uint32_t copy) const { return copy < unreadable_.size() && unreadable_[copy]; }
  bool EqualsCopy(const FSProcessor& volume, uint32_t index) const;
  void WriteAllCopies(FSProcessor& volume) const;
  void WriteCopy(FSProcessor& volume, uint32_t index) const;

  // Bad clusters are among these.
  const Bitmap& allocated() const { return allocated_; }
  int32_t Next(uint32_t cluster) const { return next_.Get(cluster); }
  // Also allocates the cluster.
  void SetNext(uint32_t cluster, int32_t next);

 private:
  // Calls `visit(index, value)` for each entry of that copy, the two leading ones included.
  template <typename Visitor>
  void ReadFatCopy(const FSProcessor& volume, uint32_t copy, Visitor&& visit) const;
  bool Load(const FSProcessor& volume, uint32_t copy);
  int32_t Decode(uint32_t value) const;
  uint32_t Encode(uint32_t index) const;

  Layout layout_;
  uint32_t all_ones_;  // the largest value of an entry
  Bitmap allocated_;
  CompactArray next_;
  uint32_t loaded_copy_ = 0;
  std::vector<bool> unreadable_;
};

}  // namespace resizer::fat
