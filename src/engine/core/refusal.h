// Inside the engine a command or a property that cannot be served throws; the entry points turn
// that into the error word.
#pragma once

#include "engine/core/da_id.h"

namespace engine {

// DaError::kNone stands for a cancel: the command stopped, but nothing went wrong.
struct Refusal {
  DaError error;
};

inline void Require(bool condition, DaError error) {
  if (!condition) throw Refusal{error};
}

template <typename Object>
Object& Required(Object* object, DaError error) {
  Require(object != nullptr, error);
  return *object;
}

}  // namespace engine
