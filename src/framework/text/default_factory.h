// The process-wide factory that turns plain values into objects. There is none unless a component
// installs one.
#pragma once

#include "framework/text/variant.h"

namespace Processor {

class IfaceFactory : public virtual RefObject {
 public:
  // An object with the interface `id` that stands for `value`; null if there is none.
  virtual InterfaceRef Create(InterfaceId id, const Variant& value) = 0;
};

inline AutoRef<IfaceFactory> (*DefaultIfaceFactoryHook)() = nullptr;

// Null while the hook is empty.
AutoRef<IfaceFactory> GetDefaultIfaceFactory();

// The interface `id` of the object that `value` holds, or else what the default factory makes of
// it.
InterfaceRef VariantToInterface(const Variant& value, InterfaceId id);

}  // namespace Processor
