// Interfaces that describe an object's callable members at run time, and call them by name:
//
//   const auto method = Query<Method>(Query<MemberList>(object)->FindMemberByName("open"));
//   method->GetParameter()->SetValue(path);
//   const Variant result = method->Invoke();
//
// Those whose names end in Info only describe. Names are compared byte for byte.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/object/iterator.h"
#include "framework/text/variant.h"

namespace Processor {

struct TypeRecord {
  Variant::Type type = Variant::TEmpty;
  InterfaceId interface_id = 0;  // what a TInterface value must answer
};

class ParameterInfo : public Iface<ParameterInfo, 0x96F849E6> {
 public:
  virtual std::string GetName() = 0;
  virtual TypeRecord GetType() = 0;
  virtual Variant GetDefault() = 0;
  virtual uint32_t GetAttribute() = 0;
};

class Parameter : public Iface<Parameter, 0x9F01C9E6, ParameterInfo> {
 public:
  virtual Variant GetValue() = 0;
  // Throws the conversion error, and keeps the old value, if `value` has no form in its type.
  virtual void SetValue(const Variant& value) = 0;
};

class Member : public Iface<Member, 0xA0F3BDE6> {
 public:
  // Unique within its list.
  virtual uint32_t GetId() = 0;
  virtual std::string GetName() = 0;
  // Of its result.
  virtual TypeRecord GetType() = 0;
};

class ParametrizedMember : public Iface<ParametrizedMember, 0x80F1C9E6> {
 public:
  virtual AutoRef<Parameter> GetParameter() = 0;
};

// As a container it holds its parameters.
class MethodInfo : public Iface<MethodInfo, 0x966B3DE6, Member, IfaceContainer> {
 public:
  virtual AutoRef<ParameterInfo> GetParameterInfo() = 0;
  virtual uint32_t GetParameterCount() = 0;
};

class Method : public Iface<Method, 0x8D63BDE6, MethodInfo, ParametrizedMember> {
 public:
  // Calls the member with the values that its parameters hold now.
  virtual Variant Invoke() = 0;
};

class MemberList;

// As a container it holds its members.
class MemberListInfo : public Iface<MemberListInfo, 0x88B73DE6, IfaceContainer> {
 public:
  // Of the interface described.
  virtual std::string GetName() = 0;
  virtual uint32_t GetAttribute() { return 0; }

  // Null if there is no such member.
  virtual AutoRef<Member> FindMemberById(uint32_t id) = 0;
  virtual AutoRef<Member> FindMemberByName(std::string_view name) = 0;

  virtual AutoRef<MemberList> GetMemberList() = 0;
};

class MemberList : public Iface<MemberList, 0x9CF3BDE6, MemberListInfo> {
 public:
  AutoRef<MemberList> GetMemberList() override { return this; }
};

}  // namespace Processor
