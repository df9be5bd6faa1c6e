#include "framework/object/interface.h"

namespace Processor {

InterfaceRef Interface::QueryInterface(InterfaceId) { return nullptr; }

const MetaClass& Interface::GetMetaClass() const {
  return InterfaceMetaClass<Interface>::Instance();
}

}  // namespace Processor
