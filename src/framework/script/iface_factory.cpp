/*
 * Makes an object from one value by trying a class's reflected creators in order of fit. Create
 * gathers the creators anew on each call and picks by parameter type; Invoke then stores the value
 * in the creator's first parameter and has the entry build the object. A null result from a
 * creator of the exact type lets the search go on.
 */
#include "framework/script/iface_factory.h"

#include <vector>

#include "framework/text/default_factory.h"

namespace Processor {
namespace {

// The type that stands for all those of its kind: one for the numbers, one for the texts.
Variant::Type TypeClass(Variant::Type type) {
  // A TLong parameter and a TULong64 argument both become TDouble here, which makes them kindred.
  switch (type) {
    case Variant::TLong:
    case Variant::TULong:
    case Variant::TLong64:
    case Variant::TULong64:
      return Variant::TDouble;
    case Variant::TIdentifier:
      return Variant::TString;
    default:
      return std::min(type, Variant::TEmpty);
  }
}

class Creator {
 public:
  explicit Creator(AutoRef<FactoryEntry> entry) : entry_(std::move(entry)) {
    const auto parameters = entry_->CreateIterator();
    if (!parameters || !parameters->IsValid()) return;
    first_parameter_ = Query<Parameter>(parameters->Current());
    parameters->Next();
    // The iterator has moved past the first parameter, so if it is still valid there are more.
    is_unary_ = first_parameter_ && !parameters->IsValid();
  }

  bool IsUnary() const { return is_unary_; }
  // Call only when IsUnary is true: without a first parameter there is nothing to ask.
  Variant::Type ParameterType() const { return first_parameter_->GetType().type; }

  InterfaceRef Invoke(const Variant& argument) const {
    if (!first_parameter_) return nullptr;
    const TypeRecord expected = first_parameter_->GetType();
    if (expected.type == Variant::TInterface) {
      const InterfaceRef object = VariantToInterface(argument, expected.interface_id);
      if (!object) return nullptr;
      first_parameter_->SetValue(object);
    } else {
      first_parameter_->SetValue(argument);
    }
    return entry_->Create();
  }

 private:
  AutoRef<FactoryEntry> entry_;
  AutoRef<Parameter> first_parameter_;
  bool is_unary_ = false;
};

std::vector<Creator> CreatorsOf(MemberListInfo& members) {
  std::vector<Creator> creators;
  for (auto member = members.CreateIterator(); member && member->IsValid(); member->Next()) {
    if (auto entry = Query<FactoryEntry>(member->Current())) creators.emplace_back(entry);
  }
  return creators;
}

class IfaceSubFactoryImpl final : public Implements<IfaceSubFactory> {
 public:
  explicit IfaceSubFactoryImpl(const AutoRef<MemberListInfo>& members) : members_(this, members) {}

  InterfaceRef Create(const Variant& argument) override {
    const std::vector<Creator> creators = CreatorsOf(*members_.Get());
    // Points into creators, which must not grow from here on.
    std::vector<const Creator*> kindred;
    const Creator* takes_any = nullptr;

    for (const Creator& creator : creators) {
      if (!creator.IsUnary()) continue;
      const Variant::Type type = creator.ParameterType();
      if (type == argument.GetType()) {
        if (InterfaceRef object = creator.Invoke(argument)) return object;
      }
      if (TypeClass(type) == TypeClass(argument.GetType())) {
        kindred.push_back(&creator);
      } else if (type == Variant::TVariant && !takes_any) {
        takes_any = &creator;
      }
    }

    // A sole creator is used whatever the type or number of its parameters; one without parameters
    // gives null.
    if (creators.size() == 1) return creators.front().Invoke(argument);
    // With a TLong argument, creators for TULong and TLong64 are equally near, so neither is
    // chosen and the one that takes any value gets its turn.
    if (kindred.size() == 1) {
      if (InterfaceRef object = kindred.front()->Invoke(argument)) return object;
    }
    return takes_any ? takes_any->Invoke(argument) : nullptr;
  }

 private:
  MemberRef<MemberListInfo> members_;
};

}  // namespace

AutoRef<IfaceSubFactory> CreateIfaceSubFactory(const AutoRef<MemberListInfo>& members) {
  return MakeRef<IfaceSubFactoryImpl>(members);
}

}  // namespace Processor
