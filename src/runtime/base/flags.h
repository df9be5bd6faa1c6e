// Bit operators for scoped enums that are sets of flags.
#pragma once

#include <type_traits>

// Write it behind the enum, in the enum's namespace.
#define STELVARIN_FLAGS(Enum)                                                          \
  constexpr Enum operator|(Enum a, Enum b) { return Enum(ToNumber(a) | ToNumber(b)); } \
  constexpr Enum operator&(Enum a, Enum b) { return Enum(ToNumber(a) & ToNumber(b)); } \
  constexpr Enum operator~(Enum a) { return Enum(~ToNumber(a)); }                      \
  constexpr Enum& operator|=(Enum& a, Enum b) { return a = a | b; }                    \
  constexpr Enum& operator&=(Enum& a, Enum b) { return a = a & b; }                    \
  static_assert(std::is_enum_v<Enum>)

template <typename Enum>
constexpr std::underlying_type_t<Enum> ToNumber(Enum value) {
  return static_cast<std::underlying_type_t<Enum>>(value);
}

// Whether `set` holds at least one of `flags`.
template <typename Enum>
constexpr bool HasFlag(Enum set, Enum flags) {
  return (ToNumber(set) & ToNumber(flags)) != 0;
}
