// Makes an object of one class from a value, by choosing among the class's reflected creators.
#pragma once

#include "framework/verb/reflection.h"

namespace Processor {

// A member that makes an object. As a container it holds its parameters.
class FactoryEntry : public Iface<FactoryEntry, 0xA0DB05E6, MethodInfo, ParametrizedMember> {
 public:
  // With the values that its parameters hold now. Null if it makes nothing of them.
  virtual InterfaceRef Create() = 0;
};

class IfaceSubFactory : public Iface<IfaceSubFactory, 0xA2320C89> {
 public:
  // Tries the one-parameter creators of the argument's own type, then the class's only creator or
  // else the only one of a kindred type, then one that takes any value. Null if none accepts it.
  virtual InterfaceRef Create(const Variant& argument) = 0;
};

AutoRef<IfaceSubFactory> CreateIfaceSubFactory(const AutoRef<MemberListInfo>& members);

}  // namespace Processor
