#include "framework/batch/control.h"

#include <algorithm>

#include "framework/batch/operation_context.h"

namespace Processor {

void Control::RemoveObserver(ControlObserver* observer) {
  const auto found = std::ranges::find(observers_, observer);
  if (found != observers_.end()) observers_.erase(found);
}

void Control::NotifyObservers(uint32_t argument) {
  // An observer may remove itself, or another one, when it is told.
  for (ControlObserver* observer : std::vector(observers_)) {
    if (std::ranges::count(observers_, observer) != 0) observer->OnControlChanged(argument);
  }
}

void Control::Changed(uint32_t argument) {
  if (owner_) owner_->ControlChanged(*this, argument);
}

}  // namespace Processor
