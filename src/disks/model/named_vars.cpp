/*
 * Holds the throwing paths behind the container's templates: a typed read goes through Find and
 * then the type check, and ends here when either fails.
 */
#include "disks/model/named_vars.h"

namespace Fdisk::NamedVars {
namespace {

constexpr ErrorOrigin kWrongType{ErrorCode::kWrongType, ErrorLocation(0x263EE6AD8D8028D9)};
constexpr ErrorOrigin kNoSuchName{ErrorCode::kNoSuchName, ErrorLocation(0x263EE6AD8D80295B)};
constexpr ErrorOrigin kMissing{ErrorCode::kRequiredMissing, ErrorLocation(0xB85090D1C0609AD4)};
constexpr ErrorOrigin kMissingName{ErrorCode::kNoSuchName, ErrorLocation(0xB85090D1C0609ACD)};

}  // namespace

void ThrowWrongType() { throw Error(kWrongType); }

// The map's transparent comparison takes the string_view as it is, without building a string.
const Var& VarContainer::Find(std::string_view name) const {
  const auto found = vars_.find(name);
  if (found == vars_.end()) throw Error(kNoSuchName);
  return found->second;
}

void VarContainer::ThrowWithName(std::string_view name) {
  // The outer error reports the missing property; its cause carries the name.
  throw Common::Error(
      make_error(kMissing).CausedBy(make_error_wtext(kMissingName, Processor::String(name))));
}

}  // namespace Fdisk::NamedVars
