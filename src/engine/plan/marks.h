// Marks divide the engine's history into the operations that an undo takes back.
#pragma once

#include "engine/core/da_api.h"

namespace plan {

// While this lives, commands enter the history; or, as a trial, leave no trace.
class [[nodiscard]] Recording {
 public:
  explicit Recording(bool on = true) { da_api_set(DaId::tmp, !on); }

 private:
  DaScope scope_{DaId::tmp};
};

class [[nodiscard]] Trial : Recording {
 public:
  Trial() : Recording(false) {}
};

// Whether commands now only try. So they do outside every Recording where the engine was opened
// without recording commands, as the window opens it: a page whose controls give a context its
// values relies on that, and asserts it.
inline bool Trying() { return da_api_get(DaId::tmp).Number() != 0; }

// What is planned while this lives is one operation, and one undo takes it back.
class [[nodiscard]] MarkedOperation : Recording {
 public:
  explicit MarkedOperation(const DaValue& mark) { da_api_set(DaId::op_mark, mark); }
};

void setUndoMark(const DaValue& mark);
// Undoes everything from the newest mark of that value on; without such a mark, nothing.
void undoToMark(const DaValue& mark);

// The mark of every step of a restore.
DaValue RestoreMark();

}  // namespace plan
