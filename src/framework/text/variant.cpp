/*
 * Holds the parts of Variant that need more than its header: the type check behind the typed
 * getters, the names of the types, the test for emptiness and the text for display. The two Throw
 * functions build the errors that the conversions and the arithmetic raise, with type names from
 * TypeName in the message.
 */
#include "framework/text/variant.h"

#include "framework/object/browser.h"
#include "framework/text/default_factory.h"
#include "framework/text/enum_type.h"
#include "framework/text/format_message.h"
#include "framework/text/variant_detail.h"
#include "runtime/scheduler/once.h"
#include "texts/formats.h"

namespace Processor {
namespace {

constexpr ErrorLocation kConversionTag{0x511E870E'2A7A70F6};
constexpr ErrorLocation kWrongTypeTag{0x511E870E'2A7A70FC};
constexpr ErrorLocation kUndefinedOperationTag{0x511E870E'2A7A7101};

}  // namespace

void ThrowConversionError(const Variant& source, Variant::Type target) {
  throw Variant::Error(
      {VariantError::kConversion, kConversionTag},
      format_message(texts::kVariantConversionFailed, Variant::TypeName(source.GetType()), source,
                     Variant::TypeName(target)));
}

void ThrowUndefinedOperation(Variant::Type type) {
  throw Variant::Error({VariantError::kUndefinedOperation, kUndefinedOperationTag},
                       format_message(texts::kVariantOperationUndefined, Variant::TypeName(type)));
}

// A null block leaves the value at TEmpty, so code that finds a TBinary can use the block without
// a null check.
Variant::Variant(AutoRef<Binary> block) {
  if (block) value_.emplace<TBinary>(std::move(block));
}

const char* Variant::TypeName(Type type) {
  // The names must stand in the order of Type, because the enumerator's value is what selects one.
  static constinit Lazy<EnumType> types;
  const auto make = [] {
    return EnumType(
        "Type", {"TDate", "TDouble", "TLong", "TULong", "TString", "TLong64", "TULong64",
                 "TInterface", "TBinary", "TIdentifier", "TBool", "TVariant", "TError", "TEmpty"});
  };
  return types.Get(make).NameOf(static_cast<int32_t>(type)).c_str();
}

bool Variant::IsEmpty() const {
  switch (GetType()) {
    case TString:
      return GetString().isEmpty();
    case TIdentifier:
      return GetIdentifier().empty();
    case TBinary:
      return GetBinary()->bytes().empty();
    // Zero, false and a null object are values of their own type and do not count as empty.
    default:
      return GetType() == TEmpty;
  }
}

void Variant::CheckType(Type expected) const {
  if (GetType() == expected) return;
  throw Error({VariantError::kWrongType, kWrongTypeTag},
              format_message(texts::kVariantWrongType, TypeName(expected), TypeName(GetType())));
}

String Variant::DisplayText(int context) const {
  // A null object has no text, and is answered here before VariantToInterface is asked for a
  // source.
  if (GetType() == TInterface && !GetInterface()) return {};
  const auto source = Query<TextInterface>(VariantToInterface(*this, TextInterface::Id));
  String text;
  return source && source->GetText(context, text, 0) ? text : String();
}

}  // namespace Processor
