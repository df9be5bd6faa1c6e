// How the steps of planning a restore speak to the user, without knowing any user interface.
#pragma once

#include <functional>

#include "runtime/base/string.h"

namespace plan {

struct [[nodiscard]] Verdict {
  static Verdict Accepted() { return {.accepted = true}; }
  static Verdict Refused(Processor::String message = {}) { return {false, std::move(message)}; }

  explicit operator bool() const { return accepted; }

  bool accepted = false;
  // To be shown. Empty where there is nothing to add: the user said no, or a lock was refused.
  Processor::String message;
};

// Puts a yes-or-no question to the user.
using Confirm = std::function<bool(const Processor::String& question)>;

}  // namespace plan
