#include "engine/plan/marks.h"

#include "texts/restore_plan.h"

namespace plan {

void setUndoMark(const DaValue& mark) { const MarkedOperation operation(mark); }

void undoToMark(const DaValue& mark) {
  // Marks are counted, not compared with their neighbours: many in a row have the same value.
  uint32_t newer_marks = 0;
  for (DaValue found = da_api_mark_value(); found != mark;
       found = da_api_mark_value(/*redo_side=*/false, ++newer_marks)) {
    if (found == 0) return;
  }
  da_api_undo_redo(/*redo=*/false, /*all=*/false, newer_marks);
  const Trial trial;
  da_api_set(DaId::flush);
}

DaValue RestoreMark() { return Processor::String(texts::kRestoringMark); }

}  // namespace plan
