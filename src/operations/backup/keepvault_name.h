// The names of the volume files in the Keepvault:
//
//   [F] LLL [N] .SVB
//
// F marks an archive of files. LLL is the archive's index in base 26, from AAA. N is the volume's
// number, which the first volume need not have.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace DaProcessor {

enum class StoreKind : uint32_t { kImage = 0, kFiles = 1 };

struct KeepvaultName {
  static constexpr uint32_t kIndexCount = 26 * 26 * 26;

  // In either case. Nothing for any other name.
  static std::optional<KeepvaultName> Parse(std::u16string_view name);
  std::u16string Text() const;

  auto operator<=>(const KeepvaultName&) const = default;

  StoreKind kind = StoreKind::kImage;
  uint32_t index = 0;
  uint32_t number = 0;  // 0 for none.
};

// The indices in use form an arc of a circle, and this is its end. They come sorted; 0 for none.
uint32_t NewestKeepvaultIndex(std::span<const uint32_t> indices);

}  // namespace DaProcessor
