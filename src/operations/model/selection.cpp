#include "operations/model/selection.h"

namespace DaProcessor {

PushSelection::PushSelection() {
  // Selecting a computer resets the point in time, so the point is saved first and restored last.
  if (da_api_get(DaId::computer_archive))
    point_.emplace(std::initializer_list<DaId>{DaId::archive_pit_cur});
  // The sort's computer goes back too: a lookup that walks one computer's holders would otherwise
  // leave every later walk on it, and once that computer is opened again under another handle,
  // those walks find nothing.
  rest_.emplace(std::initializer_list<DaId>{DaId::computer, DaId::cur_disk, DaId::sort_computer,
                                            DaId::sort_disk, DaId::holder, DaId::original,
                                            DaId::sort_numbers, DaId::sort_letters});
}

bool NextHolder(DaId step) {
  da_api_set(step);
  return da_api_get(DaId::holder) != 0;
}

void DaResetLocks() {
  da_api_set(DaId::flush);
  da_api_set(DaId::lock, false);
  da_api_set(DaId::lock_part_struc, false);
}

}  // namespace DaProcessor
