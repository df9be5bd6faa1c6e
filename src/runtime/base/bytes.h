// Views of raw bytes, and integers with a fixed byte order for stored records.
#pragma once

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

using Bytes = std::vector<uint8_t>;
using ByteSpan = std::span<uint8_t>;
using ConstByteSpan = std::span<const uint8_t>;

inline constexpr uint64_t kKiB = 1024;
inline constexpr uint64_t kMiB = 1024 * kKiB;
inline constexpr uint64_t kGiB = 1024 * kMiB;

// An integer as it is stored. It has no alignment, so a struct of these has no padding and is the
// stored record itself. It converts to and from T; use value() where the type must be deduced.
template <std::integral T, std::endian kOrder>
class StoredInteger {
 public:
  StoredInteger() = default;
  constexpr StoredInteger(T value) {
    std::ranges::copy(std::bit_cast<Raw>(Reorder(value)).bytes, bytes_);
  }

  constexpr T value() const { return Reorder(std::bit_cast<T>(bytes_)); }
  constexpr operator T() const { return value(); }

  constexpr StoredInteger& operator+=(T other) { return *this = static_cast<T>(value() + other); }
  constexpr StoredInteger& operator-=(T other) { return *this = static_cast<T>(value() - other); }
  constexpr StoredInteger& operator|=(T other) { return *this = static_cast<T>(value() | other); }
  constexpr StoredInteger& operator&=(T other) { return *this = static_cast<T>(value() & other); }
  constexpr StoredInteger& operator++() { return *this += 1; }
  constexpr StoredInteger& operator--() { return *this -= 1; }

 private:
  struct Raw {
    uint8_t bytes[sizeof(T)];
  };

  static constexpr T Reorder(T value) {
    if constexpr (kOrder == std::endian::native) return value;
    Raw raw = std::bit_cast<Raw>(value);
    std::ranges::reverse(raw.bytes);
    return std::bit_cast<T>(raw);
  }

  uint8_t bytes_[sizeof(T)];
};

using le16 = StoredInteger<uint16_t, std::endian::little>;
using le32 = StoredInteger<uint32_t, std::endian::little>;
using le64 = StoredInteger<uint64_t, std::endian::little>;
using sle16 = StoredInteger<int16_t, std::endian::little>;
using sle32 = StoredInteger<int32_t, std::endian::little>;
using sle64 = StoredInteger<int64_t, std::endian::little>;
using be16 = StoredInteger<uint16_t, std::endian::big>;
using be32 = StoredInteger<uint32_t, std::endian::big>;
using be64 = StoredInteger<uint64_t, std::endian::big>;

// A type whose bytes in memory are its stored form: bytes, the integers above, and structs and
// arrays of them. Write `Record record{};` to start from zeros.
template <typename T>
concept StoredRecord = std::is_trivially_copyable_v<T> && alignof(T) == 1;

template <StoredRecord T>
ConstByteSpan BytesOf(const T& record) {
  return {reinterpret_cast<const uint8_t*>(&record), sizeof(T)};
}

template <StoredRecord T>
ByteSpan WritableBytesOf(T& record) {
  return {reinterpret_cast<uint8_t*>(&record), sizeof(T)};
}

inline ConstByteSpan TextBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::string_view BytesAsText(ConstByteSpan bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline bool IsAllZero(ConstByteSpan bytes) {
  return bytes.empty() ||
         (bytes[0] == 0 && std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0);
}
