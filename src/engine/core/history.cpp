#include "engine/core/history.h"

#include "engine/core/notices.h"

namespace engine {
namespace {

// The selection that names the object of an edit which a later one overrides completely.
std::optional<DaId> SelectorOf(DaId edit) {
  switch (edit) {
    case DaId::active:
    case DaId::hidden:
    case DaId::label:
    case DaId::type:
    case DaId::index:
      return DaId::id;
    case DaId::lba_flag:
      return DaId::cur_disk;
    default:
      return std::nullopt;
  }
}

}  // namespace

HistoryEntry History::Append(DaId id, DaValue value) {
  DropUndone();
  FoldRepeatedEdit(id);
  entries_.push_back({id, std::move(value), next_serial_++});
  RedoAll();
  return entries_.back();
}

// "select A, edit, [mark], select A" becomes "select A".
void History::FoldRepeatedEdit(DaId id) {
  const std::optional<DaId> selector = SelectorOf(id);
  constexpr size_t kShortestRepeat = 3;
  if (!selector || size() < kShortestRepeat || entries_.back().id != *selector) return;

  size_t edit = size() - 2;
  if (entries_[edit].id == DaId::op_mark) --edit;
  if (edit == 0 || entries_[edit].id != id) return;
  const HistoryEntry& earlier = entries_[edit - 1];
  if (earlier.id == *selector && earlier.value == entries_.back().value) TruncateAt(edit);
}

void History::TruncateAt(size_t position) {
  const std::vector<HistoryEntry> dropped(entries_.begin() + position, entries_.end());
  entries_.resize(position);
  active_ = std::min(active_, position);
  for (const HistoryEntry& entry : dropped) {
    if (entry.id == DaId::user_property) ReleaseUserStep(entry.serial);
  }
}

std::optional<size_t> History::MarkBefore(size_t position, uint32_t skipped) const {
  while (position-- > 0) {
    if (entries_[position].id == DaId::op_mark && skipped-- == 0) return position;
  }
  return std::nullopt;
}

std::optional<size_t> History::MarkFrom(size_t position, uint32_t skipped) const {
  for (; position < size(); ++position) {
    if (entries_[position].id == DaId::op_mark && skipped-- == 0) return position;
  }
  return std::nullopt;
}

void History::Undo(uint32_t count) { active_ = MarkBefore(active_, count).value_or(active_); }

void History::Redo(uint32_t count) { active_ = MarkFrom(active_ + 1, count).value_or(size()); }

DaValue History::MarkValue(bool redo_side, uint32_t count) const {
  const auto mark = redo_side ? MarkFrom(active_, count) : MarkBefore(active_, count);
  return mark ? entries_[*mark].value : DaValue{};
}

}  // namespace engine
