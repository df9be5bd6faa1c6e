// The framework's tagged value: the arguments of messages and traces, the parameters of scripts,
// and whatever pages, dialogs and operations hand to each other.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "framework/object/interface.h"
#include "runtime/base/bytes.h"
#include "runtime/base/error.h"

namespace Processor {

// A shared block of bytes.
class Binary final : public RefObject {
 public:
  explicit Binary(Bytes bytes = {}) : bytes_(std::move(bytes)) {}
  ConstByteSpan bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// Milliseconds since 1970; 0 means no date.
struct Date {
  double milliseconds = 0;
};

// An 8-bit name, as opposed to a text for the user.
struct Identifier {
  std::string text;
};

enum class VariantError : uint32_t {
  kConversion = 0xF0001,
  kWrongType = 0xF0002,
  kUndefinedOperation = 0xF0003,
};

class Variant {
 public:
  enum Type : uint32_t {
    TDate,
    TDouble,
    TLong,
    TULong,
    TString,
    TLong64,
    TULong64,
    TInterface,
    TBinary,
    TIdentifier,
    TBool,
    TVariant,  // Never held. As the target of a conversion it leaves the value alone.
    TError,
    TEmpty,
  };

  class Error : public Common::Error {
   public:
    using Common::Error::Error;
  };

  Variant() = default;
  Variant(Date date) : value_(date) {}
  Variant(double number) : value_(number) {}
  // A bool is a TBool; integers take the 32-bit or 64-bit type of their own signedness.
  template <std::integral Integer>
  Variant(Integer number) : value_(static_cast<Widened<Integer>>(number)) {}
  template <typename Enum>
  requires std::is_enum_v<Enum> Variant(Enum number)
      : Variant(static_cast<std::underlying_type_t<Enum>>(number)) {}
  Variant(String text) : value_(std::move(text)) {}
  Variant(const icu::UnicodeString& text) : Variant(String(text)) {}
  Variant(const char16_t* text) : Variant(String(text)) {}
  Variant(std::u16string_view text) : Variant(String(text)) {}
  Variant(const std::u16string& text) : Variant(String(text)) {}
  Variant(const char* text) : Variant(String(text)) {}
  Variant(const std::string& text) : Variant(FromString(text)) {}
  Variant(TextId text) : Variant(String(text)) {}
  Variant(Identifier identifier) : value_(std::move(identifier)) {}
  Variant(InterfaceRef object) : value_(std::move(object)) {}
  template <IsInterface T>
  Variant(const AutoRef<T>& object) : Variant(InterfaceRef(object)) {}
  // A null block gives TEmpty.
  Variant(AutoRef<Binary> block);
  Variant(ErrorRef error) : value_(std::move(error)) {}

  static Variant FromString(std::string_view text) { return String(text); }

  Type GetType() const { return static_cast<Type>(value_.index()); }
  static const char* TypeName(Type type);
  // True of TEmpty and of an empty string, identifier or block.
  bool IsEmpty() const;
  void Clear() { value_ = std::monostate(); }

  // The typed access converts nothing: another type throws kWrongType.
  void CheckType(Type expected) const;
  Date GetDate() const { return Get<TDate>(); }
  double GetDouble() const { return Get<TDouble>(); }
  int32_t GetLong() const { return Get<TLong>(); }
  uint32_t GetULong() const { return Get<TULong>(); }
  const String& GetString() const { return Get<TString>(); }
  int64_t GetLong64() const { return Get<TLong64>(); }
  uint64_t GetULong64() const { return Get<TULong64>(); }
  const InterfaceRef& GetInterface() const { return Get<TInterface>(); }
  const AutoRef<Binary>& GetBinary() const { return Get<TBinary>(); }
  const std::string& GetIdentifier() const { return Get<TIdentifier>().text; }
  bool GetBool() const { return Get<TBool>(); }
  const ErrorRef& GetError() const { return Get<TError>(); }

  // The conversions throw kConversion when there is none, or when a text does not parse. Texts of
  // numbers follow the locale. Dates count seconds as integers and milliseconds as doubles.
  Date ToDate() const;
  double ToDouble() const;
  int32_t ToLong() const;
  uint32_t ToULong() const;
  String ToString() const;
  int64_t ToLong64() const;
  uint64_t ToULong64() const;
  InterfaceRef ToInterface() const;
  AutoRef<Binary> ToBinary() const;
  std::string ToIdentifier() const;
  bool ToBool() const;
  Variant ToEmpty() const;
  Variant ConvertTo(Type type) const;

  // Operands of different types are first brought to one. Where that fails, the comparisons answer
  // false and the arithmetic throws.
  static bool Equal(const Variant& left, const Variant& right);
  static bool Less(const Variant& left, const Variant& right);
  static Variant Add(const Variant& left, const Variant& right);
  static Variant Subtract(const Variant& left, const Variant& right);
  static Variant Multiply(const Variant& left, const Variant& right);
  static Variant Divide(const Variant& left, const Variant& right);

  // An object's own text of the kind `context`; for other values, what the default factory makes.
  String DisplayText(int context) const;

 private:
  struct Never {};

  template <typename T>
  using Widened = std::conditional_t<
      std::is_same_v<T, bool>, bool,
      std::conditional_t<std::is_signed_v<T>, std::conditional_t<(sizeof(T) > 4), int64_t, int32_t>,
                         std::conditional_t<(sizeof(T) > 4), uint64_t, uint32_t>>>;

  // In the order of Type.
  using Value =
      std::variant<Date, double, int32_t, uint32_t, String, int64_t, uint64_t, InterfaceRef,
                   AutoRef<Binary>, Identifier, bool, Never, ErrorRef, std::monostate>;

  template <Type kType>
  const std::variant_alternative_t<kType, Value>& Get() const {
    CheckType(kType);
    return std::get<kType>(value_);
  }

  Value value_{std::monostate()};
};

// An object that has a value, and so converts like one when a Variant holds it.
class ValueInterface : public Iface<ValueInterface, 0xA8C08C89> {
 public:
  // Must answer a Variant of exactly that type.
  virtual Variant GetValue(Variant::Type type) = 0;
};

}  // namespace Processor
