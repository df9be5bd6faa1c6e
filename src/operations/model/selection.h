// The engine has one selection for the whole process. Whoever selects something to read or change
// it puts the caller's selection back:
//
//   const PushSelection selection;
//   disk->Select();
#pragma once

#include <optional>

#include "engine/core/da_api.h"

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
 public:
  Inspection() { da_api_set(DaId::tmp, true); }

 private:
  PushSelection selection_;
  DaScope recording_{DaId::tmp};
};

// Until the scope ends, commands enter the history.
class [[nodiscard]] Recording {
 public:
  Recording() { da_api_set(DaId::tmp, false); }

 private:
  DaScope recording_{DaId::tmp};
};

// Moves the selection on by `step`, such as `next_disk` or `next_sort`. False after the last
// holder.
bool NextHolder(DaId step);

// Closes the open context, and unlocks the current volume and partition structure.
void DaResetLocks();

}  // namespace DaProcessor
