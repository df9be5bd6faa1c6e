/*
 * Computes on sectors already in memory, without disk access: a caller changes a sector's fields
 * and then stamps its sum, or has a TOC copy chosen and its areas turned into absolute sectors.
 */
#include "disks/ldm/database_sectors.h"

#include <cstddef>

namespace Fdisk::Ldm {
namespace {

constexpr size_t kChecksumOffset = 0x0A;
// Seconds from 1601 to 1970 in file-time units.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;

}  // namespace

uint16_t SectorChecksum(ConstByteSpan sector) {
  uint32_t sum = 0;
  for (size_t i = 0; i < sector.size(); ++i) {
    if (i != kChecksumOffset && i != kChecksumOffset + 1) sum += sector[i];
  }
  // Only the low 16 bits stay: 510 bytes of 0xFF add up to 0x1FC02 and give 0xFC02.
  return static_cast<uint16_t>(sum);
}

void StampChecksum(ByteSpan sector) {
  const uint16_t sum = SectorChecksum(sector);
  sector[kChecksumOffset] = static_cast<uint8_t>(sum >> 8);
  sector[kChecksumOffset + 1] = static_cast<uint8_t>(sum);
}

uint64_t FileTimeFromUnixMicroseconds(int64_t microseconds) {
  // A time before 1970 wraps and still comes out right: -1 gives the epoch less 10.
  return static_cast<uint64_t>(microseconds) * 10 + kUnixEpochFileTime;
}

std::optional<size_t> ChoosePrimaryToc(std::span<const std::optional<TocBlock>, 4> copies) {
  std::optional<size_t> best;
  uint64_t best_sequence = 0;
  for (size_t i = 0; i < copies.size(); ++i) {
    const auto& copy = copies[i];
    if (!copy || !HasSignature(copy->signature, TocBlock::kSignature)) continue;
    const uint64_t sequence = copy->sequence;
    if (sequence > best_sequence) {
      best_sequence = sequence;
      best = i;
    }
  }
  return best;
}

std::optional<DatabaseAreas> AreasOfToc(const TocBlock& toc, uint64_t priv_start) {
  DatabaseAreas areas;
  for (const TocEntry& entry : toc.entries) {
    const std::string_view name(entry.name.data(), entry.name.size());
    const Area area{priv_start + entry.start.value(), entry.size.value()};
    // The view spans all eight bytes, padding included, so only the prefix is compared.
    if (name.starts_with("config")) {
      areas.config = area;
    } else if (name.starts_with("log")) {
      areas.log = area;
      // The log entry ends the search: config stays empty unless its entry came earlier.
      return areas;
    }
  }
  return std::nullopt;
}

}  // namespace Fdisk::Ldm
