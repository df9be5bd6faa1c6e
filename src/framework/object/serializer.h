// An object that runs the calls handed to it one after another, usually on a thread of its own.

#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "framework/object/interface.h"

namespace Processor {

class Serializer : public Iface<Serializer, 0x9D03C610> {
 public:
  using Call = std::function<void()>;

  // Waits for the call, and throws what it threw.
  virtual void Execute(const Call& call) = 0;

  // Does not wait. False if the call is refused.
  [[nodiscard]] virtual bool Post(Call call) = 0;

  // Execute for a call that has a result.
  template <class Function>
  std::invoke_result_t<Function> Evaluate(Function function) {
    std::optional<std::invoke_result_t<Function>> result;
    Execute([&] { result.emplace(function()); });
    return std::move(result).value();
  }
};

}  // namespace Processor
