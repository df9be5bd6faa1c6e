/*
 * Loads the stored attribute definitions into a map by type, from which both queries are answered.
 * For a type that is not in the map, RulesOf throws while MayBeNonResident just says no.
 */
#include "files/ntfs/volume_tables.h"

#include "files/ntfs/damage.h"
#include "runtime/base/byte_reader.h"

namespace ntfs {
namespace {

constexpr uint32_t kAlwaysResidentFlag = 0x40;
constexpr uint64_t kSmallestBitmap = 8;

}  // namespace

AttributeDefinitions::AttributeDefinitions(ConstByteSpan stored) {
  for (ByteReader reader(stored); !reader.AtEnd();) {
    const auto definition = reader.Read<AttributeDefinition>();
    if (definition.type == AttributeType::kEnd) break;
    // A stored maximum of -1 becomes the largest uint64_t here, so it works as no limit.
    Rules rules{.always_resident = (definition.flags & kAlwaysResidentFlag) != 0,
                .minimum_size = static_cast<uint64_t>(definition.minimum_size),
                .maximum_size = static_cast<uint64_t>(definition.maximum_size)};
    // A bitmap without a minimum gets one of 8 bytes, and the maximum is raised where it would
    // fall below that.
    if (definition.type == AttributeType::kBitmap && rules.minimum_size == 0) {
      rules.minimum_size = kSmallestBitmap;
      rules.maximum_size = std::max(rules.maximum_size, kSmallestBitmap);
    }
    // Of two entries for one type, emplace keeps the first.
    rules_.emplace(definition.type, rules);
  }
}

const AttributeDefinitions::Rules& AttributeDefinitions::RulesOf(AttributeType type) const {
  const auto found = rules_.find(type);
  if (found == rules_.end()) throw Common::Error(FileError::kNotSupported);
  return found->second;
}

bool AttributeDefinitions::MayBeNonResident(AttributeType type) const {
  const auto found = rules_.find(type);
  return found != rules_.end() && !found->second.always_resident;
}

}  // namespace ntfs
