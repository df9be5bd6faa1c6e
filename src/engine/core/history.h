// The commands that make up the plan, oldest first. Those behind the undo position stay in the list
// but are not replayed.
#pragma once

#include <span>
#include <vector>

#include "engine/core/da_id.h"
#include "engine/core/da_value.h"

namespace engine {

struct HistoryEntry {
  DaId id;
  DaValue value;
  uint32_t serial = 0;
};

class History {
 public:
  // Drops what was undone. Of repeated edits to one object only the last is kept.
  HistoryEntry Append(DaId id, DaValue value);
  void DropUndone() { TruncateAt(active_); }
  void Clear() { TruncateAt(0); }

  std::span<const HistoryEntry> Active() const { return std::span(entries_).first(active_); }
  size_t size() const { return entries_.size(); }
  bool HasUndone() const { return active_ != entries_.size(); }

  // By `count` + 1 marks. An undo that finds too few does nothing; a redo then redoes all.
  void Undo(uint32_t count);
  void Redo(uint32_t count);
  void UndoAll() { active_ = 0; }
  void RedoAll() { active_ = entries_.size(); }
  DaValue MarkValue(bool redo_side, uint32_t count) const;

 private:
  // The position of the mark that is met after `skipped` others.
  std::optional<size_t> MarkBefore(size_t position, uint32_t skipped) const;
  std::optional<size_t> MarkFrom(size_t position, uint32_t skipped) const;
  void FoldRepeatedEdit(DaId id);
  void TruncateAt(size_t position);

  std::vector<HistoryEntry> entries_;
  size_t active_ = 0;
  uint32_t next_serial_ = 1;
};

}  // namespace engine
