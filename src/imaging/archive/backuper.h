// The activity that writes one new backup point.
#pragma once

#include <map>

#include "imaging/archive/header.h"
#include "imaging/archive/slider.h"
#include "imaging/archive/tree_walk.h"

namespace Archive {

// Where a point goes and what it starts from.
struct NewPoint {
  PitRecord record;
  uint64_t write_position = 0;
  Slot tree = {};  // A copy of the base point's.
  // The base point's own tree, which stays as it is while the point is written; null for none.
  const Slot* base = nullptr;
  std::vector<PitRecord> earlier = {};
  // Set for an append: the archive, which a failure cuts back to the point's start.
  ro_file* appended_to = nullptr;
};

class Backuper final : public Activity {
 public:
  Backuper(o_file& archive, NewPoint point, i_dir& source, BackupOptions options,
           BackupCallback* callback);

 private:
  // The item of the file's volume, and the file's number there.
  using FileIdentity = std::pair<const Item*, uint64_t>;

  void Execute() override;
  void WritePoint();
  void CutBack(const ErrorRef& reason);

  // Both answer false when the element was skipped.
  bool Process(const TreeWalk& walk, Writer& writer, Slider& slider);
  bool Store(const TreeWalk& walk, Writer& writer, Slider& slider);
  void WriteElement(const WalkElement& element, Writer& writer, Slider& slider);
  std::optional<FileIdentity> IdentityOf(const WalkElement& element) const;
  Decision AskOnError(std::u16string_view path, const ErrorRef& error);

  o_file& archive_;
  NewPoint point_;
  i_dir& source_;
  const BackupOptions options_;
  BackupCallback* const callback_;

  std::map<FileIdentity, const Item*> links_;  // To the first item of each file.
  const Item* volume_ = nullptr;
  Item* last_written_ = nullptr;
};

}  // namespace Archive
