/*
 * Finds an interface for a value: an object already in the value is asked first, and the default
 * factory steps in when there is none or it refuses.
 */
#include "framework/text/default_factory.h"

namespace Processor {

AutoRef<IfaceFactory> GetDefaultIfaceFactory() {
  return DefaultIfaceFactoryHook ? DefaultIfaceFactoryHook() : nullptr;
}

InterfaceRef VariantToInterface(const Variant& value, InterfaceId id) {
  if (value.GetType() == Variant::TInterface && value.GetInterface()) {
    if (InterfaceRef own = value.GetInterface().object()->QueryInterface(id)) return own;
  }
  const AutoRef<IfaceFactory> factory = GetDefaultIfaceFactory();
  return factory ? factory->Create(id, value) : nullptr;
}

}  // namespace Processor
