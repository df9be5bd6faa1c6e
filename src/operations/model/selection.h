// The engine has one selection for the whole process. Whoever selects something to read or change
// it puts the caller's selection back:
//
//   const PushSelection selection;
//   disk->Select();
#pragma once

#include <optional>

#include "engine/core/da_api.h"
#include "engine/plan/marks.h"

namespace DaProcessor {

// Saves the computer, its point in time, the disk, the holder and the modes of sorting and
// numbering, until the scope ends.
class [[nodiscard]] PushSelection {
 public:
  PushSelection();

 private:
  std::optional<DaScope> point_;
  std::optional<DaScope> rest_;
};

// For code that only looks: until the scope ends, nothing that it selects or tries enters the
// history, and afterwards the caller's selection is back.
class [[nodiscard]] Inspection {
 private:
  PushSelection selection_;
  plan::Trial trial_;
};

// Until the scope ends, commands enter the history.
using plan::Recording;

// Moves the selection on by `step`, such as `next_disk` or `next_sort`. False after the last
// holder.
bool NextHolder(DaId step);

// Closes the open context, and unlocks the current volume and partition structure.
void DaResetLocks();

}  // namespace DaProcessor
