// Comparison and arithmetic of Variants.

#include <algorithm>
#include <cmath>
#include <functional>

#include "framework/object/compare.h"
#include "framework/text/variant_detail.h"

namespace Processor {
namespace {

using enum Variant::Type;

bool IsText(Variant::Type type) { return type == TString || type == TIdentifier; }

// Texts give way to other types, and everything gives way to a TBool on the left.
bool LeftIsConverted(Variant::Type left, Variant::Type right) {
  // With "5" and 5 the left becomes a TLong, and with 5 and "5" the right does. Where neither rule
  // applies the type on the right wins: 1 and 2.5 are both treated as doubles. TEmpty on the right
  // is never the target.
  return right != TEmpty && left != TBool && (!IsText(right) || IsText(left));
}

template <typename Operation>
auto WithOneType(const Variant& left, const Variant& right, Operation operation) {
  if (LeftIsConverted(left.GetType(), right.GetType())) {
    // The converted operand is a temporary that ends with this statement, so the operation must
    // not return a reference into it.
    return operation(left.ConvertTo(right.GetType()), right);
  }
  return operation(left, right.ConvertTo(left.GetType()));
}

template <typename Predicate>
bool CompareAsOneType(const Variant& left, const Variant& right, Predicate predicate) {
  try {
    return WithOneType(left, right, predicate);
  } catch (const Variant::Error& error) {
    // Only a failed conversion means "not comparable". Other errors, such as kWrongType from an
    // object's answer, reach the caller. A false from Less therefore does not prove that the right
    // operand is less or equal.
    if (!error.Is(VariantError::kConversion)) throw;
    return false;
  }
}

bool SameObject(const InterfaceRef& left, const InterfaceRef& right) {
  const AutoRef<Compare> judge = Query<Compare>(left);
  const AutoRef<Compare> other = Query<Compare>(right);
  // The left object judges when both implement Compare. Otherwise two references are the same if
  // they are equal.
  return judge && other ? judge->IsSame(other.get()) : left == right;
}

// These two go by the type on the right: a number that stands for no object converts to TEmpty.
bool EqualOfOneType(const Variant& left, const Variant& right) {
  switch (right.GetType()) {
    case TDate:
    case TDouble:
      // The tolerance is absolute: 0.1 + 0.2 equals 0.3, as they differ by about 5.6e-17. From 1
      // upwards neighbouring doubles lie at least an epsilon apart, so there the values must match
      // exactly.
      return std::abs(left.ToDouble() - right.ToDouble()) < kVariantEpsilon;
    case TString:
    case TIdentifier:
      return left.ToString() == right.ToString();
    case TBinary:
      return std::ranges::equal(left.GetBinary()->bytes(), right.GetBinary()->bytes());
    case TInterface:
      // The left may be the TEmpty that ConvertTo makes of a zero. ToInterface turns it into null,
      // where GetInterface would throw.
      return SameObject(left.ToInterface(), right.GetInterface());
    case TEmpty:
      // Reached when the left is TEmpty and an empty text on the right was converted to match it.
      return left.GetType() == TEmpty;
    case TError:
      return false;
    default:
      return left.ToULong64() == right.ToULong64();
  }
}

bool LessOfOneType(const Variant& left, const Variant& right) {
  switch (right.GetType()) {
    case TDate:
    case TDouble:
      return left.ToDouble() < right.ToDouble();
    case TString:
    case TIdentifier:
      return left.ToString() < right.ToString();
    case TBinary:
      return left.GetBinary() < right.GetBinary();
    case TInterface:
      return left.ToInterface().object() < right.GetInterface().object();
    case TEmpty:
    case TError:
      return false;
    case TULong64:
      // As signed numbers, values from 2^63 up would be negative and sort before the small ones.
      return left.GetULong64() < right.GetULong64();
    default:
      return left.ToLong64() < right.ToLong64();
  }
}

// Integers wrap around, which the language promises only for unsigned ones.
template <typename Integer, typename Operation>
Variant Wrapping(const Variant& left, const Variant& right, Operation operation) {
  // The low bits of a sum, difference or product do not depend on the sign, so 64 unsigned bits
  // serve all four types. For int32_t, 2147483647 + 1 is cut to -2147483648.
  const uint64_t a = left.ToULong64();
  const uint64_t b = right.ToULong64();
  if constexpr (std::is_same_v<Operation, std::divides<>>) {
    if (b == 0) ThrowUndefinedOperation(right.GetType());
    // The smallest negative number divided by -1 overflows, which is undefined for signed types.
    // Negating the unsigned bits gives the same quotient for the others and wraps this one to
    // itself.
    if (std::is_signed_v<Integer> && right.ToLong64() == -1) return static_cast<Integer>(-a);
    // Division does depend on the sign, so the operands return to their own type first: -7 / 2 is
    // -3.
    return static_cast<Integer>(a) / static_cast<Integer>(b);
  } else {
    return static_cast<Integer>(operation(a, b));
  }
}

template <typename Operation>
Variant Calculate(const Variant& first, const Variant& second, Operation operation) {
  return WithOneType(first, second, [&](const Variant& left, const Variant& right) -> Variant {
    switch (right.GetType()) {
      case TDate:
      case TDouble:
      case TString:
      case TIdentifier:
        // Texts are calculated as numbers, so "1" + "2" is the double 3, not "12". A date also
        // yields a plain double, in milliseconds. Division by zero follows the rules of doubles
        // here and does not throw.
        return operation(left.ToDouble(), right.ToDouble());
      case TLong:
        return Wrapping<int32_t>(left, right, operation);
      case TULong:
        return Wrapping<uint32_t>(left, right, operation);
      case TLong64:
        return Wrapping<int64_t>(left, right, operation);
      case TULong64:
        return Wrapping<uint64_t>(left, right, operation);
      default:
        // Also the end for a TBool on the left: true + 1 first makes the 1 a TBool, for which
        // there is no arithmetic.
        ThrowUndefinedOperation(right.GetType());
    }
  });
}

}  // namespace

bool Variant::Equal(const Variant& left, const Variant& right) {
  const bool left_converted = LeftIsConverted(left.GetType(), right.GetType());
  const Variant& converted = left_converted ? left : right;
  // Converting TEmpty to a number would throw, so the other operand is asked instead: TEmpty
  // equals an empty string but not 0.
  if (converted.GetType() == TEmpty) return (left_converted ? right : left).IsEmpty();
  return CompareAsOneType(left, right, EqualOfOneType);
}

bool Variant::Less(const Variant& left, const Variant& right) {
  return CompareAsOneType(left, right, LessOfOneType);
}

Variant Variant::Add(const Variant& left, const Variant& right) {
  return Calculate(left, right, std::plus<>());
}

Variant Variant::Subtract(const Variant& left, const Variant& right) {
  return Calculate(left, right, std::minus<>());
}

Variant Variant::Multiply(const Variant& left, const Variant& right) {
  return Calculate(left, right, std::multiplies<>());
}

Variant Variant::Divide(const Variant& left, const Variant& right) {
  // Wrapping recognises a division by this very type, std::divides<>; another functor would miss
  // its checks for 0 and -1.
  return Calculate(left, right, std::divides<>());
}

}  // namespace Processor
